// Board bring-up and power-down.
#pragma once

void io_BoardPowerDown();  // puts the board's drivers into their quiet state

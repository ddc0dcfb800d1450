// Board profile hooks.
#pragma once

void io_BoardSerialInit();  // the serial block's hardware start-up

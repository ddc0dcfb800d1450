// The audio codec's driver: its one-time power-up on the codec control line
// and the ready flag the CP start clears.
#pragma once

void io_CodecPowerUp();
bool io_CodecReadyFlagClear();  // clears the flag, returns its value

// Test support only, for the shutdown loop's inputs. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only shutdown_board.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

// Forces the levels inputs 25 and 26 read in the shutdown loop (0 or 1; 2
// as no such input); the reset lets them read the logical inputs again.
void io_ShutdownInputsTestSet(uint32_t input25, uint32_t input26);
void io_ShutdownInputsTestReset();

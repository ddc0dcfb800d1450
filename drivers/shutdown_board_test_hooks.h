// Test support only, for the shutdown loop's inputs. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only shutdown_board.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

// The levels inputs 25 and 26 read in the shutdown loop (the board's: 1, 0).
void io_ShutdownInputsTestSet(uint32_t input25, uint32_t input26);

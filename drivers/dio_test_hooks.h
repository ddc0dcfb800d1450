// Test support only, for the digital I/O lines. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only dio.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

void io_DioTestReset();
// Replaces one row of the digital I/O line table until io_DioTestReset.
void io_DioTestSetLine(uint32_t line, uint16_t pin, uint16_t aux, uint32_t kind);

// Integer division rounded to the nearest integer; an exact half rounds toward
// zero. Used where measurement and calibration code scales integer values.
//
// Misuse stops the system: a zero divisor (a, 0), and sys_DivRound(INT_MIN, -1)
// whose quotient has no int value (a, b).
#pragma once

#include <cstdint>

int sys_DivRound(int a, int b);
uint32_t sys_DivRoundUnsigned(uint32_t a, uint32_t b);

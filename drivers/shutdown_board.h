// The board as the shutdown loop sees it: the digital I/O defaults and SPI
// controller again after the quiet state, inputs 25 and 26, ADC channel 2's
// middle band for the dock, and the power routine's outputs (lines 64 and 10).
//
// The functions are declared where the loop calls them: core/upcalls.h.
// Inputs 25 and 26 have no line of their own on this board: they read as
// the board's idle levels, 25 high and 26 low.
#pragma once

#include <cstdint>

#include "core/upcalls.h"

constexpr uint32_t IO_SHUTDOWN_INPUT_KEY = 25;
constexpr uint32_t IO_SHUTDOWN_INPUT_CHARGER = 26;
constexpr uint32_t IO_SHUTDOWN_PIN_A = 64;  // no pin on this board
constexpr uint32_t IO_SHUTDOWN_PIN_B = 10;

// The board as the shutdown loop sees it: the digital I/O defaults and SPI
// controller again after the quiet state, inputs 25 and 26, ADC channel 2's
// middle band for the dock, and the power routine's outputs (lines 64 and 10).
//
// The functions are declared where the loop calls them: core/upcalls.h.
// Inputs 25 and 26 are the logical inputs of that number, read afresh
// (io_ReadInputNow): 1 asserted, 0 not, 2 when the board has no such input
// (25 on this board; 26 is asserted while digital line 0 reads other than 1).
#pragma once

#include <cstdint>

#include "core/upcalls.h"
#include "drivers/dio.h"

constexpr uint32_t IO_SHUTDOWN_INPUT_KEY = 25;
constexpr uint32_t IO_SHUTDOWN_INPUT_CHARGER = 26;
constexpr uint32_t IO_SHUTDOWN_PIN_A = IO_DIO_NO_PIN;  // 64: no pin on this board
constexpr uint32_t IO_SHUTDOWN_PIN_B = 10;

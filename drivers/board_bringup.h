// Board bring-up, power-down and the board configuration register.
//
// io_BoardEarlyInit runs from the reset entry before the C start-up: it sets
// the board configuration register, silences every interrupt source, leaves
// only the serial block's vector (12) unmasked, presets the digital I/O
// ports and drives board pin 10 low. io_BoardPowerDown is the last step of
// the shutdown sequence.
//
// Every change of the board configuration register is a read-modify-write
// with interrupts masked.
#pragma once

#include <cstdint>

#include "core/upcalls.h"

constexpr uint32_t IO_BOARD_CONFIG = 0x80000198;
constexpr uint32_t IO_BOARD_CONTROL = 0x800001B8;
constexpr uint32_t IO_BOARD_OPTION = 0x800001C0;  // the option byte in bits 0..7
constexpr uint32_t IO_IRQ_MASK = 0x80000090;
constexpr uint32_t IO_IRQ_CLEAR = 0x8000009C;
// Early bring-up keeps bits 0, 4, 11, 15 and 18 (0x48811) and sets bits 13,
// 14 and 16 (0x16000).
constexpr uint32_t IO_BOARD_CONFIG_KEEP = 0x48811;
constexpr uint32_t IO_BOARD_CONFIG_EARLY = 0x16000;
constexpr uint32_t IO_BOARD_CONFIG_DIO_PRESET = 0x2;
constexpr uint32_t IO_BOARD_CONFIG_PERS_CHECK = 0x10;
constexpr uint32_t IO_BOARD_CONFIG_IO_HI = 0x100;
constexpr uint32_t IO_BOARD_CONFIG_DSP = 0x200;
constexpr uint32_t IO_BOARD_CONFIG_UART2_ALT = 0x800;  // UART channel 2 on controller 2
constexpr uint32_t IO_BOARD_CONFIG_START_CHECK = 0x8000;
constexpr uint32_t IO_BOARD_CONFIG_EARLY_DONE = 0x20000;  // cleared at the end of early bring-up
constexpr uint32_t IO_BOARD_PIN_EARLY_LOW = 10;
constexpr uint32_t IO_BOARD_PIN_POWER_DOWN_LOW = 11;

void io_BoardEarlyInit();
// io_BoardPowerDown (the drivers' quiet state) is declared where reboot calls it: core/upcalls.h.

void io_BoardConfigSet(uint32_t bits);
void io_BoardConfigClear(uint32_t bits);
// 1 when the bit is set in the register.
uint32_t io_BoardConfigIsSet(uint32_t bit);
// The board's hook for the variant byte of the boot information block: does
// nothing on this board.
void io_BoardVariantHook(uint8_t variant);
// The board's activation option, read once from the option byte: 1 when its
// bit 3 is clear and its upper nibble is 0xC, else 0; 1 until read.
uint8_t io_GetBoardOptionFlag();
// io_GetPlatformVariant (the platform variant of this build) is declared for
// core's node ids: core/upcalls.h.

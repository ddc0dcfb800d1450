// LCD model: a 128 x 64 monochrome panel controller fed through the shared
// part (platform/board/shared_part_model.h): command bytes and display data.
//
// Commands parsed: 0xE2 reset (page, column 0), 0xAE display off, 0xAF on,
// 0xA4 all-pixels-off (normal), 0x81 followed by the contrast value,
// 0xB0 | p page address, 0x10 | h and 0x00 | l column address high and low
// nibbles, 0x40..0x7F start line; every command byte is logged. Display data
// writes frame[page][column] and advances the column (no wrap past 127).
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t LCD_PAGES = 8;
constexpr uint32_t LCD_COLUMNS = 128;

void board_LcdModelPowerUp();  // frame cleared, display off, nothing logged
void board_LcdCommand(uint8_t byte);
void board_LcdData(uint8_t byte);

uint8_t board_LcdFrame(uint32_t page, uint32_t column);
const std::vector<uint8_t>& board_LcdCommandLog();
void board_LcdClearCommandLog();
uint32_t board_LcdDataBytes();  // display data bytes since power-up
uint8_t board_LcdContrast();
bool board_LcdOn();

// What the glass shows at column x (0..127), row y (0..63): the frame bit
// while the display is on, white (false) while it is off or outside.
bool board_LcdPixel(uint32_t x, uint32_t y);

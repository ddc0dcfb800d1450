// LCD model; command set in lcd_model.h.
#include "platform/board/lcd_model.h"

#include "platform/board/board.h"

namespace {

struct Lcd {
  uint8_t frame[LCD_PAGES][LCD_COLUMNS];
  std::vector<uint8_t> log;
  uint32_t data_bytes;
  uint8_t contrast;
  bool on;
  bool contrast_next;  // the next command byte is the contrast value
  uint32_t page;
  uint32_t column;
  uint32_t start_line;
};
Lcd g;

}  // namespace

void board_LcdModelPowerUp() {
  for (auto& p : g.frame) {
    for (uint8_t& b : p) b = 0;
  }
  g.log.clear();
  g.data_bytes = 0;
  g.contrast = 0;
  g.on = false;
  g.contrast_next = false;
  g.page = 0;
  g.column = 0;
  g.start_line = 0;
}

void board_LcdCommand(uint8_t b) {
  if (board_ModelLogsKept()) g.log.push_back(b);
  if (g.contrast_next) {
    g.contrast_next = false;
    g.contrast = b;
    return;
  }
  if (b == 0xE2) {
    g.page = 0;
    g.column = 0;
  } else if (b == 0xAE) {
    g.on = false;
  } else if (b == 0xAF) {
    g.on = true;
  } else if (b == 0x81) {
    g.contrast_next = true;
  } else if ((b & 0xF0) == 0xB0) {
    g.page = b & 0x0F;
  } else if ((b & 0xF0) == 0x10) {
    g.column = (g.column & 0x0F) | (static_cast<uint32_t>(b & 0x0F) << 4);
  } else if ((b & 0xF0) == 0x00) {
    g.column = (g.column & 0xF0) | (b & 0x0F);
  } else if ((b & 0xC0) == 0x40) {
    g.start_line = b & 0x3F;
  }
}

void board_LcdData(uint8_t b) {
  g.data_bytes++;
  if (g.page < LCD_PAGES && g.column < LCD_COLUMNS) g.frame[g.page][g.column] = b;
  if (g.column < LCD_COLUMNS) g.column++;
}

uint8_t board_LcdFrame(uint32_t page, uint32_t column) {
  return page < LCD_PAGES && column < LCD_COLUMNS ? g.frame[page][column] : 0;
}
const std::vector<uint8_t>& board_LcdCommandLog() { return g.log; }
void board_LcdClearCommandLog() { g.log.clear(); }
uint32_t board_LcdDataBytes() { return g.data_bytes; }
uint8_t board_LcdContrast() { return g.contrast; }
bool board_LcdOn() { return g.on; }

bool board_LcdPixel(uint32_t x, uint32_t y) {
  if (!g.on || x >= LCD_COLUMNS || y >= LCD_PAGES * 8) return false;
  return ((g.frame[y / 8][x] >> (y % 8)) & 1) != 0;
}

#include "platform/testkit/display_glass.h"

#include "platform/board/lcd_model.h"

namespace tk {

std::vector<std::string> DisplayRows() {
  std::vector<std::string> rows;
  for (uint32_t y = 0; y < LCD_PAGES * 8; y++) {
    std::string row = "|";
    for (uint32_t x = 0; x < LCD_COLUMNS; x++) row += board_LcdPixel(x, y) ? '#' : '.';
    rows.push_back(row + "|");
  }
  return rows;
}

}  // namespace tk

#include "ui/position/position_display.h"

#include "platform/hal/hal.h"

void ui_PosPageText(char* out, uint32_t size) {
  PLACEHOLDER("ui_PosPageText");
  if (out != nullptr && size > 0) out[0] = '\0';
}

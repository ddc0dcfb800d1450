#include "ui/home/home_screen.h"

#include "ui/home/home_content.h"

#include "platform/hal/hal.h"

void ui_ChannelRequestEnd(uint32_t) { PLACEHOLDER("ui_ChannelRequestEnd"); }

void ui_HomeUpdatePass(QwWindow* screen, QwWindow* parent, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  ui_HomeUpdate(screen, parent, a, b, c, d);
}

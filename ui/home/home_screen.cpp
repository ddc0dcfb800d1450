#include "ui/home/home_screen.h"

#include "platform/hal/hal.h"

void ui_ChannelRequestEnd(uint32_t) { PLACEHOLDER("ui_ChannelRequestEnd"); }

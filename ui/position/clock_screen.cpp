#include "ui/position/clock_screen.h"

#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

QwWindow* ui_ClockScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  PLACEHOLDER("ui_ClockScreenCreate");
  return ui_ScreenPlainCreate(parent, item, param, owner);
}

void ui_ChannelRequestFlag(uint32_t) { PLACEHOLDER("ui_ChannelRequestFlag"); }

void ui_ChannelRequest(uint32_t) { PLACEHOLDER("ui_ChannelRequest"); }

void ui_ClockSyncIfEnabled() { PLACEHOLDER("ui_ClockSyncIfEnabled"); }

void ui_FormatClockDate(const UiClockStamp*, char* out, uint32_t size) {
  PLACEHOLDER("ui_FormatClockDate");
  if (out != nullptr && size > 0) out[0] = '\0';
}

void ui_FormatClockTime(const UiClockStamp*, char* out, uint32_t size) {
  PLACEHOLDER("ui_FormatClockTime");
  if (out != nullptr && size > 0) out[0] = '\0';
}

bool ui_ClockIsToday(const UiClockStamp*) {
  PLACEHOLDER("ui_ClockIsToday");
  return true;
}

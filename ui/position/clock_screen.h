// Clock screens (not built yet, marked PLACEHOLDER): a plain screen of the
// item.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

// Synchronises the clock when the setting asks for it (normal operation's start).
void ui_ClockSyncIfEnabled();
QwWindow* ui_ClockScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
// The channel request of the channel and clock screens (not built yet):
// code 14 when flag is 1 and 18 when it is 0, for the current channel, and
// the channel display refreshed.
void ui_ChannelRequestFlag(uint32_t flag);
void ui_ChannelRequest(uint32_t code);

// A message time stamp as the message screens show it (not built yet: empty
// texts, and every stamp counts as today's).
struct UiClockStamp {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t present;
};
void ui_FormatClockDate(const UiClockStamp* stamp, char* out, uint32_t size);
void ui_FormatClockTime(const UiClockStamp* stamp, char* out, uint32_t size);
bool ui_ClockIsToday(const UiClockStamp* stamp);

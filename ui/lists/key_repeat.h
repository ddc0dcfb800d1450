// Key repeat timing, the screens' selection marks and the screens' once
// flag.
//
// Repeat: the key path tells the repeat of every key press
// (ui_KeyRepeatKey) and release (ui_KeyRepeatStop). While the key stays
// down a one-shot timer sends engine event 0x8004 (value 1): first after
// 500 ms, then every 300 ms; the up and down keys (15, 16) step the count
// and repeat every 100 ms after five 300 ms repeats. Keys 0, 17..22 and 30
// never repeat. The engine asks for the next repeat on every 0x8004
// (ui_KeyRepeatSchedule). Deadlines add up from the press, so a late tick
// shortens the next wait; a tick that comes early (the timer rounds to its
// 10 ms ticks) counts as on time: the difference to the deadline is signed
// and wrap-safe, clamped at 0, so the repeats never burst. Nothing is
// scheduled in engine mode 5. The timer's expiry only posts the tick; a tick
// posted before the last start or stop is dropped (start counter).
//
// Selection marks (in every screen record): a list or entry screen marks
// itself when a selection starts with the channel then in force; the
// engine's channel notice confirms it, a later selection supersedes it.
//
// Once flag: persistent variable 76 (1 byte), armed by a dialog, cleared and
// then confirmed.
//
// UIMMI_ENGINE task; the timer only posts.
#pragma once

#include <cstdint>

#include "core/msg.h"

struct QwWindow;
struct ScreenDesc;

constexpr uint16_t UI_EVENT_KEY_REPEAT = 0x8004;
constexpr uint32_t UI_REPEAT_FIRST_MS = 500;
constexpr uint32_t UI_REPEAT_NORMAL_MS = 300;
constexpr uint32_t UI_REPEAT_FAST_MS = 100;
constexpr uint32_t UI_REPEAT_FAST_COUNT = 6;
constexpr uint16_t UI_NV_ONCE_FLAG = 76;

// A new boot's state (no timer, nothing held, the once flag disarmed).
void ui_KeyRepeatBootReset();

// ---- Repeat ----
void ui_KeyRepeatStart();
void ui_KeyRepeatKey(QwWindow* screen, uint32_t key);
void ui_KeyRepeatSchedule();
void ui_KeyRepeatFast(uint32_t a);
void ui_KeyRepeatNoDelay(uint32_t a);
void ui_KeyRepeatRestart500();
void ui_KeyRepeatStop();
void ui_KeyRepeatDelete();
void ui_KeyRepeatTimer();
void ui_KeyRepeatTick();
// True while the repeat timer runs.
bool ui_KeyRepeatRunning();
// True for the keys that never repeat.
bool ui_KeyRepeatNever(uint32_t key);
// The wait before the next repeat: the deadline minus now as a signed,
// wrap-safe 32-bit difference, with `now` past the deadline counting as
// elapsed time; 0 = due now.
uint32_t ui_KeyRepeatWaitMs(uint64_t now, uint64_t deadline, uint32_t period);

// ---- Selection marks ----
struct UiSelMark {
  uint8_t marked;
  uint8_t confirmed;
  uint8_t superseded;
  uint16_t channel;
};
void ui_SelMarkBegin(QwWindow* screen);
void ui_SelMarkSet(ScreenDesc* record);
bool ui_SelMarkAny(QwWindow* screen);
void ui_SelMarkSupersede();
bool ui_SelMarkEnd(QwWindow* screen);
bool ui_ListChannelNotice(ScreenDesc* record, const TaskMessage* m);
bool ui_SelMarkPending(QwWindow* screen);
uint16_t ui_SelMarkChannel(const ScreenDesc* record);
void ui_SelMarkChannelSet(QwWindow* screen, uint32_t channel);

// ---- Once flag ----
void ui_OnceFlagArm();
void ui_OnceFlagDisarm();
void ui_OnceFlagClear();
void ui_OnceFlagConfirm();
uint8_t ui_OnceFlag();

// Output popups and message notices.
//
// Output popups: the six programmable outputs (indices 0..5) are named by
// the caller's text, or "Fn1 Output" with its digit raised by the index
// ("Fn3 Output" for index 2); the popup tells the state (texts 462/463 for
// a change, 464/465 for a selection) under the header text 466.
//
// Message notices: a 0x1C42 unit service event that reaches the home screen
// is recorded for its control head (sender id, display name, notice text)
// and opens the notice dialog through the engine (0x8020 with item 199, or
// 205 for a call alert). Messages (kind 2) and statuses (kind 8) leave a
// copy in the notice store, kept as kind 21 or 20, that a reminder shows
// again (2100 ms after the start, then 250 ms steps) and a repeat timer
// re-raises indication 80 every 10000 ms while repeats are left (codeplug
// field 0x22632: above 60 none, else the value / 10).
//
// 0x1C42 as read here (296 bytes, big-endian):
//   +10  u8  the node of the addressed head
//   +12  u32 kind, as the unit services send it: 2 a message (a canned
//            code, notice text 327 "Message %u" without its text), 5 a call
//            alert, 7 the answer to a status query and 8 a status (text 317
//            "Status %u"); a reminder's copy, 20 or 21, is named as its
//            status or message. (A short data text is not a unit service
//            event: its notice is the message view of its view report.)
//   +16  u16 number
//   +20  u8  message text length, the text from +21 (field of 87 bytes)
//   +108 u8  sender name length, the name from +109 (field of 47 bytes)
//   +156 u32 sender unit id
// A message shorter than its last field (160 bytes) is logged and dropped;
// every text is bounded by its own field and its length byte.
//
// UIMMI_ENGINE task; the two timers only post deferred calls, and an
// expiry posted before a restart or a stop is dropped.
#pragma once

#include <cstdint>

#include "core/msg.h"

struct QwWindow;

constexpr uint16_t UI_MSG_UNIT_EVENT = 0x1C42;
constexpr uint32_t UI_NOTICE_BYTES = 296;
constexpr uint32_t UI_FIELD_NOTICE_REPEAT = 0x22632;
constexpr uint32_t UI_NOTICE_FIRST_MS = 2100;
constexpr uint32_t UI_NOTICE_STEP_MS = 250;
constexpr uint32_t UI_NOTICE_REPEAT_MS = 10000;
constexpr uint32_t UI_NOTICE_NAME_CHARS = 45;
constexpr uint32_t UI_NOTICE_TEXT_CHARS = 15;
constexpr uint32_t UI_OUTPUT_NAME_CHARS = 25;

enum : uint32_t {
  UI_LOG_NOTICE_SHORT = 11361,  // a 0x1C42 shorter than its last field (size, 0)
};

// ---- Output popups ----
void ui_OutputStatePopup(uint32_t index, uint32_t withHeader, uint32_t on, uint32_t compact, const char* name);
void ui_OutputSelectPopup(uint32_t index, uint32_t on, const char* name);

// ---- Message notices ----
void ui_MessageNoticeShow(QwWindow* screen, const TaskMessage* message);
bool ui_NoticeRepeatAllowed(uint32_t kind);
void ui_NoticeStore(const TaskMessage* message);
bool ui_NoticeRepeatOff();
// The repeat count of the alerts (the setting / 10; 0 above 60; 1 while
// the setting is not programmed): the call alert dialog shows for 10 s
// times it, and waits for an answer at 0.
uint32_t ui_AlertRepeatSetting();
void ui_NoticeRepeatTimerStart();
// The call alert ends: its repeats stop; the stored notice stays for the
// reminder.
void ui_AlertEnd();
// The notice is answered: the stored copy is forgotten and both timers go.
void ui_AlertAcknowledge();
void ui_NoticeTimerStart(uint32_t first);
void ui_NoticeReminderFired();
void ui_NoticeRepeatFired();
// The stored notice's kind word: 20, 21, or 0 when none is stored.
uint32_t ui_NoticeStoredKind();

// ---- Names ----
// The text when it is not empty, else text textId formatted with the number
// (through ui_FormatText: a codeplug text never reads or writes past its
// arguments).
void ui_NameOrNumber(const char* text, uint32_t number, uint32_t textId, char* out, uint32_t size);
// A unit's display name: its alias when aliases are shown and it has one,
// else text 315 with the number when the number is not 0, else empty.
void ui_AliasText(const char* text, uint32_t number, char* out, uint32_t size);

// A new boot's notice state (nothing stored, the setting read again).
void ui_NoticesBootReset();

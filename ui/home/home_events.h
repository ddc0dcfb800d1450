// The home screen's events: its handler (installed by ui_HomeScreenCreate),
// the key functions, the key guard and the table of engine messages the
// home screen answers as the base screen every message bubbles down to.
//
// Keys: the code is the low 25 bits of the event's value; codes outside
// 1..24 are ignored. Every key first stops the alias alert and defers the
// line indication. The mode a key row names is the home screen's display
// mode (ui_HomeMode).
//
// Engine messages: after the dialogs' pre-handler, one table row per id
// names the bytes it reads (the whole message, the 12-byte head first; u32
// and u16 big-endian). A message shorter than its row's bytes is logged
// (UI_LOG_HOME_SHORT: id, size) and dropped; the engine messages come from
// other nodes and tasks. Rows (bytes, fields):
//   0x1C0B  24   sub-kind +12, value +20
//   0x1C0F  24   kind +12, indication +16, reason +20
//   0x1C13 632   the call/message frame (its fields: home_content.h's
//                HOME_FRAME_*): frame kind, state, link kind, options
//   0x1C21  68   talkgroup call +13 (text 324), the party's number u32 +64
//                (the party record's unit; text 323 without the head's call
//                name)
//   0x1C29  32   number u16 +12, feature +15, id u32 +16, quiet +20, end
//                +21, value u16 +22, flags u32 +28
//   0x1C42 296   show flag +292 (u8, after the u32 at +288)
//   0x1C4B  16   kind u32 +12
//   0x1C4C  25   number u16 +12, value u32 +16, screen flag +20 (u32),
//                done flag +24
//   0x1C5C  20   category u32 +12, code u32 +16
//   0x1C62  16   kind u32 +12 (kind 3 with the supervision view in state 1)
//   0x1C65, 0x1C68, 0x1C74, 0x1CAE, 0x1CBC, 0x1CE6, 0x1CFB, 0x1CFE
//           16   kind u32 +12 (0x1C74: flag +16, 17 bytes)
//   0x1C72  20   value u32 +16
//   0x1C75  13   flag +12
//   0x1C7F 109   key +14, text +17 (its length at +16), text flag +108
//   0x1C80  28   key +16, kind u32 +20, value u32 +24
//   0x1C81  13   flag +12, text +17 (its length at +16; cut to the
//                message); 0x1C82: flag +126 (127 bytes)
//   0x1C86  24   flag u32 +16, kind u32 +20
//   0x1C89  16   kind u32 +12, type = value byte +18 (19 bytes)
//   0x1CAA  24   value u32 +16, kind u32 +20
//   0x1CAD, 0x1CAF  24  code u16 +12, expected u32 +16, result u32 +20
//   0x1CBB  17   kind u32 +12, the name's length +16, the name +17 (at most 14)
//   0x1CFA  16   kind u32 +12; the head named by the receiver node (+10)
//   0x1D13  14   flags +12 and +13
//   0x8020  16   item u32 +8, parameter u32 +12 (the screen open request)
//   0x8038, 0x8039  9   target node +8
//
// The rows that name only the application's handler (0x1C2A, 0x1C3D,
// 0x1C3F, 0x1C40, 0x1C48) are consumed here: the engine's shared
// notification handler has applied them before the screens see them.
//
// Key guard: ui_HomeRepeatTimerStart clears the guard flag and starts a
// 500 ms timer whose expiry (posted back, a stale expiry dropped) sets it.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "ui/window_system/qw_window.h"

constexpr uint32_t HOME_KEY_GUARD_MS = 500;
constexpr uint32_t HOME_INDICATION_DEFER_MS = 1000;
constexpr uint32_t HOME_KEY_CODE_MASK = 0x1FFFFFF;

enum : uint32_t {
  UI_LOG_HOME_SHORT = 2810,    // an engine message shorter than its row reads (id, size)
  UI_LOG_HOME_KIND = 2811,     // a message kind or value the home screen does not know (id, kind)
  UI_LOG_HOME_NO_HEAD = 2812,  // 0x1CFA naming no head (node, kind)
  UI_LOG_HOME_CALL = 2813,     // the back key's direct call not allowed (call id, 0)
};

int ui_HomeScreenHandler(QwEvent* event);

// Keys.
void ui_HomeBackKey(QwWindow* screen, QwWindow* parent, uint32_t key);
// value: the key event's value (the code in its low 25 bits).
void ui_HomeDigitKey(QwWindow* screen, QwWindow* parent, uint32_t value);
bool ui_HomeCallAck();
void ui_HomeEmergencyCancel();
void ui_HomeEmergencyKeys(uint32_t mode);
void ui_HomeAliasRefresh();

// Key guard.
void ui_HomeRepeatTimerStart();
void ui_HomeRepeatFlagSet();
bool ui_HomeRepeatFlag();

// Message helpers.
void ui_HomeKeyFeature(const TaskMessage* record, QwWindow* screen);
void ui_HomeEntryOpen(QwWindow* screen, const TaskMessage* record);
bool ui_HomeNotifyDialog(QwWindow* screen, uint32_t kind, uint32_t value);

// Every screen on the home screen is destroyed except the kept child (the
// channel area).
void ui_CloseBaseChildren(QwWindow* screen);
// The screens above the home screen close now.
void ui_HomeReturnFlushNow();

// The busy view: screen id 270, both top bars hidden, ui_HomeBusyDraw.
void ui_HomeBusyView(QwWindow* screen, bool withText);
bool ui_HomeBusyViewOn(const QwWindow* screen);

// How many engine messages the home screen's table was offered (the fuzz
// target's reach).
uint32_t ui_HomeMessagesSeen();

// A new boot's event state (timers of the earlier heap are gone).
void ui_HomeEventsBootReset();

// Received position store: the last location text another unit sent, kept
// in persistent variable 56, its RMC and GGA picked into a fix and shown
// with distance and bearing from the radio's own fix; a view state the user
// interface opens and closes; a one-second duplicate guard.
//
// All on the PERS task.
//
// Persistent variable 56 (260 bytes, big-endian):
//   0    u32      unit id
//   4    char[15] name, NUL-terminated (at most 14 characters)
//   19   char[241] text, NUL-terminated (at most 240 characters)
//
// Messages posted to the PERS task (heap-built, big-endian):
// 0x1CFB unit position (132 bytes):
//   8   4  address {local node, port 2, local node, port 2}
//   12  u32 mode: 0 show, 1 stored position, 2 nothing stored, 3 stored
//           without showing
//   16  u32 unit id
//   20  u8  1 when the unit can be added to the watch list
//   21  u8  name length (at most 14)
//   22  15  name, NUL-terminated
//   40  92  position block:
//       0   u32 fix status (3: no position; then the rest is 0)
//       4   the fix fields as GpsFix holds them from its status on: hour,
//           minute, second, year, month, day (u8 each); latitude degrees,
//           minutes, fraction (u16 each); u32 hemisphere at 16; longitude
//           degrees, minutes, fraction at 20; u32 hemisphere at 28; s16
//           speed, u16 tenths at 32; course at 36; variation at 40; u32
//           variation direction at 44; s16 altitude, u16 tenths at 48; u16
//           HDOP, tenths at 52; u16 satellites in fix, latest at 56
//       68  u8  1 when distance and bearing are present
//       72  u32 distance unit to radio, metres
//       76  u16 bearing radio to unit, degrees
//       80  u32 seconds since the last store (0xFFFFFFFF none since power-on)
//       84  u8  hasRmc, 85 u8 hasGga
// 0x1CFA view state (36 bytes): address at 8, u32 mode at 12 (0 open, 1..3
//   closed, 4 refresh), u32 unit id at 16, u8 name length at 20, name at 21.
//   Then the radio event listeners hear 7 while the view is open, else 9.
// 0x1CBD (32 bytes): address {4, 2, local node, 2}, four u32 0, u32 5 at 28.
// 0x2822 (16 bytes): the request's two address bytes at 8, 9; u32 12 at 12.
//
// Handled PERS messages (from the user interface; shorter ones are logged
// and dropped, name lengths above 14 are cut):
//   0x1CFC {u32 kind at 12, u32 value at 16}: kind 0 shows the stored
//     position; kind 1 gives the value to the data call-back and refreshes
//     the view when the current id has a data key, else posts 0x1CBD.
//   0x1CFA {u32 kind at 12, u32 id at 16, u8 name length at 20, name at 21}:
//     kind 1 calls the view call-back with 0 while the view is open; kind 3
//     hands {id, name} to the value call-back; kind 0 with the view closed
//     and a pending call address whose field 0x11544 is set posts 0x2822.
//   0x1CFB {u32 flag at 12, u32 id at 16}: flag 0 starts the duplicate guard
//     for the id.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/msg_forms.h"
#include "drivers/upcalls.h"  // GpsFix
#include "messages/pers.h"

constexpr uint16_t LOC_NV_RECEIVED_POSITION = 56;
constexpr uint32_t LOC_RECEIVED_RECORD_BYTES = 260;
constexpr uint32_t LOC_RECEIVED_NAME_MAX = 14;
constexpr uint32_t LOC_RECEIVED_TEXT_MAX = 240;
constexpr uint32_t LOC_RECEIVED_GUARD_MS = 1000;
constexpr uint16_t LOC_MSG_VIEW_STATE = 0x1CFA;
constexpr uint16_t LOC_MSG_UNIT_POSITION = 0x1CFB;
constexpr uint16_t LOC_MSG_POSITION_REQUEST = MSG_ID_UNIT_POSITION_REQUEST;
constexpr uint16_t LOC_MSG_NO_KEY = 0x1CBD;
constexpr uint16_t LOC_MSG_CALL_COMMAND = 0x2822;
// The messages above, each in the addressed form (core/msg_forms.h), one
// definition for their sender and their readers (the PERS handlers here, the
// engine's position screens, the heads, the PERS request dispatch).
constexpr uint32_t LOC_UNIT_POSITION_BYTES = 132;
constexpr uint32_t LOC_UNIT_POSITION_AT_MODE = 12;
constexpr uint32_t LOC_UNIT_POSITION_AT_ID = 16;
constexpr uint32_t LOC_UNIT_POSITION_AT_WATCH = 20;
constexpr uint32_t LOC_UNIT_POSITION_AT_NAME = 21;  // the length, then the name
constexpr uint32_t LOC_POSITION_BLOCK_AT = 40;
constexpr uint32_t LOC_POSITION_BLOCK_BYTES = 92;
constexpr uint32_t LOC_VIEW_STATE_BYTES = 36;
constexpr uint32_t LOC_VIEW_STATE_AT_MODE = 12;
constexpr uint32_t LOC_VIEW_STATE_AT_ID = 16;
constexpr uint32_t LOC_VIEW_STATE_AT_NAME = 20;  // the length, then the name
constexpr uint32_t LOC_NO_KEY_BYTES = 32;
constexpr uint32_t LOC_NO_KEY_AT_RESULT = 28;
constexpr uint32_t LOC_CALL_COMMAND_BYTES = 16;
constexpr uint32_t LOC_CALL_COMMAND_AT_CODE = 12;
static_assert(LOC_UNIT_POSITION_AT_MODE == MSG_ADDRESSED_AT_BODY && LOC_VIEW_STATE_AT_MODE == MSG_ADDRESSED_AT_BODY &&
              LOC_CALL_COMMAND_AT_CODE == MSG_ADDRESSED_AT_BODY);
static_assert(LOC_UNIT_POSITION_AT_NAME + 1 + LOC_RECEIVED_NAME_MAX + 1 <= LOC_POSITION_BLOCK_AT &&
              LOC_POSITION_BLOCK_AT + LOC_POSITION_BLOCK_BYTES == LOC_UNIT_POSITION_BYTES);
static_assert(LOC_VIEW_STATE_AT_NAME + 1 + LOC_RECEIVED_NAME_MAX + 1 == LOC_VIEW_STATE_BYTES &&
              LOC_NO_KEY_AT_RESULT + 4 == LOC_NO_KEY_BYTES && LOC_CALL_COMMAND_AT_CODE + 4 == LOC_CALL_COMMAND_BYTES);
constexpr uint8_t LOC_RECEIVED_PORT = 2;

enum LocReceivedMode : uint32_t {
  LOC_RECEIVED_SHOW = 0,
  LOC_RECEIVED_STORED = 1,
  LOC_RECEIVED_NONE = 2,
  LOC_RECEIVED_QUIET = 3,
};
enum LocViewMode : uint32_t {
  LOC_VIEW_OPEN = 0,
  LOC_VIEW_CLOSED_OFF = 1,     // closed by the view's owner switching off
  LOC_VIEW_CLOSED_RESULT = 3,  // closed with a result (the sender given)
  LOC_VIEW_REFRESH = 4,
};
enum : uint32_t {
  LOC_EVENT_VIEW_OPEN = 7,  // radio event while the view is open after a 0x1CFA
  LOC_EVENT_VIEW_CLOSED = 9,
  LOC_CLOSE_REASON_VIEW = 19,
};
enum : uint32_t {
  LOC_LOG_RECEIVED_SHORT = 9390,  // a handled message shorter than its fields (id, size)
};

// The sender of a location text (20 bytes).
struct LocReceivedSender {
  uint32_t id;
  uint8_t nameLength;
  char name[15];
};
static_assert(sizeof(LocReceivedSender) == 20);

using LocViewCallback = void (*)(uint32_t state);
using LocDataCallback = void (*)(uint32_t value);
using LocValueCallback = void (*)(const LocReceivedSender* sender);
using LocStoreTimeCallback = void (*)(uint64_t seconds);

// Writes the 92-byte position block of fix (status 3: no position) with
// distance and bearing from the radio's own latest fix when it has one, and
// the age given.
void loc_PositionBlockFill(uint8_t* block, const GpsFix* fix, uint32_t ageSeconds);

// text may be null (no text). show: mode 0, else 3.
void loc_ReceivedPositionStore(const LocReceivedSender* sender, const char* text, bool show);
void loc_ReceivedPositionShow();
void loc_ReceivedViewState(uint32_t mode, const LocReceivedSender* sender);
bool loc_ReceivedDuplicateCheck(uint32_t id, const char* text);
void loc_ReceivedCallbacksSet(LocViewCallback view, LocDataCallback data, LocValueCallback value);
void loc_ReceivedStoreCallbackSet(LocStoreTimeCallback fn);
void loc_ReceivedViewOpen();
bool loc_ReceivedViewFlag();
void loc_ReceivedDataCall(uint32_t value);

// PERS handlers of 0x1CFC, 0x1CFA and 0x1CFB.
void loc_ReceivedRequestMessage(TaskMessage* m);
void loc_ReceivedViewMessage(TaskMessage* m);
void loc_ReceivedGuardMessage(TaskMessage* m);

// Test support: as at power-on (the guard timer lived in the earlier
// machine's heap).
void loc_ReceivedTestReset();
bool loc_ReceivedGuardRunning();

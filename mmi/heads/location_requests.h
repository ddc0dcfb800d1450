// Location info and location requests: the one request message the user
// interface sends the location service on the PERS task, and what the
// service reports back: the last location record with its text and unit
// value (0x1CFE), the result block of the last location action (0x1D51),
// and the result and reply popups.
//
// LocationRequest 0x1CFD (32 bytes, heap kind 0x7E, to the PERS task):
//   OFFSET SIZE FIELD
//   0      2    size 32
//   2      2    id 0x1CFD
//   4      4    kind 0x7E
//   8      1    sender node: the requesting head's node
//   9      1    sender port 0 (local)
//   10     1    receiver node: the local node
//   11     1    receiver port 0
//   12     4    request kind (0, 1, 3..13)
//   16     4    argument
//   20     1    text length (0..8)
//   21     9    text, at most 8 characters and a zero; all zero for none
// Example: kind 8 with "ABCDEFGHIJKL" from node 1 (the text is cut to 8):
//   00 20 1C FD 00 00 00 7E 01 00 01 00 00 00 00 08 00 00 00 00 08
//   41 42 43 44 45 46 47 48 00 00 00
// Location info 0x1D52 (32 bytes, to the PERS task): sender (local node,
// port 4), receiver (local node, port 0); u16 at 12, u32 at 16, u8 at 20,
// u32 at 24 and 28 copied from the same places of the last 0x1D51.
//
// Received (big-endian; a message shorter than its last field is logged
// and dropped, texts are terminated within their fields):
//   0x1CFE (160): u32 value at 16, the text (45) at 22, the record (92) at 68
//   0x1D51 (32):  the whole message is kept; u32 94 at 16 is success
//   0x1D53 (20):  u32 at 12, u32 at 16 (pers/services/programmable_actions.h)
//   0x1CFF (17):  u32 code at 12, byte 16, sender port at 9
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

struct QwWindow;

constexpr uint16_t MSG_ID_LOCATION_STORE = 0x1CFE;
constexpr uint16_t MSG_ID_LOCATION_RESULT = 0x1D51;
constexpr uint16_t MSG_ID_LOCATION_CANCEL_RESULT = 0x1D53;
constexpr uint32_t MMI_LOCATION_REQUEST_SIZE = LOCATION_REQUEST_BYTES;  // 0x1CFD, 0x1D52: messages/pers.h
constexpr uint32_t MMI_LOCATION_TEXT_MAX = LOCATION_REQUEST_TEXT_MAX;
constexpr uint32_t MMI_LOCATION_RECORD_BYTES = 92;
constexpr uint32_t MMI_LOCATION_STORE_SIZE = 160;
constexpr uint32_t MMI_LOCATION_LABEL_CHARS = 45;
constexpr uint32_t MMI_LOCATION_INFO_BYTES = LOCATION_INFO_BYTES;
constexpr uint8_t MMI_LOCATION_SUCCESS = 94;

enum : uint32_t {
  MMI_LOG_LOCATION_SHORT = 2151,   // a location message shorter than its fields (id, size)
  MMI_LOG_LOCATION_REPLY = 2152,   // a reply of kind 7 with an unknown reason (reason, 0)
  MMI_LOG_LOCATION_OPTION = 2153,  // a location menu selection no option has (list, value)
};

void mmi_LocationRequestSend(uint32_t kind, uint8_t node, uint32_t argument, const char* text);
void mmi_LocationRequest1();
void mmi_LocationRequest3();
void mmi_LocationRequest4(uint32_t argument);
void mmi_LocationRequest5();
void mmi_LocationRequest6(uint32_t argument);
void mmi_LocationRequest7();
void mmi_LocationRequest10(uint32_t argument);
void mmi_LocationRequest11(uint32_t argument);
void mmi_LocationRequest12(uint32_t argument);
void mmi_LocationRequest13(uint32_t argument);
// Kind 8 (the text entry of list 381) and 9 (option 58).
void mmi_LocationRequest8(const char* text);
void mmi_LocationRequest9(uint32_t argument);
void mmi_LocationRequestEntry(uint8_t node, bool toPending);

void mmi_LocationTextStore(const TaskMessage* m);
// The text and value of a received report (the position display's report
// path): the text is split into fields as 0x1CFE's is.
void mmi_LocationTextSet(const char* text, uint32_t value);
void mmi_LocationGet(uint8_t* out92);
bool mmi_LocationPresent();
// Line index of the text into out (size bytes; out may be null); the
// answer: setting 30's value (1), or 0 when the line does not exist.
uint32_t mmi_LocationField(uint32_t index, char* out, uint32_t size);
void mmi_LocationDefaultText(char* out, uint32_t size);
void mmi_LocationValueText(uint32_t useDefault, char* out, uint32_t size);
void mmi_LocationInfoClear();
void mmi_LocationInfoSend();
void mmi_LocationResult(const TaskMessage* m);
void mmi_LocationCancelResult(const TaskMessage* m);
void mmi_LocationReplyPopup(const TaskMessage* m);
// The location menus: choice list 380 with options 56 (unless flag 0x10),
// 57 (flag 1) and 58 (flag 2); a selection in list 380 or 381 (value, and
// the list's stored value) acts as below. The options of the list opened
// last are kept for the list screen (at most three, 0 ends).
void mmi_LocationMenu(uint32_t flags, QwWindow* parent);
void mmi_LocationMenuSelect(uint32_t list, uint32_t value, uint32_t stored);
const uint32_t* mmi_LocationMenuOptions();
// The text entry of list 381 (item 201, at most 8 characters): its
// confirmation sends kind 8 with the text, and the entry then shows the
// reply popups of 0x1CFF (mmi_LocationReplyWatch).
constexpr uint32_t MMI_LOCATION_ENTRY_ITEM = 201;
constexpr uint16_t MSG_ID_LOCATION_REPLY = 0x1CFF;
QwWindow* mmi_LocationTextEntryOpen();
// The screen shows the reply popup of each 0x1CFF it receives.
void mmi_LocationReplyWatch(QwWindow* screen);
// The close rule of the reply popups: the first screen up the chain whose
// item is 0 or 278; an item 1 ends the walk with none.
QwWindow* mmi_LocationReplyTarget(QwWindow* popup);

// Test support.
const uint8_t* mmi_LocationInfo();
void mmi_LocationTestReset();

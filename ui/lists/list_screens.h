// Service list screens: the screen side of the list service
// (pers/core/pers_list_service.h, whose header gives the service's reading
// of every message).
//
// A list screen binds a list slot on the PERS task, asks for rows around
// its cursor and releases the slot on closing. One request is outstanding
// at a time (ListSlotRequest.state: 0 idle, 1 bind sent, 2 bound, 3 rows
// requested); a row request asked for meanwhile is marked refreshPending
// and sent when the rows arrive.
//
// Requests (big-endian; bytes 8..11 the address: local node and port 0,
// then the local node and port 0):
//   0x1C50 bind, 28 bytes: word 12 list id; 16 channel byte; word 20 value;
//          u16 24 argument (0xFFFF: the head's current channel); 26, 27 0.
//   0x1C52 rows, 52 bytes: 12 slot; word 16 the move's origin (1 the
//          first item with the reset flag, else 0 the current one); s16 20 move (negative: up); word 24 argument;
//          u16 28 visible rows; 30 1; 31 reset; 32 search length; 33..47
//          search text (15); 48 the slot's flags byte.
//   0x1C54 release, 16 bytes: 12 slot; 13, 14 the two service bytes; 15 0.
// Answers:
//   0x1C51 bind result: 12 ok (0 = failed); 13 slot (255 none); 14, 15 the
//          two service bytes; word 16 list id; word 20 position; word 24
//          item count.
//   0x1C53 rows: 12 slot; 13 reset (the request's echo); s16 22 the rows
//          moved; u16 30 row count; from 32 the rows, 48 bytes each. The
//          count is clamped to 5 and to what the message holds (logged).
// A row is the list slots' page item, read as a ListRow:
//   page item            ListRow
//   0 icon            -> flags (the list's marks, bits 2..4)
//   1 first/last/cur. -> kept as pageFlags (the scroll state); the soft-key
//                        flags are 0 (a page item restricts no key)
//   2 length          -> length (at most 35)
//   3..39 text (37)   -> text (35 characters, terminated)
//   u32 40 value      -> kind
//   u32 44 second     -> id
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"

struct QwWindow;

constexpr uint16_t UI_MSG_LIST_BIND = 0x1C50;
constexpr uint16_t UI_MSG_LIST_BIND_ANSWER = 0x1C51;
constexpr uint16_t UI_MSG_LIST_ROWS = 0x1C52;
constexpr uint16_t UI_MSG_LIST_ROWS_ANSWER = 0x1C53;
constexpr uint16_t UI_MSG_LIST_RELEASE = 0x1C54;
constexpr uint16_t UI_MSG_LIST_NOTICE = 0x1C55;
constexpr uint32_t UI_LIST_BIND_SIZE = 28;
constexpr uint32_t UI_LIST_ROWS_SIZE = 52;
constexpr uint32_t UI_LIST_RELEASE_SIZE = 16;
constexpr uint32_t UI_LIST_ROWS_AT = 32;
constexpr uint32_t UI_LIST_ROW_BYTES = 48;
constexpr uint32_t UI_LIST_ROWS_MAX = 5;
constexpr uint32_t UI_LIST_ROW_TEXT = 35;
constexpr uint32_t UI_LIST_SEARCH_CHARS = 14;
constexpr uint8_t UI_LIST_SLOT_NONE = 255;
constexpr uint32_t UI_LIST_NONE = 255;
constexpr uint16_t UI_LIST_ARG_CHANNEL = 0xFFFF;

enum : uint32_t {
  UI_LIST_IDLE = 0,
  UI_LIST_BIND_SENT = 1,
  UI_LIST_BOUND = 2,
  UI_LIST_ROWS_ASKED = 3,
};

enum : uint32_t {
  UI_LOG_LIST_ROWS_EXCESS = 11901,  // a row count above what a 0x1C53 may carry (count, kept)
  UI_LOG_LIST_SHORT = 11902,        // a bind or rows answer shorter than its fields (id, size)
};

struct ListRow {
  uint8_t flags;
  uint8_t softKeyFlags;  // bit 0 left key not allowed, bit 1 right key not allowed
  uint8_t length;
  char text[UI_LIST_ROW_TEXT + 1];
  uint32_t kind;
  uint32_t id;
  uint8_t pageFlags;  // the page item's first/last/current bits
};

struct ListSlotRequest {
  uint8_t slot;
  uint8_t service[2];
  uint32_t listId;
  uint32_t state;
  uint32_t value;
  uint8_t channel;
  uint8_t searchable;
  uint8_t searchLength;
  char search[UI_LIST_SEARCH_CHARS + 1];
  uint8_t flags;
  uint8_t refreshPending;
};

struct ListBindAnswer {
  bool ok;
  uint8_t slot;
  uint8_t service[2];
  uint32_t listId;
  uint32_t position;
  uint32_t count;
};

struct ListRowsAnswer {
  uint8_t slot;
  uint8_t reset;
  int16_t moved;
  uint16_t count;
  ListRow rows[UI_LIST_ROWS_MAX];
};

// ---- Message layouts ----
void ui_ListBindEncode(uint8_t* out, uint32_t listId, uint8_t channel, uint32_t value, uint16_t argument);
void ui_ListRowsEncode(uint8_t* out, const ListSlotRequest& slot, int16_t move, uint32_t argument, uint16_t visible,
                       uint8_t reset);
void ui_ListReleaseEncode(uint8_t* out, const ListSlotRequest& slot);
bool ui_ListBindDecode(const TaskMessage* m, ListBindAnswer* out);
bool ui_ListRowsDecode(const TaskMessage* m, ListRowsAnswer* out);
void ui_ListRowDecode(const uint8_t* item, ListRow* row);

// ---- Slot requests ----
void ui_ListSlotReset(ListSlotRequest* slot);
// Resets the slot, stores the list and value and sends the bind (state 1).
void ui_ListBind(ListSlotRequest* slot, uint32_t listId, uint32_t value, uint16_t argument);
// Applies a bind answer for this slot's bind: true when it was this slot's.
bool ui_ListBindAnswerApply(ListSlotRequest* slot, const ListBindAnswer& answer);
// Only when bound: state 3 and a row request (direction 1 up, 2 down, 0
// none); while another request runs the slot marks refreshPending. True
// when sent.
bool ui_ListMove(uint16_t visible, uint32_t direction, uint32_t count, uint32_t argument, uint8_t reset,
                 ListSlotRequest* slot);
// The rows arrived: the slot is bound again; true when a refresh was
// pending (the caller asks again).
bool ui_ListRowsArrived(ListSlotRequest* slot);
// Sends the release unless the slot is none, then resets the slot.
void ui_ListRelease(ListSlotRequest* slot);
// Typing: key 1..12 adds its character (the number entry's) while fewer than 14
// are stored; key 13 deletes the last one. True when the search changed.
bool ui_ListSearchKey(ListSlotRequest* slot, uint32_t key);

// ---- Screens (the list screens themselves are not built yet: marked
// PLACEHOLDER; a plain screen of the item meanwhile) ----
QwWindow* ui_ListScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
void ui_ListScreenOpenItem(QwWindow* screen, uint32_t item);
// The open hooks of the list screen items (nothing opens until the list
// screens are built).
QwWindow* ui_OpenList2(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList3(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList4(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList7(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenListWithTitle156(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList158(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList162(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList162Alt(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenListByKind(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList173(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList175(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList179(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList180(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList210(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList294(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem310(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList359(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList410(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);

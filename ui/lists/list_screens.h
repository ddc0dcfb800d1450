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
#include "messages/pers.h"
#include "core/sw_timer.h"
#include "ui/framework/screens.h"

struct QwWindow;

constexpr uint16_t UI_MSG_LIST_BIND = 0x1C50;
constexpr uint16_t UI_MSG_LIST_BIND_ANSWER = 0x1C51;
constexpr uint16_t UI_MSG_LIST_ROWS = 0x1C52;
constexpr uint16_t UI_MSG_LIST_ROWS_ANSWER = 0x1C53;
constexpr uint16_t UI_MSG_LIST_RELEASE = MSG_ID_LIST_CLOSE;  // layout: messages/pers.h
constexpr uint16_t UI_MSG_LIST_NOTICE = MSG_ID_LIST_CHANGED;  // layout: messages/pers.h
constexpr uint32_t UI_LIST_BIND_SIZE = 28;
constexpr uint32_t UI_LIST_ROWS_SIZE = 52;
constexpr uint32_t UI_LIST_RELEASE_SIZE = LIST_CLOSE_BYTES;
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

// ---- List screens (kind 4) ----
//
// The record begins with the screen record; the bind value is the screen's
// value. The row cache holds six rows; the service's current item is the
// cursor's row, so a row request reads from the cursor on (at most five
// rows, up to the sixth row) and a select or end names offset 0. A move is
// applied one row at a time, shifting the rows when the cursor leaves them;
// a move that lands on the list's first item (a wrap, or a reset) starts the
// cache afresh.
//
// Handler events (the dialog handler's protocol: code 1 accept, 2 reject,
// 3 handled, 4 on event 7 the alert indication 195; out 255 home, n closes
// n levels; 0 not handled): 0 left key, 1 right key, 2 home key, 3 return
// home (0x8005), 4 refresh timer, 5 up, 6 down, 7 channel notice, 8 row
// change, 9 row draw (drawRow), 10 closing, 11 digit key, 12 bound,
// 13 focus, 14 soft keys drawn.
constexpr uint32_t UI_LIST_KIND = 4;
constexpr uint32_t UI_LIST_CACHE_ROWS = 6;
constexpr uint32_t UI_LIST_VIEW_ROWS = 20;
constexpr uint32_t UI_LIST_VIEW_CHARS = 36;
// The edit blink of the row view: after each key the character at the edit
// position is shown for 150 ms, then hidden for 2000 ms, and so on.
constexpr uint32_t UI_LIST_EDIT_SHOWN_MS = 150;
constexpr uint32_t UI_LIST_EDIT_HIDDEN_MS = 2000;
constexpr uint32_t UI_LIST_STEP_MS = 500;
constexpr uint16_t UI_EVENT_LIST_REFRESH = 0x8007;
constexpr uint16_t UI_MSG_LIST_ACTION = 0x1C56;
constexpr uint16_t UI_MSG_LIST_SELECT = MSG_ID_LIST_UPDATE;  // layout: messages/pers.h
constexpr uint16_t UI_MSG_LIST_RESULT = 0x1C58;
constexpr uint32_t UI_LIST_ACTION_SIZE = 24;
constexpr uint32_t UI_LIST_SELECT_SIZE = LIST_UPDATE_BYTES;
constexpr uint32_t UI_TEXT_LIST_BIND_FAILED = 179;

enum : uint32_t {
  UI_LIST_EV_LEFT = 0,
  UI_LIST_EV_RIGHT = 1,
  UI_LIST_EV_HOME = 2,
  UI_LIST_EV_RETURN_HOME = 3,
  UI_LIST_EV_REFRESH = 4,
  UI_LIST_EV_UP = 5,
  UI_LIST_EV_DOWN = 6,
  UI_LIST_EV_CHANNEL = 7,
  UI_LIST_EV_ROW_CHANGE = 8,
  UI_LIST_EV_ROW_DRAW = 9,
  UI_LIST_EV_CLOSING = 10,
  UI_LIST_EV_DIGIT = 11,
  UI_LIST_EV_BOUND = 12,
  UI_LIST_EV_FOCUS = 13,
  UI_LIST_EV_SOFT_KEYS = 14,
};

enum : uint32_t {
  UI_LOG_LIST_NOT_LIST = 11903,   // a list operation on a screen of another kind (item, kind)
  UI_LOG_LIST_SEGMENTS = 11904,   // a row text of more than five segments (row, 0)
};

struct ListScreenRecord;
using UiListHandler = uint32_t (*)(QwWindow* screen, uint32_t event, uint8_t* out);

struct ListScreenRecord {
  ScreenDesc screen;
  uint8_t firstRow;
  uint8_t lastRow;
  uint8_t cursor;
  int16_t position;
  uint8_t hasEntries;
  uint8_t moreBelow;
  uint8_t atTop;
  uint8_t jumpPending;
  int32_t jumpKey;
  uint8_t selectOnce;
  uint8_t keepOpen;
  uint8_t reopenAfter;
  uint32_t emptyTextId;
  UiListHandler handler;
  SwTimer* refreshTimer;
  uint32_t refreshMs;  // 0: no refresh timer
  ListSlotRequest slot;
  uint32_t listId;
  uint32_t bindValue;
  uint8_t wrap;
  uint8_t searchable;
  uint8_t rowCount;  // rows of the cache that hold entries
  ListRow rows[UI_LIST_CACHE_ROWS];
  uint8_t drawRow;
  QwWindow* textView;
  uint32_t jumpTarget;     // the item a digit key opens (0 none)
  uint8_t focusNotice;     // 0x1C14 is this screen's
  uint8_t titleShown;      // the top bar shows the title
  uint8_t moving;          // direction of the move asked (1 up, 2 down)
  uint32_t stepsPending;   // a step count to apply once bound
  uint8_t stepsUp;
  uint8_t record[36];      // a 0x1D10 record (item 294)
  uint32_t mode;           // an instance's own mode byte
  uint16_t bindArgument;   // the bind's 16-bit argument (0xFFFF: the head's channel)
};

// ---- Screens ----
QwWindow* ui_ListScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
// Title mode 1 the item's title, 2 the text id; binds unless listId is 255;
// maps and raises the screen.
void ui_ListScreenSetup(QwWindow* screen, uint32_t titleMode, uint32_t titleTextId, uint32_t listId,
                        UiListHandler handler);
ListScreenRecord* ui_ListRecord(const QwWindow* screen);
// The handler call: true when the screen was closed or left by the out byte.
bool ui_ListHandlerCall(QwWindow* screen, uint32_t event, uint32_t* codeOut);
void ui_ListSelectJump(QwWindow* screen, ListScreenRecord* r, uint32_t key, bool forced);
int ui_ListScreenEvent(QwEvent* event);
void ui_ServiceListScreenDraw(QwGc* gc);
void ui_ListRowsApply(QwWindow* screen, ListScreenRecord* r, const TaskMessage* m);
void ui_ListRowsFill(QwWindow* screen, ListScreenRecord* r, const ListRowsAnswer& rows);
void ui_ListCloseTop(QwWindow* screen);
// Asks the rows from the cursor again (no move).
void ui_ListRefresh(QwWindow* screen);
// The same for every list screen on the screen stack (an answered call
// changes what the channel lists show).
void ui_ListRefreshAll();
// The cursor's row, or null without entries.
const ListRow* ui_ListCursorRow(const ListScreenRecord* r);
// The row list view: a child window of the screen below the status bar. It
// holds its own copy of up to 20 rows of 36 characters (longer rows are cut,
// rows past the 20th dropped), the first row drawn and the cursor row; the
// list screen hands it the rows as shown (marks and handler texts applied)
// before each draw, and it draws at most six from the first.
QwWindow* ui_ListViewCreate(QwWindow* screen, bool belowTitle);
void ui_ListViewDraw(QwGc* gc);
// rows[i] is read during the call only. A cursor past the rows marks none.
void ui_ListViewSetRows(QwWindow* view, const char* const* rows, uint32_t count, uint32_t first, uint32_t cursor);
// The rows the view holds (tests and the draw): the count, and row i's text
// (null past the count).
uint32_t ui_ListViewRowCount(const QwWindow* view);
const char* ui_ListViewRow(const QwWindow* view, uint32_t row);
// Edit mode: the character at `position` of the cursor row blinks (shown
// first); off stops the blink and draws the row whole. Each key pressed on
// the screen starts the shown phase again; each phase's end asks the engine
// for a refresh (0x8025), on which the screen moves to the next phase.
void ui_ListViewSetEdit(QwWindow* view, bool on, uint32_t position);
bool ui_ListViewEditMode(const QwWindow* view);
// The key and refresh steps of the blink (the list screen calls them).
void ui_ListViewEditKey(QwWindow* view);
void ui_ListViewEditRefresh(QwWindow* view);
// Splits a row text at 0x12 (font 2) and 0x13 (font 10) into at most five
// segments; false (logged) for a sixth.
struct ListSegment {
  const char* text;
  uint32_t length;
  uint32_t font;
};
bool ui_ListRowSegments(const char* text, ListSegment* out, uint32_t* count, uint32_t row);

// ---- List requests on the cursor's row ----
// 0x1C56 (24 bytes: 12 slot, u16 14 offset, u32 16 action, u32 20 argument).
void ui_ListAction(const ListScreenRecord* r, uint16_t offset, uint32_t action, uint32_t argument);
// Action 0 on the cursor's item (offset: its index from the first item).
void ui_ListActionEnd(const ListScreenRecord* r);
// 0x1C57 (20 bytes: 12 slot, u16 14 offset, u32 16 argument).
void ui_ListSelect(const ListScreenRecord* r, uint16_t offset, uint32_t argument);

// ---- The home screen's list steps ----
// Steps of the home screen's list (the rotary, keys 15/16) add up to one
// signed count, sent after 500 ms as one move of the list's slot.
void ui_HomeListStep(uint32_t list, bool forward);
void ui_HomeListStepTimer();
// The home screen hands its messages here first: the answers for the home
// lists' slot (true when taken).
bool ui_HomeListMessage(const TaskMessage* m);
// The home lists' slot (the steps' target) and the last count sent.
ListSlotRequest* ui_HomeListSlot();
int32_t ui_HomeListLastSent();
// The steps taken and not yet sent, and their list.
int32_t ui_HomeListStepsPending(uint32_t* list);
void ui_HomeListReset();

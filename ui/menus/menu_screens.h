// Menu and list screens: the codeplug menu tree (tables 0x204 and 0x205),
// menu screens (item 428 and the other dynamic items) and choice lists
// (screens of kind 3), which share one state record, one cursor, one
// drawing routine and one set of key rules.
//
// Codeplug (instance 2, 16 bits each; record counts through field 0xFF):
//   0x205 menu nodes: 0x20500 function index (0..327), 0x20501 parent (0 at
//         the root), 0x20502 next sibling, 0x20504 first child, 0x20505 name
//         text (the row and title text; also the item texts by menu record),
//         0x20506 child count, 0x20507 a value of the node.
//   0x204 entry points: 0x20400 menu set (1 while mmi_StartupNotDone holds,
//         else 2), 0x20401 function index, 0x20402 the node that opens.
// Every walk over the tree follows codeplug links: each is bounded by the
// record count of table 0x205, so a cycle in the tree logs a fault and
// answers "nothing" instead of hanging the engine.
//
// The cursor is a ring window over the rows: top and bottom are the first
// and last row shown, every index moves modulo the row count, so with wrap
// row 0 follows the last row at the bottom of the window.
//
// Choice lists take their options from the item row's menu template (menu
// number = setting kind, entry codes = option values) unless a choice
// template was installed in the row (ScreenItem::choice). How a list reads
// and applies its setting is setting_choices.h.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "ui/framework/screens.h"

constexpr uint32_t UI_MENU_FUNCTIONS = 328;
constexpr uint32_t UI_LIST_ROWS = 20;
constexpr uint32_t UI_CHOICE_OPTIONS = 8;
constexpr uint32_t UI_LIST_ROW_CHARS = 20;
constexpr uint32_t UI_LIST_DRAW_CHARS = 35;
constexpr uint32_t UI_ITEM_FOLDER = 418;
constexpr uint32_t UI_ITEM_MENU = 428;
constexpr uint32_t UI_ITEM_FREE = 407;
constexpr uint32_t UI_MENU_SCREEN_KIND = 2;
constexpr uint32_t UI_CHOICE_SCREEN_KIND = 3;
constexpr uint32_t UI_LIST_TITLE_FONT = 4;
constexpr uint32_t UI_LIST_ROW_FONT = 5;
constexpr uint32_t UI_LIST_LAST_KEY_NONE = 30;
constexpr uint32_t UI_INDICATION_LIST_END = 18;

constexpr uint32_t UI_FIELD_MENU_FUNCTION = 0x20500;
constexpr uint32_t UI_FIELD_MENU_PARENT = 0x20501;
constexpr uint32_t UI_FIELD_MENU_NEXT = 0x20502;
constexpr uint32_t UI_FIELD_MENU_CHILD = 0x20504;
constexpr uint32_t UI_FIELD_MENU_NAME = 0x20505;
constexpr uint32_t UI_FIELD_MENU_CHILD_COUNT = 0x20506;
constexpr uint32_t UI_FIELD_MENU_VALUE = 0x20507;
constexpr uint32_t UI_FIELD_MENU_ENTRY_SET = 0x20400;
constexpr uint32_t UI_FIELD_MENU_ENTRY_FUNCTION = 0x20401;
constexpr uint32_t UI_FIELD_MENU_ENTRY_NODE = 0x20402;

// Engine messages the list screens act on.
constexpr uint16_t UI_MSG_LIST_REJECT_CLOSE = 0x8024;
constexpr uint16_t UI_MSG_MENU_CLOSE = 0x8054;
constexpr uint16_t UI_MSG_MENU_OPEN_SELECTED = 0x8057;
constexpr uint16_t UI_MSG_STATUS_1C5A = 0x1C5A;
constexpr uint16_t UI_MSG_STATUS_1CD2 = 0x1CD2;

enum : uint32_t {
  UI_LOG_MENU_INDEX = 1430,        // a function index above 327 (node, index)
  UI_LOG_MENU_ITEM = 1431,         // a node naming item 0 or the free marker 407 (node, item)
  UI_LOG_MENU_WALK = 1432,         // a walk over the tree ran past the record count (node, records)
  UI_LOG_MENU_SIBLING = 1433,      // a sibling link of 0 before the child count (folder, children seen)
  UI_LOG_MENU_ZERO_CHILD = 1434,   // a zero node kept in a child list (folder, position)
  UI_LOG_MENU_ROWS = 1435,         // a folder with more than 20 shown entries (folder, entries dropped)
  UI_LOG_MENU_INDEX_MAP = 1436,    // a record's function index above 327 in the index map (record, index)
  UI_LOG_CHOICE_OPTIONS = 1437,    // a choice list with more than 8 options (item, count)
  UI_LOG_MENU_NOT_LIST = 1438,     // a list operation on another kind of screen (item, kind)
};

struct ListScreenState;

// The choice-list fields of a creation record, as a choice template gives
// them (the builders fill one and install it in the item's row).
struct ChoiceListSetup {
  uint32_t settingKind;
  UiListSelectFn select;
  UiListExitFn exit;
  UiListScreenFn show;
  UiListScreenFn destroy;
  UiListScreenFn drawHook;
  UiListScreenFn raise;
  uint32_t titleId;
  uint32_t leftLabel;
  uint32_t rightLabel;
  uint32_t initialValue;
  uint32_t optionCount;
  ChoiceOption options[UI_CHOICE_OPTIONS];
};

struct ListScreenCursor {
  uint8_t top;       // the first row in the window
  uint8_t bottom;    // the last row in the window
  uint8_t selected;
  uint8_t count;     // rows, at most 20
  uint8_t wrap;      // codeplug 0x22600, read at creation
  uint8_t moved;     // the user stepped through the list
  uint8_t hold;      // while set, focus in only posts 0x8059
};

struct ListScreenRow {
  uint32_t item;   // menus
  uint32_t value;  // choice lists; a menu row keeps its node here
  char text[UI_LIST_ROW_CHARS + 1];
};

struct ListScreenState {
  ScreenDesc screen;  // the creation record's common part (title, labels, fonts)
  uint8_t titleFlag;
  uint32_t shortcutItem;
  ChoiceListSetup choice;
  uint16_t menuNode;
  uint32_t functionIndex;
  uint16_t childCount;
  uint16_t* children;  // heap, childCount nodes
  ListScreenCursor cursor;
  ListScreenRow rows[UI_LIST_ROWS];
  QwWindow* list;  // the row window
  uint32_t visibleRows;
};

// A new boot: the index maps not built, the last list key 30.
void ui_MenuScreensBootReset();

// ---- Menu tree ----
void ui_MenuIndexBuild();
uint32_t ui_MenuFunctionItem(uint32_t functionIndex);
uint32_t ui_MenuNodeFunction(uint16_t node);
uint32_t ui_MenuNodeItem(uint16_t node);
// -1 a shown leaf, 0 hidden, else a folder's number of shown children.
int32_t ui_MenuNodeVisible(uint16_t node, uint32_t parentItem);
uint16_t ui_MenuRecordForItem(uint32_t itemId);
uint16_t ui_MenuRecordForIndex(uint32_t functionIndex);
// The node an item opens in the current menu set, 0 when none.
uint16_t ui_MenuEntryForItem(uint32_t itemId);
void ui_MenuChildListBuild(ListScreenState* state, uint16_t node);
bool ui_MenuNodeContainsItem(uint32_t itemId, uint16_t node);
uint32_t ui_MenuCurrentNodeValue();

// ---- Creation ----
QwWindow* ui_ChoiceListCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
// Null when the node's item is not a dynamic item.
QwWindow* ui_MenuScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner, uint16_t node);
// The list state of a menu or choice list screen, null for other screens.
ListScreenState* ui_ListScreenStateOf(const QwWindow* screen);

// ---- Handlers and drawing ----
int ui_MenuScreenHandler(QwEvent* event);
int ui_ChoiceListHandler(QwEvent* event);
void ui_ListScreenDraw(QwGc* gc);
void ui_ChoiceListDraw(QwGc* gc);
uint32_t ui_ListLastKey();

// ---- Cursor and rows ----
// The window a list gets at creation: top 0, selection 0, bottom by the
// visible rows.
void ui_ListWindowReset(ListScreenState* state, uint32_t count, uint32_t visibleRows);
// -> moved.
bool ui_ListCursorDown(ListScreenState* state, bool wrap);
bool ui_ListCursorUp(ListScreenState* state, bool wrap);
void ui_ListStepDown(QwWindow* screen);
void ui_ListStepUp(QwWindow* screen);
void ui_MenuRowsRefresh(ListScreenState* state, uint32_t visibleRows);

// ---- Selection ----
void ui_MenuOpenSelected(QwWindow* screen);
void ui_ListShortcutKey(QwWindow* screen, uint32_t keyEvent);

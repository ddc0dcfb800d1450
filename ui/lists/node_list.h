// The node list (item 310: list 41, title text 169) and the small list
// actions the list screens' right key runs for lists 34..38 and 44.
//
// The node list is also the operation screen of a connection operation's
// device search: the screens keep an operation mask (0 at boot) whose bits
// the operations set while they run; when the last bit is cleared the
// operation screen (with whatever was opened on it) is closed.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;
struct ListScreenRecord;

constexpr uint32_t UI_ITEM_NODE_LIST = 310;
constexpr uint32_t UI_LIST_NODES = 41;
constexpr uint32_t UI_TEXT_NODE_LIST = 169;
constexpr uint32_t UI_TEXT_NODE_UNAVAILABLE = 610;
// A node list row whose flags carry this bit is an entry not available.
constexpr uint8_t UI_NODE_UNAVAILABLE = 0x04;

QwWindow* ui_OpenNodeList(uint32_t node);
QwWindow* ui_OpenNodeListLocal();
QwWindow* ui_OpenItem310(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
uint32_t ui_NodeListHandler(QwWindow* screen, uint32_t event, uint8_t* out);
// The list id of an item: 182 -> 34, 186 -> 35, 191 -> 37, 193 -> 38,
// 266 -> 48, any other 255.
uint32_t ui_ItemListId(uint32_t item);
void ui_NodeListActionHome(ListScreenRecord* r);
void ui_NodeListActionChannel(ListScreenRecord* r);
void ui_NodeListActionEnd(ListScreenRecord* r);
void ui_NodeListStart(QwWindow* screen);
// Starts the node list: a bound list screen asks its rows again. While a
// call result (item 150) is on top the start waits (pending 1): the list
// screen's focus, which the result's close gives back, starts it again.
void mmi_NodeListStart(QwWindow* screen);
uint8_t mmi_NodeListPending();

// Sets bits in the screens' operation mask.
void ui_OperationEnter(uint32_t bits);
// Clears bits from the operation mask; with no bit left, closes the
// operation screen (item 310) when it is open.
void ui_OperationLeave(uint32_t bits);
// A new boot: no operation running, no start pending.
void ui_NodeListBootReset();

// Text view screen (screen kind 8) and the received-message display.
//
// A text view shows a text wrapped into at most 15 lines of 36 bytes (a
// 540-byte buffer the record owns), at most 6 of them at a time, scrolled
// with the up and down keys; its owner's handler gets the soft keys. A
// close time given with the text starts a one-shot timer whose expiry
// (engine event 0x802A, u32 start count at 8) runs handler event 6.
//
// Owner handler: (screen, event, out byte) -> code. Events: 0 left soft
// key, 1 right soft key, 2 up, 3 down, 4 home key, 5 closing, 6 close
// timer, 7 before drawing (non-zero skips the default drawing). Codes: 1
// the accept indication, 2 the reject indication, 5 (home key) passes the
// key on. Out byte: 255 home, other non-zero values close that many levels.
//
// The received-message display composes sender, type and time stamp into
// a 230-character text and opens it as screen item 124.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "ui/framework/screens.h"
#include "ui/position/clock_screen.h"

constexpr uint32_t UI_VIEW_KIND = 8;
constexpr uint32_t UI_VIEW_LINES = 15;
constexpr uint32_t UI_VIEW_LINE_BYTES = 36;
constexpr uint32_t UI_VIEW_TEXT_BYTES = UI_VIEW_LINES * UI_VIEW_LINE_BYTES;  // 540
constexpr uint32_t UI_VIEW_SHOWN = 6;
constexpr uint32_t UI_VIEW_FONT_A = 17;
constexpr uint32_t UI_VIEW_FONT_B = 18;
constexpr uint32_t UI_VIEW_TEXT_FONT = 2;
constexpr uint16_t UI_EVENT_VIEW_CLOSE = 0x802A;
constexpr uint32_t UI_ITEM_MESSAGE_VIEW = 124;
constexpr uint32_t UI_MESSAGE_TEXT_CHARS = 230;
constexpr uint32_t UI_MESSAGE_FIT_CHARS = 229;

enum : uint32_t {
  UI_VIEW_EV_LEFT = 0,
  UI_VIEW_EV_RIGHT = 1,
  UI_VIEW_EV_UP = 2,
  UI_VIEW_EV_DOWN = 3,
  UI_VIEW_EV_HOME = 4,
  UI_VIEW_EV_CLOSING = 5,
  UI_VIEW_EV_TIMER = 6,
  UI_VIEW_EV_DRAW = 7,
};

enum : uint32_t {
  UI_LOG_VIEW_NOT_VIEW = 99,  // a text view operation on another kind of screen (item, kind)
};

using UiTextViewHandler = uint32_t (*)(QwWindow* screen, uint32_t event, uint8_t* out);
using UiTextViewFilter = uint32_t (*)(QwWindow* screen, const QwEvent* event);

// The screen record of a kind-8 screen.
struct TextViewScreenRecord {
  ScreenDesc screen;
  uint32_t alignment;  // 1 centres the lines
  char* lines;         // UI_VIEW_LINES lines of UI_VIEW_LINE_BYTES (heap, owned)
  uint8_t firstLine;
  uint8_t lineCount;
  uint8_t visible;     // the rows the list child shows (at most 6)
  QwWindow* list;
  UiTextViewHandler handler;
  UiTextViewFilter filter;
};

// An address of a message as the display names it: its name and its alias
// (either may be empty) and its unit id.
struct MessageAddressBlock {
  char name[45];
  char alias[39];
  uint32_t id;
};
static_assert(sizeof(MessageAddressBlock) == 88, "an address block is 88 bytes");

// The received-message record the display shows (heap, owned by the view).
struct MessageDisplayRecord {
  char text[161];
  MessageAddressBlock sender;
  MessageAddressBlock target;
  uint8_t kind;     // 0..3
  uint8_t subKind;  // 2 or 3 name the target's fallback text
  UiClockStamp stamp;
  uint16_t id;
};

QwWindow* ui_TextViewCreate(QwWindow* parent, uint32_t item, uint32_t alignment);
void ui_TextViewSetText(QwWindow* screen, const char* text, uint32_t closeMs, UiTextViewHandler handler);
uint32_t ui_TextViewRecord(const QwWindow* screen, TextViewScreenRecord** out);
uint32_t ui_TextViewHandlerCall(QwWindow* screen, uint32_t event, uint32_t* code);
void ui_TextViewDraw(QwGc* gc);
int ui_TextViewEvent(QwEvent* event);

// The display text of a message record into out (at most 230 characters).
void ui_MessageCompose230(const MessageDisplayRecord* record, char* out, uint32_t size);
// Opens the message display for the record (the view takes the record).
QwWindow* ui_MessageShow(MessageDisplayRecord* record);
// A received message: a copy of the record shown with indication 78, or 79
// when ui_MessageAlertAlt holds.
void ui_MessageNotify(const MessageDisplayRecord* notification);
// The top screen is the home screen (kind 1): the alternative alert 79
// marks a message that arrives over the idle display.
bool ui_MessageAlertAlt();
uint32_t ui_MessageViewHandler(QwWindow* screen, uint32_t event, uint8_t* out);
// A new boot's view state (the close timer gone).
void ui_TextViewBootReset();

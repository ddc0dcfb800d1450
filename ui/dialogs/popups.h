// Dialogs and popups: the popup message and its senders, the dialog record,
// creating, showing, timing and closing a dialog, the handler protocol, the
// text gate and the display time of each dialog item.
//
// A dialog is a screen of kind 7 whose record is a DialogRecord (a
// ScreenDesc followed by the dialog's fields). A popup is a dialog any task
// asks for by posting PopupMessage 0x8023 to UIMMI_ENGINE; the focused screen
// hands it to ui_PopupReceive, or a dialog on top arbitrates and calls
// ui_PopupOpen (dialog_events.h).
//
// Ownership of a popup's request: the PopupMessage lives in the engine's
// ring and is released once delivered. The dialog opened for it keeps a copy
// of its PopupRequest in the record's user-data block (freed with the
// record), and DialogRecord::popup points at that copy; items 154 and 199
// read their display time from it at every timer start.
//
// One dialog timer serves every dialog: a newer timed dialog restarts it;
// its expiry posts 0x8000 (value: the low byte of the start count) to
// UIMMI_ENGINE, and an expiry whose count is no longer current is dropped.
//
// ui_PopupPost and the senders: any task. Everything else: UIMMI_ENGINE.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "ui/framework/screens.h"

struct QwWindow;

constexpr uint16_t UI_MSG_POPUP = 0x8023;
constexpr uint16_t UI_EVENT_DIALOG_TIMER = 0x8000;
constexpr uint32_t UI_POPUP_ARGS = 3;
constexpr uint32_t UI_POPUP_ARG_BYTES = 26;  // 25 characters and a terminator
constexpr uint32_t UI_DIALOG_LINES = 6;
constexpr uint32_t UI_DIALOG_LINE_BYTES = 36;
constexpr uint32_t UI_DIALOG_TITLE_BYTES = 26;
constexpr uint32_t UI_POPUP_DEFAULT_MS = 2100;
constexpr uint32_t UI_POPUP_GATED_MS = 100;

constexpr uint32_t UI_ITEM_POPUP = 147;           // the standard popup
constexpr uint32_t UI_ITEM_POPUP_HANDLER = 148;   // a popup with a handler
constexpr uint32_t UI_ITEM_UNKNOWN_DIALOG = 125;  // an item without initialisation

// Dialog handler: (dialog, event, out byte) -> code (6 not handled, 1 accept
// feedback, 2 reject feedback, 7 and 8 for event 9, others handled).
using UiDialogHandler = uint32_t (*)(QwWindow* dialog, uint32_t event, uint8_t* out);
// Close hook of a popup: the screen to close instead, or null to close the
// popup itself.
using UiPopupCloseHook = QwWindow* (*)(QwWindow* dialog);

enum : uint32_t {
  UI_DLG_EVENT_LEFT = 0,
  UI_DLG_EVENT_RIGHT = 1,
  UI_DLG_EVENT_HOME = 2,
  UI_DLG_EVENT_RETURN_HOME = 3,
  UI_DLG_EVENT_UP = 4,
  UI_DLG_EVENT_DOWN = 5,
  UI_DLG_EVENT_REPEAT_UP = 6,
  UI_DLG_EVENT_REPEAT_DOWN = 7,
  UI_DLG_EVENT_CLOSING = 8,
  UI_DLG_EVENT_TIMER = 9,
  UI_DLG_EVENT_DRAW = 10,
  UI_DLG_EVENT_POPUP = 11,
  UI_DLG_EVENT_FOCUS = 12,
  UI_DLG_EVENT_INIT = 13,
};

enum : uint32_t {
  UI_DLG_CODE_ACCEPT = 1,
  UI_DLG_CODE_REJECT = 2,
  UI_DLG_CODE_SILENT = 3,
  UI_DLG_CODE_ACTED = 5,  // the protocol closed something or went home
  UI_DLG_CODE_NOT_HANDLED = 6,
  UI_DLG_CODE_REDRAW_RESTART = 7,
  UI_DLG_CODE_RESTART = 8,
};

enum : uint32_t {
  UI_LOG_DLG_NOT_DIALOG = 11401,   // a dialog operation on another kind of screen (item, kind)
  UI_LOG_DLG_NO_HANDLER = 11402,   // the handler protocol without a handler (item, event)
  UI_LOG_DLG_LINE_INDEX = 11403,   // a text line index outside 0..2 (index, 0)
  UI_LOG_DLG_POPUP_OUT = 11404,    // event 11 answered with an out byte other than 0 or 1 (out, item)
  UI_LOG_DLG_FOCUS_OUT = 11405,    // event 12 answered with an out byte other than 0, 1, 255 (out, item)
  UI_LOG_DLG_TEXT_WIDTH = 11406,   // a negative wrapping width (width, icon kind)
};

// The request part of a popup: from useTextId on. Native layout, internal
// to the radio (the hook and the handler are function pointers).
struct PopupRequest {
  uint8_t useTextId;   // 1: the text of textId; 0: the three arguments as lines
  uint8_t formatArgs;  // with useTextId: 1 = the text is a format of the three arguments
  uint8_t reserved1[2];
  uint32_t textId;
  char args[UI_POPUP_ARGS][UI_POPUP_ARG_BYTES];
  uint8_t reserved2[2];
  uint32_t displayTimeMs;  // 0: the item's default
  uint8_t homeOnClose;
  uint8_t reserved3[3];
  UiPopupCloseHook closeHook;
  UiDialogHandler handler;
};

// Message 0x8023: cleared, then filled; size is sizeof(PopupMessage).
struct PopupMessage {
  TaskMessage head;  // size, id 0x8023, kind 0
  int32_t itemId;
  PopupRequest request;
};

struct DialogRecord {
  ScreenDesc screen;
  uint32_t closeMode;  // 0, 3 untimed; 1 timed; 2 untimed, home key stays; 4 timed, expiry to the handler only
  uint8_t keysLocked;
  uint8_t answered;
  uint32_t requestId;
  uint32_t displayTimeMs;
  uint8_t homeOnClose;
  UiPopupCloseHook closeHook;
  uint8_t focusNotice;
  UiDialogHandler handler;
  uint32_t iconKind;
  uint32_t textId;
  char title[UI_DIALOG_TITLE_BYTES];
  char lines[UI_DIALOG_LINES][UI_DIALOG_LINE_BYTES];
  QwWindow* textView;
  uint8_t leftKeyActive;
  uint8_t rightKeyActive;
  uint32_t wrapWidth;  // the font the text is wrapped in (from the display layout)
  uint8_t altTextView;
  uint8_t keepTextView;
  uint8_t homeOnRadioChange;
  uint8_t channelOnRefresh;
  uint8_t firstLine;
  uint32_t iconFont;
  const PopupMessage* offeredPopup;  // only during handler event 11
  uint32_t textFlags[2];
  // Beyond the layout of the design: the parameter of a popup's dialog (a
  // pointer-sized field; the copy lives in screen.userData), the font the
  // lines were wrapped in, text-list mode and the status-bar offset flag.
  const PopupRequest* popup;
  uint32_t textFont;
  uint8_t textListMode;
  uint8_t statusBarOffset;
  uint8_t iconPage;  // kind 6: 0..3
  uint8_t listLines;  // item 219: lines in the list
  uint8_t shown;      // mapped once: its closing runs the close actions
};

// ---- Senders (any task); each returns the item id or text id given ----
// args: up to three texts (null or absent: empty), each cut to 25 characters.
uint32_t ui_PopupPost(uint32_t itemId, uint32_t useTextId, uint32_t formatArgs, uint32_t textId,
                      const char* const* args, uint32_t displayTimeMs, uint32_t homeOnClose,
                      UiPopupCloseHook closeHook, UiDialogHandler handler);
uint32_t ui_ShowPopupEx(uint32_t itemId, uint32_t useTextId, uint32_t formatArgs, uint32_t textId,
                        const char* const* args, uint32_t displayTimeMs, uint32_t homeOnClose,
                        UiPopupCloseHook closeHook);
uint32_t ui_ShowPopupText(uint32_t textId);
uint32_t ui_ShowPopupTextCb(uint32_t textId, UiPopupCloseHook closeHook);
uint32_t ui_ShowPopupTextFlagged(uint32_t textId);
uint32_t ui_ShowPopupWithArgs(uint32_t itemId, uint32_t useTextId, uint32_t textId, const char* const* args);
uint32_t ui_ShowPopupWithHandler(uint32_t textId, UiDialogHandler handler);

// ---- Dialog operations ----
// popup: the request a popup's dialog is opened for (copied), else null.
QwWindow* ui_CreateDialogContext(QwWindow* parent, uint32_t itemId, uint32_t parameter, uint32_t owner,
                                 const PopupRequest* popup = nullptr);
QwWindow* ui_OpenDialog(QwWindow* parent, uint32_t itemId, uint32_t parameter, uint32_t owner);
QwWindow* ui_OpenDialogTop(QwWindow* parent, uint32_t itemId, uint32_t parameter, uint32_t owner);
void ui_SetDialogHandler(QwWindow* dialog, UiDialogHandler handler);
void ui_DialogSetHandlerOnly(QwWindow* dialog, UiDialogHandler handler);
void ui_SetDialogIconKind(QwWindow* dialog, uint32_t iconKind);
void ui_SetDialogCloseMode(QwWindow* dialog, uint32_t mode);
void ui_SetDialogTimed(QwWindow* dialog, uint32_t iconKind, uint32_t displayTimeMs);
void ui_SetDialogDisplayTime(QwWindow* dialog, uint32_t displayTimeMs);
void ui_SetDialogText(QwWindow* dialog, const char* text);
void ui_SetDialogTextId(QwWindow* dialog, uint32_t textId, uint32_t iconKind);
void ui_SetDialogTextFormat(QwWindow* dialog, uint32_t textId, const char* s1, const char* s2, const char* s3);
void ui_SetDialogTextJoined(QwWindow* dialog, uint32_t textId, const char* s1, const char* s2, uint32_t iconKind);
void ui_DialogClearText(QwWindow* dialog);
char* ui_DialogLine(DialogRecord* record, uint32_t index);
uint32_t ui_DialogLineSize(uint32_t index);
void ui_GetDialogItemLabel(QwWindow* dialog);
DialogRecord* ui_GetDialogRecord(const QwWindow* screen);
uint32_t ui_DialogWrapWidth(const QwWindow* dialog);
void ui_DialogSetWrapWidth(QwWindow* dialog, uint32_t width);
void ui_DialogSetHomeOnChange(QwWindow* dialog);
void ui_DialogSetChannelOnRefresh(QwWindow* dialog);
void ui_DialogCloseOrMark(QwWindow* screen);
bool ui_DialogShow(QwWindow* dialog);
void ui_DialogTimerStart(const DialogRecord* record);
void ui_DialogTimerEnsure(const DialogRecord* record);
void ui_DialogTimerDelete();
// At the screens' start: a new boot has no dialog timer (the last boot's
// handle named a block of the old heap; deleting it would free another
// module's block in the new one).
void ui_PopupsBootReset();
bool ui_DialogTimerRunning();
// True when a posted expiry (its value byte) is the current start's; else
// it is counted stale.
bool ui_DialogTimerExpiryCurrent(uint8_t posted);
void ui_PopupReceive(const PopupMessage* message, QwWindow* focused);
void ui_PopupOpen(const PopupMessage* message, QwWindow* focused, bool replace);
uint32_t ui_DialogHandlerCall(QwWindow* dialog, uint32_t event, uint32_t* codeOut, uint8_t initialOut);
uint32_t ui_DialogDisplayTime(const DialogRecord* record);
bool ui_PopupTextAllowed(uint32_t textId);

// The popup a message carries, or null when it is not a whole 0x8023.
const PopupMessage* ui_PopupOf(const TaskMessage* m);

// The busy text of the channel-busy home line into out (size bytes,
// terminated): the current head's channel name.
void ui_BusyText(char* out, uint32_t size);

// Call result and status dialogs.
//
// The call result (item 150): the MMI logic shows the outcome of a call
// request by result type; each type has a text (a format used with the
// party's name, the number or both), an icon kind, an indication and a
// handler that closes the screens the request came from (down to item 294,
// the node list, counting two for a dynamic item 418/428 with parameter
// 211). Type 19 only plays indication 195. Types 11 and 14 while a result is
// on the screen update that dialog instead of opening a second one.
//
// Request status (items 313, 314, 316): the progress of a connection
// operation by kind, its text a format used with the operation's text.
//
// The status summary (item 207), the pending request (309), the two-choice
// request dialog (306..308), and the incoming call notice (item 200) with
// its follow-ups (accepted 201, refused 202; run when the notice is on top,
// else when it regains the focus, after which it returns home).
//
// Line providers: a wrapped text as up to six lines, one function per line.
//
// UIMMI_ENGINE task; the alert timer only posts.
#pragma once

#include <cstdint>

#include "core/msg.h"

struct QwWindow;

constexpr uint32_t UI_ITEM_CALL_RESULT = 150;
constexpr uint32_t UI_ITEM_NODE_SCREEN = 294;
constexpr uint32_t UI_CALL_RESULT_MS = 2100;
constexpr uint32_t UI_CALL_RESULT_ALERT_MS = 1000;
constexpr uint32_t UI_CALL_RESULT_NAME_CHARS = 14;
constexpr uint32_t UI_CALL_RESULT_TEXT_CHARS = 108;

// A new boot's state (no alert timer, not busy).
void ui_CallResultsBootReset();

// 1 when a dialog was opened.
uint32_t ui_ShowCallResult(uint32_t type, const char* name, uint32_t number, uint32_t subKind);
uint32_t ui_CallResultRetry(QwWindow* dialog, uint32_t event, uint8_t* out);
uint32_t ui_CallResultCloseHandler(QwWindow* dialog, uint32_t event, uint8_t* out);
uint32_t ui_CallResultLevelHandler(QwWindow* dialog, uint32_t event, uint8_t* out);
uint32_t ui_CallResultCancelHandler(QwWindow* dialog, uint32_t event, uint8_t* out);
// The levels to close from `screen` down to item 294 (the screen itself
// counted; two for a dynamic item 418/428 with parameter 211), or 1 when
// item 294 is not below it.
uint32_t ui_CallResultLevels(QwWindow* screen);
void ui_CallResultAlertStart();

// Request status by kind (1, 4, 9, 10, 13..18) with its argument text.
void ui_ShowRequestStatus(uint32_t kind, const char* argument);
bool ui_CallResultFlag();
// True while item 313, 314 or 316 is on the screen stack.
bool ui_OperationDialogOpen();

// The request status notice: every request status asked for, before it is
// shown. At start-up the module's own, which does nothing; a test that
// watches the requests puts its own in (null: the own again); the one
// before is returned.
using UiRequestStatusNoticeFn = void (*)(uint32_t kind, const char* argument);
UiRequestStatusNoticeFn ui_RequestStatusNoticeOwn();
UiRequestStatusNoticeFn ui_RequestStatusNoticeTestSet(UiRequestStatusNoticeFn fn);

// The status summary (item 207): the special state's text 282 alone, or
// the status line (342 for status 0 and 2, 343 for 1 and 3, 344 for 4 and
// 5, 345 above), then the counter (346 with it, 366 without) and, in mode
// 1, the number (347).
struct UiStatusSummary {
  bool special;
  uint32_t status;
  bool counterSet;
  uint32_t counter;
  uint32_t mode;
  uint16_t number;
};
void ui_Status207Text(const UiStatusSummary& summary, char* text, uint32_t size);
QwWindow* ui_OpenStatus207(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenPending309(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenRequestDialog(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
uint32_t ui_RequestDialogHandler(QwWindow* dialog, uint32_t event, uint8_t* out);

// ---- Line providers ----
constexpr uint32_t UI_WRAP_PROVIDERS = 6;
constexpr uint32_t UI_LOG_WRAP_LINES = 12101;  // a text of more than six lines (lines, 6)
using UiLineProvider = const char* (*)();
// Wraps text in the dialog's font and width; the providers of its lines
// (the count in *count; a seventh line is logged and dropped).
const UiLineProvider* ui_WrapToProviders(QwWindow* dialog, const char* text, uint32_t* count);

// ---- Incoming call notice ----
struct CallNoticeReport {
  uint32_t kind;      // only 8 is shown
  uint32_t callType;
  uint32_t flags;     // bit 5: the party is not shown
  char alias[24];     // terminated or full
};
void ui_ShowCallNotice(const CallNoticeReport& report);
uint32_t ui_CallNoticeFilter(QwWindow* dialog, uint32_t event, uintptr_t a, uint32_t b);
uint32_t ui_CallNoticeHandler(QwWindow* dialog, uint32_t event, uint8_t* out);
void ui_ShowCallAccepted(uint32_t callType);
void ui_ShowCallRefused(uint32_t callType);

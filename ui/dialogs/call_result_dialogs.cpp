#include "ui/dialogs/call_result_dialogs.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/text.h"
#include "core/timer_start_count.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/entry_calls.h"
#include "mmi/engine/indication_map.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/low/backlight.h"
#include "mmi/low/event_records.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/line_requests.h"
#include "mmi/texts/ui_texts.h"
#include "messages/uimmi_engine.h"
#include "pers/core/service_result.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/output_notices.h"
#include "ui/dialogs/popups.h"
#include "ui/framework/format_text.h"
#include "ui/framework/screens.h"
#include "ui/framework/text_helpers.h"
#include "ui/home/home_content.h"
#include "ui/lists/list_screens.h"
#include "ui/position/clock_screen.h"

namespace {

constexpr uint32_t kNone = 0xFFFF;
constexpr uint32_t kItemPending = 309;
constexpr uint32_t kItemRequestFirst = 306;
constexpr uint32_t kItemRequestLast = 308;
constexpr uint32_t kIndicationDefault = 195;
constexpr uint32_t kIndicationAlert = 133;
constexpr uint32_t kTextNoName = 942;
constexpr uint32_t kTextChars = 36;
constexpr uint32_t kLabelResult = 4;
constexpr uint32_t kDynamicA = 418;
constexpr uint32_t kDynamicB = 428;
constexpr uint32_t kDynamicParam = 211;

enum class Args : uint8_t { Name, Number, NameNumber };

struct Result {
  uint32_t text;
  uint32_t icon;
  uint32_t indication;  // kNone: none
  bool alert;
  Args args;
  UiDialogHandler handler;
};

// The call result's user data while ui_CallResultRetry is its handler.
struct RetryData {
  uint32_t type;
  uint32_t number;
  uint32_t subKind;
};

struct Alert {
  SwTimer* timer;
  SwStartCount run;
};
Alert gAlert;
bool gStatusBusy;
void StatusNoticeOwn(uint32_t, const char*) {}
UiRequestStatusNoticeFn gStatusNotice = StatusNoticeOwn;

bool IsDynamicWith211(const QwWindow* w) {
  const uint32_t item = ui_ScreenItemOf(w);
  return (item == kDynamicA || item == kDynamicB) && ui_ScreenValue(w) == kDynamicParam;
}

QwWindow* OpenResult() {
  QwWindow* top = ui_TopScreen();
  for (QwWindow* w = top; w != nullptr; w = w->parent) {
    if (ui_ScreenRecord(w) != nullptr && ui_ScreenItemOf(w) == UI_ITEM_CALL_RESULT) return w;
  }
  return nullptr;
}

// A level handler: the left key accepts and closes the counted levels, the
// timer closes them; with `cancel`, closing cancels the request first.
uint32_t Levels(QwWindow* dialog, uint32_t event, uint8_t* out, bool cancel) {
  switch (event) {
    case UI_DLG_EVENT_LEFT:
      *out = static_cast<uint8_t>(ui_CallResultLevels(dialog));
      return UI_DLG_CODE_ACCEPT;
    case UI_DLG_EVENT_TIMER: {
      const uint32_t levels = ui_CallResultLevels(dialog);
      *out = 0;
      (void)ui_ScreenCloseLevels(dialog, levels);
      return UI_DLG_CODE_ACTED;
    }
    case UI_DLG_EVENT_CLOSING:
      if (cancel) mmi_CallRequestCancel();
      return UI_DLG_CODE_SILENT;
    default:
      return UI_DLG_CODE_NOT_HANDLED;
  }
}

bool Lookup(uint32_t type, uint32_t number, uint32_t subKind, bool named, Result* r) {
  *r = Result{0, 4, kIndicationDefault, false, Args::Name, ui_CallResultCloseHandler};
  switch (type) {
    case 2: r->text = 581; return true;
    case 4:
      *r = Result{502, 2, kNone, true, Args::Name,
                  subKind == 4 ? ui_CallResultLevelHandler : ui_CallResultCloseHandler};
      return true;
    case 5: r->text = 504; return true;
    case 6: r->text = 582; return true;
    case 7: r->text = 956; return true;
    case 8: *r = Result{595, 4, 132, false, Args::Name, ui_CallResultCancelHandler}; return true;
    case 10: *r = Result{505, 2, kNone, false, Args::Name, ui_CallResultCloseHandler}; return true;
    case 11:
    case 14:
      if (number == 0) {
        r->text = type == 11 ? 608 : 611;
        if (named) r->handler = ui_CallResultLevelHandler;
      } else if (number == 1 && named) {
        *r = Result{502, 2, kNone, true, Args::Name, ui_CallResultLevelHandler};
      } else {
        *r = Result{957, 2, kNone, true, Args::Number, ui_CallResultLevelHandler};
      }
      return true;
    case 12: *r = Result{503, 2, 132, false, Args::Name, ui_CallResultCloseHandler}; return true;
    case 16: *r = Result{618, 5, 56, false, Args::Name, ui_CallResultCloseHandler}; return true;
    case 17:
      if (number == 1) {
        *r = Result{503, 2, 132, false, Args::Name, ui_CallResultCloseHandler};
      } else {
        *r = Result{939, 2, 132, false, Args::Number, ui_CallResultCloseHandler};
      }
      return true;
    case 18: *r = Result{940, 2, 132, false, Args::Name, ui_CallResultCloseHandler}; return true;
    case 20: *r = Result{944, 12, kIndicationDefault, false, Args::Name, ui_CallResultCloseHandler}; return true;
    case 21: *r = Result{964, 1, kNone, false, Args::NameNumber, ui_CallResultCloseHandler}; return true;
    default:
      return false;
  }
}

void AlertFired() {
  void* args = sys_PostCall(
      TASK_UIMMI_ENGINE,
      [](void* a) {
        uint32_t posted = 0;
        std::memcpy(&posted, a, sizeof posted);
        if (sys_StartCountCurrent(&gAlert.run, posted)) mmi_IndicationEvent(1, kIndicationAlert, 0);
      },
      sizeof(uint32_t));
  const uint32_t run = sys_StartCountNow(&gAlert.run);
  std::memcpy(args, &run, sizeof run);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

// ---- Request status ----

struct StatusRow {
  uint32_t kind;
  uint32_t item;
  uint32_t text;
};
constexpr StatusRow kStatus[] = {
    {1, 313, 596},  {4, 313, 597},  {9, 316, 599},  {10, 316, 597}, {13, 316, 600},
    {14, 314, 601}, {15, 313, 609}, {16, 313, 612}, {17, 313, 613}, {18, 313, 943},
};

bool IsStatusItem(uint32_t item) { return item == 313 || item == 314 || item == 316; }

void CloseDoneStatus(void*) {
  QwWindow* top = ui_TopScreen();
  const uint32_t item = ui_ScreenItemOf(top);
  if ((item == 313 || item == 316) && mmi_ModeDialogFlag() == 0) (void)ui_ScreenCloseLevels(top, 1);
}

// Items 313 and 316: return home on the left key; close when the request is
// done on regaining the focus; 316's right key runs the follow-up.
uint32_t StatusHandler(QwWindow*, uint32_t event, uint8_t* out, bool hold) {
  switch (event) {
    case UI_DLG_EVENT_LEFT:
      *out = 255;
      return UI_DLG_CODE_ACCEPT;
    case UI_DLG_EVENT_RIGHT:
      if (!hold) return UI_DLG_CODE_NOT_HANDLED;
      return mmi_ModeDialogAccept() ? UI_DLG_CODE_ACCEPT : UI_DLG_CODE_REJECT;
    case UI_DLG_EVENT_FOCUS:
      // The focus comes while the window system raises the dialog: close it
      // after that, as a deferred call.
      if (mmi_ModeDialogFlag() == 0) sys_PostCallNoArgs(TASK_UIMMI_ENGINE, CloseDoneStatus);
      return UI_DLG_CODE_SILENT;
    default:
      return UI_DLG_CODE_NOT_HANDLED;
  }
}

uint32_t StdRequestHandlerHome(QwWindow* dialog, uint32_t event, uint8_t* out) {
  return StatusHandler(dialog, event, out, false);
}
uint32_t StdRequestHandlerHold(QwWindow* dialog, uint32_t event, uint8_t* out) {
  return StatusHandler(dialog, event, out, true);
}
// Item 314: the keys answer by the request's state; the timer closes one
// level unless the request still runs.
uint32_t StdRequestHandlerTimed(QwWindow*, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_LEFT:
      *out = 1;
      return mmi_ModeDialogDecline() ? UI_DLG_CODE_ACCEPT : UI_DLG_CODE_REJECT;
    case UI_DLG_EVENT_RIGHT:
      *out = 1;
      return mmi_ModeDialogAccept() ? UI_DLG_CODE_ACCEPT : UI_DLG_CODE_REJECT;
    case UI_DLG_EVENT_TIMER:
      *out = mmi_ModeDialogFlag() != 0 ? 0 : 1;
      return UI_DLG_CODE_SILENT;
    default:
      return UI_DLG_CODE_NOT_HANDLED;
  }
}

// Closes the call and request dialogs (items 150, 309, 313..316) on the
// stack: the one in focus at once, the others when they regain the focus.
void CloseCallDialogs() {
  QwWindow* w = ui_TopScreen();
  while (w != nullptr) {
    QwWindow* below = w->parent;
    if (ui_ScreenRecord(w) != nullptr && ui_ScreenKind(w) == 7) {
      const uint32_t item = ui_ScreenItemOf(w);
      if (item == UI_ITEM_CALL_RESULT || item == 309 || (item >= 313 && item <= 316)) ui_DialogCloseOrMark(w);
    }
    w = below;
  }
}

bool StatusMayShow() {
  const QwWindow* top = ui_TopScreen();
  if (top == nullptr) return false;
  const uint32_t item = ui_ScreenItemOf(top);
  return item == UI_ITEM_NODE_SCREEN || item == 310 || item == 409 || IsDynamicWith211(top);
}

}  // namespace

void ui_CallResultsBootReset() {
  gAlert = Alert{};
  gStatusBusy = false;
}

// ---- Call result ----

uint32_t ui_CallResultLevels(QwWindow* screen) {
  uint32_t levels = 0;
  for (QwWindow* w = screen; w != nullptr; w = w->parent) {
    if (ui_ScreenRecord(w) == nullptr) continue;
    const uint32_t item = ui_ScreenItemOf(w);
    if (item == UI_ITEM_NODE_SCREEN) return levels == 0 ? 1 : levels;
    if (item == UI_ITEM_HOME) break;
    levels += IsDynamicWith211(w) ? 2 : 1;
  }
  return 1;
}

uint32_t ui_CallResultCloseHandler(QwWindow* dialog, uint32_t event, uint8_t* out) {
  return Levels(dialog, event, out, false);
}
uint32_t ui_CallResultLevelHandler(QwWindow* dialog, uint32_t event, uint8_t* out) {
  return Levels(dialog, event, out, false);
}
uint32_t ui_CallResultCancelHandler(QwWindow* dialog, uint32_t event, uint8_t* out) {
  return Levels(dialog, event, out, true);
}

uint32_t ui_CallResultRetry(QwWindow* dialog, uint32_t event, uint8_t* out) {
  if (event != UI_DLG_EVENT_TIMER) return UI_DLG_CODE_NOT_HANDLED;
  const auto* data = static_cast<const RetryData*>(ui_ScreenUserData(dialog));
  *out = 0;
  if (data == nullptr) return UI_DLG_CODE_NOT_HANDLED;
  const RetryData retry = *data;
  (void)ui_ScreenClose(dialog);
  (void)ui_ShowCallResult(retry.type, "", retry.number, retry.subKind);
  return UI_DLG_CODE_ACTED;
}

void ui_CallResultAlertStart() {
  if (gAlert.timer == nullptr) gAlert.timer = sys_TimerCreateFn(AlertFired);
  if (gAlert.timer == nullptr) {
    mmi_IndicationEvent(1, kIndicationAlert, 0);
    return;
  }
  sys_StartCountBump(&gAlert.run);
  sys_TimerStart(gAlert.timer, UI_CALL_RESULT_ALERT_MS);
}

uint32_t ui_ShowCallResult(uint32_t type, const char* name, uint32_t number, uint32_t subKind) {
  if (name == nullptr) name = "";
  if (type == 19) {
    mmi_IndicationEvent(1, kIndicationDefault, 0);
    return 0;
  }
  const bool named = name[0] != '\0';
  if (type == 11 || type == 14) {
    if (QwWindow* open = OpenResult()) {
      if (number == 1) {
        ui_DialogSetHandlerOnly(open, ui_CallResultLevelHandler);
      } else {
        auto* data = static_cast<RetryData*>(sys_Malloc(sizeof(RetryData)));
        *data = RetryData{type, number, subKind};
        ui_ScreenSetUserData(open, data);
        ui_DialogSetHandlerOnly(open, ui_CallResultRetry);
      }
      return 0;
    }
  }
  Result r;
  if (!Lookup(type, number, subKind, named, &r)) return 0;
  QwWindow* dialog = ui_CreateDialogContext(nullptr, UI_ITEM_CALL_RESULT, 0, mmi_LastKeySource());
  if (dialog == nullptr) return 0;
  ui_SetDialogTimed(dialog, r.icon, UI_CALL_RESULT_MS);
  ui_ScreenSetLabel1(dialog, kLabelResult);
  char format[kTextChars + 1] = {};
  (void)ui_TextGet(r.text, format, sizeof format);
  char shownName[UI_CALL_RESULT_NAME_CHARS + 1] = {};
  if (named) {
    std::strncpy(shownName, name, UI_CALL_RESULT_NAME_CHARS);
  } else {
    (void)ui_TextGet(kTextNoName, shownName, sizeof shownName);
  }
  char text[UI_CALL_RESULT_TEXT_CHARS + 1] = {};
  switch (r.args) {
    case Args::Name: (void)ui_FormatText(text, sizeof text, format, {shownName}); break;
    case Args::Number: (void)ui_FormatText(text, sizeof text, format, {number}); break;
    case Args::NameNumber: (void)ui_FormatText(text, sizeof text, format, {shownName, number}); break;
  }
  ui_SetDialogText(dialog, text);
  if (DialogRecord* d = ui_GetDialogRecord(dialog)) d->textId = r.text;
  ui_SetDialogHandler(dialog, r.handler);
  if (r.indication != kNone) mmi_IndicationEvent(1, r.indication, 0);
  if (r.alert) ui_CallResultAlertStart();
  mmi_BacklightRestart(1);
  return 1;
}

// ---- Request status ----

bool ui_CallResultFlag() { return gStatusBusy; }

bool ui_OperationDialogOpen() {
  for (QwWindow* w = ui_TopScreen(); w != nullptr; w = w->parent) {
    if (ui_ScreenRecord(w) != nullptr && IsStatusItem(ui_ScreenItemOf(w))) return true;
  }
  return false;
}

UiRequestStatusNoticeFn ui_RequestStatusNoticeOwn() { return StatusNoticeOwn; }
UiRequestStatusNoticeFn ui_RequestStatusNoticeTestSet(UiRequestStatusNoticeFn fn) {
  return sys_HookSet(gStatusNotice, fn, StatusNoticeOwn);
}

void ui_ShowRequestStatus(uint32_t kind, const char* argument) {
  gStatusNotice(kind, argument != nullptr ? argument : "");
  const StatusRow* row = nullptr;
  for (const StatusRow& s : kStatus) {
    if (s.kind == kind) row = &s;
  }
  if (row == nullptr) return;
  gStatusBusy = true;
  if (row->item == 314) {
    if (ui_TopScreenItem() == UI_ITEM_CALL_RESULT) {
      gStatusBusy = false;
      return;
    }
  } else {
    CloseCallDialogs();
    if (!StatusMayShow()) {
      gStatusBusy = false;
      return;
    }
  }
  QwWindow* dialog = ui_CreateDialogContext(nullptr, row->item, 0, mmi_LastKeySource());
  if (dialog == nullptr) {
    gStatusBusy = false;
    return;
  }
  UiDialogHandler handler = StdRequestHandlerTimed;
  if (row->item == 314) {
    ui_SetDialogTimed(dialog, 1, 10000);
    ui_ScreenSetLabel1(dialog, 8);
    ui_ScreenSetLabel2(dialog, 26);
  } else {
    ui_SetDialogCloseMode(dialog, 3);
    ui_SetDialogIconKind(dialog, 1);
    ui_ScreenSetLabel1(dialog, 4);
    if (row->item == 316) ui_ScreenSetLabel2(dialog, 2);
    handler = row->item == 316 ? StdRequestHandlerHold : StdRequestHandlerHome;
  }
  char format[kTextChars + 1] = {};
  (void)ui_TextGet(row->text, format, sizeof format);
  char text[UI_CALL_RESULT_TEXT_CHARS + 1] = {};
  (void)ui_FormatText(text, sizeof text, format, {argument != nullptr ? argument : ""});
  ui_SetDialogText(dialog, text);
  if (DialogRecord* d = ui_GetDialogRecord(dialog)) {
    d->textId = row->text;
    d->focusNotice = 0;
  }
  ui_SetDialogHandler(dialog, handler);
  mmi_BacklightRestart(1);
  gStatusBusy = false;
}

// ---- Status summary (item 207) ----

namespace {

uint32_t StatusSummaryHandler(QwWindow*, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_LEFT:
      *out = 1;
      return UI_DLG_CODE_ACCEPT;
    case UI_DLG_EVENT_TIMER:
      *out = 1;
      return UI_DLG_CODE_SILENT;
    default:
      return UI_DLG_CODE_NOT_HANDLED;
  }
}

// Appends a line (a text id's text) to `text`.
void AppendLine(char* text, uint32_t size, uint32_t textId) {
  char line[kTextChars + 1] = {};
  (void)ui_TextGet(textId, line, sizeof line);
  const size_t n = std::strlen(text);
  if (n + 1 >= size) return;
  std::snprintf(text + n, size - n, "%s%s", n > 0 ? "\n" : "", line);
}

uint32_t PendingHandler(QwWindow* dialog, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_LEFT:
      *out = 1;
      return UI_DLG_CODE_SILENT;
    case UI_DLG_EVENT_RIGHT:
      // The follow-up is the connection operation's answer for item 309;
      // the accept feedback comes with it.
      if (ui_ScreenLabel2Set(dialog) && mmi_ModeDialogFlag() == 0) {
        mmi_ModeItemAction(kItemPending);
        return UI_DLG_CODE_SILENT;
      }
      return UI_DLG_CODE_REJECT;
    default:
      return UI_DLG_CODE_NOT_HANDLED;
  }
}

}  // namespace

void ui_Status207Text(const UiStatusSummary& summary, char* text, uint32_t size) {
  if (text == nullptr || size == 0) return;
  text[0] = '\0';
  if (summary.special) {
    AppendLine(text, size, 282);
    return;
  }
  const uint32_t s = summary.status;
  AppendLine(text, size, s == 0 || s == 2 ? 342 : s == 1 || s == 3 ? 343 : s <= 5 ? 344 : 345);
  // The two formatted lines: their texts are codeplug data, so they go
  // through the safe formatter.
  const auto formatted = [text, size](uint32_t textId, uint32_t value) {
    char format[kTextChars + 1] = {};
    (void)ui_TextGet(textId, format, sizeof format);
    char line[kTextChars + 1] = {};
    (void)ui_FormatText(line, sizeof line, format, {value});
    const size_t n = std::strlen(text);
    if (n + 1 < size) std::snprintf(text + n, size - n, "\n%s", line);
  };
  if (summary.counterSet) {
    formatted(346, summary.counter);
  } else {
    AppendLine(text, size, 366);
  }
  if (summary.mode == 1) formatted(347, summary.number);
}

QwWindow* ui_OpenStatus207(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  QwWindow* dialog = ui_CreateDialogContext(parent, item, param, owner);
  if (dialog == nullptr) return nullptr;
  ui_SetDialogTimed(dialog, 14, 10000);
  ui_ScreenSetLabel1(dialog, 1);
  // No module of this radio keeps the summary's values (the special state,
  // the status, the counter, the mode and its number), so the dialog shows
  // their not-set reading: status 0 and no count.
  char text[UI_CALL_RESULT_TEXT_CHARS + 1] = {};
  ui_Status207Text(UiStatusSummary{}, text, sizeof text);
  ui_SetDialogText(dialog, text);
  ui_SetDialogHandler(dialog, StatusSummaryHandler);
  return dialog;
}

// ---- Pending request (item 309) ----

QwWindow* ui_OpenPending309(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  mmi_IndicateAccept();
  QwWindow* dialog = ui_CreateDialogContext(parent, item, param, owner);
  if (dialog == nullptr) return nullptr;
  ui_SetDialogTimed(dialog, 1, 10000);
  ui_ScreenSetLabel1(dialog, 1);
  // The request is the connection operation: running while its flag is
  // set, named by the operation's last text.
  const bool running = mmi_ModeDialogFlag() != 0;
  char text[UI_CALL_RESULT_TEXT_CHARS + 1] = {};
  if (!running) ui_ScreenSetLabel2(dialog, 40);
  AppendLine(text, sizeof text, running ? 605 : 606);
  const char* name = mmi_ModeDialogLastText();
  const size_t n = std::strlen(text);
  std::snprintf(text + n, sizeof text - n, "\n%.*s", static_cast<int>(kTextChars), name != nullptr ? name : "");
  ui_SetDialogText(dialog, text);
  ui_SetDialogHandler(dialog, PendingHandler);
  return dialog;
}

// ---- Request dialog (items 306..308) ----

// Items 306..308 are the connection operation's choices: the right key sends
// the item's answer (its feedback comes with it); no module keeps a first
// answer or an entry list for them, so the other keys only close or pass.
uint32_t ui_RequestDialogHandler(QwWindow* dialog, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_LEFT:
      return UI_DLG_CODE_SILENT;
    case UI_DLG_EVENT_RIGHT: {
      const uint32_t item = ui_ScreenItemOf(dialog);
      if (item >= kItemRequestFirst && item <= kItemRequestLast) {
        mmi_ModeItemAction(item);
        return UI_DLG_CODE_SILENT;
      }
      *out = 0;
      return UI_DLG_CODE_REJECT;
    }
    case UI_DLG_EVENT_HOME:
      return UI_DLG_CODE_NOT_HANDLED;
    case UI_DLG_EVENT_UP:
    case UI_DLG_EVENT_REPEAT_UP:
    case UI_DLG_EVENT_DOWN:
    case UI_DLG_EVENT_REPEAT_DOWN:
      return UI_DLG_CODE_SILENT;
    default:
      return UI_DLG_CODE_NOT_HANDLED;
  }
}

QwWindow* ui_OpenRequestDialog(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  QwWindow* dialog = ui_CreateDialogContext(parent, item, param, owner);
  if (dialog == nullptr) return nullptr;
  ui_SetDialogCloseMode(dialog, 3);
  if (DialogRecord* d = ui_GetDialogRecord(dialog)) {
    d->leftKeyActive = 1;
    d->rightKeyActive = 1;
  }
  ui_ScreenSetLabel1(dialog, 2);
  ui_ScreenSetLabel2(dialog, 21);
  ui_SetDialogTextId(dialog, 175, 0);
  ui_SetDialogHandler(dialog, ui_RequestDialogHandler);
  return dialog;
}

// ---- Line providers ----

namespace {

struct WrapLines {
  char lines[UI_WRAP_PROVIDERS][UI_DIALOG_LINE_BYTES + 1];
};
WrapLines gWrap;

template <uint32_t I>
const char* Line() {
  return gWrap.lines[I];
}
constexpr UiLineProvider kProviders[UI_WRAP_PROVIDERS] = {Line<0>, Line<1>, Line<2>, Line<3>, Line<4>, Line<5>};

}  // namespace

const UiLineProvider* ui_WrapToProviders(QwWindow* dialog, const char* text, uint32_t* count) {
  gWrap = WrapLines{};
  *count = 0;
  if (text == nullptr) return kProviders;
  UiWrapLine lines[UI_WRAP_PROVIDERS + 1] = {};
  const uint32_t font = ui_DialogWrapWidth(dialog);
  const int16_t width = dialog != nullptr ? dialog->rect.w : 0;
  const UiWrapResult r = ui_TextWrap(text, font, font, nullptr, nullptr, static_cast<uint32_t>(width > 0 ? width : 0),
                                     UI_WRAP_PROVIDERS + 1, lines);
  uint32_t n = r.lines;
  if (n > UI_WRAP_PROVIDERS) {
    log_Error(UI_LOG_WRAP_LINES, HAL_HERE(), n, UI_WRAP_PROVIDERS);
    n = UI_WRAP_PROVIDERS;
  }
  for (uint32_t i = 0; i < n; i++) sys_StrlCpy(gWrap.lines[i], lines[i], sizeof gWrap.lines[i]);
  *count = n;
  return kProviders;
}

// ---- Incoming call notice (item 200) and its follow-ups (201, 202) ----

namespace {

// The notice's user data.
struct NoticeData {
  uint32_t callType;
  void (*followUp)(uint32_t callType);
  uint8_t followUpPending;
  uint8_t homeOnFocus;
};

NoticeData* Notice(QwWindow* dialog) { return static_cast<NoticeData*>(ui_ScreenUserData(dialog)); }

uint32_t NoticeText(uint32_t type) {
  switch (type) {
    case 2:
    case 20:
      return 350;
    case 3:
      return 353;
    case 4:
      return 356;
    case 5:
      return 349;
    case 6:
      return 348;
    case 7:
      return 351;
    case 8:
    case 21:
      return 352;
    case 9:
      return 354;
    case 10:
      return 355;
    case 19:
      return 630;
    default:
      return 357;
  }
}

bool GroupType(uint32_t type) { return type == 2 || type == 8 || type == 20 || type == 21; }
bool PartyType(uint32_t type) { return type == 3 || type == 4 || type == 5 || type == 6 || type == 7 || type == 9 || type == 10; }

uint32_t AcceptedHandler(QwWindow*, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_LEFT:
      return UI_DLG_CODE_REJECT;
    case UI_DLG_EVENT_RIGHT:
      ui_AlertAcknowledge();
      *out = 255;
      return UI_DLG_CODE_ACCEPT;
    case UI_DLG_EVENT_TIMER:
      *out = 255;
      return UI_DLG_CODE_SILENT;
    default:
      return UI_DLG_CODE_NOT_HANDLED;
  }
}

uint32_t RefusedHandler(QwWindow*, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_LEFT:
      ui_ChannelRequestFlag(0);
      *out = 255;
      return UI_DLG_CODE_SILENT;
    case UI_DLG_EVENT_RIGHT:
      mmi_PostPersRequest1C49(0xFFFF, 0, 1, 3);
      return UI_DLG_CODE_SILENT;
    case UI_DLG_EVENT_HOME:
    case UI_DLG_EVENT_TIMER:
      ui_ChannelRequestFlag(0);
      *out = 255;
      return UI_DLG_CODE_SILENT;
    default:
      return UI_DLG_CODE_NOT_HANDLED;
  }
}

void RunFollowUp(QwWindow* notice) {
  NoticeData* n = Notice(notice);
  if (n == nullptr || n->followUp == nullptr) return;
  auto fn = n->followUp;
  const uint32_t type = n->callType;
  n->followUp = nullptr;
  n->followUpPending = 0;
  n->homeOnFocus = 1;
  fn(type);
}

}  // namespace

void ui_ShowCallAccepted(uint32_t callType) {
  QwWindow* dialog = ui_CreateDialogContext(nullptr, 201, 0, mmi_LastKeySource());
  if (dialog == nullptr) return;
  ui_SetDialogTimed(dialog, 2, 2100);
  uint32_t text = 977;
  if (callType == 2 || callType == 5 || callType == 8) text = 874;
  if (callType == 9) text = 979;
  if (callType == 10) text = 980;
  ui_SetDialogTextId(dialog, text, 2);
  ui_ScreenSetLabel2(dialog, 27);
  ui_DialogSetChannelOnRefresh(dialog);
  ui_DialogSetHomeOnChange(dialog);
  ui_SetDialogHandler(dialog, AcceptedHandler);
}

void ui_ShowCallRefused(uint32_t callType) {
  QwWindow* dialog = ui_CreateDialogContext(nullptr, 202, 0, mmi_LastKeySource());
  if (dialog == nullptr) return;
  ui_SetDialogTimed(dialog, 5, 10000);
  ui_SetDialogTextId(dialog, callType == 2 || callType == 5 || callType == 8 ? 334 : 978, 5);
  ui_ScreenSetLabel1(dialog, 2);
  ui_ScreenSetLabel2(dialog, 45);
  ui_DialogSetChannelOnRefresh(dialog);
  ui_DialogSetHomeOnChange(dialog);
  ui_SetDialogHandler(dialog, RefusedHandler);
}

uint32_t ui_CallNoticeHandler(QwWindow* dialog, uint32_t event, uint8_t*) {
  switch (event) {
    case UI_DLG_EVENT_LEFT:
      ui_ChannelRequestFlag(1);
      return UI_DLG_CODE_ACCEPT;
    case UI_DLG_EVENT_RIGHT:
      return UI_DLG_CODE_REJECT;
    case UI_DLG_EVENT_HOME:
      ui_ChannelRequestFlag(0);
      return UI_DLG_CODE_SILENT;
    case UI_DLG_EVENT_FOCUS: {
      NoticeData* n = Notice(dialog);
      if (n == nullptr) return UI_DLG_CODE_NOT_HANDLED;
      if (n->followUpPending != 0) {
        RunFollowUp(dialog);
        return UI_DLG_CODE_SILENT;
      }
      if (n->homeOnFocus != 0) ui_HomeReturnSchedule();
      return UI_DLG_CODE_SILENT;
    }
    default:
      return UI_DLG_CODE_NOT_HANDLED;
  }
}

uint32_t ui_CallNoticeFilter(QwWindow* dialog, uint32_t event, uintptr_t a, uint32_t) {
  if (event != QW_EVENT_ENGINE || a == 0) return 0;
  const auto* m = reinterpret_cast<const TaskMessage*>(a);
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  auto w = [&](uint32_t at) { return m->size >= at + 4 ? sys_GetBe32(p + at) : 0u; };
  switch (m->id) {
    case 0x1C0F: {
      const uint32_t value = w(12);
      return (value == 7 || value == 1) && w(16) == 26 ? 1 : 0;
    }
    case MSG_ID_CALL_FRAME: {
      // The frame kind sits where the home screen reads it (+28); a short
      // frame closes nothing.
      HomeFrame f{};
      if (ui_HomeFrameRead(m, &f) && f.kind == 8) ui_DialogCloseOrMark(dialog);
      return 0;
    }
    case PERS_SERVICE_RESULT_ID:
      return pers_ServiceResultWords(m).status == 1 ? 1 : 0;
    case 0x8021:
      ui_ChannelRequestFlag(1);
      return 1;
    case MSG_ID_SERVICE_OUTCOME: {
      mmi_BacklightRestart(1);
      NoticeData* n = Notice(dialog);
      if (n == nullptr) return 1;
      const bool answered = m->size > 12 && p[12] != 0;
      if (answered) {
        if (n->callType == 4) {
          ui_HomeReturnSchedule();
          return 1;
        }
        mmi_Indicate80Fwd();
        ui_ChannelRequestFlag(0);
        ui_ListRefreshAll();
        n->followUp = ui_ShowCallAccepted;
      } else {
        mmi_Indicate81();
        n->followUp = ui_ShowCallRefused;
      }
      n->followUpPending = 1;
      if (ui_TopScreen() == dialog) RunFollowUp(dialog);
      return 1;
    }
    default:
      return 0;
  }
}

void ui_ShowCallNotice(const CallNoticeReport& report) {
  if (report.kind != 8) return;
  const uint32_t type = report.callType;
  char text[UI_CALL_RESULT_TEXT_CHARS + 1] = {};
  const char* party = mmi_CallPartyText();
  if (party == nullptr) party = "";
  if (GroupType(type) && report.alias[0] != '\0') {
    char format[kTextChars + 1] = {};
    (void)ui_TextGet(968, format, sizeof format);
    char alias[sizeof report.alias + 1] = {};
    std::memcpy(alias, report.alias, sizeof report.alias);
    (void)ui_FormatText(text, sizeof text, format, {alias, party});
  } else {
    (void)ui_TextGet(NoticeText(type), text, kTextChars + 1);
    char tail[kTextChars + 1] = {};
    if (PartyType(type)) {
      std::snprintf(tail, sizeof tail, "%s", party);
    } else if (GroupType(type)) {
      if ((report.flags & 0x20) == 0) {
        std::snprintf(tail, sizeof tail, "%s", party);
      } else {
        (void)ui_TextGet(358, tail, sizeof tail);
      }
    }
    if (tail[0] != '\0') {
      const size_t n = std::strlen(text);
      std::snprintf(text + n, sizeof text - n, "\n%s", tail);
    }
  }
  QwWindow* dialog = ui_CreateDialogContext(nullptr, 200, 0, mmi_LastKeySource());
  if (dialog == nullptr) return;
  ui_SetDialogCloseMode(dialog, 3);
  ui_SetDialogIconKind(dialog, 12);
  ui_ScreenSetLabel1(dialog, 2);
  ui_DialogSetHomeOnChange(dialog);
  auto* data = static_cast<NoticeData*>(sys_Malloc(sizeof(NoticeData)));
  *data = NoticeData{type, nullptr, 0, 0};
  ui_ScreenSetUserData(dialog, data);
  ui_ScreenSetHandler(dialog, ui_CallNoticeFilter);
  ui_SetDialogText(dialog, text);
  ui_SetDialogHandler(dialog, ui_CallNoticeHandler);
}

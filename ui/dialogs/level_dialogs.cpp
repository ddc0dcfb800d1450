#include "ui/dialogs/level_dialogs.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "messages/uimmi_engine.h"
#include "mmi/engine/adjustable_level.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/engine/operation_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/buttons.h"
#include "mmi/heads/control_heads.h"
#include "mmi/low/display_layout.h"
#include "mmi/low/backlight.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/dialog_layout.h"
#include "ui/dialogs/popups.h"
#include "ui/framework/screen_items.h"
#include "ui/framework/screens.h"
#include "ui/home/level_bar.h"

namespace {

constexpr uint32_t kBrightnessTitle = 363;
constexpr uint32_t kBrightnessLeft = 364;
constexpr uint32_t kBrightnessRight = 365;
constexpr uint32_t kLevelTitle = 81;
constexpr uint32_t kLevelLeft = 409;
constexpr uint32_t kLevelRight = 410;
constexpr uint32_t kPopupNoLevel = 179;
constexpr uint32_t kReminderPopup = 379;
constexpr uint16_t kEvent8026 = 0x8026;
constexpr uint16_t kEvent8027 = MSG_ID_START_SCREEN;
constexpr uint16_t kEvent8021 = 0x8021;
constexpr uint32_t kTitleChars = 26;
constexpr uint32_t kItem73Tail = 35;

struct Brightness {
  uint8_t current;
  uint8_t minimum;
};
Brightness gBright;
UiRemoteLevel gLevel;
SwTimer* gReminder = nullptr;

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

const TaskMessage* MessageOf(uint32_t event, uintptr_t a) {
  return event == QW_EVENT_ENGINE ? reinterpret_cast<const TaskMessage*>(a) : nullptr;
}

bool LongEnough(const TaskMessage* m, uint32_t size) {
  if (m->size >= size) return true;
  log_Error(UI_LOG_REPORT_SHORT, HAL_HERE(), m->id, m->size);
  return false;
}

void BarPaint(QwGc* gc, uint32_t titleId, uint32_t left, uint32_t right, uint32_t value, uint32_t maximum,
              uint32_t minimum) {
  char title[UI_LEVEL_TITLE_CHARS + 1];
  ui_GcClearWindow(gc);
  ui_LevelBarPaint(gc, left, right, value, maximum, minimum, UI_LEVEL_FILLED,
                   ui_TextGet(titleId, title, sizeof title));
}

void BrightnessViewDraw(QwGc* gc) {
  BarPaint(gc, kBrightnessTitle, kBrightnessLeft, kBrightnessRight, gBright.current, UI_BRIGHTNESS_MAX,
           gBright.minimum);
}

void LevelViewDraw(QwGc* gc) {
  if (gLevel.valid == 0) {
    ui_GcClearWindow(gc);
    return;
  }
  char title[UI_LEVEL_TITLE_CHARS + 1];
  ui_GcClearWindow(gc);
  ui_LevelBarPaint(gc, kLevelLeft, kLevelRight, gLevel.current, gLevel.maximum, gLevel.minimum, UI_LEVEL_SLIDER,
                   ui_TitleTextGet(kLevelTitle, title, sizeof title));
}

void Redraw(QwWindow* dialog) {
  if (DialogRecord* d = ui_GetDialogRecord(dialog)) {
    if (d->textView != nullptr) ui_WindowInvalidate(d->textView);
  }
  ui_WindowInvalidate(dialog);
}

// The dialog's text view draws with fn instead of its lines.
void ViewDrawWith(QwWindow* view, QwDrawHandler fn) {
  if (view == nullptr) return;
  ui_ScreenSetDrawHandler(view, fn);
  ui_WindowInvalidate(view);
}

// ---- Button viewers: the name's lines for the line providers ----

constexpr uint32_t kFirstViewer = 43;
constexpr uint32_t kViewerTextAt = 14;
constexpr uint32_t kViewerLineChars = UI_DIALOG_LINE_BYTES - 1;

struct Viewer {
  char lines[UI_ENTRY_VIEWER_LINES][UI_DIALOG_LINE_BYTES];
  uint32_t count;
};
Viewer gViewer;

// Splits text at line feeds; a part longer than a line goes on in the next.
void SplitViewerText(const char* text) {
  gViewer = Viewer{};
  if (text == nullptr) return;
  uint32_t at = 0;
  while (gViewer.count < UI_ENTRY_VIEWER_LINES) {
    char* line = gViewer.lines[gViewer.count];
    uint32_t n = 0;
    while (text[at] != '\0' && text[at] != '\n' && n < kViewerLineChars) line[n++] = text[at++];
    line[n] = '\0';
    gViewer.count++;
    if (text[at] == '\n') at++;
    if (text[at] == '\0') break;
  }
}

template <uint32_t I>
void ViewerLine(QwWindow*, char* out, uint32_t size) {
  std::strncpy(out, gViewer.lines[I], size - 1);
  out[size - 1] = '\0';
}
constexpr UiLineProvider kViewerLines[UI_ENTRY_VIEWER_LINES] = {
    ViewerLine<0>, ViewerLine<1>, ViewerLine<2>, ViewerLine<3>,
    ViewerLine<4>, ViewerLine<5>, ViewerLine<6>, ViewerLine<7>,
};

constexpr UiStatusQuery kQueries[] = {
    {0, 3, 72}, {0, 0, 73}, {0, 1, 84}, {0, 2, 85}, {0, 0, 0}, {1, 3, 37}, {1, 0, 38}, {1, 1, 82}, {1, 2, 83},
};
static_assert(sizeof kQueries / sizeof kQueries[0] == 58 - 50 + 1, "one row per item 50..58");

// The report's text (at most 32 characters, bounded by the message).
void ReportText(const TaskMessage* m, char* out, uint32_t size) {
  const uint8_t* p = Bytes(m);
  uint32_t n = p[17];
  if (n > MMI_PLATFORM_INFO_NAME_MAX) n = MMI_PLATFORM_INFO_NAME_MAX;
  if (18 + n > m->size) n = m->size > 18 ? m->size - 18u : 0;
  if (n > size - 1) n = size - 1;
  std::memcpy(out, p + 18, n);
  out[n] = '\0';
}

void TwoTexts(QwWindow* dialog, uint32_t first, uint32_t second) {
  char a[UI_DIALOG_LINE_BYTES * 2];
  char b[UI_DIALOG_LINE_BYTES];
  ui_TextGet(first, a, sizeof a);
  ui_TextGet(second, b, sizeof b);
  const size_t n = strnlen(a, sizeof a - 1);
  if (n + 1 < sizeof a) {
    a[n] = '\n';
    a[n + 1] = '\0';
    std::strncat(a, b, sizeof a - n - 2);
  }
  ui_SetDialogText(dialog, a);
}

void Dialog377Like(QwWindow* dialog, uint32_t first) {
  TwoTexts(dialog, first, 525);
  ui_SetDialogCloseMode(dialog, 1);
  ui_SetDialogIconKind(dialog, 14);
  ui_DialogSetWrapWidth(dialog, 1);
}

}  // namespace

// ---- Brightness ----

void ui_BrightnessInit(QwWindow* dialog) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  ui_SetDialogCloseMode(dialog, 1);  // also icon kind 12
  d->leftKeyActive = 1;
  d->rightKeyActive = 1;
  gBright.minimum = mmi_LevelMinimumRead();
  gBright.current = mmi_LevelStateGet().level;
}

void ui_BrightnessBarDraw(QwWindow* textView) { ViewDrawWith(textView, BrightnessViewDraw); }

void ui_BrightnessStepUp() { gBright.current = mmi_BrightnessStep(1); }

void ui_BrightnessStepDown() { gBright.current = mmi_BrightnessStep(0); }

uint8_t ui_BrightnessLevel() { return gBright.current; }
uint8_t ui_BrightnessMinimum() { return gBright.minimum; }

void ui_Dialog149Close() {
  uint32_t depth = 0;
  if (QwWindow* w = ui_ScreenFindDepth(149, &depth)) ui_DialogCloseOrMark(w);
}

// ---- Remote level ----

QwWindow* ui_LevelDialogOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  mmi_IndicateAccept();
  QwWindow* dialog = ui_CreateDialogContext(parent, item, param, owner);
  if (dialog == nullptr) return nullptr;
  gLevel = UiRemoteLevel{};
  ui_ScreenSetTitleId(dialog, kLevelTitle);
  ui_ScreenSetLabel1(dialog, 2);
  ui_ScreenSetLabel2(dialog, 28);
  ui_ScreenSetHandler(dialog, ui_LevelDialogMessage);
  mmi_PostPersRequest1CD1(0, 0);
  ui_SetDialogCloseMode(dialog, 0);
  ui_SetDialogHandler(dialog, ui_LevelDialogEvent);
  return dialog;
}

uint32_t ui_LevelDialogEvent(QwWindow* dialog, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_LEFT:
      mmi_PostPersRequest1CD1(1, gLevel.atOpening);
      *out = 1;
      return UI_DLG_CODE_ACCEPT;
    case UI_DLG_EVENT_RIGHT:
      mmi_PostPersRequest1CD1(1, gLevel.current);
      *out = 1;
      return UI_DLG_CODE_ACCEPT;
    case UI_DLG_EVENT_UP:
    case UI_DLG_EVENT_REPEAT_UP: {
      if (gLevel.current >= gLevel.maximum) return UI_DLG_CODE_REJECT;
      // In 32 bits: current + step may pass 65535.
      const uint32_t next = static_cast<uint32_t>(gLevel.current) + gLevel.step;
      gLevel.current = static_cast<uint16_t>(next < gLevel.maximum ? next : gLevel.maximum);
      Redraw(dialog);
      return UI_DLG_CODE_ACCEPT;
    }
    case UI_DLG_EVENT_DOWN:
    case UI_DLG_EVENT_REPEAT_DOWN: {
      if (gLevel.minimum >= gLevel.current) return UI_DLG_CODE_REJECT;
      const int32_t next = static_cast<int32_t>(gLevel.current) - gLevel.step;
      gLevel.current = static_cast<uint16_t>(next > gLevel.minimum ? next : gLevel.minimum);
      Redraw(dialog);
      return UI_DLG_CODE_ACCEPT;
    }
    case UI_DLG_EVENT_DRAW:
      if (DialogRecord* d = ui_GetDialogRecord(dialog)) {
        d->leftKeyActive = gLevel.current < gLevel.maximum ? 1 : 0;
        d->rightKeyActive = gLevel.minimum < gLevel.current ? 1 : 0;
        ViewDrawWith(d->textView, LevelViewDraw);
      }
      return UI_DLG_CODE_SILENT;
    default:
      return UI_DLG_CODE_NOT_HANDLED;
  }
}

uint32_t ui_LevelDialogMessage(QwWindow* screen, uint32_t event, uintptr_t a, uint32_t) {
  const TaskMessage* m = MessageOf(event, a);
  if (m == nullptr || m->id != UI_MSG_LEVEL_REPORT) return 0;
  if (!LongEnough(m, UI_LEVEL_REPORT_SIZE)) return 1;
  const uint8_t* p = Bytes(m);
  if (p[12] != 0) return 1;
  if (p[13] == 0) {
    ui_ShowPopupText(kPopupNoLevel);
    (void)ui_ScreenCloseLevels(screen, 1);
    return 1;
  }
  gLevel.current = sys_GetBe16(p + 14);
  gLevel.minimum = sys_GetBe16(p + 16);
  gLevel.maximum = sys_GetBe16(p + 18);
  gLevel.step = sys_GetBe16(p + 20);
  gLevel.atOpening = gLevel.current;
  gLevel.valid = 1;
  Redraw(screen);
  return 1;
}

UiRemoteLevel ui_RemoteLevel() { return gLevel; }

// ---- Button viewers ----

QwWindow* ui_EntryViewerOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  mmi_IndicateAccept();
  QwWindow* dialog = ui_CreateDialogContext(parent, item, param, owner);
  if (dialog == nullptr) return nullptr;
  ui_ScreenSetHandler(dialog, ui_EntryViewerMessage);
  ui_SetDialogTimed(dialog, 14, UI_QUERY_TIMEOUT_MS);
  ui_ScreenSetLabel1(dialog, 1);
  if (DialogRecord* d = ui_GetDialogRecord(dialog)) ui_ItemTitle(item, d->title, sizeof d->title);
  ui_SetDialogHandler(dialog, ui_EntryViewerEvent);
  ui_EntryViewerShow(dialog, 0, true);
  return dialog;
}

uint32_t ui_EntryViewerButton(uint32_t item) {
  if (item >= kFirstViewer && item < kFirstViewer + UI_ENTRY_VIEWERS) return item - kFirstViewer;
  log_Error(UI_LOG_ENTRY_VIEWER_ITEM, HAL_HERE(), item, 0);
  return 0;
}

void ui_EntryViewerShow(QwWindow* screen, int32_t step, bool reset) {
  char name[UI_ENTRY_VIEWER_TEXT_BYTES] = {};
  const uint32_t button = ui_EntryViewerButton(ui_ScreenItemOf(screen));
  if (mmi_ButtonNameInfo(0, button, name, sizeof name)) {
    ui_EntryViewerText(screen, step, reset, name);
    return;
  }
  // The button runs directly: its reply 0x1C7A brings the text to show.
  mmi_ButtonRunValue(button);
}

void ui_EntryViewerText(QwWindow* screen, int32_t step, bool reset, const char* text) {
  if (reset) SplitViewerText(text);
  (void)ui_DialogFillLines(screen, step, false, kViewerLines, gViewer.count, reset);
  DialogRecord* d = ui_GetDialogRecord(screen);
  if (d == nullptr) return;
  d->textListMode = 1;
  if (d->textView != nullptr) ui_DialogTextViewFill(screen);
  Redraw(screen);
}

bool ui_EntryViewerCanScroll(const QwWindow* screen, int32_t step) {
  const DialogRecord* d = ui_GetDialogRecord(screen);
  if (d == nullptr) return false;
  if (step < 0) return d->firstLine != 0;
  uint32_t visible = ui_LayoutDialogRows(screen);
  if (visible == 0 || visible > UI_DIALOG_LINES) visible = UI_DIALOG_LINES;
  return d->firstLine + visible < d->listLines;
}

uint32_t ui_EntryViewerEvent(QwWindow* dialog, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_LEFT:
      *out = 1;
      return UI_DLG_CODE_ACCEPT;
    case UI_DLG_EVENT_RIGHT:
      return UI_DLG_CODE_REJECT;
    case UI_DLG_EVENT_UP:
    case UI_DLG_EVENT_REPEAT_UP:
      if (!ui_EntryViewerCanScroll(dialog, -1)) return UI_DLG_CODE_REJECT;
      ui_EntryViewerText(dialog, -1, false, nullptr);
      return UI_DLG_CODE_SILENT;
    case UI_DLG_EVENT_DOWN:
    case UI_DLG_EVENT_REPEAT_DOWN:
      if (!ui_EntryViewerCanScroll(dialog, 1)) return UI_DLG_CODE_REJECT;
      ui_EntryViewerText(dialog, 1, false, nullptr);
      return UI_DLG_CODE_SILENT;
    case UI_DLG_EVENT_DRAW:
      if (DialogRecord* d = ui_GetDialogRecord(dialog)) {
        d->leftKeyActive = ui_EntryViewerCanScroll(dialog, -1) ? 1 : 0;
        d->rightKeyActive = ui_EntryViewerCanScroll(dialog, 1) ? 1 : 0;
      }
      return UI_DLG_CODE_NOT_HANDLED;
    default:
      return UI_DLG_CODE_NOT_HANDLED;
  }
}

uint32_t ui_EntryViewerMessage(QwWindow* screen, uint32_t event, uintptr_t a, uint32_t) {
  const TaskMessage* m = MessageOf(event, a);
  if (m == nullptr || m->id != UI_MSG_BUTTON_TEXT) return 0;
  if (!LongEnough(m, kViewerTextAt + 1)) return 1;
  char text[UI_ENTRY_VIEWER_TEXT_BYTES] = {};
  uint32_t n = m->size - kViewerTextAt;
  if (n > sizeof text - 1) n = sizeof text - 1;
  std::memcpy(text, Bytes(m) + kViewerTextAt, n);
  text[n] = '\0';
  ui_EntryViewerText(screen, 0, true, text);
  return 0;  // the engine's button store takes the name too
}

const char* ui_EntryViewerLine(uint32_t index) { return index < gViewer.count ? gViewer.lines[index] : ""; }

uint32_t ui_EntryViewerLineCount() { return gViewer.count; }

void ui_EntryViewerRegister() {
  static constexpr ItemHookPair kPairs[] = {
      {43, ui_EntryViewerOpen}, {44, ui_EntryViewerOpen}, {45, ui_EntryViewerOpen},
      {46, ui_EntryViewerOpen}, {47, ui_EntryViewerOpen}, {48, ui_EntryViewerOpen},
  };
  ui_ItemHooksInstall(kPairs, sizeof kPairs / sizeof kPairs[0]);
}

// ---- Status queries ----

bool ui_StatusQueryOf(uint32_t item, UiStatusQuery* out) {
  if (item < 50 || item > 58 || item == 54) return false;
  *out = kQueries[item - 50];
  return true;
}

QwWindow* ui_StatusQueryOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  UiStatusQuery q{};
  if (!ui_StatusQueryOf(item, &q)) {
    log_Error(UI_LOG_QUERY_ITEM, HAL_HERE(), item, 0);
    return nullptr;
  }
  QwWindow* dialog = ui_CreateDialogContext(parent, item, param, owner);
  if (dialog == nullptr) return nullptr;
  mmi_PlatformInfoFor(q.unit, q.status);
  ui_ScreenSetLabel1(dialog, 1);
  ui_SetDialogTimed(dialog, 14, UI_QUERY_TIMEOUT_MS);
  ui_ScreenSetHandler(dialog, ui_StatusQueryMessage);
  ui_SetDialogHandler(dialog, ui_StatusQueryEvent);
  return dialog;
}

uint32_t ui_StatusQueryEvent(QwWindow*, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_LEFT:
      *out = 1;
      return UI_DLG_CODE_ACCEPT;
    case UI_DLG_EVENT_RIGHT:
      return UI_DLG_CODE_REJECT;
    case UI_DLG_EVENT_TIMER:
      *out = 1;
      return UI_DLG_CODE_SILENT;
    default:
      return UI_DLG_CODE_NOT_HANDLED;
  }
}

bool ui_StatusQueryReport(const TaskMessage* report, QwWindow* screen) {
  UiStatusQuery q{};
  if (report == nullptr || !ui_StatusQueryOf(ui_ScreenItemOf(screen), &q)) return false;
  if (!LongEnough(report, 18)) return false;
  const uint8_t* p = Bytes(report);
  if (sys_GetBe32(p + 12) != q.status) return false;
  const bool ours = q.unit == 0 ? mmi_HeadMatches(report) : p[8] == sys_LocalNodeId();
  if (!ours) return false;
  char title[kTitleChars + 1];
  ui_TitleTextGet(q.title, title, sizeof title);
  if (DialogRecord* d = ui_GetDialogRecord(screen)) {
    std::strncpy(d->title, title, sizeof d->title - 1);
    d->title[sizeof d->title - 1] = '\0';
  }
  char text[MMI_PLATFORM_INFO_NAME_MAX + 1];
  ReportText(report, text, sizeof text);
  ui_SetDialogText(screen, text);
  Redraw(screen);
  return true;
}

uint32_t ui_StatusQueryMessage(QwWindow* screen, uint32_t event, uintptr_t a, uint32_t) {
  const TaskMessage* m = MessageOf(event, a);
  if (m == nullptr || m->id != MSG_ID_PLATFORM_INFO) return 0;
  (void)ui_StatusQueryReport(m, screen);
  return 1;
}

void ui_Item73Open(QwWindow* parent) {
  QwWindow* dialog = ui_CreateDialogContext(parent, 73, 0, 0);
  if (dialog == nullptr) return;
  ui_SetDialogTimed(dialog, 17, UI_QUERY_TIMEOUT_MS);
  mmi_PlatformInfoFor(0, 3);
  mmi_PlatformInfoFor(0, 0);
  ui_ScreenSetHandler(dialog, ui_Item73Message);
  ui_SetDialogHandler(dialog, ui_Item73Event);
}

uint32_t ui_Item73Event(QwWindow*, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_LEFT:
    case UI_DLG_EVENT_RIGHT:
      return UI_DLG_CODE_REJECT;
    case UI_DLG_EVENT_CLOSING:
      sys_SendEvent(TASK_UIMMI_ENGINE, kEvent8026, 0);
      return UI_DLG_CODE_SILENT;
    case UI_DLG_EVENT_TIMER:
      *out = 1;
      return UI_DLG_CODE_SILENT;
    case UI_DLG_EVENT_DRAW:
      mmi_BacklightRestart(1);
      return UI_DLG_CODE_SILENT;
    default:
      return UI_DLG_CODE_NOT_HANDLED;
  }
}

uint32_t ui_Item73Message(QwWindow* screen, uint32_t event, uintptr_t a, uint32_t) {
  const TaskMessage* m = MessageOf(event, a);
  if (m == nullptr) return 0;
  if (m->id == kEvent8021) return 1;
  if (m->id != MSG_ID_PLATFORM_INFO) return 0;
  if (!LongEnough(m, 18) || !mmi_HeadMatches(m)) return 1;
  DialogRecord* d = ui_GetDialogRecord(screen);
  if (d == nullptr) return 1;
  const uint32_t status = sys_GetBe32(Bytes(m) + 12);
  if (status != 3 && status != 0) return 1;
  char text[MMI_PLATFORM_INFO_NAME_MAX + 1];
  ReportText(m, text, sizeof text);
  if (status == 3) {
    // The tail: the end of a long name tells the units apart.
    const size_t n = strnlen(text, sizeof text);
    const char* tail = n > kItem73Tail ? text + (n - kItem73Tail) : text;
    std::strncpy(d->lines[1], tail, UI_DIALOG_LINE_BYTES - 1);
    d->lines[1][UI_DIALOG_LINE_BYTES - 1] = '\0';
  } else {
    std::strncpy(d->lines[2], text, UI_DIALOG_LINE_BYTES - 1);
    d->lines[2][UI_DIALOG_LINE_BYTES - 1] = '\0';
  }
  ui_SetDialogIconKind(screen, 18);
  ui_DialogTextViewFill(screen);
  Redraw(screen);
  return 1;
}

// ---- Dialogs 376..379 ----

void ui_Dialog376Init(QwWindow* dialog) {
  // Before the first notice report every flag reads 0: the popup may come
  // first (the reports arrive from the PERS task in any order), and it must
  // not stop the radio.
  static const uint8_t kNoNotice[MMI_RECORD_1D15_SIZE] = {};
  const uint8_t* n = mmi_NoticeStateValid() ? mmi_NoticeState() : kNoNotice;
  const uint32_t flagA = sys_GetBe32(n + 12);
  const uint32_t flagB = sys_GetBe32(n + 16);
  const uint32_t flagC = sys_GetBe32(n + 20);
  ui_SetDialogCloseMode(dialog, flagA != 0 ? 1 : 3);
  uint32_t texts[3] = {530, 741, 531};
  if (flagB == 1) {
    texts[0] = 526;
    texts[1] = 526;
    texts[2] = 740;
  }
  ui_SetDialogIconKind(dialog, flagB == 1 ? 0 : 4);
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  ui_TextGet(flagC != 0 ? texts[1] : texts[0], d->lines[0], UI_DIALOG_LINE_BYTES);
  ui_TextGet(flagC != 0 ? texts[2] : texts[0] + 1, d->lines[1], UI_DIALOG_LINE_BYTES);
}

void ui_Dialog377Init(QwWindow* dialog) { Dialog377Like(dialog, 523); }

void ui_Dialog378Init(QwWindow* dialog) { Dialog377Like(dialog, 524); }

void ui_Dialog379Init(QwWindow* dialog) {
  TwoTexts(dialog, 521, 522);
  ui_SetDialogCloseMode(dialog, 1);
  ui_SetDialogIconKind(dialog, 0);
}

QwWindow* ui_Dialog377Open(QwWindow* dialog, const DialogRecord* record) {
  if (dialog == nullptr || record == nullptr) return nullptr;
  QwWindow* parent = dialog->parent;
  const uint32_t parameter = record->screen.value;
  const uint32_t owner = record->screen.owner;
  (void)ui_ScreenClose(dialog);
  return ui_OpenDialogTop(parent, 377, parameter, owner);
}

void ui_Dialog1D14Send0(uint32_t) { mmi_PostPersRequest1D14(0); }

void ui_Dialog1D14Send1(uint32_t) { mmi_PostPersRequest1D14(1); }

void ui_Dialog1D15(QwWindow* screen, const TaskMessage* report) {
  const uint32_t item = ui_ScreenItemOf(screen);
  if (item != 377 && item != 378) return;
  if (!LongEnough(report, 20)) return;
  const uint8_t* p = Bytes(report);
  if (sys_GetBe32(p + 12) != 2) return;
  ui_ShowPopupText(sys_GetBe32(p + 16) == 3 ? 743 : 691);
  mmi_IndicateReject();
}

// ---- Reminder ----

void ui_ReminderPost() {
  sys_PostCallNoArgs(TASK_UIMMI_ENGINE, [](void*) { ui_ReminderTick(); });
}

void ui_ReminderStart() {
  if (gReminder != nullptr && sys_TimerIsValid(gReminder) != 0) return;
  gReminder = sys_TimerCreateFn(ui_ReminderPost);
  sys_TimerStartPeriodic(gReminder, UI_REMINDER_MS);
}

void ui_ReminderTick() {
  if (gReminder == nullptr) return;  // a tick posted before the timer went
  if (mmi_EngineMode() != MMI_MODE_OPERATION) {
    sys_TimerDelete(&gReminder);
    gReminder = nullptr;
    return;
  }
  if (!mmi_NoticeActive()) return;
  ui_WindowInvalidate(ui_TopScreen());
  ui_ShowPopupWithArgs(kReminderPopup, 0, 0, nullptr);
}

void ui_Event8027() { ui_EventDeliverId(kEvent8027); }

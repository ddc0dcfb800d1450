#include "ui/dialogs/info_screens.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "core/text.h"
#include "messages/uimmi_engine.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/message_services.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/display_layout.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/low/backlight.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/dialog_events.h"
#include "ui/dialogs/dialog_layout.h"
#include "ui/dialogs/popups.h"
#include "ui/framework/bars.h"
#include "ui/framework/format_text.h"
#include "ui/framework/screens.h"
#include "ui/status_bar/status_bar.h"

namespace {

constexpr uint32_t kNetworkHead = 16;
constexpr uint32_t kNetworkRecord = 6;
constexpr uint32_t kUnitText = 312;
constexpr uint32_t kLineChars = 35;

struct Info {
  uint8_t flag;
  uint8_t iconTestRunning;
  uint16_t iconStep;
  SwTimer* iconTimer;
  SwStartCount iconRun;
  UiNetworkList list;
  UiNetworkInfo info;
  QwWindow* rateDialog;  // the open dialog of the second signal measurement
};
Info g;

void IconTimerFired() {
  const uint32_t count = sys_StartCountNow(&g.iconRun);
  void* args = sys_PostCall(TASK_UIMMI_ENGINE,
                            [](void* a) {
                              uint32_t posted = 0;
                              std::memcpy(&posted, a, sizeof posted);
                              if (sys_StartCountCurrent(&g.iconRun, posted)) ui_IconTestTick();
                            },
                            sizeof count);
  std::memcpy(args, &count, sizeof count);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void IconTimerStart() {
  (void)sys_StartCountBump(&g.iconRun);
  sys_TimerStart(sys_TimerEnsureFn(&g.iconTimer, IconTimerFired), UI_ICON_TEST_MS);
}

int IconTestEvent(QwEvent* event) {
  switch (event->type) {
    case QW_EVENT_KEY_DOWN:
      if (ui_EventValueKind(static_cast<uint32_t>(event->arg1)) == UI_KEY_CLASS &&
          ui_ScreenParamValue(static_cast<uint32_t>(event->arg1)) == 13) {
        mmi_IndicateAccept();
        (void)ui_ScreenCloseLevels(event->window, 1);
      } else {
        mmi_IndicateReject();
      }
      return 1;
    case QW_EVENT_FOCUS_IN:
      g.iconTestRunning = 1;
      ui_StatusIconTest(1);
      ui_TopBarStatus(1, 0);
      return 0;
    case QW_EVENT_FOCUS_OUT:
      ui_StatusIconTest(0);
      g.iconTestRunning = 0;
      return 0;
    case QW_EVENT_DESTROYED:
      g.iconTestRunning = 0;
      (void)sys_StartCountBump(&g.iconRun);
      if (g.iconTimer != nullptr) sys_TimerDelete(&g.iconTimer);
      g.iconTimer = nullptr;
      return 0;
    default:
      return 0;
  }
}

uint32_t ListDialogEvent(QwWindow* dialog, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_LEFT:
      *out = 1;
      return UI_DLG_CODE_ACCEPT;
    case UI_DLG_EVENT_RIGHT:
      return UI_DLG_CODE_REJECT;
    case UI_DLG_EVENT_UP:
      return ui_NetworkListFill(dialog, -1);
    case UI_DLG_EVENT_DOWN:
      return ui_NetworkListFill(dialog, 1);
    case UI_DLG_EVENT_TIMER:
      (void)ui_NetworkListFill(dialog, 0);
      return UI_DLG_CODE_REDRAW_RESTART;
    case UI_DLG_EVENT_FOCUS:
      // The lines under the dialog's title: the top bar shows the title.
      ui_DialogTitleTopBar(dialog);
      return UI_DLG_CODE_SILENT;
    case UI_DLG_EVENT_DRAW:
      if (DialogRecord* d = ui_GetDialogRecord(dialog)) {
        d->leftKeyActive = g.list.offset > 0 ? 1 : 0;
        d->rightKeyActive = g.list.offset + UI_DIALOG_LINES - 3 < g.list.count ? 1 : 0;
      }
      return UI_DLG_CODE_SILENT;
    default:
      return UI_DLG_CODE_SILENT;
  }
}

uint32_t ListDialogMessage(QwWindow* screen, uint32_t event, uintptr_t a, uint32_t) {
  if (event != QW_EVENT_ENGINE) return 0;
  const auto* m = reinterpret_cast<const TaskMessage*>(a);
  if (m->id != 0x1CE9) return 0;
  ui_NetworkListStore(m);
  mmi_BacklightRestart(1);
  (void)ui_NetworkListFill(screen, 0);
  return 1;
}

// ---- Signal and network information dialogs ----

constexpr uint32_t kPollCloseMode = 4;  // timed; the expiry only goes to the handler
constexpr uint32_t kTwoLineKind = 15;
constexpr uint32_t kSignalNameBytes = 21;
constexpr uint32_t kUnitBytes = 6;
constexpr uint32_t kFormatBytes = 36;
constexpr uint32_t kAliasBytes = 32;
constexpr uint32_t kTextNoMeasure = 906;
constexpr uint32_t kTextUnitNumber = 585;
constexpr uint32_t kTextNoNetwork = 407;
constexpr uint32_t kMeasureNetwork = 12;
constexpr uint16_t kMsgNetworkInfo = 0x1CE8;
constexpr uint32_t kMeasureAnswerBytes = 24;
constexpr uint32_t kOpeningMode = 0x50;

struct SignalKind {
  uint32_t measure;
  uint32_t text;
  uint16_t noValue;
  bool controlled;  // started and stopped with the measurement control request
};
constexpr SignalKind kSignalQuality{11, 387, UI_SIGNAL_NO_VALUE, false};
constexpr SignalKind kSignalRate{6, 388, UI_RATE_NO_VALUE, true};

const SignalKind& SignalOf(const QwWindow* dialog) {
  return dialog != nullptr && dialog == g.rateDialog ? kSignalRate : kSignalQuality;
}

// The head's signal level, its source name and the unit text.
int16_t HeadSignal(uint8_t head, char* name, uint32_t nameSize, char* unit, uint32_t unitSize) {
  int16_t level = 0;
  uint16_t quality = 0;
  uint8_t mode = 0;
  mmi_HeadSignalReport(head, &level, name, nameSize, &quality, &mode);
  ui_TextGet(kUnitText, unit, unitSize);
  return level;
}

uint32_t CommonEvent(uint32_t event, uint8_t* out) { return ui_MeasureDialogEvent(event, out); }

// The engine message of a screen event when it has that id, else null.
const TaskMessage* MessageWithId(uint32_t event, uintptr_t a, uint16_t id) {
  if (event != QW_EVENT_ENGINE) return nullptr;
  const auto* m = reinterpret_cast<const TaskMessage*>(a);
  return m != nullptr && m->id == id ? m : nullptr;
}

uint32_t SignalEvent(QwWindow* dialog, uint32_t event, uint8_t* out) {
  const SignalKind& k = SignalOf(dialog);
  switch (event) {
    case UI_DLG_EVENT_CLOSING:
      if (k.controlled) {
        mmi_PostPersRequest1CE7(k.measure, 1);
        g.rateDialog = nullptr;
      }
      return UI_DLG_CODE_NOT_HANDLED;
    case UI_DLG_EVENT_TIMER:
      mmi_PostPersRequest1CE5(k.measure);
      return UI_DLG_CODE_RESTART;
    case UI_DLG_EVENT_DRAW:
      if (const DialogRecord* d = ui_GetDialogRecord(dialog)) ui_DialogTimerEnsure(d);
      return UI_DLG_CODE_NOT_HANDLED;
    default:
      return CommonEvent(event, out);
  }
}

uint32_t SignalMessage(QwWindow* screen, uint32_t event, uintptr_t a, uint32_t) {
  const TaskMessage* m = MessageWithId(event, a, MSG_ID_MEASURE_ANSWER);
  if (m == nullptr || m->size < kMeasureAnswerBytes) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  const SignalKind& k = SignalOf(screen);
  if (sys_GetBe32(p + 12) != k.measure) return 0;
  ui_SignalMeasureLines(screen, k.measure, static_cast<uint16_t>(sys_GetBe32(p + 16)), sys_GetBe32(p + 20));
  ui_WindowInvalidate(screen);
  return 1;
}

QwWindow* SignalOpen(const SignalKind& k, QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  mmi_IndicateAccept();
  QwWindow* dialog = ui_CreateDialogContext(parent, item, param, owner);
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return dialog;
  if (k.controlled) g.rateDialog = dialog;
  ui_ScreenSetLabel1(dialog, 1);
  ui_SetDialogCloseMode(dialog, kPollCloseMode);
  ui_SetDialogIconKind(dialog, 14);
  ui_SetDialogDisplayTime(dialog, UI_ICON_TEST_MS);
  if (d->title[0] == '\0') ui_ItemTitle(item, d->title, UI_DIALOG_TITLE_BYTES);
  ui_SignalMeasureLines(dialog, k.measure, k.noValue, kOpeningMode);
  ui_ScreenSetHandler(dialog, SignalMessage);
  if (k.controlled) mmi_PostPersRequest1CE7(k.measure, 0);
  mmi_PostPersRequest1CE5(k.measure);
  ui_SetDialogHandler(dialog, SignalEvent);
  return dialog;
}

uint32_t HeadSignalEvent(QwWindow* dialog, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_UP:
    case UI_DLG_EVENT_DOWN:
    case UI_DLG_EVENT_FOCUS:
      ui_HeadSignalFill(dialog);
      ui_WindowInvalidate(dialog);
      return UI_DLG_CODE_SILENT;
    case UI_DLG_EVENT_TIMER:
      ui_HeadSignalFill(dialog);
      return UI_DLG_CODE_REDRAW_RESTART;
    case UI_DLG_EVENT_DRAW:
      if (DialogRecord* d = ui_GetDialogRecord(dialog)) {
        ui_DialogTimerEnsure(d);
        d->leftKeyActive = 0;
        d->rightKeyActive = 0;
      }
      return UI_DLG_CODE_NOT_HANDLED;
    default:
      return CommonEvent(event, out);
  }
}

// The network information lines: each text is a format of its values.
void InfoLine(uint32_t text, std::initializer_list<UiFormatArg> args, char* line, uint32_t size) {
  char format[kFormatBytes] = {};
  ui_TextGet(text, format, sizeof format);
  (void)ui_FormatText(line, size, format, args);
}
void InfoA(QwWindow*, char* line, uint32_t size) { InfoLine(394, {g.info.valueA}, line, size); }
void InfoB(QwWindow*, char* line, uint32_t size) { InfoLine(395, {uint32_t{g.info.valueB}}, line, size); }
void InfoD(QwWindow*, char* line, uint32_t size) {
  InfoLine(g.info.flag != 0 ? 396 : 397, {uint32_t{g.info.valueD}}, line, size);
}
void InfoC(QwWindow*, char* line, uint32_t size) {
  InfoLine(392, {uint32_t{g.info.valueC}, uint32_t{g.info.valueH}}, line, size);
}
void InfoE(QwWindow*, char* line, uint32_t size) { mmi_TextFormatById(line, size, g.info.valueE); }
void InfoF(QwWindow*, char* line, uint32_t size) {
  InfoLine(393, {uint32_t{g.info.valueF}, uint32_t{g.info.valueI}}, line, size);
}
void InfoEmpty(QwWindow*, char* line, uint32_t) { line[0] = '\0'; }
void InfoCode(QwWindow*, char* line, uint32_t size) { ui_NetworkCodeLine(line, size); }
void InfoCodeB(QwWindow*, char* line, uint32_t size) { (void)mmi_FormatNumberSuffix(g.info.valueB, line, size); }
constexpr UiLineProvider kInfoLines[UI_NETWORK_INFO_LINES] = {InfoA, InfoB, InfoD, InfoC, InfoE, InfoF};
constexpr UiLineProvider kInfoLinesAfterStart[] = {InfoEmpty, InfoCode, InfoCodeB};
constexpr uint32_t kInfoLinesAfterStartCount = sizeof kInfoLinesAfterStart / sizeof kInfoLinesAfterStart[0];

uint32_t NetworkInfoEvent(QwWindow* dialog, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_UP:
      ui_NetworkInfoFill(dialog, -1, false);
      return UI_DLG_CODE_SILENT;
    case UI_DLG_EVENT_DOWN:
      ui_NetworkInfoFill(dialog, 1, false);
      return UI_DLG_CODE_SILENT;
    case UI_DLG_EVENT_REPEAT_UP:
    case UI_DLG_EVENT_REPEAT_DOWN:
    case UI_DLG_EVENT_CLOSING:
      return UI_DLG_CODE_SILENT;
    case UI_DLG_EVENT_TIMER:
      ui_NetworkInfoFill(dialog, 0, false);
      mmi_PostPersRequest1CE5(kMeasureNetwork);
      return UI_DLG_CODE_REDRAW_RESTART;
    case UI_DLG_EVENT_DRAW:
      if (DialogRecord* d = ui_GetDialogRecord(dialog)) {
        uint32_t visible = ui_LayoutDialogRows(dialog);
        if (visible == 0 || visible > UI_DIALOG_LINES) visible = UI_DIALOG_LINES;
        const uint32_t lines = mmi_StartupNotDone() ? UI_NETWORK_INFO_LINES : kInfoLinesAfterStartCount;
        const bool present = ui_NetworkInfoPresent();
        d->leftKeyActive = present && d->firstLine != 0 ? 1 : 0;
        d->rightKeyActive = present && d->firstLine + visible < lines ? 1 : 0;
      }
      return UI_DLG_CODE_NOT_HANDLED;
    case UI_DLG_EVENT_FOCUS:
      *out = mmi_HeadMeasureFlag(mmi_CurrentHeadIndex()) ? 0 : 255;
      return UI_DLG_CODE_SILENT;
    default:
      return CommonEvent(event, out);
  }
}

uint32_t NetworkInfoMessage(QwWindow* screen, uint32_t event, uintptr_t a, uint32_t) {
  const TaskMessage* m = MessageWithId(event, a, kMsgNetworkInfo);
  if (m == nullptr) return 0;
  ui_NetworkInfoStore(m);
  ui_NetworkInfoFill(screen, 0, false);
  return 1;
}

}  // namespace

uint32_t ui_InfoFlagGet() { return g.flag; }

uint32_t ui_MeasureDialogEvent(uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_LEFT:
      *out = 1;
      return UI_DLG_CODE_ACCEPT;
    case UI_DLG_EVENT_RIGHT:
      *out = 0;
      return UI_DLG_CODE_REJECT;
    case UI_DLG_EVENT_HOME:
    case UI_DLG_EVENT_RETURN_HOME:
    case UI_DLG_EVENT_POPUP:
      *out = 0;
      return UI_DLG_CODE_SILENT;
    default:
      return UI_DLG_CODE_NOT_HANDLED;
  }
}
void ui_InfoFlagSet(uint8_t value) { g.flag = value; }

// ---- Icon test ----

uint16_t ui_IconTestNextStep(uint16_t step) { return step == 0xFFFF ? 1 : static_cast<uint16_t>(step + 1); }

uint32_t ui_IconTestStep() { return g.iconTestRunning != 0 ? g.iconStep : 0; }

void ui_IconTestTick() {
  if (g.iconTimer == nullptr) return;
  g.iconStep = ui_IconTestNextStep(g.iconStep);
  IconTimerStart();
  ui_StatusBarRequestRedraw();
}

QwWindow* ui_IconTestOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  mmi_IndicateAccept();
  QwWindow* dialog = ui_CreateDialogContext(parent, item, param, owner);
  if (dialog == nullptr) return nullptr;
  if (DialogRecord* d = ui_GetDialogRecord(dialog)) ui_ItemTitle(item, d->title, sizeof d->title);
  ui_ScreenSetLabel1(dialog, 1);
  ui_SetDialogIconKind(dialog, 13);
  dialog->eventHandler = [](QwEvent* e) { return IconTestEvent(e) != 0 ? 1 : ui_DialogEvent(e); };
  g.iconStep = 1;
  IconTimerStart();
  if (ui_DialogShow(dialog)) ui_ScreenMapRaise(dialog);
  return dialog;
}

QwWindow* ui_SignalQualityOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  return SignalOpen(kSignalQuality, parent, item, param, owner);
}

QwWindow* ui_SignalRateOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  return SignalOpen(kSignalRate, parent, item, param, owner);
}

QwWindow* ui_HeadSignalOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  mmi_IndicateAccept();
  QwWindow* dialog = ui_CreateDialogContext(parent, item, param, owner);
  if (dialog == nullptr) return nullptr;
  ui_ScreenSetLabel1(dialog, 1);
  ui_SetDialogCloseMode(dialog, kPollCloseMode);
  ui_SetDialogDisplayTime(dialog, UI_ICON_TEST_MS);
  if (mmi_StartupNotDone()) ui_SetDialogIconKind(dialog, kTwoLineKind);
  ui_HeadSignalFill(dialog);
  ui_SetDialogHandler(dialog, HeadSignalEvent);
  return dialog;
}

QwWindow* ui_NetworkInfoOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  mmi_IndicateAccept();
  QwWindow* dialog = ui_CreateDialogContext(parent, item, param, owner);
  if (dialog == nullptr) return nullptr;
  ui_ScreenSetLabel1(dialog, 1);
  if (DialogRecord* d = ui_GetDialogRecord(dialog)) ui_ItemTitle(item, d->title, sizeof d->title);
  ui_SetDialogCloseMode(dialog, kPollCloseMode);
  ui_SetDialogDisplayTime(dialog, UI_ICON_TEST_MS);
  ui_ScreenSetHandler(dialog, NetworkInfoMessage);
  mmi_PostPersRequest1CE5(kMeasureNetwork);
  ui_NetworkInfoFill(dialog, 0, true);
  ui_SetDialogHandler(dialog, NetworkInfoEvent);
  return dialog;
}

// ---- Signal lines ----

void ui_SignalLineFormat(QwWindow* dialog, uint32_t n) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr || n + 1 >= UI_DIALOG_LINES) return;
  const uint8_t head = mmi_CurrentHeadIndex();
  char name[kSignalNameBytes] = {};
  char unit[kUnitBytes] = {};
  const int16_t level = HeadSignal(head, name, sizeof name, unit, sizeof unit);
  char value[12];
  ui_SignalLevelText(level, mmi_HeadEventFlags(head) != 0, value, sizeof value);
  if (d->iconKind == kTwoLineKind) {
    (void)ui_FormatText(d->lines[n], UI_DIALOG_LINE_BYTES, "%s", {name});
    (void)ui_FormatText(d->lines[n + 1], UI_DIALOG_LINE_BYTES, "%s%s", {value, unit});
  } else {
    (void)ui_FormatText(d->lines[n], UI_DIALOG_LINE_BYTES, "%s: %s%s", {name, value, unit});
  }
}

void ui_SignalMeasureLines(QwWindow* dialog, uint32_t measure, uint16_t value, uint32_t mode) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  const SignalKind& k = measure == kSignalRate.measure ? kSignalRate : kSignalQuality;
  ui_SignalLineFormat(dialog, 0);
  char number[12];
  ui_SignalValueText(value, k.noValue, number, sizeof number);
  char format[kFormatBytes] = {};
  ui_TextGet(mmi_HeadMeasureFlag(mmi_CurrentHeadIndex()) ? k.text : kTextNoMeasure, format, sizeof format);
  (void)ui_FormatText(d->lines[1], UI_DIALOG_LINE_BYTES, format, {number});
  mmi_FormatStatusPair(d->lines[2], UI_DIALOG_LINE_BYTES, mode);
}

void ui_HeadSignalFill(QwWindow* dialog) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  ui_SignalLineFormat(dialog, 0);
  if (!mmi_StartupNotDone()) return;
  // The head's lines follow the signal line (two lines in the two-line form).
  const uint32_t first = d->iconKind == kTwoLineKind ? 2 : 1;
  d->lines[first][0] = '\0';
  d->lines[first + 1][0] = '\0';
  const uint8_t head = mmi_CurrentHeadIndex();
  if (mmi_HeadRadioMode(head) != 2) return;
  uint32_t number = 0;
  if (mmi_HeadNameNumber(head, &number)) {
    char format[kFormatBytes] = {};
    ui_TextGet(kTextUnitNumber, format, sizeof format);
    (void)ui_FormatText(d->lines[first], UI_DIALOG_LINE_BYTES, format, {number, 1u});
    mmi_TextFormatById(d->lines[first + 1], UI_DIALOG_LINE_BYTES, mmi_HeadSlotShort(head));
  } else {
    char alias[kAliasBytes] = {};
    (void)mmi_HeadAliasText(head, alias, sizeof alias);
    (void)ui_FormatText(d->lines[first], UI_DIALOG_LINE_BYTES, "%s", {alias});
  }
}

// ---- Network information ----

void ui_NetworkInfoStore(const TaskMessage* m) {
  if (m == nullptr || m->size < UI_NETWORK_INFO_BYTES) {
    log_Error(UI_LOG_NETWORK_INFO_SHORT, HAL_HERE(), m != nullptr ? m->size : 0, UI_NETWORK_INFO_BYTES);
    return;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  UiNetworkInfo& b = g.info;
  if (sys_GetBe32(p + 12) == 0) {
    b = UiNetworkInfo{};
    return;
  }
  b.valueA = sys_GetBe32(p + 16);
  b.valueB = sys_GetBe16(p + 20);
  b.valueC = sys_GetBe16(p + 22);
  b.valueD = sys_GetBe16(p + 24);
  b.valueE = sys_GetBe16(p + 26);
  b.valueF = sys_GetBe16(p + 28);
  b.valueH = sys_GetBe16(p + 30);
  b.valueI = sys_GetBe16(p + 32);
  b.code = sys_GetBe16(p + 34);
  b.flag = p[36];
}

const UiNetworkInfo& ui_NetworkInfo() { return g.info; }

bool ui_NetworkInfoPresent() {
  const UiNetworkInfo& b = g.info;
  return b.valueA != 0 || b.valueB != 0 || b.valueC != 0 || b.valueD != 0 || b.valueE != 0 || b.valueF != 0 ||
         b.code != 0;
}

void ui_NetworkCodeLine(char* out, uint32_t size) {
  out[0] = '\0';
  char line[kLineChars + 1] = {};
  (void)mmi_FormatNumberSuffix(g.info.code, line, sizeof line);
  const uint8_t head = mmi_CurrentHeadIndex();
  if (mmi_HeadEventActive(head)) {
    char name[kSignalNameBytes] = {};
    char unit[kUnitBytes] = {};
    const int16_t level = HeadSignal(head, name, sizeof name, unit, sizeof unit);
    char tail[24] = {};
    (void)ui_FormatText(tail, sizeof tail, "  %d%s", {static_cast<int32_t>(level), unit});
    if (std::strlen(line) + std::strlen(tail) <= kLineChars) std::strcat(line, tail);
  }
  sys_StrlCpy(out, line, size);
}

void ui_NetworkInfoFill(QwWindow* dialog, int32_t scroll, bool reset) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  if (ui_NetworkInfoPresent()) {
    d->textListMode = 1;
    if (mmi_StartupNotDone()) {
      (void)ui_DialogFillLines(dialog, scroll, false, kInfoLines, UI_NETWORK_INFO_LINES, reset);
    } else {
      (void)ui_DialogFillLines(dialog, scroll, false, kInfoLinesAfterStart, kInfoLinesAfterStartCount, reset);
    }
  } else {
    for (char* line : d->lines) line[0] = '\0';
    d->textListMode = 0;
    d->firstLine = 0;
    char title[UI_DIALOG_TITLE_BYTES] = {};
    ui_ItemTitle(ui_ScreenItemOf(dialog), title, sizeof title);
    sys_StrlCpy(d->lines[0], title, UI_DIALOG_LINE_BYTES);
    ui_TextGet(kTextNoNetwork, d->lines[1], UI_DIALOG_LINE_BYTES);
    ui_SetDialogIconKind(dialog, 14);
  }
  if (d->textView != nullptr) ui_DialogTextViewFill(dialog);
  ui_WindowInvalidate(dialog);
}

// ---- Signal texts ----

void ui_SignalLevelText(int32_t level, bool reported, char* out, uint32_t size) {
  if (reported && level >= -140 && level <= 0) {
    (void)ui_FormatText(out, size, "%d", {level});
  } else {
    (void)ui_FormatText(out, size, "----", {});
  }
}

void ui_SignalValueText(uint16_t value, uint16_t noValue, char* out, uint32_t size) {
  if (value == noValue) {
    (void)ui_FormatText(out, size, noValue == UI_SIGNAL_NO_VALUE ? "-----" : "----", {});
    return;
  }
  (void)ui_FormatText(out, size, "%u.%02u",
                      {static_cast<uint32_t>(value / 100), static_cast<uint32_t>(value % 100)});
}

// ---- Network list ----

void ui_NetworkListStore(const TaskMessage* m) {
  if (m == nullptr || m->size < kNetworkHead) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  uint32_t count = sys_GetBe16(p + 12);
  const uint32_t records = (m->size - kNetworkHead) / kNetworkRecord;
  const uint32_t room = records < UI_NETWORK_ENTRIES ? records : UI_NETWORK_ENTRIES;
  if (count > room) {
    log_Error(UI_LOG_NETWORK_COUNT, HAL_HERE(), count, records);
    count = room;
  }
  g.list.count = static_cast<uint16_t>(count);
  g.list.marked = sys_GetBe16(p + 14);
  for (uint32_t i = 0; i < UI_NETWORK_ENTRIES; i++) {
    UiNetworkEntry& e = g.list.entries[i];
    if (i >= count) {
      e = UiNetworkEntry{0, 0, UI_NETWORK_NO_LEVEL};
      continue;
    }
    const uint8_t* r = p + kNetworkHead + i * kNetworkRecord;
    e = UiNetworkEntry{sys_GetBe16(r), sys_GetBe16(r + 2), sys_GetBe16(r + 4)};
  }
  if (g.list.offset >= count) g.list.offset = 0;
}

const UiNetworkList& ui_NetworkList() { return g.list; }

void ui_NetworkListLine(uint32_t i, char* out, uint32_t size) {
  out[0] = '\0';
  if (i >= g.list.count) return;
  const UiNetworkEntry& e = g.list.entries[i];
  if (e.level == UI_NETWORK_NO_LEVEL) return;
  const int32_t shown = -(static_cast<int32_t>(e.level) / 10);
  char line[kLineChars + 1];
  if (mmi_StartupNotDone()) {
    (void)ui_FormatText(line, sizeof line, "%02X %02X %4d",
                        {static_cast<uint32_t>(e.code), static_cast<uint32_t>(e.code2), shown});
  } else {
    char code[12];
    (void)mmi_FormatNumberSuffix(e.code2, code, sizeof code);
    (void)ui_FormatText(line, sizeof line, "%s %u %4d", {code, static_cast<uint32_t>(e.code), shown});
  }
  char unit[8];
  ui_TextGet(kUnitText, unit, sizeof unit);
  if (std::strlen(line) + std::strlen(unit) <= kLineChars) std::strcat(line, unit);
  if (i == g.list.marked && std::strlen(line) < kLineChars) std::strcat(line, "*");
  std::strncpy(out, line, size - 1);
  out[size - 1] = '\0';
}

uint32_t ui_NetworkListFill(QwWindow* dialog, int32_t step) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return UI_DLG_CODE_REJECT;
  constexpr uint32_t kVisible = 3;  // the dialog's text lines
  const int32_t next = static_cast<int8_t>(g.list.offset + step);
  const int32_t last = static_cast<int32_t>(g.list.count) - static_cast<int32_t>(kVisible);
  if (step != 0 && (next < 0 || next > (last > 0 ? last : 0))) return UI_DLG_CODE_REJECT;
  if (step != 0) g.list.offset = static_cast<uint8_t>(next);
  for (char* line : d->lines) line[0] = '\0';
  for (uint32_t i = 0; i < kVisible && g.list.offset + i < g.list.count; i++) {
    ui_NetworkListLine(g.list.offset + i, d->lines[i], UI_DIALOG_LINE_BYTES);
  }
  if (g.list.count == 0) ui_TextGet(540, d->title, sizeof d->title);
  if (d->textView != nullptr) ui_DialogTextViewFill(dialog);
  ui_DialogTitleTopBar(dialog);
  ui_WindowInvalidate(dialog);
  return UI_DLG_CODE_ACCEPT;
}

QwWindow* ui_NetworkListOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  mmi_IndicateAccept();
  QwWindow* dialog = ui_CreateDialogContext(parent, item, param, owner);
  if (dialog == nullptr) return nullptr;
  if (DialogRecord* d = ui_GetDialogRecord(dialog)) ui_ItemTitle(item, d->title, sizeof d->title);
  ui_ScreenSetLabel1(dialog, 1);
  ui_SetDialogCloseMode(dialog, 4);  // timed; the expiry only refreshes
  ui_SetDialogIconKind(dialog, 14);
  if (DialogRecord* d = ui_GetDialogRecord(dialog)) d->displayTimeMs = UI_ICON_TEST_MS;
  ui_ScreenSetHandler(dialog, ListDialogMessage);
  g.list.offset = 0;
  (void)ui_NetworkListFill(dialog, 0);
  ui_SetDialogHandler(dialog, ListDialogEvent);
  return dialog;
}

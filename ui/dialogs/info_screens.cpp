#include "ui/dialogs/info_screens.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "mmi/engine/engine_helpers.h"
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

}  // namespace

uint32_t ui_InfoFlagGet() { return g.flag; }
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

QwWindow* ui_SignalQualityOpen(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_SignalQualityOpen");
  return nullptr;
}

QwWindow* ui_SignalRateOpen(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_SignalRateOpen");
  return nullptr;
}

QwWindow* ui_HeadSignalOpen(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_HeadSignalOpen");
  return nullptr;
}

QwWindow* ui_NetworkInfoOpen(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_NetworkInfoOpen");
  return nullptr;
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

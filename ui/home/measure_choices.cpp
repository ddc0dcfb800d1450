#include "ui/home/measure_choices.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "mmi/engine/app_services.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/event_records.h"
#include "mmi/low/user_feedback.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "ui/dialogs/info_screens.h"
#include "ui/framework/screens.h"
#include "ui/menus/choice_builders.h"
#include "ui/menus/menu_screens.h"

namespace {

constexpr uint32_t kOptionStart = 2;
constexpr uint32_t kOptionStop = 1;
constexpr uint32_t kOptionFirst = 71;
constexpr uint32_t kOptionSecond = 72;
constexpr uint32_t kIndicationStart = 133;
constexpr uint32_t kIndicationStop = 132;
constexpr uint32_t kRateItem = 240;
constexpr uint32_t kFieldCfgBit = 0x22613;
// The head allows the second measurement of the first lists: its feature
// mask carries this bit.
constexpr uint32_t kSecondFeature = 0x2000;

// One family: its first kind (the stop kind), the start/stop list of radio
// mode 2 and the two lists reached through options 71 and 72.
struct Family {
  uint32_t stopKind;
  uint32_t directItem, directTitle;
  uint32_t firstItem, firstTitle;
  uint32_t item71, title71, item72, title72;
  UiListSelectFn select;
  UiListSelectFn sub;
  UiListExitFn exit;
  UiListScreenFn destroy;
};

uint32_t SelectA(QwWindow* l, uint32_t o) { return ui_MeasureSelectA(l, o); }
uint32_t SelectB(QwWindow* l, uint32_t o) { return ui_MeasureSelectB(l, o); }

const Family kA = {0, 236, 229, 237, 230, 238, 231, 239, 232, SelectA, ui_MeasureSubA, ui_MeasureExitA,
                   ui_MeasureStopA};
const Family kB = {3, 231, 234, 232, 235, 233, 236, 234, 237, SelectB, ui_MeasureSubB, ui_MeasureExitB,
                   ui_MeasureStopB};

// Set by a back key's stop, so that the list's destruction does not send a
// second one; cleared whenever a start/stop list opens.
bool g_stoppedByExit = false;

uint8_t Head() { return mmi_CurrentHeadIndex(); }

void Stop(const Family& f) {
  mmi_PostMeasureControl(f.stopKind, 1);
  ui_InfoFlagSet(0);
}

// The start/stop list of a family for one of its items.
void StartStopTemplate(ChoiceListTemplate* t, const Family& f, uint32_t item, uint32_t title) {
  ui_ChoiceTemplateInit(t, item, title, f.select);
  ui_ChoiceTemplateAddOption(t, kOptionStart);
  ui_ChoiceTemplateAddOption(t, kOptionStop);
  ui_ChoiceTemplateSetShowCb(t, ui_MeasureShow);
  ui_ChoiceTemplateSetExitCb(t, f.exit);
  ui_ChoiceTemplateSetDestroyCb(t, f.destroy);
  g_stoppedByExit = false;
}

QwWindow* Create(const ChoiceListTemplate& t, QwWindow* parent, uint32_t param, uint32_t owner) {
  ui_ChoiceTemplateRegister(&t, param);
  return ui_ChoiceListCreate(parent, t.item, param, owner);
}

QwWindow* ChoiceOpen(const Family& f, QwWindow* parent, uint32_t param, uint32_t owner) {
  ChoiceListTemplate t;
  if (mmi_HeadRadioMode(Head()) == 2) {
    StartStopTemplate(&t, f, f.directItem, f.directTitle);
  } else {
    ui_ChoiceTemplateInit(&t, f.firstItem, f.firstTitle, f.sub);
    ui_ChoiceTemplateAddOption(&t, kOptionFirst);
    if (mmi_HeadFeature(Head(), kSecondFeature)) ui_ChoiceTemplateAddOption(&t, kOptionSecond);
  }
  return Create(t, parent, param, owner);
}

uint32_t Sub(const Family& f, QwWindow* list, uint32_t option) {
  if (option != kOptionFirst && option != kOptionSecond) {
    log_Error(UI_LOG_MEASURE_OPTION, HAL_HERE(), ui_ScreenItemOf(list), option);
    mmi_IndicateReject();
    return 2;
  }
  mmi_IndicateAccept();
  ChoiceListTemplate t;
  if (option == kOptionFirst) {
    StartStopTemplate(&t, f, f.item71, f.title71);
  } else {
    StartStopTemplate(&t, f, f.item72, f.title72);
  }
  (void)ui_ChoiceTemplateOpen(&t, 0);
  return 2;
}

uint32_t Select(const Family& f, QwWindow* list, uint32_t option) {
  mmi_IndicationEvent(1, option == kOptionStart ? kIndicationStart : kIndicationStop, 0);
  if (option == kOptionStart) {
    const uint32_t item = ui_ScreenItemOf(list);
    uint32_t kind = f.stopKind;
    if (item == f.item71) kind = f.stopKind + 1;
    if (item == f.item72) kind = f.stopKind + 2;
    ui_InfoFlagSet(1);
    mmi_PostMeasureControl(kind, 0);
  } else if (option == kOptionStop) {
    Stop(f);
  }
  return 2;
}

}  // namespace

QwWindow* ui_MeasureChoiceA(QwWindow* parent, uint32_t, uint32_t param, uint32_t owner) {
  return ChoiceOpen(kA, parent, param, owner);
}

QwWindow* ui_MeasureChoiceB(QwWindow* parent, uint32_t, uint32_t param, uint32_t owner) {
  return ChoiceOpen(kB, parent, param, owner);
}

QwWindow* ui_MeasureChoiceC(QwWindow* parent, uint32_t, uint32_t param, uint32_t owner) {
  if (mmi_HeadRadioMode(Head()) == 2) return ui_ScreenOpenFor(parent, kRateItem, param, owner);
  ChoiceListTemplate t;
  ui_ChoiceTemplateInit(&t, 241, 233, ui_MeasureSelectC);
  ui_ChoiceTemplateAddOption(&t, kOptionFirst);
  ui_ChoiceTemplateAddOption(&t, kOptionSecond);
  return Create(t, parent, param, owner);
}

uint32_t ui_MeasureSubA(QwWindow* list, uint32_t option) { return Sub(kA, list, option); }
uint32_t ui_MeasureSubB(QwWindow* list, uint32_t option) { return Sub(kB, list, option); }
uint32_t ui_MeasureSelectA(QwWindow* list, uint32_t option) { return Select(kA, list, option); }
uint32_t ui_MeasureSelectB(QwWindow* list, uint32_t option) { return Select(kB, list, option); }

uint32_t ui_MeasureSelectC(QwWindow* list, uint32_t option) {
  if (option != kOptionFirst && option != kOptionSecond) {
    log_Error(UI_LOG_MEASURE_OPTION, HAL_HERE(), ui_ScreenItemOf(list), option);
    mmi_IndicateReject();
    return 2;
  }
  mmi_PostMeasureControl(option == kOptionFirst ? 7 : 8, 0);
  mmi_IndicateAccept();
  (void)ui_ScreenOpen(ui_TopScreen(), kRateItem, 0);
  return 2;
}

void ui_MeasureShow(QwWindow* list) {
  if (ListScreenState* s = ui_ListScreenStateOf(list))
    s->choice.initialValue = ui_InfoFlagGet() != 0 ? kOptionStart : kOptionStop;
}

uint32_t ui_MeasureExitA(QwWindow*) {
  Stop(kA);
  g_stoppedByExit = true;
  return 1;
}

uint32_t ui_MeasureExitB(QwWindow*) {
  Stop(kB);
  g_stoppedByExit = true;
  return 1;
}

void ui_MeasureStopA(QwWindow*) {
  if (!g_stoppedByExit) Stop(kA);
  g_stoppedByExit = false;
}

void ui_MeasureStopB(QwWindow*) {
  if (!g_stoppedByExit) Stop(kB);
  g_stoppedByExit = false;
}

bool ui_CfgBit22613() {
  if (!db_IsInstanceOpen(2)) SYS_FATAL(kFieldCfgBit, 0);
  return db_ReadField(nullptr, kFieldCfgBit, 0, 0, 1, 0, 0) != 0;
}

bool ui_AlwaysTrue() { return true; }

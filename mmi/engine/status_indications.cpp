#include "mmi/engine/status_indications.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/event_records.h"
#include "mmi/low/function_lights.h"
#include "mmi/low/user_feedback.h"
#include "pers/core/pers_routing.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/popups.h"
#include "ui/status_bar/status_bar.h"

namespace {

constexpr uint32_t kAnyCode = 0xFFFFFFFF;
constexpr uint32_t kEngineMode6 = 6;

struct Event {
  const TaskMessage* m;
  uint8_t head;  // receiver node
  uint32_t category;
  uint32_t code;
  uint8_t qualifier;
  uint8_t announce;
};

using Step = void (*)(const Event& e);

struct Row {
  uint32_t category;
  uint32_t code;  // kAnyCode: every code without its own row
  Step step;
};

bool g_category11;
bool g_category27;

void On(uint32_t indicator, const Event& e) { mmi_IndicatorOn(indicator, e.head); }
void Off(uint32_t indicator, const Event& e) { mmi_IndicatorOff(indicator, e.head); }
void Raise(uint32_t id, uint32_t arg = 0) { mmi_IndicationEvent(1, id, arg); }
void Drop(uint32_t id) { mmi_IndicationEvent(0, id, 0); }
void StatusBar() { ui_StatusBarRequestRedraw(); }

void Nothing(const Event&) {}

constexpr Row kRows[] = {
    {0, 0,
     [](const Event& e) {
       StatusBar();
       On(15, e);
       Raise(124, e.announce ^ 1u);
       ui_ShowPopupText(51);
     }},
    {0, 1,
     [](const Event& e) {
       StatusBar();
       Drop(124);
       Off(15, e);
       ui_ShowPopupText(52);
     }},
    {1, 0,
     [](const Event& e) {
       Raise(49);
       ui_ShowPopupText(101);
       On(5, e);
       sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_ENGINE_START_NOTICE, 0);
     }},
    {1, 1,
     [](const Event& e) {
       Drop(49);
       ui_ShowPopupText(102);
       Off(5, e);
     }},
    {2, 0,
     [](const Event& e) {
       if (e.qualifier != 0) {
         On(6, e);
         Raise(51);
         ui_ShowPopupText(250);
       }
       ui_StatusIconUpdate(14);
     }},
    {2, 1,
     [](const Event& e) {
       Off(6, e);
       if (e.qualifier != 0) {
         Drop(51);
         ui_ShowPopupText(251);
       }
       ui_StatusIconUpdate(14);
     }},
    {2, 6,
     [](const Event& e) {
       if (e.qualifier == 0) return;
       ui_ShowPopupText(252);
       Raise(53);
     }},
    {2, 7,
     [](const Event& e) {
       if (e.qualifier == 0) return;
       ui_ShowPopupText(336);
       Raise(53);
     }},
    {4, 0,
     [](const Event& e) {
       Raise(119);
       ui_ShowPopupText(148);
       On(19, e);
     }},
    {4, 1,
     [](const Event& e) {
       Drop(119);
       ui_ShowPopupText(149);
       Off(19, e);
     }},
    {4, 4, [](const Event&) { mmi_IndicateReject(); }},
    {5, kAnyCode, Nothing},
    {6, kAnyCode, Nothing},
    {7, kAnyCode, Nothing},
    {8, kAnyCode, [](const Event& e) { mmi_OnStatusCategory8(e.m); }},
    {9, 0,
     [](const Event& e) {
       StatusBar();
       Raise(86);
       ui_ShowPopupText(121);
       On(11, e);
     }},
    {9, 1,
     [](const Event& e) {
       StatusBar();
       Drop(86);
       ui_ShowPopupText(122);
       Off(11, e);
       if (g_category27) mmi_PostServiceControl(27, 1, 0);
     }},
    {10, kAnyCode, [](const Event& e) { mmi_OnStatusCategory10(e.m); }},
    {11, 0,
     [](const Event& e) {
       g_category11 = true;
       ui_StatusIconUpdate(2);
       if (mmi_EngineMode() == kEngineMode6) {
         Raise(43);
         ui_ShowPopupText(60);
       }
       On(2, e);
     }},
    {11, 1,
     [](const Event& e) {
       g_category11 = false;
       ui_StatusIconUpdate(2);
       Drop(43);
       ui_ShowPopupText(61);
       if (mmi_HeadOption11() != 0) Raise(60);
       Off(2, e);
     }},
    {12, kAnyCode, [](const Event& e) { mmi_OnStatusCategory12(e.m); }},
    {13, 0,
     [](const Event& e) {
       On(34, e);
       if (e.announce == 0) return;
       if (e.qualifier != 15) Raise(37);
       ui_ShowPopupText(292);
     }},
    {13, 1,
     [](const Event& e) {
       Off(34, e);
       if (e.announce == 0) return;
       if (e.qualifier != 15) Drop(37);
       ui_ShowPopupText(293);
     }},
    {16, kAnyCode, [](const Event&) { ui_StatusIconUpdate(7); }},
    {17, kAnyCode, Nothing},
    {21, 0,
     [](const Event& e) {
       On(47, e);
       if (e.announce == 0) return;
       ui_ShowPopupText(827);
       Raise(133);
     }},
    {21, 1,
     [](const Event& e) {
       Off(47, e);
       if (e.announce == 0) return;
       ui_ShowPopupText(828);
       Raise(132);
     }},
    {23, kAnyCode, Nothing},
    {25, kAnyCode, Nothing},
    {27, 0,
     [](const Event&) {
       StatusBar();
       g_category27 = true;
     }},
    {27, 1,
     [](const Event&) {
       StatusBar();
       g_category27 = false;
     }},
    {27, kAnyCode, Nothing},
};

constexpr bool RowsOrdered() {
  for (size_t i = 1; i < sizeof kRows / sizeof kRows[0]; i++) {
    const Row& a = kRows[i - 1];
    const Row& b = kRows[i];
    if (b.category < a.category || (b.category == a.category && b.code <= a.code)) return false;
  }
  return true;
}
static_assert(sizeof kRows / sizeof kRows[0] == 32, "rows of the reactions");
static_assert(RowsOrdered(), "rows sorted by category, then code; the any-code row last");

const Row* Find(uint32_t category, uint32_t code) {
  const Row* any = nullptr;
  for (const Row& r : kRows) {
    if (r.category != category) continue;
    if (r.code == code) return &r;
    if (r.code == kAnyCode) any = &r;
  }
  return any;
}

}  // namespace

void mmi_OnStatusEvent(const TaskMessage* m) {
  if (!pers_MessageHas(m, STATUS_EVENT_FIELDS)) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  const Event e{m, p[10], sys_GetBe32(p + 12), sys_GetBe32(p + 16), p[20], p[21]};
  uint8_t index = 2;
  (void)mmi_HeadIndexForNode(e.head, &index);
  const Row* r = Find(e.category, e.code);
  if (r == nullptr) {
    log_Error(MMI_LOG_STATUS_FAULT, HAL_CALLER(), e.category, e.code);
    return;
  }
  r->step(e);
}

bool mmi_Category11Flag() { return g_category11; }
bool mmi_Category27Flag() { return g_category27; }

void mmi_StatusIndicationsTestReset() {
  g_category11 = false;
  g_category27 = false;
}

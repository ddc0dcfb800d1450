#include "mmi/engine/output_route.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "drivers/io_tasks.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/buttons.h"
#include "mmi/low/user_feedback.h"
#include "pers/status/status_slots.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "ui/dialogs/output_notices.h"

namespace {

struct Option {
  uint8_t option;        // persistent variable 83
  uint8_t optionByte;    // the last mmi_SetOption1CCA value
  uint8_t engaged;
  uint8_t engagedValue;
  uint8_t startMark;
};

struct Route {
  uint8_t route;  // 0 A, 1 B
  uint8_t local;  // the local head chose the route
  uint32_t setting;
  uint32_t secondSetting;
  SwTimer* timer;
  uint32_t lastMode;  // the mode of the last route mode event
  uint32_t applies;   // route mode events sent
};

Option g_option;
Route g_route;

constexpr uint8_t kSettingsInstance = 2;
constexpr uint32_t kServiceRoute = 18;
constexpr uint16_t kModeEvents[] = {IO_HAL_MSG_LINES_OFF, IO_HAL_MSG_LINE_B_ON_A_OFF, IO_HAL_MSG_LINES_ON};

void HalEvent(uint16_t id) { sys_SendEvent(TASK_HAL, id, 0); }

}  // namespace

// ---- Option 0x1CCA

void mmi_SetOption1CCA(uint32_t value) {
  g_option.optionByte = static_cast<uint8_t>(value);
  pers_UpdateStatusIndicator();
}

void mmi_SetOption1CCAPair(uint32_t on, uint32_t quiet, uint32_t node) {
  g_option.option = static_cast<uint8_t>(on);
  if (nv_BeginUpdate()) {
    nv_Write(MMI_NV_OUTPUT_OPTION, &g_option.option, 1);
    nv_EndUpdate(nullptr);
  }
  if (on != 0) {
    mmi_Light36On(quiet, static_cast<uint8_t>(node));
  } else {
    mmi_Light36Off(quiet, static_cast<uint8_t>(node));
  }
  if (quiet == 0) ui_OutputSelectPopup(mmi_OutputButton(), on, "");
}

uint32_t mmi_Option1CCA() { return g_option.option; }

void mmi_RouteStartCheck() {
  uint8_t stored = 0;
  (void)nv_Read(MMI_NV_OUTPUT_OPTION, &stored, 1);
  if (stored == 0) return;
  g_option.startMark = 1;
  mmi_PostServiceControl(kServiceRoute, 0, 0);
}

void mmi_RouteEngagedSet(uint32_t value) {
  if (g_option.engaged != 0) return;
  g_option.engagedValue = static_cast<uint8_t>(value);
  g_option.engaged = 1;
  pers_UpdateStatusIndicator();
}

void mmi_RouteRelease() {
  g_option.engaged = 0;
  g_option.engagedValue = 0;
}

bool mmi_RouteEngaged() { return g_option.engaged != 0; }
uint32_t mmi_OptionZero() { return 0; }

// ---- Output route

void mmi_RouteInit() {
  const bool open = db_IsInstanceOpen(kSettingsInstance);
  g_route.setting = open ? db_ReadField(nullptr, MMI_FIELD_ROUTE_MODE, 0, 0, 1, 0, 0) : 0;
  g_route.secondSetting = open ? db_ReadField(nullptr, MMI_FIELD_ROUTE_SECOND, 0, 0, 16, 0, 0) : 0;
  mmi_RouteModeApplyStored();
  mmi_RouteSelectA(0);
}

void mmi_RouteModeApply(uint32_t mode) {
  if (mode >= sizeof kModeEvents / sizeof kModeEvents[0]) return;
  HalEvent(kModeEvents[mode]);
  g_route.lastMode = mode;
  g_route.applies++;
}

void mmi_RouteModeApplyStored() { mmi_RouteModeApply(g_route.setting); }

void mmi_RouteModeFromSettings() {
  const uint32_t second = g_route.secondSetting;
  mmi_RouteModeApply(second == 2 ? 2 : second != 0 ? 0 : g_route.setting);
  mmi_RouteSelectA(0);
}

void mmi_RouteSelectA(uint32_t) {
  g_route.route = 0;
  HalEvent(IO_HAL_MSG_LINE_A_OFF);
  pers_UpdateStatusIndicator();
}

void mmi_RouteSelectB(uint32_t) {
  g_route.route = 1;
  HalEvent(IO_HAL_MSG_LINE_A_ON);
  pers_UpdateStatusIndicator();
}

void mmi_RouteOnHeadChange(uint8_t node, uint32_t flag) {
  if (flag == 0) return;
  if (node == sys_LocalNodeId()) {
    mmi_RouteSelectA(0);
    g_route.local = 1;
  } else {
    mmi_RouteSelectB(0);
    g_route.local = 0;
  }
}

void mmi_RouteLocalSet(uint32_t value) { g_route.local = static_cast<uint8_t>(value); }

// The route follows the head state report while the engine is in its
// routing head state, the only one it keeps.
void mmi_RouteReselect(const TaskMessage* m) {
  if (m->size < MMI_ROUTE_RESELECT_SIZE) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  if (sys_GetBe32(p + 12) == 3 || sys_GetBe32(p + 16) != 1) mmi_RouteSelectA(0);
}

void mmi_OnNotify1C70Local(const TaskMessage* m) {
  if (m->size >= 9 && reinterpret_cast<const uint8_t*>(m)[8] == sys_LocalNodeId()) mmi_RouteSelectA(0);
}

void mmi_RouteEngage(uint32_t x, uint32_t flag) {
  if (g_option.engaged == 0 || g_route.local == 0) return;
  if (flag != 0) {
    if (x != 0) {
      mmi_RouteSelectB(0);
    } else {
      mmi_RouteSelectA(0);
    }
  } else if (x == 0) {
    mmi_RouteSelectA(0);
  }
}

void mmi_RouteValueSend(uint32_t a, uint32_t value) {
  uint8_t* p = mmi_RequestBuild(REQUEST_WORDS_BYTES);
  msg_RequestWordsPut(p, a, value);
  mmi_RequestSend(MSG_ID_ROUTE_VALUE, p);
}

void mmi_RouteTimerCancel() {
  if (g_route.timer != nullptr) sys_TimerDelete(&g_route.timer);
}

void mmi_RouteReset() {
  g_route.route = 0;
  g_route.local = 0;
  mmi_RouteTimerCancel();
  HalEvent(IO_HAL_MSG_NOP_A);
}

uint32_t mmi_RouteSetting() { return g_route.setting; }
uint32_t mmi_RouteCurrent() { return g_route.route; }
uint32_t mmi_RouteModeLast() { return g_route.lastMode; }
uint32_t mmi_RouteModeApplies() { return g_route.applies; }
uint32_t mmi_OptionByte() { return g_option.optionByte; }

void mmi_OutputRouteTestReset() {
  g_option = {};
  g_route = {};
}

#include "mmi/engine/service_modes.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/reboot.h"
#include "core/task.h"
#include "messages/uimmi_engine.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/engine_modes.h"
#include "drivers/accessory_keys.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/display_link.h"
#include "mmi/engine/dump_service.h"
#include "mmi/engine/key_link.h"
#include "mmi/engine/lamps.h"
#include "mmi/engine/operation_modes.h"
#include "mmi/engine/output_route.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/supervision.h"
#include "mmi/low/event_records.h"
#include "pers/core/pers_routing.h"
#include "pers/services/pers_hub_modes.h"
#include "pers/services/pers_posting.h"
#include "pers/status/status_slots.h"
#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

namespace {

constexpr uint32_t kIndicationServiceA = 0x11;
constexpr uint32_t kIndicationServiceB = 0x0F;
constexpr uint32_t kIndicationServiceC = 0x10;
constexpr uint16_t kForwardControl = 0x1D1F;

// Mode 7: every key goes to the PERS task only while set.
uint8_t g_forwardKeys;

// The service mode's screen: these modes come straight from the start-up
// reports, without the start-up screen that otherwise switches the panel on.
void StartScreens(uint32_t form) {
  mmi_DisplayOnNow();
  ui_Start(form);
}

}  // namespace

void mmi_ServiceAEnter(int32_t) {
  StartScreens(UI_START_SERVICE_A);
  g_forwardKeys = 0;
  mmi_IndicationEvent(1, kIndicationServiceA, 0);
}

// The mode's indication is left on with argument 1 (no notice to the PERS
// task), as the mode's leave step is written; modes 8 and 9 switch theirs off.
int32_t mmi_ServiceALeave() {
  mmi_IndicationEvent(1, kIndicationServiceA, 1);
  return 0;
}

void mmi_ServiceAKey(const KeyEvent& key) {
  if (g_forwardKeys != 0) {
    mmi_KeyReport(key.code, key.action);
    return;
  }
  mmi_CommonKeyEvent(key);
}

void mmi_ServiceAMessage(const TaskMessage* m) {
  if (m->id == 0x1CB4) {
    mmi_OnDisplayControl(m);
  } else if (m->id == kForwardControl && pers_MessageHas(m, 16)) {
    const uint32_t word = sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 12);
    if (word == 0 || word == 1) {
      g_forwardKeys = word == 0 ? 1 : 0;
      return;
    }
  }
  mmi_CommonMessage(m);
}

bool mmi_ServiceAForwarding() { return g_forwardKeys != 0; }

void mmi_ServiceBEnter(int32_t) {
  StartScreens(UI_START_SERVICE_B);
  mmi_BacklightApplyAll();
  mmi_BacklightHoldOn();
  mmi_IndicationEvent(1, kIndicationServiceB, 0);
}

int32_t mmi_ServiceBLeave() {
  mmi_IndicationEvent(0, kIndicationServiceB, 0);
  return 0;
}

void mmi_ServiceCEnter(int32_t) {
  StartScreens(UI_START_SERVICE_C);
  mmi_IndicationEvent(1, kIndicationServiceC, 0);
}

int32_t mmi_ServiceCLeave() {
  mmi_IndicationEvent(0, kIndicationServiceC, 0);
  return 0;
}

// ---- Mode 13: remote-controlled operation ---------------------------------------------

namespace {

// The accessory link's call-back: 0x1C09 from and to the local node and port.
void AccessoryNotice() { mmi_LocalNoticeSend(TASK_PERS, MSG_ID_REMOTE_ACCESSORY, MMI_REMOTE_ACCESSORY_SIZE); }

uint32_t Word(const TaskMessage* m, uint32_t offset) { return sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + offset); }
uint8_t Byte(const TaskMessage* m, uint32_t offset) { return reinterpret_cast<const uint8_t*>(m)[offset]; }

}  // namespace

void mmi_RemoteEnter(int32_t) {
  io_AccessoryCallbackSet(AccessoryNotice);
  ui_Start(UI_START_CHOOSE_ONLY);
  pers_HubRepeatStart(0x803A, MSG_ID_PERIODIC_NOTICE, TASK_UIMMI_ENGINE);
  (void)mmi_StatusIndicatorRefresh();
  if (!mmi_StartInputAsserted() && !mmi_StartInputUsed()) mmi_PostKeyEvent(MMI_POSITION_INPUT, 1, 1);
}

void mmi_RemoteMessage(const TaskMessage* m) {
  const uint16_t id = m->id;
  // Each row reads only within the message; a shorter one is ignored.
  switch (id) {
    case 0x1C01:
      mmi_EngineModeSet(MMI_MODE_OFF, true);
      return;
    case 0x1C02:
      sys_Reboot();
    case 0x1C05:
      if (!pers_MessageHas(m, 24)) return;
      mmi_RouteModeApply(Word(m, 20));  // the status event: the output mode
      (void)mmi_StatusIndicatorRefresh();
      return;
    case 0x1C08:  // checked only: no module keeps what its byte 12 sets
      (void)pers_MessageHas(m, 13);
      return;
    case 0x1C67:
      mmi_PowerDownOrder(m);
      return;
    case 0x1C7C:
      if (pers_MessageHas(m, 16)) mmi_PostPlatformInfo(11, Byte(m, 8), Byte(m, 9), Word(m, 12));
      return;
    case 0x1C95:
      mmi_OnLampQuery(m);
      return;
    case 0x1C97:
      mmi_OnLampCommand(m);
      return;
    case 0x1C98:
      mmi_OnLampControl(m);
      return;
    case 0x1C9A:
      mmi_DioRequest(m);
      return;
    case 0x1C9D:
      if (pers_MessageHas(m, 17)) mmi_DioSetOutput(Word(m, 12), Byte(m, 16));
      return;
    case 0x1CA3:
      mmi_OnNotify1CA3(m);
      return;
    case 0x1CA6:
      mmi_OnNotify1CA6(m);
      return;
    case 0x1CB1:
      mmi_OnDisplayQuery(m);
      return;
    case 0x1CB3:
      mmi_OnMirrorFrame(m);
      return;
    case 0x1CB4:
      mmi_OnDisplayControl(m);
      return;
    case 0x1CB6:
      mmi_OnAccessoryPoll(m);
      return;
    case 0x1CB8:
      mmi_OnSelectorRequest(m);
      return;
    case 0x1CC2:
      // Announces the status slot value the CP task sets from the 0x1830 or
      // 0x1831 that follows it: nothing to keep here.
      return;
    case 0x1CC6:
      if (!pers_MessageHas(m, 17) || Word(m, 12) != 0) return;
      if (Byte(m, 16) != 0) {
        mmi_RouteSelectB(0);  // the status output on
      } else {
        mmi_RouteSelectA(0);  // the status output off
      }
      pers_UpdateStatusIndicator();
      return;
    case 0x1CC7:
      if (pers_MessageHas(m, 16)) mmi_RouteModeApply(Word(m, 12));
      return;
    case 0x1CCA:
      if (pers_MessageHas(m, 17) && Word(m, 12) == 0) mmi_SetOption1CCA(Byte(m, 16));
      return;
    case 0x1CCD:
      pers_SetStatusBits(m);
      return;
    case 0x1CF0:
      mmi_OnDumpCommand(m);
      return;
    case 0x1CF2:
      mmi_OnAccessorySwitch(m);
      return;
    case 0x1D01:
      log_Error(MMI_LOG_REMOTE_1D01, HAL_HERE(), 0, 0);
      mmi_Note1D01(m);
      return;
    case 0x1D39:
      pers_NvResetRequest(const_cast<TaskMessage*>(m));
      return;
    case 0x803A:
      pers_HubRepeatTick();
      return;
    case 0x8044:
      if (pers_MessageHas(m, 17) && Word(m, 8) == 24) {
        (void)mmi_DualSwitchUpdate(Word(m, 12), Byte(m, 16));
        pers_UpdateStatusIndicator();
      }
      return;
    default:
      break;
  }
  if (id >= 0x8000 && id <= 0x83FF) {
    mmi_EngineEventDispatch(m);
  } else if (id >= 0x8400 && id <= 0x87FF) {
    mmi_EngineUilowMessage(m);
  }
}

// ---- Key report ----------------------------------------------------------------

bool mmi_KeyReportNumber(uint32_t code, uint32_t* action, uint32_t* number) {
  if (code >= 1 && code <= 12) {
    *number = code + 10;
  } else if (code == 13 || code == 14) {
    *number = code + 17;
  } else if (code >= 15 && code <= 22) {
    *number = code - 12;
  } else if (code == 23 || code == 24) {
    *number = code - 23;
  } else if (code == 25) {
    // The power key reports only its long hold, as action 3.
    if (*action != 4) return false;
    *action = 3;
    *number = 2;
  } else if (code == 28 || code == 29) {
    *number = code + 4;
  } else {
    return false;  // 0, 26, 27 and above 29
  }
  return true;
}

void mmi_KeyReport(uint32_t code, uint32_t action) {
  uint32_t number = 0;
  if (!mmi_KeyReportNumber(code, &action, &number)) return;
  alignas(8) uint8_t p[MMI_KEY_PRESS_REPORT_SIZE] = {};
  auto* m = reinterpret_cast<TaskMessage*>(p);
  m->size = MMI_KEY_PRESS_REPORT_SIZE;
  m->id = MSG_ID_KEY_PRESS_REPORT;
  m->kind = 0;
  p[8] = sys_LocalNodeId();
  p[9] = sys_LocalPortId();
  p[10] = sys_LocalNodeId();
  p[11] = sys_LocalPortId();
  msg_RequestWordsPut(p, action & 0xFF, number);
  sys_SendCopy(TASK_PERS, m);
}

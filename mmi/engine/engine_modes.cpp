#include "mmi/engine/engine_modes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/identity.h"
#include "core/node_id.h"
#include "core/reboot.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"
#include "mmi/engine/access_code.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/display_link.h"
#include "mmi/engine/dump_service.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/error_mode.h"
#include "mmi/engine/head_control.h"
#include "mmi/engine/indication_map.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/engine/operation_modes.h"
#include "mmi/engine/power_modes.h"
#include "mmi/engine/radio_enable.h"
#include "mmi/engine/remote_display.h"
#include "mmi/engine/service_modes.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/engine/user_settings.h"
#include "mmi/heads/buttons.h"
#include "mmi/heads/call_alerts.h"
#include "mmi/heads/supervision.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/heads/location_requests.h"
#include "mmi/heads/selectors.h"
#include "mmi/low/backlight.h"
#include "mmi/low/event_records.h"
#include "mmi/low/indications.h"
#include "mmi/low/user_feedback.h"
#include "mmi/ui_tasks.h"
#include "pers/core/pers_routing.h"
#include "pers/status/status_slots.h"
#include "platform/hal/hal.h"
#include "ui/display/frame_buffer.h"
#include "ui/framework/screens.h"
#include "ui/status_bar/status_bar.h"

namespace {

// ---- The mode table ------------------------------------------------------------

void EnterNone(int32_t) {}
int32_t LeaveNone() { return 0; }
void EventNone(const KeyEvent&) {}

constexpr MmiModeOps kModes[] = {
    {EnterNone, mmi_StartOperationSetup, mmi_CommonKeyEvent, mmi_CommonMessage},                   // 0
    {mmi_PowerDownEnter, mmi_PowerDownLeave, mmi_CommonKeyEvent, mmi_PowerDownMessage},            // 1
    {mmi_StartupScreenEnter, LeaveNone, mmi_StartupScreenKey, mmi_CommonMessage},                  // 2
    {mmi_AltStartEnter, mmi_AltStartLeave, mmi_CommonKeyEvent, mmi_CommonMessage},                 // 3
    {mmi_StartOperationEnter, LeaveNone, mmi_StartOperationKey, mmi_OperationMessage},             // 4
    {mmi_AccessCodeEnter, mmi_AccessCodeLeave, mmi_AccessCodeKey, mmi_OperationMessage},           // 5
    {mmi_OperationEnter, LeaveNone, mmi_OperationKey, mmi_OperationMessage},                       // 6
    {mmi_ServiceAEnter, mmi_ServiceALeave, mmi_ServiceAKey, mmi_ServiceAMessage},                  // 7
    {mmi_ServiceBEnter, mmi_ServiceBLeave, mmi_CommonKeyEvent, mmi_CommonMessage},                 // 8
    {mmi_ServiceCEnter, mmi_ServiceCLeave, mmi_CommonKeyEvent, mmi_CommonMessage},                 // 9
    {mmi_HaltEnter, LeaveNone, EventNone, mmi_CommonMessage},                                      // 10
    {mmi_ErrorModeEnter, LeaveNone, mmi_CommonKeyEvent, mmi_ErrorModeMessage},                     // 11
    {EnterNone, LeaveNone, mmi_OffKey, mmi_OffMessage},                                            // 12
    {mmi_RemoteEnter, LeaveNone, EventNone, mmi_RemoteMessage},                                    // 13
};
static_assert(sizeof(kModes) / sizeof(kModes[0]) == MMI_MODES, "one row per engine mode");

constexpr uint32_t kKeyEventSize = 18;

struct State {
  uint32_t mode;
  uint8_t keySeen[MMI_KEY_CODES];
  int32_t position = MMI_SWITCH_POSITION_NONE;
  uint32_t holds;
  uint8_t fromPers;
  uint8_t displayVariant;
  uint8_t headPresence;
  uint8_t word1D01Set;  // the last 0x1D01 brought a non-zero word at byte 28
};

State g;
const MmiModeOps* g_rows = kModes;

const MmiModeOps& Row() {
  if (g.mode >= MMI_MODES) SYS_FATAL(g.mode, MMI_MODES);
  return g_rows[g.mode];
}

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

// ---- Shared message handler ------------------------------------------------------

void Deliver(const TaskMessage* m) { ui_EventDeliver(m); }

void OnCondition(const TaskMessage* m) {
  const uint32_t condition = sys_GetBe32(Bytes(m) + 12);
  mmi_ConditionSet(condition);
  if (mmi_HeadClass() != 2 || condition == 1) return;
  const bool quiet = !mmi_PowerStateRunning() && mmi_ReducedState() == 1 && !mmi_StartupLightOff();
  if (!quiet) mmi_BacklightRestart(1);
}

void OnNotification(const TaskMessage* m) {
  const uint8_t* p = Bytes(m);
  switch (m->id) {
    case 0x1C01:
      mmi_EngineModeSet(MMI_MODE_OFF, true);
      break;
    case 0x1C02:
      sys_Reboot();
    case MSG_ID_ACTIVITY_NOTICE:
    case 0x1CFF:
      Deliver(m);
      break;
    case 0x1C08:  // checked only: no module keeps what its byte 12 sets
      (void)pers_MessageHas(m, 13);
      break;
    case 0x1C09:
      mmi_OnNotify1C09();
      break;
    case 0x1C0C:
      if (pers_MessageHas(m, 16)) OnCondition(m);
      break;
    case 0x1C67:
      mmi_PowerDownOrder(m);
      break;
    case MSG_ID_DUMP_COMMAND:
      // The crash dump is read out on the bench too, in the service and
      // start-up modes whose message operation is this one.
      mmi_OnDumpCommand(m);
      break;
    case 0x1C6A:
      mmi_StartupReport(m);
      break;
    case 0x1C6B:
      mmi_PersModeReport(m);
      break;
    case 0x1C77:
      mmi_ButtonsUpdate(m);
      break;
    case 0x1C7D:
      if (!pers_MessageHas(m, 16)) break;
      if (sys_GetBe32(p + 12) != 11) {
        Deliver(m);
      } else if (pers_MessageHas(m, 18 + MMI_HEAD_LABEL_SIZE)) {
        mmi_HeadLabelSet(p + 18, p[10]);
      }
      break;
    case 0x1C96:
      mmi_OnNotify1C96(m);
      break;
    case 0x1CA3:
      mmi_OnNotify1CA3(m);
      break;
    case 0x1CA4:
      mmi_OnNotify1CA4(m);
      break;
    case 0x1CA5:
      if (pers_MessageHas(m, 23)) {
        const uint32_t key = mmi_CallTargetLookup(sys_GetBe16(p + 20), sys_GetBe32(p + 16));
        mmi_CallTargetShow(key, p[12] ^ 1u, p[22], p[10]);
      }
      break;
    case 0x1CA6:
      mmi_OnNotify1CA6(m);
      break;
    case 0x1CB2:
      mmi_OnNotify1CB2(m);
      break;
    case 0x1CB5:
      mmi_OnNotify1CB5(m);
      break;
    case 0x1CB7:
      mmi_OnNotify1CB7(m);
      break;
    case 0x1CB9:
      mmi_OnNotify1CB9(m);
      break;
    case 0x1CC2:
      // Announces the status slot value the CP task sets from the 0x1830 or
      // 0x1831 that follows it: nothing to keep here.
      break;
    case 0x1CFA:
      mmi_OnNotify1CFA(m);
      Deliver(m);
      break;
    case 0x1CFB:
      mmi_OnNotify1CFB(m);
      Deliver(m);
      break;
    case 0x1CFE:
      mmi_BacklightOnActivity();
      mmi_LocationTextStore(m);
      Deliver(m);
      break;
    case 0x1D01:
      log_Error(MMI_LOG_1D01, HAL_HERE(), 0, 0);
      mmi_Note1D01(m);
      break;
    case 0x1D12:
      mmi_OnNotify1D12(m);
      break;
    case 0x1D13:
      mmi_OnNotify1D13(m);
      if (mmi_ModeChosen()) Deliver(m);
      break;
    case 0x1D15:
      mmi_OnNotify1D15(m);
      if (mmi_ModeChosen()) Deliver(m);
      break;
    default:  // 0x1C06 (no alternate start), 0x1CCD and the others
      break;
  }
}

// The UILOW side's start-up parameters.
void OnUiStart(const TaskMessage* m) {
  const uint8_t* p = Bytes(m);
  mmi_DisplayVariantSet(p[20]);
  mmi_HeadPresenceSet(p[8]);
  switch (sys_GetBe32(p + 12)) {
    case 2:
      mmi_FaultInfoStore(sys_VariantFromNodeId(sys_LocalNodeId()), sys_GetBe32(p + 16), 1);
      break;
    case 5:
      sys_Reboot();
    default:
      break;
  }
}

// ---- UI notification list ----------------------------------------------------------

struct IdRange {
  uint16_t first;
  uint16_t last;
};
constexpr IdRange kUiNotifications[] = {
    {0x1C00, 0x1C04}, {0x1C0F, 0x1C0F}, {0x1C11, 0x1C14}, {0x1C21, 0x1C21}, {0x1C29, 0x1C29},
    {0x1C3D, 0x1C3D}, {0x1C3F, 0x1C40}, {0x1C42, 0x1C42}, {0x1C5D, 0x1C60}, {0x1C62, 0x1C63},
    {0x1C67, 0x1C67}, {0x1C6B, 0x1C6C}, {0x1C72, 0x1C72}, {0x1C74, 0x1C75}, {0x1C77, 0x1C77},
    {0x1C7F, 0x1C7F}, {0x1C86, 0x1C87}, {0x1C89, 0x1C89}, {0x1C9E, 0x1C9E}, {0x1CCD, 0x1CCD},
    {0x1CCF, 0x1CCF}, {0x1CDB, 0x1CDB}, {0x1CF7, 0x1CF7}, {0x1D26, 0x1D26}, {0x1D29, 0x1D29},
};

}  // namespace

// ---- Task start and handler ------------------------------------------------------------

void mmi_EngineTaskStart() {
  g = State{};
  mmi_MmiRecordInit();
  mmi_UiRequestsInit();
  mmi_StartupRecordInit();
  mmi_OperationInit();
  mmi_UserLockInit();
  mmi_PowerModesInit();
  mmi_ErrorModeInit();
  mmi_HeadControlInit();
  mmi_EngineHelpersInit();
  mmi_FrameCallbackInstall();
  mmi_IndicationMapInit();
  mmi_HeadStateInit();
  mmi_HeadCallStateInit();
  mmi_KeyTimersInit();
  mmi_PeriodicTimerInit();
  mmi_TextStateInit();
  mmi_AudioOutputInit();
  mmi_SwitchStateInit();
  mmi_FeatureFlagsInit();
  mmi_UserSettingsInit();
  mmi_BacklightInit();
  // The radio enable state applies itself through the backlight: once that
  // has started.
  mmi_RadioEnableInit();
  Row().enter(0);
  mmi_ButtonsReset();
  mmi_SupervisionReset();
  mmi_CallAlertsReset();
  mmi_SelectorsReset();
  mmi_RemoteDisplayReset();
  pers_StatusSlotsInit();
}

void mmi_ModeMessage(TaskMessage* m) {
  mmi_EngineMessageNotice(m);
  Row().message(m);
}

// ---- Mode machine ---------------------------------------------------------------------

uint32_t mmi_EngineMode() { return g.mode; }

int32_t mmi_EngineModeSet(uint32_t mode, bool skipLeave) {
  if (mode == g.mode) return static_cast<int32_t>(mode);
  const int32_t result = skipLeave ? 0 : Row().leave();
  g.mode = mode;
  mmi_EngineModeNotice(mode);
  Row().enter(result);
  return static_cast<int32_t>(mode * 16);
}

void mmi_ModeEvent(const KeyEvent& key) {
  if (key.held != 0) {
    if (key.code >= MMI_KEY_CODES) SYS_FATAL(key.code, MMI_KEY_CODES);
    g.keySeen[key.code] = 1;
  }
  if (key.code == 23) {
    if (key.action == 0) {
      g.position = key.position;
      mmi_PositionSwitchReport(g.position, true);
    } else {
      g.position = MMI_SWITCH_POSITION_NONE;
      mmi_PositionSwitchReport(MMI_SWITCH_POSITION_NONE, false);
    }
  }
  Row().event(key);
}

void mmi_PostModeEvent(uint32_t code, uint32_t action, uint32_t position, uint32_t extra) {
  const KeyEvent key{code, action, static_cast<uint8_t>(position), 0, extra};
  mmi_ModeEvent(key);
}

bool mmi_CommonSwitchKey(const KeyEvent& key) {
  switch (key.code) {
    case 23:
    case 26:
      return true;
    case 24:
      if (mmi_PowerStateRunning() && mmi_DualSwitchUpdate(key.action, key.position)) {
        mmi_ApplySwitchSetting(4, 0, mmi_DualSwitchIdle() ? 1 : 0, 0);
      }
      return true;
    case 25:
      if (key.action == 4) mmi_PowerOffRequest();
      return true;
    case 27:
      mmi_PowerKeyPressed();
      return true;
    default:
      return false;
  }
}

void mmi_CommonKeyEvent(const KeyEvent& key) {
  if (mmi_CommonSwitchKey(key)) return;
  if (key.held == 0 && !mmi_PowerDownKeyCheck(key.code)) mmi_IndicateReject();
}

void mmi_PowerOffRequest() {
  switch (g.mode) {
    case MMI_MODE_STARTUP_SCREEN:
    case MMI_MODE_ALT_START:
    case MMI_MODE_START_OPERATION:
    case MMI_MODE_SERVICE_A:
    case MMI_MODE_SERVICE_B:
    case MMI_MODE_SERVICE_C:
      g.fromPers = 0;
      mmi_EngineModeSet(MMI_MODE_POWER_DOWN, false);
      break;
    case MMI_MODE_ACCESS_CODE:
    case MMI_MODE_OPERATION:
      if (mmi_PowerStateRunning() || !mmi_StartupNotDone()) {
        g.fromPers = 0;
        mmi_EngineModeSet(MMI_MODE_POWER_DOWN, false);
      } else {
        mmi_IdlePowerKey();
      }
      break;
    case MMI_MODE_ERROR:
      mmi_ErrorShutdown();
    default:
      break;
  }
}

void mmi_PowerDownStart() {
  g.fromPers = 1;
  mmi_EngineModeSet(MMI_MODE_POWER_DOWN, false);
}

void mmi_RestartHalt(uint32_t bootToService) {
  if (bootToService != 0) sys_RebootRequestModeM();
  mmi_EngineModeSet(MMI_MODE_HALT, false);
}

void mmi_ModeRequestFlagSet(uint8_t value) { g.fromPers = value; }

void mmi_Note1D01(const TaskMessage* m) {
  if (m->size < 32) return;  // too short to carry the word: the state stands
  g.word1D01Set = sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 28) != 0 ? 1 : 0;
}

bool mmi_State1D01Clear() { return g.word1D01Set == 0; }
bool mmi_ModeRequestFlag() { return g.fromPers != 0; }

// ---- Shared message handler ----------------------------------------------------------

void mmi_CommonMessage(const TaskMessage* m) {
  if (m->id == 0) return;
  if (m->id >= 0x8000 && m->id <= 0x83FF) {
    mmi_EngineEventDispatch(m);
  } else if (m->id >= 0x8400 && m->id <= 0x87FF) {
    mmi_EngineUilowMessage(m);
  } else if (m->id >= 0x1C00 && m->id <= 0x1FFF) {
    OnNotification(m);
  }
}

void mmi_EngineEventDispatch(const TaskMessage* m) {
  const uint8_t* p = Bytes(m);
  switch (m->id) {
    case 0x8000:
    case 0x8001:
    case 0x8002:
    case 0x801E:
    case 0x8023:
    case 0x8051:
    case 0x8053:
    case 0x8055:
    case 0x8057:
    case 0x805E:
      Deliver(m);
      break;
    case 0x8013:
      if (pers_MessageHas(m, 9)) ui_DisplayRefresh(p[8] != 0);
      break;
    // The status bar's redraw request and icon refresh (until the home
    // screen's message table takes them).
    case MSG_STATUS_BAR_REDRAW:
      ui_StatusBarInvalidate();
      break;
    case MSG_STATUS_ICON_UPDATE:
      ui_StatusIconRefresh(m);
      break;
    case 0x8018:
      mmi_EngineModeSet(MMI_MODE_START_OPERATION, false);
      mmi_RemotePeerReset();
      break;
    case 0x801D:
      mmi_PowerDownComplete();
      break;
    case 0x8045:
      if (m->size < INDICATION_EXPIRED_SIZE) {
        log_Error(MMI_LOG_EXPIRED_SHORT, HAL_HERE(), m->size, 0);
      } else {
        mmi_IndicationSettingsChanged(sys_GetBe32(p + 8));
      }
      break;
    case MSG_ID_KEY_TIMER:
      mmi_OnEvent8048(m);
      break;
    case MSG_ID_KEY_CODE:
      mmi_OnEvent804A(m);
      break;
    case MSG_ID_KEY_OVERRIDE:
      mmi_OnEvent804B(m);
      break;
    case MSG_ID_KEYPAD_INDEX:
      mmi_DatabaseRefresh(m);
      break;
    case 0x805D:
      if (!pers_MessageHas(m, 9)) break;
      // A non-zero byte reports nothing further: no module keeps that report.
      if (p[8] == 0) mmi_DatabaseValidated();
      break;
    default:
      break;
  }
}

void mmi_EngineUilowMessage(const TaskMessage* m) {
  const uint8_t* p = Bytes(m);
  switch (m->id) {
    case MSG_ID_KEY_EVENT:
      if (pers_MessageHas(m, kKeyEventSize)) {
        // The key input's record: key, action, source byte (position) and
        // extra byte (held); it sends no extra word.
        const KeyEvent key{sys_GetBe32(p + 8), sys_GetBe32(p + 12), p[16], p[17], 0};
        mmi_ModeEvent(key);
      }
      break;
    case 0x8402:
      if (pers_MessageHas(m, 9)) mmi_RemoteDisplayKick(p[8]);
      break;
    case 0x8405:
      if (!pers_MessageHas(m, 9)) break;
      if (p[8] != 0) {
        mmi_IndicateAccept();
      } else {
        mmi_IndicateReject();
      }
      break;
    case 0x8406:
      if (pers_MessageHas(m, 21)) OnUiStart(m);
      break;
    case 0x8407:
      mmi_PostPersRequest1C67(1);
      mmi_EngineModeSet(MMI_MODE_HALT, false);
      break;
    case 0x8408:
      mmi_DisplayShutdownConfirmed();
      break;
    default:  // 0x8403, 0x8404 and the others
      break;
  }
}

uint8_t mmi_DisplayVariant() { return g.displayVariant; }
uint8_t mmi_HeadPresence() { return g.headPresence; }
void mmi_DisplayVariantSet(uint8_t value) { g.displayVariant = value; }
void mmi_HeadPresenceSet(uint8_t value) { g.headPresence = value; }

bool mmi_IsUiNotification(const TaskMessage* m) {
  return std::any_of(std::begin(kUiNotifications), std::end(kUiNotifications),
                     [m](const IdRange& r) { return m->id >= r.first && m->id <= r.last; });
}

void mmi_PostPlatformName(uint8_t node) {
  uint8_t* p = mmi_RequestBuild(MMI_PLATFORM_NAME_SIZE, node);
  const char* name = sys_PlatformName();
  // The length names the bytes sent: a longer name is cut at the bound.
  const auto n = static_cast<uint8_t>(strnlen(name, MMI_PLATFORM_NAME_MAX));
  p[12] = n;
  std::memcpy(p + 13, name, n);
  mmi_RequestSend(MSG_ID_PLATFORM_NAME, p);
}

// ---- Key-seen table, position switch, hold bits ----------------------------------------

bool mmi_KeySeen(uint32_t code) {
  if (code >= MMI_KEY_CODES) SYS_FATAL(code, MMI_KEY_CODES);
  return g.keySeen[code] != 0;
}

void mmi_KeySeenClear() { std::memset(g.keySeen, 0, sizeof(g.keySeen)); }

int32_t mmi_PositionSwitchValue() { return g.position; }
bool mmi_PositionSwitchKnown() { return g.position != MMI_SWITCH_POSITION_NONE; }

void mmi_HoldSet(bool on, uint32_t bits) {
  if (on) {
    g.holds |= bits;
    return;
  }
  g.holds &= ~bits;
  if (g.holds == 0) mmi_HoldReleased();
}

bool mmi_HoldActive() { return g.holds != 0; }

// ---- Display forwarders ---------------------------------------------------------------

void mmi_DisplayActivate() { ui_DisplayActivate(); }
void mmi_DisplayDeactivate() { ui_DisplayDeactivate(); }
void mmi_DisplayOffNow() { ui_DisplayOff(); }
void mmi_DisplayRefreshNow() { ui_DisplayDriverRefresh(); }

void mmi_DisplayOnNow() {
  mmi_DisplayRefreshNow();
  mmi_DisplayContrastApply();  // the redone controller set-up takes the stored level again
  ui_DisplayOn();
  ui_DisplayTimerRestart();
  ui_HomeReturnFlush();
}

// ---- Test support ---------------------------------------------------------------------

void mmi_EngineModeStore(uint32_t mode) { g.mode = mode; }

void mmi_EngineModeTableSet(const MmiModeOps* rows) { g_rows = rows != nullptr ? rows : kModes; }

void mmi_EngineTestReset() {
  g = State{};
  g_rows = kModes;
  mmi_MmiRecordInit();
  mmi_StartupRecordInit();
  mmi_OperationInit();
  mmi_UserLockInit();
  mmi_PowerModesInit();
  mmi_ErrorModeInit();
  mmi_HeadControlInit();
  mmi_EngineHelpersInit();
  mmi_HeadStateInit();
}

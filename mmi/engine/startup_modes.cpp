#include "mmi/engine/startup_modes.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/reboot.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "drivers/leds.h"
#include "drivers/logical_inputs.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/head_control.h"
#include "mmi/engine/key_link.h"
#include "mmi/engine/operation_modes.h"
#include "mmi/engine/output_route.h"
#include "mmi/engine/remote_display.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/buttons.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/heads/selectors.h"
#include "mmi/low/event_records.h"
#include "mmi/low/user_feedback.h"
#include "pers/core/pers_routing.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "ui/dialogs/popups.h"
#include "ui/framework/screens.h"

namespace {

constexpr uint8_t kSettingsInstance = 2;
constexpr uint32_t kKindCodeMax = 5;
constexpr int32_t kRunning = 2;
constexpr uint32_t kStartModeSize = START_MODE_BYTES;
constexpr uint32_t kServiceCopySize = 12;
constexpr uint32_t kModeCellA = 0;
constexpr uint32_t kModeCellB = 5;

struct Startup {
  uint32_t savedMode = MMI_MODE_STARTUP_SCREEN;
  uint32_t headClass = 0;
  uint8_t headClassKnown = 0;
  uint32_t reducedState = 2;
  uint32_t lightMode = 0;
  uint8_t lightOffSaved = 1;
  uint32_t serviceOption = 0;
  uint8_t serviceSeen = 0;  // the service option was 1 in a report
  uint32_t displayOption = 1;
  uint8_t displayOptionZero = 1;
  uint32_t modeRange = 0;
  uint8_t reportSeen = 0;
  uint8_t modeChosen = 0;
  uint8_t flagByte = 0;
  uint8_t inputAsserted = 0;
  uint8_t inputUsed = 0;
};

struct Power {
  MmiPowerState rec{kRunning, 0, 0, 0, 0, 0};
  uint8_t switchOnFlag = 0;
  uint8_t modeCellA = kModeCellA;
  uint8_t modeCellB = kModeCellB;
};

Startup g;
Power g_power;
SwTimer* g_switchOnTimer;
SwTimer* g_modeTimer;
SwTimer* g_altStartTimer;

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

bool CurrentHeadIsNode(uint8_t node) {
  uint8_t slot = 0;
  return mmi_HeadIndexForNode(node, &slot) && mmi_IsCurrentHead(slot);
}

// A registered head with a state record for the node.
bool UsableHead(uint8_t node, uint8_t* slot) {
  return mmi_HeadIndexForNode(node, slot) && mmi_HeadPresent(*slot) && mmi_HeadRecord(*slot)->state != nullptr;
}

void SendStartMode() {
  uint8_t* p = mmi_RequestBuild(kStartModeSize);
  mmi_RequestSend(MSG_ID_START_MODE, p);
}

// The power indication (0x70) while the radio is held in a reduced power
// state: on with the hold, off at switch-on and when the hold ends.
constexpr uint32_t kIndicationPower = 0x70;

void PowerIndicationOn() { mmi_IndicationEvent(1, kIndicationPower, 0); }
void PowerIndicationOff() { mmi_IndicationEvent(0, kIndicationPower, 0); }
// Flag 0 leaves the indication as it is (a switch-on report of kind 2 keeps it).
void PowerIndication(uint32_t flag) {
  if (flag != 0) PowerIndicationOff();
}

// Light flag and the status bar, then the power-down request to the PERS task.
void PowerDownRequest() {
  mmi_NoticesEnable();
  mmi_LightFlagSet2();
  mmi_PostPersRequest1C88(2);
}

// ---- Switch-on timer (500 ms; expiry on the UIMMI_ENGINE task)

void SwitchOnCheck(void*) {
  if (g_power.rec.state == kRunning && g_power.switchOnFlag == 0) {
    mmi_AllHeadsPhase2();
    mmi_HeadControlRefresh();
    PowerIndicationOff();
  }
  if (g_switchOnTimer != nullptr && sys_TimerIsValid(g_switchOnTimer) && !sys_TimerIsRunning(g_switchOnTimer)) {
    sys_TimerDelete(&g_switchOnTimer);
  }
}

void SwitchOnExpired() {
  (void)sys_PostCall(TASK_UIMMI_ENGINE, SwitchOnCheck, 0);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

// ---- Display-mode timer (1000 ms)

// Nothing changes at expiry: the display mode is read from the two cells
// while the timer runs, and a stopped timer is all the expiry leaves.
void ModeTimerExpired() {}

// ---- Alternate start timer (200 ms; expiry on the UIMMI_ENGINE task)

void AltStartCheck(void*) {
  SendStartMode();
  if (g.savedMode != 0) mmi_EngineModeSet(g.savedMode, false);
}

void AltStartExpired() {
  (void)sys_PostCall(TASK_UIMMI_ENGINE, AltStartCheck, 0);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

// The tail of light mode 2: the light goes off, or the mode-2 popup.
void LightRestore() {
  if ((g.headClass == 2 && mmi_HeadRadioMode(mmi_CurrentHeadIndex()) != 6) || mmi_HeadLightFlag(mmi_CurrentHeadIndex())) {
    mmi_LightOffSave(1);
    mmi_BacklightOff();
    mmi_DisplayOffNow();
    ui_DisplayRefresh(true);
  } else {
    mmi_LightModePopup2();
  }
}

}  // namespace

void mmi_StartupRecordInit() {
  g = Startup{};
  g_power = Power{};
  // An earlier run's timers (an in-process restart) are forgotten with its heap.
  g_switchOnTimer = nullptr;
  g_modeTimer = nullptr;
  g_altStartTimer = nullptr;
}

void mmi_StartupModesTestSet(uint32_t powerState, bool startupNotDone) {
  g_power.rec.state = static_cast<int32_t>(powerState);
  mmi_HeadClassSet(startupNotDone ? 0 : 1);
}

// ---- Mode 0 leave ---------------------------------------------------------------

int32_t mmi_StartOperationSetup() {
  g.inputAsserted = io_IsInputAsserted(MMI_POSITION_INPUT) != 0 ? 1 : 0;
  g.inputUsed = 0;
  mmi_KeySeenClear();
  mmi_DisplayFlagsClear();
  if (g.inputAsserted == 0) {
    mmi_PostKeyEvent(MMI_POSITION_INPUT, 1, 1);
    g.inputUsed = 1;
  }
  return 0;
}

bool mmi_StartInputAsserted() { return g.inputAsserted != 0; }
bool mmi_StartInputUsed() { return g.inputUsed != 0; }

// ---- Mode 2 (start-up screen) ------------------------------------------------------

void mmi_StartupScreenEnter(int32_t) {
  if ((mmi_PowerStateIdle() && g.reducedState == 1) || mmi_StartupLightOff()) return;
  if (!db_IsInstanceOpen(kSettingsInstance)) SYS_FATAL(MMI_FIELD_START_HOLD, kSettingsInstance);
  if (db_ReadField(nullptr, MMI_FIELD_START_HOLD, 0, 0, 1, 0, 0) == 0) mmi_HoldSet(true, 2);
}

void mmi_StartupScreenKey(const KeyEvent& key) {
  if (mmi_CommonSwitchKey(key)) return;
  if (key.action == 0 && key.held == 0) mmi_IndicateReject();
}

// ---- Mode 3 (alternate start; this radio never enters it) -----------------------------

void mmi_AltStartEnter(int32_t) {
  const uint32_t level = db_IsInstanceOpen(kSettingsInstance)
                             ? db_ReadField(nullptr, MMI_FIELD_ALT_START_LEVEL, 0, 0, 8, 0, 0)
                             : MMI_ALT_START_LEVEL_CLOSED;
  mmi_PostPersRequest1CB1(static_cast<uint8_t>(level));
  mmi_PostPersRequest1C95();
  mmi_PostPersRequest1CA3();
  mmi_PostPersRequest1CB6();
  sys_TimerStart(sys_TimerEnsureFn(&g_altStartTimer, AltStartExpired), MMI_ALT_START_MS);
}

int32_t mmi_AltStartLeave() {
  if (g_altStartTimer != nullptr) sys_TimerDelete(&g_altStartTimer);
  return 0;
}

// ---- Reports -------------------------------------------------------------------------

void mmi_ServiceIndication(uint32_t option) {
  if (option == 1) g.serviceSeen = 1;
  if (g.serviceSeen == 0) return;
  mmi_LocalNoticeSend(TASK_UILOW, MSG_ID_SERVICE_START, kServiceCopySize);
}

void mmi_StartupReport(const TaskMessage* m) {
  if (!pers_MessageHas(m, MMI_STARTUP_REPORT_SIZE)) return;
  const uint8_t* p = Bytes(m);
  const uint8_t node = p[10];
  const uint32_t kindCode = sys_GetBe32(p + 12);
  mmi_HeadRegister(static_cast<uint8_t>(sys_VariantFromNodeId(node)), kindCode, p[32]);
  io_HeadLinkStarted();
  mmi_NoticesEnable();
  mmi_ServiceIndication(sys_GetBe32(p + 24));
  if (g.reportSeen == 0) {
    g.reportSeen = 1;
    g.reducedState = sys_GetBe32(p + 16);
    mmi_HeadClassSet(kindCode);
    g.lightMode = sys_GetBe32(p + 20);
    if (g.lightMode != 0) mmi_LightOffLoad();
    g.serviceOption = sys_GetBe32(p + 24);
    mmi_DisplayOptionSet(sys_GetBe32(p + 28));
    mmi_PowerStateFromReport(g.reducedState);
    if (mmi_EngineMode() == MMI_MODE_INITIAL) {
      if (kindCode > kKindCodeMax) log_Error(MMI_LOG_KIND_CODE_HIGH, HAL_HERE(), kindCode, 0);
      mmi_StartModeSelect(kindCode >= 3 && kindCode <= kKindCodeMax ? MMI_MODE_INITIAL : MMI_MODE_STARTUP_SCREEN);
    }
  }
  uint8_t slot = 0;
  if (!mmi_HeadIndexForNode(node, &slot) || !mmi_HeadPresent(slot)) {
    log_Error(MMI_LOG_REPORT_NO_HEAD, HAL_HERE(), node, 0);
  }
  mmi_PostPlatformName(node);
}

void mmi_StartModeSelect(uint32_t mode) {
  g.savedMode = mode;
  if constexpr (MMI_CFG_ALT_START) {
    mmi_EngineModeSet(MMI_MODE_ALT_START, false);
    return;
  }
  SendStartMode();
  if (mode != MMI_MODE_INITIAL) mmi_EngineModeSet(mode, false);
}

void mmi_PersModeReport(const TaskMessage* m) {
  if (!pers_MessageHas(m, PERS_STATE_1C6B_BYTES)) return;
  const uint8_t* p = Bytes(m);
  const uint8_t node = p[10];
  const uint32_t kind = sys_GetBe32(p + PERS_STATE_1C6B_AT_KIND);
  if (kind == 0) {
    g.modeRange = sys_GetBe32(p + PERS_STATE_1C6B_AT_PERSONALITY);
    if (g.modeChosen == 0) {
      mmi_EngineModeSet(MMI_MODE_START_OPERATION, false);
      mmi_RemotePeerReset();
      g.modeChosen = 1;
      mmi_OperationFlagSet(1);
    }
    mmi_PostPersRequest1CBF();
    mmi_PostHeadReport(node);
    mmi_PostButtonValues(node);
    return;
  }
  if (kind > 3 || g.modeChosen != 0) return;
  constexpr uint32_t kServiceModes[] = {0, MMI_MODE_SERVICE_B, MMI_MODE_SERVICE_C, MMI_MODE_SERVICE_A};
  mmi_EngineModeSet(kServiceModes[kind], false);
  mmi_PostPlatformName(node);
  g.modeChosen = 1;
  if (kind == 1) {
    mmi_FaultInfoStore(p[PERS_STATE_1C6B_AT_FLAG], sys_GetBe32(p + PERS_STATE_1C6B_AT_VALUE), 0);
    ui_EventDeliver(m);
  }
}

// ---- The start-up record --------------------------------------------------------------

void mmi_ReducedStateSet(uint32_t value) { g.reducedState = value; }
uint32_t mmi_ReducedState() { return g.reducedState; }

void mmi_HeadClassSet(uint32_t value) {
  g.headClass = value;
  g.headClassKnown = 1;
}

uint32_t mmi_HeadClass() { return g.headClass; }
uint32_t mmi_StartKind() { return g.headClass; }
bool mmi_StartupNotDone() { return g.headClass != 1; }
bool mmi_HeadClassIsNot1() { return mmi_StartupNotDone(); }

bool mmi_HeadClassIsTwo() {
  if (g.headClassKnown == 0) {
    log_Error(MMI_LOG_HEAD_CLASS_UNKNOWN, HAL_HERE(), 0, 0);
    return false;
  }
  return g.headClass == 2;
}

void mmi_ServiceOptionSet(uint32_t value) { g.serviceOption = value; }

void mmi_DisplayOptionSet(uint32_t value) {
  g.displayOption = value;
  g.displayOptionZero = value == 0 ? 1 : 0;
}

uint32_t mmi_DisplayOption() { return g.displayOption; }
void mmi_DisplayOptionSetOne() { g.displayOption = 1; }
bool mmi_DisplayOptionZero() { return g.displayOptionZero != 0; }

void mmi_LightOffLoad() {
  uint8_t value = 0;
  if (nv_Read(MMI_NV_LIGHT_OFF, &value, 1)) g.lightOffSaved = value;
}

void mmi_LightOffSave(uint8_t value) {
  g.lightOffSaved = value;
  if (!nv_BeginUpdate()) return;  // the store is not loaded: the flag stays in memory
  nv_Write(MMI_NV_LIGHT_OFF, &value, 1);
  nv_EndUpdate(nullptr);
}

uint8_t mmi_LightOffSaved() { return g.lightOffSaved; }

void mmi_LightModeSet(uint32_t mode) {
  g.lightMode = mode;
  if (mode == 0 && g.lightOffSaved != 0) mmi_LightOffSave(0);
}

bool mmi_LightModeIsTwo() { return g.lightMode == 2; }
bool mmi_StartupLightOff() { return g.lightMode == 2 && g.headClass == 2 && g.lightOffSaved != 0; }
void mmi_ModeRangeSet(uint32_t value) { g.modeRange = value; }

bool mmi_ModeRangeIsService() {
  switch (g.modeRange) {
    case 1:
    case 2:
    case 6:
    case 7:
    case 9:
      return true;
    default:
      return false;
  }
}

void mmi_FlagByteSet(uint8_t value) { g.flagByte = value; }
uint8_t mmi_FlagByte() { return g.flagByte; }
bool mmi_ModeChosen() { return g.modeChosen != 0; }
uint32_t mmi_SavedMode() { return g.savedMode; }

// ---- Power state ------------------------------------------------------------------

bool mmi_PowerStateRunning() { return g_power.rec.state == kRunning; }
bool mmi_PowerStateIdle() { return g_power.rec.state != kRunning; }
bool mmi_PowerStateOne() { return g_power.rec.state == 1; }
uint32_t mmi_PowerState() { return static_cast<uint32_t>(g_power.rec.state); }
MmiPowerState mmi_PowerRecord() { return g_power.rec; }
bool mmi_SwitchOnFlag() { return g_power.switchOnFlag != 0; }

void mmi_PowerStateFromReport(uint32_t value) {
  if (value > 1) return;
  g_power.rec.state = static_cast<int32_t>(value);
  g_power.rec.powerFlag = 1;
}

void mmi_PowerNotify(const TaskMessage* m) {
  if (!pers_MessageHas(m, MMI_POWER_NOTIFY_SIZE)) return;
  const uint8_t* p = Bytes(m);
  const uint32_t subKind = sys_GetBe32(p + 12);
  const uint8_t node = p[10];
  const uint8_t indicator = p[17];
  MmiPowerState& s = g_power.rec;
  uint8_t slot = 0;
  if (g.headClass != 1 && UsableHead(node, &slot)) mmi_HeadSetDisplayPhase(slot, subKind);
  const bool mayChange = s.state == kRunning || s.powerFlag != 0;
  switch (subKind) {
    case 0:
      if (!mayChange) break;
      s.state = 0;
      s.headId = p[18];
      s.auxFlag = p[26];
      if (CurrentHeadIsNode(node)) {
        PowerIndicationOn();
        mmi_IndicationSlotOn(indicator);
      }
      mmi_GroupEnable();
      break;
    case 1:
      if (mayChange) {
        s.state = 1;
        s.headId = p[18];
        s.auxFlag = p[26];
        mmi_GroupDisable();
      } else if (s.state != 1) {
        s.state = 1;
        s.headId = p[18];
      }
      break;
    case 2: {
      const bool wasOne = s.state == 1;
      s = MmiPowerState{kRunning, 0, 0, s.lightHold, 0, 0};
      ui_DisplayRefresh(true);
      mmi_StatusIndicatorRefresh();
      mmi_AllHeadsPhase2();
      mmi_HeadControlRefresh();
      if (wasOne) {
        mmi_BacklightApplyAll();
        mmi_DisplayRefreshNow();
        sys_RebootNow();
      }
      PowerIndication(sys_GetBe32(p + 20) != 2 ? 1 : 0);
      mmi_NoticesEnable();
      mmi_LightFlagSet2();
      mmi_IndicationSlotOn(indicator);
      mmi_HoldReleased();
      break;
    }
    case 4:
      if (!mmi_AllHeadsPhase4()) {
        mmi_PostPersRequest1C7EFromHead(node, 1, 0, 1);
        g_power.switchOnFlag = 0;
        sys_TimerStart(sys_TimerEnsureFn(&g_switchOnTimer, SwitchOnExpired), MMI_SWITCH_ON_MS);
      } else {
        g_power.switchOnFlag = 1;
        mmi_PowerSwitchOn();
        PowerIndicationOff();
      }
      break;
    case 13:
      mmi_IndicationEvent(1, 0x4C, 0);
      ui_ShowPopupText(0);
      break;
    case 14:
      mmi_IndicationEvent(1, 0x4D, 0);
      ui_ShowPopupText(76);
      break;
    case 15:
      s.lightHold = 1;
      PowerIndicationOn();
      break;
    case 16:
      s.lightHold = 0;
      PowerIndication(1);
      break;
    case 17:
      if (mmi_HeadIndexForNode(node, &slot) && !mmi_IsCurrentHead(slot)) mmi_HeadSwitchTo(slot);
      break;
    default:
      break;
  }
}

namespace {
// The power word running again, with the reported head, pending restart and
// power flag cleared.
void PowerRunning() {
  MmiPowerState& s = g_power.rec;
  s.state = kRunning;
  s.headId = 0;
  s.pendingRestart = 0;
  s.powerFlag = 0;
}
}  // namespace

void mmi_PowerSwitchOn() {
  PowerRunning();
  mmi_DisplayActivate();
  ui_DisplayRefresh(true);
  mmi_StatusIndicatorRefresh();
  mmi_HeadControlRefresh();
  mmi_AllHeadsPhase2();
}

// Back to the starting-up power state: the power word running again and the
// reported head, pending restart and power flag cleared; then the stored
// output mode and the current head's state are applied again.
void mmi_EngineRestart() {
  PowerRunning();
  mmi_RouteModeApplyStored();
  mmi_HeadSwitchReapply(static_cast<uint8_t>(mmi_CurrentHeadIndex()));
}

void mmi_IdlePowerKey() {
  MmiPowerState& s = g_power.rec;
  if (s.pendingRestart != 0) {
    s.pendingRestart = 0;
    PowerDownRequest();
  } else if (s.headId != 0) {
    s.pendingRestart = 1;
    mmi_PostPersRequest1CC1(15, 0);
    mmi_PostPersRequest1CC1(11, 1);
    mmi_DisplayOffNow();
    io_LightsOff();
    mmi_PowerDownIndicationOn();
  } else {
    PowerDownRequest();
    mmi_ModeRequestFlagSet(0);
    mmi_EngineModeSet(MMI_MODE_POWER_DOWN, false);
  }
}

void mmi_SettingKind23Set(uint32_t on) {
  const bool current = mmi_SettingKind23Get();
  if (current && on == 0) {
    mmi_PostPersRequest1C88(6);
  } else if (!current && on != 0) {
    mmi_PostPersRequest1C88(5);
  }
}

// ---- Light mode ---------------------------------------------------------------------

void mmi_LightModeChange(uint32_t mode) {
  switch (mode) {
    case 1:
      mmi_LightModeSet(1);
      if (mmi_PowerStateIdle()) log_Error(MMI_LOG_LIGHT_MODE1_REDUCED, HAL_HERE(), 0, 0);
      mmi_LightModePopup1();
      break;
    case 2:
      mmi_LightModeSet(2);
      if (mmi_PowerStateIdle()) log_Error(MMI_LOG_LIGHT_MODE2_REDUCED, HAL_HERE(), 0, 0);
      LightRestore();
      break;
    default:
      mmi_LightModeSet(0);
      break;
  }
}

void mmi_LightOffRestore() {
  const uint8_t saved = g.lightOffSaved;
  mmi_LightModeSet(0);
  if (g.headClass == 2 && mmi_HeadRadioMode(mmi_CurrentHeadIndex()) != 6) {
    mmi_DisplayRefreshNow();
    mmi_HoldReleased();
    return;
  }
  if (saved != 0) {
    mmi_BacklightApplyAll();
    mmi_DisplayOnNow();
  }
  mmi_LightOffDone();
  mmi_HoldReleased();
}

// ---- Display-mode timer -----------------------------------------------------------

void mmi_ModeTimerStart() { sys_TimerStart(sys_TimerEnsureFn(&g_modeTimer, ModeTimerExpired), MMI_MODE_TIMER_MS); }
void mmi_ModeTimerStop() { sys_TimerStopIfActive(g_modeTimer); }

void mmi_ModeTimerReset() {
  g_power.modeCellA = kModeCellA;
  g_power.modeCellB = kModeCellB;
}

bool mmi_ModeTimerRunning() { return sys_TimerActive(g_modeTimer); }

uint8_t mmi_IdleIconFlag() { return mmi_PowerRecord().auxFlag; }

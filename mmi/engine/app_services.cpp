#include "mmi/engine/app_services.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "messages/pers.h"
#include "mmi/engine/accessory_selectors.h"
#include "mmi/engine/adjustable_level.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/clock_time.h"
#include "mmi/engine/display_link.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/feature_switch.h"
#include "mmi/engine/head_control.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/key_codes.h"
#include "mmi/engine/key_link.h"
#include "mmi/engine/lamps.h"
#include "mmi/engine/message_services.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/engine/list_mode.h"
#include "mmi/engine/mode_mask.h"
#include "mmi/engine/notice_machine.h"
#include "mmi/engine/notification_dispatch.h"
#include "mmi/engine/output_route.h"
#include "mmi/engine/request_display.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/engine/unit_position.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/indications.h"
#include "mmi/low/event_records.h"
#include "mmi/low/backlight.h"
#include "mmi/low/key_input.h"
#include "mmi/low/user_feedback.h"
#include "pers/core/pers_routing.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/trk_channel_context.h"
#include "ui/dialogs/popups.h"
#include "ui/home/home_content.h"
#include "ui/status_bar/status_bar.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/entry_calls.h"
#include "core/node_id.h"
#include "core/task.h"
#include "mmi/low/uilow_task.h"

namespace {

constexpr uint8_t kSettingsInstance = 2;
constexpr uint32_t kOrderSize = 16;

struct State {
  uint8_t flagA;
  uint8_t flagB;
};

State g;

uint8_t Flag(uint32_t field) {
  if (!db_IsInstanceOpen(kSettingsInstance)) return 1;
  return static_cast<uint8_t>(db_ReadField(nullptr, field, 0, 0, 1, 0, 0));
}

}  // namespace

void mmi_HeadCallStateInit() {
  // The display first: every later step may already ask it for something.
  mmi_DisplayInit();
  mmi_CallRecordsInit();
  mmi_EntryPrepareEnd();  // no entry call class prepared
  mmi_HomeServicesInit();
  mmi_RequestDisplayInit();
  mmi_ModeMaskInit();
  mmi_ListModeInit();
}

void mmi_KeyTimersInit() {
  mmi_KeyLinkReset();
  mmi_KeyInit();
}

void mmi_PeriodicTimerInit() {
  mmi_NoticeMachineInit();
  mmi_ClockInit();
}

void mmi_TextStateInit() {
  mmi_MessageServicesInit();
  mmi_ServiceAReset();
  mmi_ModeDialogsInit();
}

void mmi_AudioOutputInit() {
  mmi_IndicationInit();
  mmi_RouteInit();
  mmi_LevelInit();
}

void mmi_SwitchStateInit() {
  mmi_S1Init();
  mmi_S2Init();
  mmi_T1Init();
  mmi_T2Init();
  mmi_SelectorInit();
}

void mmi_FeatureFlagsInit() {
  g.flagA = Flag(MMI_FIELD_FEATURE_FLAG_A);
  g.flagB = Flag(MMI_FIELD_FEATURE_FLAG_B);
  // Codeplug instance 2 and the persistent store are readable by now.
  mmi_FeatureSwitchInit();
  mmi_FeatureToggleLoad();
}

uint8_t mmi_FeatureFlagA() { return g.flagA; }
uint8_t mmi_FeatureFlagB() { return g.flagB; }

void mmi_PowerDownOrder(const TaskMessage* m) {
  if (!pers_MessageHas(m, kOrderSize)) return;
  const uint32_t w = sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 12);
  switch (w) {
    case 0:
    case 3:
      mmi_PowerDownStart();
      break;
    case 1:
    case 2:
      mmi_RestartHalt(0);
      break;
    case 4:
      mmi_RestartHalt(1);
      break;
    default:
      log_Error(MMI_LOG_POWER_DOWN_ORDER, HAL_HERE(), w, 0);
      break;
  }
}

void mmi_PositionSwitchReport(int32_t position, bool known) {
  mmi_RouteOnHeadChange(static_cast<uint8_t>(position), known ? 1 : 0);
}

uint32_t mmi_CallTargetLookup(uint16_t bit, uint32_t group) { return mmi_KeyFromCode(bit, group); }

void mmi_CallTargetShow(uint32_t key, uint32_t flag, uint8_t extra, uint8_t node) {
  mmi_RemoteKey(key, flag, extra, node);
}

void mmi_DatabaseRefresh(const TaskMessage* m) { (void)mmi_KeyMessage(m); }

// The keypad port's word 0: the codeplug is marked validated (strict reads
// allowed) and the PERS task hears that the user interface is up (0x1D4F,
// value 3; the PERS start takes only the first it hears).
void mmi_DatabaseValidated() {
  db_MarkValidated();
  alignas(8) uint8_t p[UI_READY_SIZE] = {};
  auto* m = reinterpret_cast<TaskMessage*>(p);
  m->size = UI_READY_SIZE;
  m->id = MSG_ID_UI_READY;
  p[8] = sys_LocalNodeId();
  p[9] = sys_LocalPortId();
  p[10] = sys_LocalNodeId();
  p[11] = sys_LocalPortId();
  sys_PutBe32(p + 12, UI_READY_VALUE);
  sys_SendCopy(TASK_PERS, m);
}

void mmi_OnEvent8048(const TaskMessage* m) { (void)mmi_KeyMessage(m); }
void mmi_OnEvent804A(const TaskMessage* m) { (void)mmi_KeyMessage(m); }
void mmi_OnEvent804B(const TaskMessage* m) { (void)mmi_KeyMessage(m); }

void mmi_OnNotify1C09() {
  mmi_IndicateReject();
  ui_ShowPopupText(MMI_POPUP_1C09_TEXT);
}

void mmi_OnNotify1C96(const TaskMessage* m) { mmi_OnLampReport(m); }
void mmi_OnNotify1CA3(const TaskMessage* m) { mmi_AccessoryReport(m); }
void mmi_OnNotify1CA4(const TaskMessage* m) { mmi_OnKeyReport(m); }
void mmi_OnNotify1CA6(const TaskMessage* m) { mmi_OnAccessoryLight(m); }
void mmi_OnNotify1CB2(const TaskMessage* m) { mmi_OnDisplayGeometry(m); }
void mmi_OnNotify1CB5(const TaskMessage* m) { mmi_OnDisplayReply(m); }
void mmi_OnNotify1CB7(const TaskMessage* m) { mmi_OnSelectorReport(m); }
void mmi_OnNotify1CB9(const TaskMessage* m) { mmi_SelectorMessage(m); }
void mmi_OnNotify1CFA(const TaskMessage* m) { mmi_LocationSessionEvent(m); }
void mmi_OnNotify1CFB(const TaskMessage* m) { mmi_UnitPositionMessage(m); }
void mmi_OnNotify1D12(const TaskMessage* m) { mmi_LevelMessage(m); }

void mmi_IndicationSettingsChanged(uint32_t word) { mmi_IndicationEnded(word); }

uint8_t mmi_NotificationHandle(const TaskMessage* m) { return mmi_OnPersNotification(m); }

void mmi_ApplySwitchSetting(uint32_t kind, uint32_t extra, uint32_t value, uint32_t flag) {
  if (kind != MMI_SWITCH_POSITION) {
    mmi_PostPersRequest1C71(kind, extra, static_cast<uint8_t>(value), static_cast<uint8_t>(flag));
    return;
  }
  // The position switch: a press the call state does not allow is not sent;
  // a release always is, so no alert slot is left on. Byte 24 is the alert
  // service's origin node filter: 0 for this radio's own keys.
  const uint8_t on = value != 0 ? 1 : 0;
  if (on != 0 && flag == 0) return;
  mmi_PostPersRequest1C71(MMI_SWITCH_POSITION, extra, on, 0);
}

void mmi_IndicationSlotOn(uint32_t n) {
  if (n <= 3) mmi_IndicationEvent(1, 0x68 + n, 0);
}

void mmi_LightModePopup1() {
  mmi_IndicationEvent(1, 0, 0);
  ui_ShowPopupText(136);
}

void mmi_LightModePopup2() {
  mmi_IndicationEvent(1, 0, 0);
  ui_ShowPopupText(109);
}

void mmi_LightOffDone() {
  mmi_IndicationEvent(1, 0, 0);
  mmi_IndicationEvent(1, 2, 0);
  ui_ShowPopupText(108);
}

bool mmi_FunctionsEnabled() { return true; }

void mmi_ReducedStateFeedback() { mmi_IndicationEvent(1, 0x6F, 0); }

void mmi_ReducedStatePopup() {
  mmi_IndicationEvent(1, 0x38, 0);
  (void)ui_ShowPopupText(134);
}

void mmi_LightFlagSet2() { ui_StatusBarEnable(); }
void mmi_LightFlagClear2() { ui_StatusBarDisable(); }

bool mmi_ChannelNeedsRefresh() { return mmi_CallStateIs2(); }

bool mmi_CallHeldActive() { return mmi_CallStateIs3(); }

void mmi_PostRequest1C15(uint32_t a, uint16_t b, uint8_t c) {
  uint8_t* p = mmi_RequestBuild(CALL_ACTION_BYTES);
  msg_CallActionPut(p, a, b, c);
  mmi_RequestSend(MSG_ID_CALL_ACTION, p);
}

void mmi_PostMeasureControl(uint32_t kind, uint32_t stop) {
  uint8_t* p = mmi_RequestBuild(REQUEST_WORDS_BYTES);
  msg_RequestWordsPut(p, kind, stop);
  mmi_RequestSend(MSG_ID_STATUS_ITEMS, p);
}

bool mmi_CallPhaseActive() {
  const uint32_t phase = mmi_CallPhase();
  return phase == 4 || phase == 6 || phase == 12 || phase == 13;
}

uint32_t mmi_HeadStateWord6() { return mmi_CallViewKind(); }

bool mmi_Item428Blocked() {
  const uint8_t* r = mmi_CallRecordCurrent();
  return r != nullptr && ((sys_GetBe32(r + 56) >> 1) & 7u) == 4;
}

void mmi_IndicationOn(uint32_t id) { mmi_IndicationEvent(1, id, 0); }
void mmi_IndicationOff(uint32_t id) { mmi_IndicationEvent(0, id, 0); }

void mmi_BacklightFollow(uint32_t value) {
  const BacklightState* b = mmi_BacklightStateGet();
  if (value != 0 && b != nullptr && b->holdCount == 0) mmi_BacklightOnActivityIfEnabled();
}

// ---- Power-down, access code, error display and head control steps -------------

void mmi_PowerDownIndicationOn() {
  mmi_DisplayFlagsClear();
  mmi_BacklightOff();
  mmi_IndicationEvent(1, MMI_INDICATION_POWER_DOWN, 0);
}

void mmi_BacklightOff() { mmi_BacklightStop(); }

// Drives the accessory, display and keypad lights again from the kept mode,
// level and light state (after the display or a head came back).
void mmi_BacklightApplyAll() { mmi_BacklightApply(mmi_BacklightStateGet()->lightOn); }

void mmi_BacklightHoldOn() {
  if (mmi_BacklightStateGet()->active == 0) return;
  (void)mmi_BacklightHold(1);
  mmi_BacklightApply(1);
}

void mmi_LockIndicationOn() { mmi_IndicationEvent(1, MMI_INDICATION_LOCK, 0); }

void mmi_LockIndicationOff() {
  mmi_IndicationEvent(0, MMI_INDICATION_LOCK, 0);
  mmi_IndicationEvent(1, MMI_INDICATION_UNLOCK, 0);
}

void mmi_LockIconShow(uint32_t on) { ui_StatusLockShow(on); }

void mmi_LockDisplay(uint32_t on) {
  HeadState* s = mmi_HeadStateCurrent();
  if (s != nullptr) s->lockState = on != 0 ? 1 : 0;
  if (on != 0) {
    ui_NoticeSlotSet(UI_NOTICE_SLOT_KEYPAD_LOCK);
  } else {
    ui_NoticeSlotClear(UI_NOTICE_SLOT_KEYPAD_LOCK);
  }
  mmi_HomeRefresh(0);
}

// Indication 10 and popup 57 ("Locked") for a wrong code or key; the
// position switch (2) gives the indication alone.
void mmi_AccessCodeWrong(uint32_t v) { mmi_Indicate10Popup57(v); }

void mmi_AccessCodeLockedPopup() {
  mmi_IndicationEvent(1, MMI_INDICATION_WRONG_CODE, 0);
  ui_ShowPopupText(MMI_TEXT_LOCKED_OUT);
}

void mmi_OperationModuleStart() { mmi_HeadControlRestore(); }

uint32_t mmi_OwnUnitId() { return trk_GetOwnSuid().unitId; }

#include "mmi/engine/operation_modes.h"

#include <algorithm>
#include <cstring>

#include "core/bitfield.h"
#include "core/boot_params.h"
#include "core/fault_log.h"
#include "core/identity.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "messages/uimmi_engine.h"
#include "mmi/engine/access_code.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/display_link.h"
#include "mmi/engine/dump_service.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/key_link.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/engine/lamps.h"
#include "mmi/engine/power_modes.h"
#include "mmi/engine/preview.h"
#include "mmi/engine/service_modes.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/buttons.h"
#include "mmi/heads/call_alerts.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/heads/selectors.h"
#include "mmi/heads/supervision.h"
#include "mmi/low/backlight.h"
#include "mmi/low/event_records.h"
#include "mmi/low/user_feedback.h"
#include "pers/core/pers_routing.h"
#include "pers/services/pers_hub_modes.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "mmi/engine/head_control.h"
#include "ui/dialogs/info_screens.h"
#include "ui/dialogs/level_dialogs.h"
#include "ui/dialogs/popups.h"
#include "ui/display/frame_buffer.h"
#include "ui/framework/screens.h"
#include "ui/home/home_content.h"
#include "ui/lists/key_repeat.h"
#include "ui/position/clock_screen.h"
#include "ui/status_bar/status_bar.h"

namespace {

constexpr uint32_t kStartAcceptKey = 14;      // the right soft key
constexpr uint32_t kStartTextViewItem = 376;  // the upgrade text view
constexpr uint32_t kHomeItem = 1;
constexpr uint32_t kIndicationHeadEvent = 0x3C;
constexpr uint32_t kIndicationHeadEventB = 0x3A;
constexpr uint32_t kIndicationHeadEventDenied = 0x38;
constexpr uint32_t kTextHeadEventOn = 889;
constexpr uint32_t kTextHeadEventDenied = 131;
constexpr uint32_t kHeadEventIconSlot = 2;
constexpr uint32_t kKeyStartStatus = 18;      // held at start: the start-up status dialog
constexpr uint32_t kFunctionAttribute = 21;
constexpr uint32_t kRepeatAccept = 1;
constexpr uint8_t kSettingsInstance = 2;
constexpr uint32_t kSessionEndSize = ENGINE_NOTICE_BYTES;
constexpr uint32_t kConditionSize = ENGINE_BYTES_BYTES;
constexpr uint32_t kLockInputSessionEnd = 8;
constexpr uint16_t kEventBasicKey = 0x8015;
constexpr uint32_t kIndicationStartKey = 0x10;

enum : uint32_t { kPress = 0, kRelease = 1, kShort = 2, kLong = 3, kHold = 4 };

struct State {
  uint8_t operationFlag;
  uint8_t lockKeyHeld;
  uint8_t repeatKeyDown;
  uint8_t homeDigitsLoaded;
  uint32_t homeDigits;
  int32_t condition;
  uint8_t conditionSent;
  int32_t startKeyState;
};

State g;
SwTimer* g_startKeyTimer;
SwStartCount g_startKeyRun;

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

// A message shorter than the last field a step reads is logged and dropped.
bool Has(const TaskMessage* m, uint32_t bytes) {
  if (m->size >= bytes) return true;
  log_Error(MMI_LOG_OPERATION_SHORT, HAL_CALLER(), m->id, m->size);
  return false;
}

bool Reduced() { return !mmi_PowerStateRunning(); }
uint8_t Head() { return mmi_CurrentHeadIndex(); }

// A field of the settings instance that the radio cannot run without: a
// closed instance stops the system in the reader.
uint32_t RequiredField(uint32_t id, uint32_t width) {
  return db_ReadField(nullptr, id, 0, 0, width, 0, 0);
}

uint32_t HomeDigits() {
  if (g.homeDigitsLoaded == 0) {
    g.homeDigits = RequiredField(MMI_FIELD_HOME_DIGITS, 32);
    g.homeDigitsLoaded = 1;
  }
  return g.homeDigits;
}

void LockedFeedback() {
  if (ui_DisplayPresent()) {
    (void)ui_ShowPopupText(MMI_POPUP_KEYPAD_LOCKED);
  } else {
    mmi_IndicateReject();
  }
}

// ---- Start key check --------------------------------------------------------------

void StartKeyCheck(void* args) {
  if (!sys_StartCountCurrent(&g_startKeyRun, sys_ValueOf<uint32_t>(args))) return;
  if (g_startKeyTimer != nullptr) sys_TimerDelete(&g_startKeyTimer);
  if (g.startKeyState != 1) log_Error(MMI_LOG_START_KEY_STATE, HAL_HERE(), static_cast<uint32_t>(g.startKeyState), 0);
  const bool plus = sys_BootReasonChar() == '+';
  if (mmi_KeySeen(kKeyStartStatus)) {
    mmi_PostPersRequest1CBE(plus ? 9 : 8);
    g.startKeyState = 2;
  } else if (plus) {
    mmi_PostPersRequest1CBE(9);
    g.startKeyState = 2;
  } else {
    mmi_PostPersRequest1CBE(10);
    g.startKeyState = 0;
  }
}

// Timer context: only post the expiry, with the start it belongs to.
void StartKeyExpired() { sys_PostValue(TASK_UIMMI_ENGINE, StartKeyCheck, sys_StartCountNow(&g_startKeyRun)); }

// ---- Mode 6 keys -----------------------------------------------------------------

// Light mode 2 lets only the power key and the position switch through.
bool LightModeGate(const KeyEvent& key) {
  if (!mmi_LightModeIsTwo()) return true;
  if (key.code == 25) return true;
  if (key.code == 23 && (mmi_HeadOption4(Head()) != 0 || key.action == kRelease)) return true;
  if (key.action == kPress) mmi_IndicateReject();
  return false;
}

void RouteKeypad(const KeyEvent& key, bool digitStep) {
  // The home screen keeps no keys it allows in the reduced state: every
  // keypad press there gives the reduced-state feedback.
  if (key.action == kPress && Reduced()) {
    mmi_ReducedStateFeedback();
    return;
  }
  const bool onHome = ui_TopScreenItem() == kHomeItem;
  ui_KeyEventHandle(key);
  if (digitStep && onHome && HomeDigits() == 1) mmi_ButtonPress(key);
}

void RouteSoftKey(const KeyEvent& key) {
  if (key.action == kPress && Reduced()) {
    mmi_ReducedStateFeedback();
    return;
  }
  ui_KeyEventHandle(key);
}

// In the reduced power state a programmable key works only for the
// function that switches the radio back on (21), as primary or secondary.
bool ReducedSlotAllowed(uint32_t slot) {
  return mmi_ButtonFunctionOf(Head(), slot, 0) == kFunctionAttribute ||
         mmi_ButtonFunctionOf(Head(), slot, 1) == kFunctionAttribute;
}

void RouteProgrammable(const KeyEvent& key) {
  uint32_t slot = 0;
  if (!mmi_ButtonKeyIndex(key.code, &slot)) return;
  if (Reduced() && !ReducedSlotAllowed(slot)) {
    if (key.action == kPress) mmi_ReducedStateFeedback();
    return;
  }
  if (!mmi_FunctionsEnabled()) {
    ui_KeyEventHandle(key);
    return;
  }
  if (mmi_HeadOptionIsBasic(Head())) sys_SendEvent(TASK_UIMMI_ENGINE, kEventBasicKey, 0);
  ui_KeyEventHandle(key);
  mmi_ButtonPress(key);
}

void RouteRepeating(const KeyEvent& key) {
  if (key.action != kPress && key.action != kRelease) return;
  ui_KeyEventHandle(key);
  if (key.action == kPress) {
    mmi_IndicateAccept();
    g.repeatKeyDown = 1;
  } else {
    ui_KeyRepeatStop();
    g.repeatKeyDown = 0;
  }
}

void Route(const KeyEvent& key) {
  const uint32_t c = key.code;
  if (c >= 1 && c <= 10) {
    RouteKeypad(key, true);
  } else if (c == 11 || c == 12) {
    RouteKeypad(key, false);
  } else if (c >= 13 && c <= 16) {
    RouteSoftKey(key);
  } else if (c >= 17 && c <= 22) {
    RouteProgrammable(key);
  } else if (c == 23) {
    mmi_PositionSwitchKey(key);
  } else if (c == 25) {
    // The power key held long asks for the power-off, as in every mode that
    // runs the radio.
    if (key.action == kHold) mmi_PowerOffRequest();
  } else if (c == 24 || c == 26) {
    // Switch 24 and the power key's release have nothing more to do here.
  } else if (c == 28 || c == 29) {
    RouteRepeating(key);
  } else {
    mmi_IndicateReject();  // 0, 27 and above 29
  }
}

// ---- Messages --------------------------------------------------------------------

struct IdRange {
  uint16_t first;
  uint16_t last;
};

// Engine events the screens get before the shared handler. The status
// bar's redraw and icon events (0x8036, 0x8037) stay with the shared
// handler, which serves the status bar directly.
constexpr IdRange kDelivered[] = {
    {0x8005, 0x800E}, {0x8011, 0x8011}, {0x8014, 0x8015}, {0x801A, 0x801C}, {0x801F, 0x8020},
    {0x8022, 0x8022}, {0x8024, 0x8025}, {0x8027, 0x802A}, {0x802C, 0x802E}, {0x8032, 0x8033},
    {0x8038, 0x8039}, {0x803B, 0x803D}, {0x804F, 0x8050}, {0x8054, 0x8054}, {0x8056, 0x8056},
    {0x8058, 0x8059}, {0x805B, 0x805B},
};

bool In(const IdRange* rows, size_t n, uint16_t id) {
  for (size_t i = 0; i < n; i++) {
    if (id >= rows[i].first && id <= rows[i].last) return true;
  }
  return false;
}

// Notification ids that concern a head even when no head has the
// message's receiver node (registration, power-down order, platform).
constexpr IdRange kHeadIds[] = {{0x1C00, 0x1C03}, {0x1C67, 0x1C67}, {0x1C6A, 0x1C6A}, {0x1C7D, 0x1C7D}, {0x1C81, 0x1C81}};

void HeadSwitchRequest() {
  if (mmi_ChannelNeedsRefresh()) mmi_PostRequest1C15(3, 0, 3);
  if (mmi_CallSetupActive() || mmi_LastIndicationKind5()) {
    mmi_CallDisplayRefresh();
    mmi_TimedAlertStop();
  }
  mmi_TimedAlertReset();
  ui_HomeCallViewClear();
  ui_HomeReturnSchedule();
  mmi_HeadSwitch();
}

// The messages of the engine's modules that the shared handler does not
// route to them: true when one took the message.
bool ModuleMessage(const TaskMessage* m) {
  switch (m->id) {
    case MSG_ID_LAMP_QUERY:
      mmi_OnLampQuery(m);
      return true;
    case MSG_ID_LAMP_COMMAND:
      mmi_OnLampCommand(m);
      return true;
    case MSG_ID_LAMP_CONTROL:
      mmi_OnLampControl(m);
      return true;
    case MSG_ID_DISPLAY_QUERY:
      mmi_OnDisplayQuery(m);
      return true;
    case MSG_ID_DISPLAY_FRAME:
      // In engine mode 11 this unit sends the frames: its own would come
      // back through the PERS task's copy.
      if (mmi_EngineMode() != MMI_DISPLAY_ENGINE_MODE_SENDER) mmi_OnMirrorFrame(m);
      return true;
    case MSG_ID_DISPLAY_CONTROL:
      mmi_OnDisplayControl(m);
      return true;
    case MSG_ID_SELECTOR_QUERY:
      mmi_OnAccessoryPoll(m);
      return true;
    case MSG_ID_SELECTOR_REQUEST:
      mmi_OnSelectorRequest(m);
      return true;
    case MSG_ID_ACCESSORY_SWITCH:
      mmi_OnAccessorySwitch(m);
      return true;
    case MSG_ID_DUMP_COMMAND:
      mmi_OnDumpCommand(m);
      return true;
    default:
      return false;
  }
}

// Engine events and UILOW messages; true when the shared handler must not
// see the message.
bool EventBefore(const TaskMessage* m) {
  const uint16_t id = m->id;
  if (In(kDelivered, sizeof kDelivered / sizeof kDelivered[0], id)) {
    ui_EventDeliver(m);
    return false;
  }
  switch (id) {
    case 0x8021:
    case 0x805A:
      if (g.operationFlag != 0) ui_EventDeliver(m);
      return false;
    case 0x8004:
      if (g.repeatKeyDown != 0) {
        ui_KeyRepeatRestart500();
        mmi_IndicateAccept();
      } else {
        ui_KeyRepeatSchedule();
      }
      ui_EventDeliver(m);
      return false;
    case 0x8026:
      mmi_PostSessionEnd();
      return false;
    case 0x8031:
      HeadSwitchRequest();
      return false;
    case 0x803A:
      pers_HubRepeatTick();
      return false;
    case 0x8041:
      mmi_BacklightTimerTick();
      return false;
    case 0x8042:
      mmi_BacklightLevelStep();
      return false;
    case 0x8043:
      if (mmi_KeypadLockState() == 0) mmi_BacklightRestart(1);
      return false;
    case 0x8400:
      mmi_IndicateReject();
      return false;
    case 0x8404:
      if (Reduced()) {
        mmi_DisplayDeactivate();
        mmi_PostPersRequest1CC1(15, 1);
      }
      return false;
    default:
      return false;
  }
}

}  // namespace

// ---- Mode 4 -------------------------------------------------------------------------

void mmi_StartOperationEnter(int32_t) {
  const bool quiet = (Reduced() && mmi_ReducedState() == 1) || mmi_StartupLightOff();
  if (quiet) {
    mmi_NoticesDisable();
    mmi_LightFlagClear2();
    mmi_BacklightStop();
    mmi_DisplayDeactivate();
    ui_Stop(UI_START_NORMAL);
  } else {
    mmi_BacklightApplyAll();
    if (mmi_HeadClass() != 2) mmi_BacklightRestart(1);
    mmi_DisplayOnNow();
  }
  ui_Start(UI_START_NORMAL);
  mmi_TimedAlertReset();
  // The periodic engine events: 0x803A the engine's own tick, 0x803B each
  // activity notice.
  pers_HubRepeatStart(0x803A, MSG_ID_PERIODIC_NOTICE, TASK_UIMMI_ENGINE);
  if (Reduced() || mmi_StartupLightOff() || mmi_DisplayOptionZero()) {
    mmi_PostSessionEnd();
    mmi_StartKeyCheckBegin(false);
    return;
  }
  // The upgrade description is the notice record (0x1D15) the text view
  // item 376 shows; its word at 20 asks for it at start.
  bool wait = false;
  if (mmi_NoticeStateValid() && sys_GetBe32(mmi_NoticeState() + 20) != 0) {
    ui_EventDeliverId(0x8028);
  } else if (mmi_KeySeen(kKeyStartStatus)) {
    ui_EventDeliverId(0x8029);
  } else {
    ui_EventDeliverId(MSG_ID_START_SCREEN);
    wait = true;
  }
  mmi_StartKeyCheckBegin(wait);
}

void mmi_StartOperationKey(const KeyEvent& key) {
  // Only the accept key of the text view that the start may show (item 376)
  // reaches the screens; every other key is handled as in the start-up
  // screen's mode.
  if (key.code == kStartAcceptKey && ui_TopScreenItem() == kStartTextViewItem) {
    ui_KeyEventHandle(key);
    return;
  }
  mmi_StartupScreenKey(key);
}

void mmi_StartKeyCheckBegin(bool wait) {
  if (!wait) {
    mmi_PostPersRequest1CBE(10);
    return;
  }
  g.startKeyState = 1;
  sys_StartCountBump(&g_startKeyRun);
  sys_TimerStart(sys_TimerEnsureFn(&g_startKeyTimer, StartKeyExpired), MMI_START_KEY_MS);
}

void mmi_StartKeyAnswer(bool ok) {
  if (g.startKeyState != 2) return;
  if (ok) {
    mmi_IndicationEvent(1, kIndicationStartKey, 0);
    g.startKeyState = 3;
  } else {
    mmi_IndicateReject();
    g.startKeyState = 0;
  }
}

int32_t mmi_StartKeyState() { return g.startKeyState; }

void mmi_PostSessionEnd() {
  mmi_LockInput(kLockInputSessionEnd);
  alignas(8) uint8_t p[kSessionEndSize] = {};
  auto* m = reinterpret_cast<TaskMessage*>(p);
  m->size = kSessionEndSize;
  m->id = MSG_ID_SESSION_END;
  p[8] = sys_LocalNodeId();
  p[10] = sys_LocalNodeId();
  sys_SendCopy(TASK_PERS, m);
  // A start that ends here with an access code programmed asks for it.
  if (mmi_EngineMode() == MMI_MODE_START_OPERATION && mmi_AccessCodeRequired()) mmi_AccessCodeStart();
}

// ---- Mode 6 ------------------------------------------------------------------------

void mmi_OperationEnter(int32_t) {
  g.operationFlag = 1;
  // The selectors are built at the first operation start (the codeplug is
  // open by then) and again while start-up is not done.
  if (mmi_StartupNotDone() || !mmi_SelectorsReady()) mmi_SelectorsInit(1);
  ui_StatusSlot5Show(0);
  mmi_KeypadLockRestore();
  mmi_PowerKeyConfigLoad();
  // The programmable slots of attribute-21 functions need no arming: no
  // module keeps an armed state for a key slot.
  mmi_OperationModuleStart();
  ui_ClockSyncIfEnabled();
  ui_ReminderStart();
}

void mmi_OperationKey(const KeyEvent& key) {
  if (key.held != 0) return;
  if (mmi_PowerDownKeyCheck(key.code)) return;
  if (key.code == 27) {
    mmi_PowerKeyPressed();
    return;
  }
  if (key.code == 26) {
    mmi_PowerKeyReleased();
    return;
  }
  if (!LightModeGate(key)) return;
  if (!mmi_KeyAllowed(key.code, key.action, key.extra)) return;
  mmi_KeyReport(key.code, key.action);
  if (mmi_SupervisionKeyGate(key.code, key.action) && !mmi_KeyFunctionActionOk(key.code, key.action)) return;
  Route(key);
}

bool mmi_KeyAllowed(uint32_t code, uint32_t action, uint32_t extra) {
  const bool blocked = mmi_KeyLockBlocked(code, extra);
  if (!mmi_KeyIsLockKey(code)) {
    if (!blocked) return true;
    if (action == kPress) LockedFeedback();
    return false;
  }
  // The lock key held long locks or unlocks the keypad, once per hold: the
  // screens' own look at the same long press finds the hold already taken.
  if (action == kPress) g.lockKeyHeld = 0;
  if (action == kLong) {
    if (g.lockKeyHeld == 0) {
      g.lockKeyHeld = 1;
      mmi_KeypadLockToggle();
    }
    return true;
  }
  if (!blocked) return true;
  if (action != kRelease) return false;
  // The release that ends a long press of the lock key is its own.
  if (g.lockKeyHeld != 0) {
    g.lockKeyHeld = 0;
    return false;
  }
  LockedFeedback();
  return false;
}

bool mmi_SupervisionKeyGate(uint32_t code, uint32_t action) {
  if (!mmi_AnySupervisionActive()) return false;
  const uint32_t s = mmi_SupervisionLastState();
  if (code == 23) {
    if ((s <= 2 || s == 4 || s == 6) && mmi_HeadOption4(Head()) == 0) {
      if (action == kPress) mmi_SupervisionStateSet(4);
      if (action == kRelease) mmi_SupervisionStateSet(5);
    }
    return false;
  }
  if (action == kRelease || code == 24) {
    if (s == 2) {
      mmi_SupervisionStateSet(0);
      mmi_IndicateAccept();
      return true;
    }
    mmi_SupervisionStateSet(2);
    return false;
  }
  return s == 2;
}

bool mmi_KeyFunctionActionOk(uint32_t code, uint32_t action) {
  uint32_t slot = 0;
  if (!mmi_ButtonKeyIndex(code, &slot)) return false;
  if (action != kShort && action != kLong) return true;
  uint32_t mask = 0;
  if (!mmi_ButtonFindFunction(slot, kFunctionAttribute, &mask)) return false;
  return (mask & (action == kShort ? 1u : 2u)) != 0;
}

void mmi_PositionSwitchKey(const KeyEvent& key) {
  if (!mmi_StartupNotDone()) {
    if (key.action == kPress) mmi_BacklightRestart(1);
    if (key.action == kPress || key.action == kRelease) ui_KeyEventHandle(key);
    return;
  }
  if (Reduced()) {
    if (mmi_ReducedState() == 1) {
      mmi_ReducedStateFeedback();
      return;
    }
    if (key.extra == 0 && RequiredField(MMI_FIELD_REDUCED_POPUP, 1) != 0) {
      if (key.action == kPress) mmi_ReducedStatePopup();
      return;
    }
  }
  if (key.action == kPress) {
    if (mmi_HeadOption4(Head()) == 0) mmi_BacklightRestart(1);
    // During a call's set-up or hold the press goes to the screens as at
    // other times: the home screen's call view acts on it.
    ui_KeyEventHandle(key);
  } else if (key.action == kRelease) {
    ui_KeyEventHandle(key);
  }
}

void mmi_KeyReplay(const KeyEvent& key) {
  if (!mmi_KeyAllowed(key.code, key.action, key.extra)) return;
  mmi_KeyReport(key.code, key.action);
  const bool gate = mmi_SupervisionKeyGate(key.code, key.action);
  if ((!gate || mmi_KeyFunctionActionOk(key.code, key.action)) && key.code == 23) mmi_PositionSwitchKey(key);
}

// ---- Message operation of modes 4, 5 and 6 -------------------------------------------

void mmi_OperationMessage(const TaskMessage* m) {
  if (m->id >= 0x1C00 && m->id <= 0x1FFF) {
    if (ModuleMessage(m)) return;
    if (mmi_HeadNotificationRoute(m)) return;
  } else if (EventBefore(m)) {
    return;
  }
  mmi_CommonMessage(m);
}

bool mmi_HeadNotificationRoute(const TaskMessage* m) {
  if (!Has(m, 12)) return true;
  const uint8_t* p = Bytes(m);
  // A linked unit's messages (sender port 6) are not a head's, except its
  // call texts and prompts; the shared handler still sees them.
  if (p[9] == MMI_SENDER_PORT_HEAD && m->id != 0x1C7F && m->id != 0x1D5F) return false;
  uint8_t slot = 0;
  const bool registered = mmi_HeadIndexForNode(p[10], &slot);
  if (!registered && !In(kHeadIds, sizeof kHeadIds / sizeof kHeadIds[0], m->id)) return false;
  const bool active = mmi_HeadMatches(m);
  if (registered && mmi_PreviewCapture(m)) return true;
  mmi_HeadStateDispatch(m);
  if (!registered) return false;
  if (active || mmi_IsUiNotification(m)) return mmi_NotificationHandle(m) != 0;
  return false;
}

// The head event's feedback: indication 0x3C on with the event's byte and
// popup 889; off clears it and 0x3A, and the slot-2 icon (drawn from the
// heads' events) is asked to redraw; a refused event gives indication 0x38
// and popup 131.
void mmi_Feature1C72On(uint8_t value) {
  mmi_IndicationEvent(1, kIndicationHeadEvent, value);
  (void)ui_ShowPopupText(kTextHeadEventOn);
}

void mmi_Feature1C72Off() {
  mmi_IndicationEvent(0, kIndicationHeadEvent, 0);
  mmi_IndicationEvent(0, kIndicationHeadEventB, 0);
  ui_StatusIconUpdate(kHeadEventIconSlot);
}

void mmi_Feature1C72Denied() {
  mmi_IndicationEvent(1, kIndicationHeadEventDenied, 0);
  (void)ui_ShowPopupText(kTextHeadEventDenied);
}

void mmi_Notify1C72Handle(const TaskMessage* m) {
  if (!Has(m, 20)) return;
  const uint8_t* p = Bytes(m);
  const bool severalHeads = mmi_HeadCount() > 1;
  switch (sys_GetBe32(p + 16)) {
    case 0:
      if (severalHeads) mmi_PostPersRequest1CC1(2, 0);
      mmi_Feature1C72Off();
      mmi_ToggleKindIs12Action();
      break;
    case 1:
      mmi_Feature1C72On(p[12]);
      if (severalHeads && !mmi_HeadLinkIsThreeOrFour(Head()) && mmi_PowerStateRunning()) mmi_PostPersRequest1CC1(2, 1);
      break;
    case 2:
      if (Reduced() && mmi_StartupNotDone()) {
        mmi_ReducedStatePopup();
      } else if (ui_InfoFlagGet() == 0) {
        mmi_Feature1C72Denied();
      }
      break;
    default:  // 3..5: no module keeps the feature's dialog, popup or request
      break;
  }
}

// ---- Condition and operation flag -----------------------------------------------------

void mmi_ConditionSet(uint32_t value) {
  const auto v = static_cast<int32_t>(value);
  if (v == g.condition) return;
  g.condition = v;
  if (v == 1) {
    if (g.conditionSent == 0) mmi_ConditionReport(1);
    mmi_BacklightForce(4);
    mmi_HoldSet(true, 4);
  } else {
    if (g.conditionSent != 0) mmi_ConditionReport(0);
    mmi_BacklightRelease();
    mmi_HoldSet(false, 4);
  }
}

int32_t mmi_Condition() { return g.condition; }

void mmi_ConditionReport(uint8_t value) {
  alignas(8) uint8_t p[kConditionSize] = {};
  auto* m = reinterpret_cast<TaskMessage*>(p);
  m->size = kConditionSize;
  m->id = MSG_ID_CONDITION_REPORT;
  p[8] = sys_LocalNodeId();
  p[10] = sys_LocalNodeId();
  p[11] = sys_LocalPortId();
  p[ENGINE_BYTES_AT_FIRST] = value;
  sys_SendCopy(TASK_PERS, m);
  g.conditionSent = value;
}

void mmi_OperationFlagSet(uint8_t value) { g.operationFlag = value; }
bool mmi_OperationFlag() { return g.operationFlag != 0; }

// ---- Platform information ----------------------------------------------------------

void mmi_PostPlatformInfo(uint32_t task, uint8_t node, uint8_t port, uint32_t kind) {
  uint8_t* p = mmi_RequestBuild(MMI_PLATFORM_INFO_SIZE, node);
  p[9] = port;
  sys_PutBe32(p + 12, kind);
  const char* name = kind == 0 ? sys_PlatformName() : kind == 3 ? sys_InstanceName() : "";
  const auto n = static_cast<uint8_t>(strnlen(name, MMI_PLATFORM_INFO_NAME_MAX));
  p[17] = n;
  std::memcpy(p + 18, name, n);
  sys_SendMessage(task, MSG_ID_PLATFORM_INFO, reinterpret_cast<TaskMessage*>(p));
}

void mmi_PostPlatformInfoRequest(uint32_t value) {
  uint8_t* p = mmi_RequestBuild(16);
  sys_PutBe32(p + 12, value);
  mmi_RequestSend(MSG_ID_PLATFORM_INFO_REQUEST, p);
}

void mmi_PlatformInfoFor(uint32_t unit, uint32_t value) {
  uint8_t node = 0;
  const bool local = unit == sys_LocalUnitIndex() && mmi_HeadActiveNode(&node) && node == sys_LocalNodeId();
  if (local) {
    mmi_PostPlatformInfo(TASK_UIMMI_ENGINE, sys_LocalNodeId(), 0, value);
  } else {
    mmi_PostPlatformInfoRequest(value);
  }
}

bool mmi_UserTextLoad(char* out, uint32_t size) {
  char text[MMI_USER_TEXT_BYTES] = {};
  (void)nv_Read(MMI_NV_USER_TEXT, text, sizeof text);
  text[MMI_USER_TEXT_BYTES - 1] = '\0';
  if (out != nullptr && size > 0) {
    const size_t n = std::min<size_t>(std::strlen(text), size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
  }
  return text[0] != '\0';
}

void mmi_UserTextSave(const char* text) {
  char stored[MMI_USER_TEXT_BYTES] = {};
  if (text != nullptr) std::memcpy(stored, text, strnlen(text, MMI_USER_TEXT_BYTES - 1));
  if (!nv_BeginUpdate()) return;
  nv_Write(MMI_NV_USER_TEXT, stored, sizeof stored);
  nv_EndUpdate(nullptr);
}

void mmi_OperationInit() {
  g = State{};
  g.condition = 0;
  sys_StartCountBump(&g_startKeyRun);
  g_startKeyTimer = nullptr;
}

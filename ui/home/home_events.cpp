#include "ui/home/home_events.h"

#include <algorithm>
#include <cstring>

#include "core/bitfield.h"
#include "messages/uimmi_engine.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/entry_calls.h"
#include "mmi/heads/supervision.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/indication_map.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/call_alerts.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/heads/location_requests.h"
#include "mmi/low/event_records.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/line_requests.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/dialog_events.h"
#include "ui/dialogs/info_screens.h"
#include "ui/dialogs/level_dialogs.h"
#include "ui/dialogs/output_notices.h"
#include "ui/dialogs/popups.h"
#include "ui/dialogs/screen_helpers.h"
#include "ui/dialogs/prompts.h"
#include "ui/display/frame_buffer.h"
#include "ui/framework/bars.h"
#include "ui/framework/format_text.h"
#include "ui/framework/screen_items.h"
#include "ui/framework/screens.h"
#include "ui/home/home_content.h"
#include "ui/home/home_screen.h"
#include "ui/lists/key_repeat.h"
#include "ui/lists/list_instances.h"
#include "ui/lists/list_screens.h"
#include "ui/home/home_draw.h"
#include "ui/home/home_screen.h"
#include "ui/status_bar/status_bar.h"
#include "ui/entry/entry_screens.h"
#include "ui/position/clock_screen.h"
#include "ui/position/position_display.h"
#include "messages/pers.h"

namespace {

// Home display modes the keys name (ui_HomeMode).
constexpr uint32_t kModeTimedAlert = HOME_MODE_TIMED_ALERT;
constexpr uint32_t kModePendingText = HOME_MODE_PENDING_TEXT;
constexpr uint32_t kModeEmergency = HOME_MODE_EMERGENCY;

constexpr uint32_t kItemStub = 120;
constexpr uint32_t kItemTalkgroup = 271;
constexpr uint32_t kItemDirectCall = 420;
constexpr uint32_t kItemCallEntry = 211;
constexpr uint32_t kItemPhoneEntry = 133;
constexpr uint32_t kOpenForKey = 0x80000000u;
constexpr uint16_t kEventHomeFocus = MSG_ID_HOME_FOCUS;
constexpr uint16_t kEventPositionOpen = MSG_ID_INDICATOR30_ON;
constexpr uint16_t kEventCallerPosition = 0x8065;

struct Events {
  SwTimer* guardTimer = nullptr;
  SwStartCount guardRun = {};
  uint8_t guardFlag = 1;  // set: keys for a running entry are taken
  uint8_t alertPending = 0;
  uint8_t emergencyKeys = 0;  // the emergency's cancel key is enabled
  uint32_t messagesSeen = 0;
};
Events g;

// ---- Message fields (the row's size was checked) ----

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }
uint32_t U32(const TaskMessage* m, uint32_t at) { return sys_GetBe32(Bytes(m) + at); }
uint16_t U16(const TaskMessage* m, uint32_t at) { return sys_GetBe16(Bytes(m) + at); }
uint8_t U8(const TaskMessage* m, uint32_t at) { return Bytes(m)[at]; }

bool Need(const TaskMessage* m, uint32_t bytes) {
  if (m->size >= bytes) return true;
  log_Error(UI_LOG_HOME_SHORT, HAL_HERE(), m->id, m->size);
  return false;
}

// A text at `at` whose length is the byte before it, cut to the message and
// to the buffer.
void TextAt(const TaskMessage* m, uint32_t at, char* out, uint32_t size) {
  out[0] = '\0';
  if (at == 0 || m->size <= at) return;
  uint32_t n = U8(m, at - 1);
  n = std::min<uint32_t>(n, m->size - at);
  n = std::min<uint32_t>(n, size - 1);
  std::memcpy(out, Bytes(m) + at, n);
  out[n] = '\0';
}

uint8_t Head() { return mmi_CurrentHeadIndex(); }

void Indication(uint32_t id) { mmi_IndicationEvent(1, id, 0); }
void Popup(uint32_t text) { (void)ui_ShowPopupText(text); }
void PopupFlagged(uint32_t text) { (void)ui_ShowPopupTextFlagged(text); }
void Accept() { mmi_IndicateAccept(); }
void Reject() { mmi_IndicateReject(); }
void Update(QwWindow* screen) { ui_HomeUpdate(screen); }
void ReturnHome() { ui_HomeReturnSchedule(); }
void Open(QwWindow* screen, uint32_t item, uint32_t param = 0) { (void)ui_ScreenOpen(screen, item, param); }

// The entry open over the home screen: an entry screen on top, whose keys
// and messages bubbled down to the home screen unconsumed.
bool EntryOpen() { return ui_EntryScreenActive(); }

// Closes that entry; false when none was open.
bool EntryClose() {
  if (!EntryOpen()) return false;
  (void)ui_ScreenCloseLevels(ui_TopScreen(), 1);
  return true;
}

// ---- Key guard ----

void GuardExpired(void* args) {
  uint32_t run = 0;
  std::memcpy(&run, args, sizeof run);
  if (sys_StartCountCurrent(&g.guardRun, run)) ui_HomeRepeatFlagSet();
}

// Timer context: only posts.
void GuardFired() {
  void* args = sys_PostCall(TASK_UIMMI_ENGINE, GuardExpired, sizeof(uint32_t));
  const uint32_t run = sys_StartCountNow(&g.guardRun);
  std::memcpy(args, &run, sizeof run);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void GuardDelete() {
  sys_StartCountBump(&g.guardRun);
  if (g.guardTimer != nullptr) sys_TimerDelete(&g.guardTimer);
}

// ---- Keys ----

// An item bound to a soft key: item 120 runs the stub; others open when
// available. Items 0 and 1 (none, the home screen) open nothing.
bool OpenBound(QwWindow* screen, uint32_t item) {
  if (item == kItemStub) {
    ui_HomeStub();
    Accept();
    return true;
  }
  if (item <= UI_ITEM_HOME || !ui_ItemAvailable(item, 0, 0)) return false;
  Open(screen, item);
  return true;
}

bool IsScrollHeadKind(uint32_t kind) { return (kind >= 9 && kind <= 12) || kind == 14; }

void ScrollKey(QwWindow* screen, HomeScreenState* r, uint32_t key) {
  Update(screen);
  const uint32_t kind = mmi_SettingKind43Get(Head()) != 0 ? 16 : r->scrollKind;
  if (r->scroll1 == 0 && r->scroll2 == 0) {
    if (kind != 5) Reject();
    return;
  }
  bool allowed = true;
  if (IsScrollHeadKind(kind)) {
    allowed = !mmi_HeadEventActive(Head());
  } else if (kind == 1 || kind == 8) {
    allowed = ui_ItemAvailable(3, 0, 0);
  } else if (kind == 0 || kind == 6 || kind == 7) {
    allowed = ui_ItemAvailable(2, 0, 0);
  }
  if (!allowed) {
    Reject();
    return;
  }
  const bool forward = key == 16;
  switch (kind) {
    case 5:
      return;
    case 6:
      ui_HomeListStep(1, forward);
      return;
    case 7:
      ui_HomeListStep(1, !forward);
      return;
    case 8:
      ui_HomeListStep(0, forward);
      return;
    case 16:
      ui_HomeListStep(44, forward);
      return;
    default:
      break;
  }
  const uint32_t item = r->scrollItem;
  if (item <= UI_ITEM_HOME || !ui_ItemAvailable(item, 0, 0)) {
    Reject();
    return;
  }
  Open(screen, item);
  Accept();
}

void SelectKey(QwWindow* screen, HomeScreenState* r) {
  bool acted = false;
  switch (ui_HomeMode()) {
    case HOME_MODE_ALIAS_CALL:
      if (mmi_CallDisplayState() == 1) {
        mmi_CallAction0();  // the call being set up is taken (action 0)
        Accept();
        acted = true;
      }
      break;
    case HOME_MODE_CALL_PARTY:
      acted = ui_HomeCallAck();
      break;
    case kModeEmergency:
      acted = ui_HomeEmergencyCancelAllowed();
      ui_HomeEmergencyCancel();
      break;
    case kModePendingText:
      Reject();
      acted = true;
      break;
    default:
      break;
  }
  if (acted) return;
  Update(screen);
  if (!OpenBound(screen, r->selectItem)) Reject();
}

void KeypadKey(QwWindow* screen, uint32_t value, uint32_t key) {
  const uint32_t mode = ui_HomeMode();
  if (key <= 10) {
    if (mode == kModeEmergency) return;
    (void)EntryClose();
  }
  if (mode == kModeTimedAlert || mode == kModePendingText) {
    Reject();
    return;
  }
  ui_HomeDigitKey(screen, screen->parent, value);
}

void OnKey(QwWindow* screen, uint32_t value) {
  const uint32_t key = value & HOME_KEY_CODE_MASK;
  ui_HomeAliasRefresh();
  ui_HomeIndicationDefer();
  if (key < 1 || key > 24) return;
  HomeScreenState* r = ui_HomeRecord(screen);
  if (r == nullptr) return;
  if (key <= 12) {
    KeypadKey(screen, value, key);
  } else if (key == 13) {
    const bool quiet = mmi_KeyIsLockKey(13) && mmi_KeypadLockState() == 0 && r->backItem == UI_ITEM_HOME &&
                       ui_HomeMode() == HOME_MODE_NORMAL && !mmi_HeadOptionPresent();
    if (!quiet) ui_HomeBackKey(screen, screen->parent, key);
  } else if (key == 14) {
    SelectKey(screen, r);
  } else if (key <= 16) {
    ScrollKey(screen, r, key);
  }
  // Keys 17..24: the engine ran the programmable button before the screens
  // saw the key.
}

// ---- Window messages and focus ----

void OnReturnHome(QwWindow* screen) {
  QwWindow* focus = ui_FocusWindow();
  if (focus != nullptr && focus != screen) (void)Qw_WindowReleaseFocus(focus);
  ui_CloseBaseChildren(screen);
  ui_ScreenRaise(screen);
  ui_WindowInvalidate(screen);
}

void OnFocusIn(QwWindow* screen) {
  HomeScreenState* r = ui_HomeRecord(screen);
  ui_HomeIndicationEnable(1);
  ui_HomeLabelsForget();
  if (r != nullptr && r->busyView != 0) {
    ui_StatusAndOverlayHide();
    ui_OverlayRefresh(0);
    return;
  }
  ui_TopBarStatus(0, 0);
  ui_OverlayRefresh(0);
  ui_EntryPrepareCall(r != nullptr ? r->numberItem : 0);
  sys_SendEvent(TASK_UIMMI_ENGINE, kEventHomeFocus, 0);
}

// ---- Engine messages ----

void Message1C0F(QwWindow* screen, const TaskMessage* m) {
  if (!Need(m, 24)) return;
  const uint32_t kind = U32(m, 12);
  const uint32_t indication = U32(m, 16);
  const uint32_t reason = U32(m, 20);
  bool newAlert = false;
  if (kind == 1 || kind == 7) {
    switch (indication) {
      case 2:
        Indication(139);
        Popup(10);
        break;
      case 4:
        Indication(57);
        Popup(6);
        break;
      case 5:
        if (mmi_StartupNotDone()) {
          ui_HomeCallRestore();
          ui_NoticeTimerStart(0);
        }
        ui_HomePartyTitleAllow();
        ui_HomeEmergencyCheckEnd();
        break;
      case 6:
        if (mmi_HeadAliasFlag()) ui_HomeCallAliasPopup();
        break;
      case 8:
        ui_HomeCallRestore();
        break;
      case 12:
        Indication(57);
        Popup(25);
        break;
      case 15:
        g.alertPending = 1;
        newAlert = true;
        mmi_AlertStart();
        ui_HomePopup35();
        break;
      case 16:
        Indication(138);
        break;
      case 17:
      case 31:
        mmi_AlertStop();
        break;
      case 19:
        ui_HomeCallRestore();
        Indication(139);
        Popup(331);
        break;
      case 22:
        ui_HomeCallRestore();
        Accept();  // the short tone
        break;
      case 23:
      case 26:
        if (mmi_StartupNotDone()) {
          Indication(102);
          Popup(indication == 23 ? 179 : 691);
          ui_HomeCallRestore();
        }
        break;
      case 24:
        ui_HomeCallRestore();
        Indication(80);
        Popup(382);
        break;
      case 25:
        if (reason != 4) {
          Indication(57);
          Popup(476);
        }
        ui_HomeCallViewClear();
        break;
      case 28:
        ui_HomeCallRestore();
        Indication(80);
        PopupFlagged(20);
        break;
      case 30:
        PopupFlagged(383);
        break;
      case 37:
        (void)ui_HomeNotifyDialog(screen, kind, indication);
        break;
      default:
        break;
    }
  } else if (kind == 2) {
    if (mmi_HeadCallState() == 1) {
      ui_HomeCallSubstitute();
      mmi_HeadCallStateSet(2);
    }
    if (mmi_HeadSpecialCallState()) {
      char name[HOME_ALIAS_CHARS + 1];
      mmi_HeadNameCopy(Head(), name, sizeof name);
      ui_HomeCallViewTextSet(18);
      ui_HomeCallViewCopy(name);
      ui_HomeCallViewSet(3);
    }
  } else if (kind == 3) {
    const uint32_t state = mmi_HeadCallState();
    if (ui_HomeHeadLinkedB() && state != 4 && state != 6 && state != 8 && ui_HomeCallViewNone()) {
      ui_HomeCallPartyNotice(reason);
    }
  } else if (kind == 6) {
    char name[HOME_CALL_TEXT_CHARS + 1] = {};
    (void)mmi_HeadCallName(Head(), name, sizeof name);
    ui_HomeCallPartyTexts(name, "");
  }
  Update(screen);
  if (g.alertPending != 0 && !newAlert) {
    g.alertPending = 0;
    mmi_AlertEnd();
  }
}

void Message1C13(QwWindow* screen, const TaskMessage* m) {
  HomeFrame f{};
  if (!ui_HomeFrameRead(m, &f)) {
    log_Error(UI_LOG_HOME_SHORT, HAL_HERE(), m->id, m->size);
    return;
  }
  ui_HomeCallerLineClear();
  // A shown frame is the call display's current record already: the engine
  // stored it before the screens saw the message.
  if (f.kind == 1 && mmi_FrameShown(m)) {
    ui_HomeAliasViewSet(false);
    ui_HomeReturnFlushNow();
    if ((f.state == 5 || f.state == 6) && f.link == 1) {
      ui_HomeEmergencyData(m);
    } else {
      ui_HomeCallAliasSet(m);
    }
    return;
  }
  ui_HomeCallEventDispatch(m, screen);
}

// The number is the party record's unit, where the unit call and the
// interconnect put it (messages/uimmi_engine.h).
void Message1C21(QwWindow* screen, const TaskMessage* m) {
  if (!Need(m, PARTY_NOTICE_AT_UNIT + 4)) return;
  if (!mmi_HeadSpecialCallState()) {
    char text[HOME_CALL_TEXT_CHARS + 1];
    char format[HOME_CALL_TEXT_CHARS + 1];
    if (U8(m, PARTY_NOTICE_AT_TALKGROUP) != 0) {
      ui_TextGet(324, text, sizeof text);
    } else if (!mmi_HeadCallName(Head(), text, sizeof text) || text[0] == '\0') {
      ui_TextGet(323, format, sizeof format);
      (void)ui_FormatText(text, sizeof text, format, {U32(m, PARTY_NOTICE_AT_UNIT)});
    }
    ui_HomeCallViewSet(1);
    ui_HomeSetCallText(0, text);  // ends in an update
  }
  ui_HomeRepeatTimerStart();
  (void)screen;
}

void Message1C72(QwWindow* screen, const TaskMessage* m) {
  if (!Need(m, 20)) return;
  const uint32_t value = U32(m, 16);
  if (value == 0) {
    ui_HomeUpdatePass(screen);
    if (!mmi_EngineHoldsKeyGuard()) {
      GuardDelete();
      g.guardFlag = 0;
    }
  } else if (value == 1 && mmi_HeadRadioMode(Head()) == 3) {
    ui_HomeRepeatTimerStart();
  }
}

void Message1C7F(QwWindow* screen, const TaskMessage* m) {
  if (!Need(m, 109)) return;
  if (U8(m, 108) != 0) {
    char text[HOME_CALL_TEXT_CHARS + 1];
    TextAt(m, 17, text, sizeof text);
    ui_HomeSetCallText(U8(m, 14), text);
    return;
  }
  ui_HomeTextsClear();
  ui_HomeAliasViewSet(false);
  ui_HomeTalkgroupInfo(nullptr);  // ends in an update: the new channel text shows
  (void)screen;
}

void Message1CAA(QwWindow* screen, const TaskMessage* m) {
  if (!Need(m, 24)) return;
  const uint32_t value = U32(m, 16);
  const uint32_t kind = U32(m, 20);
  if (value == 0 && kind == 0) {
    ui_HomeUpdateUnlessIdle();
    ui_HomeAliasViewSet(false);
  } else if (value <= 1 && kind == 1) {
    (void)EntryClose();
  } else {
    log_Error(UI_LOG_HOME_KIND, HAL_HERE(), m->id, value << 8 | (kind & 0xFF));
  }
  (void)screen;
}

void Message1CAE(QwWindow* screen, const TaskMessage* m) {
  if (!Need(m, 16)) return;
  const uint32_t kind = U32(m, 12);
  if (kind == 1) {
    ui_HomeIndicationPending(1, false);
  } else if (kind == 0) {
    if (!mmi_StartupNotDone()) {
      ui_NoticeSlotClear(5);
      ui_NoticeSlotClear(6);
      ui_HomeAliasViewSet(false);
      Update(screen);
    }
  } else if (kind > 4) {
    log_Error(UI_LOG_HOME_KIND, HAL_HERE(), m->id, kind);
  }
}

// Trunking's group key state: name state +12 (0 named), the name's length
// +16 and the name from +17 (at most 14 characters), as its sender lays it.
void Message1CBB(QwWindow* screen, const TaskMessage* m) {
  if (!Need(m, 17)) return;
  const uint32_t kind = U32(m, 12);
  char text[HOME_LINE_CHARS + 1];
  if (kind == 1) {
    ui_HomeLine2TextSet(ui_TextGet(300, text, sizeof text));
  } else if (kind == 0 && U8(m, 16) != 0) {
    constexpr uint32_t kNameMax = 14;
    TextAt(m, 17, text, sizeof text < kNameMax + 1 ? sizeof text : kNameMax + 1);
    ui_HomeLine2TextSet(text);
  }
  ui_HomeLine2StatusSet(kind <= 1 ? 2 : 0);
  Update(screen);
}

void Message1CFA(QwWindow* screen, const TaskMessage* m) {
  if (!Need(m, 16)) return;
  const uint32_t kind = U32(m, 12);
  uint8_t slot = 0;
  if (!mmi_HeadIndexForNode(U8(m, 10), &slot)) {
    log_Error(UI_LOG_HOME_NO_HEAD, HAL_HERE(), U8(m, 10), kind);
    return;
  }
  if (kind == 0) {
    ReturnHome();
  } else if (kind == 3 && slot == Head()) {
    Open(screen, 274);
  }
}

void Message1CFE(QwWindow* screen, const TaskMessage* m) {
  if (!Need(m, 16)) return;
  switch (U32(m, 12)) {
    case 3:
      ui_HomeCallerPositionSet(m, 1);
      return;
    case 4:
      ui_HomeCallerPositionSet(m, 2);
      sys_SendEvent(TASK_UIMMI_ENGINE, kEventCallerPosition, 0);
      return;
    case 1:
      if (ui_HomeStatusFlags() == 1) return;
      ui_HomeReturnFlushNow();
      Open(screen, 275);
      return;
    default:
      return;
  }
}

// Kind rows: the message's u32 kind at +12 (16 bytes).
bool Kind(const TaskMessage* m, uint32_t* kind) {
  if (!Need(m, 16)) return false;
  *kind = U32(m, 12);
  return true;
}

void OnMessage(QwWindow* screen, const TaskMessage* m) {
  g.messagesSeen++;
  if (ui_HomeListMessage(m)) return;
  uint32_t kind = 0;
  switch (m->id) {
    case 0x1C0B:
      if (!Need(m, 24)) return;
      kind = U32(m, 12);
      if (kind == 1 && U32(m, 20) == 2) {
        ui_TopBarTime(0, 0);
        (void)mmi_EngineModeSet(MMI_MODE_OPERATION, false);
      } else if (kind == 5 || kind == 6) {
        ui_WindowInvalidate(screen);
      }
      return;
    case 0x1C0F:
      Message1C0F(screen, m);
      return;
    case MSG_ID_PREVIEW_RESULT:
      (void)ui_ListChannelNotice(ui_ScreenRecord(screen), m);
      return;
    case MSG_ID_CALL_FRAME:
      Message1C13(screen, m);
      return;
    case MSG_ID_ALERT_TAKEN:
      Update(screen);
      return;
    case MSG_ID_REQUEST_RESULT:
      ui_HomeScanState(m);
      return;
    case MSG_ID_RECEIVED_RECORDS:
      if (ui_HomeHeadLinkedB() && mmi_CurrentHeadCallActive()) {
        if (mmi_HeadTalkgroup(Head())) {
          ui_HomeCallViewTalkgroup();
        } else {
          ui_HomeCallViewParty(m);
        }
        Update(screen);
      } else {
        char name[HOME_ALIAS_CHARS + 1] = {};
        (void)mmi_HeadCallName(Head(), name, sizeof name);
        ui_HomeAliasShow(1, false, name, "");
      }
      return;
    case MSG_ID_PARTY_NOTICE:
      Message1C21(screen, m);
      return;
    case MSG_ID_CHANNEL_SERVICE_REQUEST:
      ui_HomeKeyFeature(m, screen);
      return;
    case 0x1C2A:
    case 0x1C3D:
    case 0x1C3F:
    case 0x1C40:
    case 0x1C48:
      return;  // the shared notification handler applied them
    case 0x1C42:
      if (!Need(m, 296)) return;
      // The show flag is the byte at +292, as the unit services set it (1).
      if (ui_HomeStatusFlags() != 1 && U8(m, 292) != 0) ui_MessageNoticeShow(screen, m);
      return;
    case 0x1C4B:
      if (!Kind(m, &kind)) return;
      if (kind == 0) ReturnHome();
      Update(screen);
      return;
    case 0x1C4C:
      ui_HomeEntryOpen(screen, m);
      return;
    case 0x1C5A:
      ui_ChoiceNotifyApply(m);
      return;
    case 0x1C5C:
      if (!Need(m, 20)) return;
      ui_HomeTextMessage(U32(m, 12), U32(m, 16));
      Update(screen);
      if (U32(m, 12) == 8 && U32(m, 16) == 1) Popup(260);
      return;
    case 0x1C62:
      // No supervision view keeps a state of its own: the home screen stays.
      if (kind == 3 && mmi_SupervisionAlertShown()) ReturnHome();
      return;
    case 0x1C65:
      if (Kind(m, &kind) && (kind == 4 || kind == 5)) Update(screen);
      return;
    case 0x1C68:
      if (Kind(m, &kind) && kind == 1) Open(screen, 152);
      return;
    case 0x1C72:
      Message1C72(screen, m);
      return;
    case 0x1C74:
      if (!Need(m, 17)) return;
      if (U32(m, 12) == 0 && U8(m, 16) == 0) ui_PositionUnavailable();
      return;
    case 0x1C75:
      if (!Need(m, 13)) return;
      if (U8(m, 12) == 0) return;
      ui_HomeReturnFlushNow();
      Open(screen, 75);
      sys_SendEvent(TASK_UIMMI_ENGINE, kEventPositionOpen, 0);
      ui_PositionFromReply(m);
      ui_WindowInvalidate(screen);
      return;
    case 0x1C7F:
      Message1C7F(screen, m);
      return;
    case 0x1C80:
      if (!Need(m, 28)) return;
      if (U32(m, 20) == 2 && U32(m, 24) == 1) {
        ui_HomeClearCallText(U8(m, 16));
      } else if (U32(m, 20) == 1 && U32(m, 24) == 2) {
        if (!EntryClose()) Reject();
      }
      return;
    case 0x1C81:
      if (!Need(m, 13)) return;
      if (U8(m, 12) != 0) {
        char text[HOME_CALL_TEXT_CHARS + 1];
        TextAt(m, 17, text, sizeof text);
        ui_HomeSetCallText2(text);
      } else {
        Update(screen);
      }
      return;
    case 0x1C82:
      if (Need(m, 127) && U8(m, 126) != 0) Update(screen);
      return;
    case 0x1C86:
      if (!Need(m, 24)) return;
      if (U32(m, 16) == 0) return;
      kind = U32(m, 20);
      if (kind == 1) {
        ui_NoticeSlotClear(2);
      } else if (kind == 2) {
        ui_HomeTextsEmergency();
      } else if (kind >= 3 && kind <= 5) {
        Update(screen);
      }
      return;
    case MSG_ID_EMERGENCY_STATUS:
      if (!Need(m, 19)) return;
      kind = U32(m, 12);
      if (mmi_EngineMode() != MMI_MODE_ACCESS_CODE && kind != 4) ui_HomeReturnFlushNow();
      ui_HomeNoticeMessage(kind, U8(m, 18));
      return;
    case MSG_ID_CHANGE_RESULT:
      Message1CAA(screen, m);
      return;
    case 0x1CAB:
      ui_HomeUpdateUnlessIdle();
      ui_HomeAliasViewSet(false);
      if (!mmi_HoldActive()) Update(screen);  // the update draws the new channel
      return;
    case MSG_ID_LIST_MEMBER_RESULT:
    case 0x1CAF:
      if (!Need(m, 24)) return;
      ui_ListResultPopup(screen, U16(m, 12), U32(m, 16), U32(m, 20));
      ui_ListNotifyStore(m);
      return;
    case MSG_ID_ADDRESS_RESULT:
      Message1CAE(screen, m);
      return;
    case 0x1CBB:
      Message1CBB(screen, m);
      return;
    case 0x1CBC:
      if (!Kind(m, &kind)) return;
      if (kind == 0) {
        Indication(136);
        Popup(384);
      } else if (kind == 1) {
        Indication(137);
        Popup(376);
      } else if (kind == 2) {
        Indication(137);
        Popup(423);
      }
      return;
    case 0x1CD2:
      ui_ChoiceNotifyApply2(m);
      return;
    case MSG_ID_MEASURE_ANSWER:
      if (Kind(m, &kind) && kind == 14 && ui_PendingAccepts(m)) Open(screen, 222);
      return;
    case 0x1CE9:
      ui_NetworkListStore(m);
      return;
    case 0x1CEA:
      // The dialog reads its text and time from its own request.
      Open(screen, 154);
      return;
    case 0x1CF5:
      Accept();
      Update(screen);  // the update draws the new channel
      return;
    case 0x1CFA:
      Message1CFA(screen, m);
      return;
    case 0x1CFB:
      if (Kind(m, &kind) && kind == 0) Update(screen);
      return;
    case 0x1CFE:
      Message1CFE(screen, m);
      return;
    case 0x1CFF:
      // Answers of kinds 6..9 are the location requests' replies: their popups.
      if (Need(m, 16) && U32(m, 12) >= 6 && U32(m, 12) <= 9) mmi_LocationReplyPopup(m);
      return;
    case 0x1D13:
      if (!Need(m, 14)) return;
      if (mmi_EngineMode() == MMI_MODE_OPERATION && U8(m, 12) != 0 && U8(m, 13) != 0) {
        ReturnHome();
        Popup(379);
      }
      return;
    case 0x1D38:
      ui_BaseScreenOpen143(0);
      return;
    case 0x1D57:
      ui_PromptRequest(screen, m);
      return;
    case 0x1D59:
      (void)ui_PromptUpdate(screen, m);
      return;
    case 0x8002:
      (void)EntryClose();
      return;
    case UI_EVENT_INACTIVITY:
      if (EntryOpen()) {
        Update(screen);
      } else {
        ReturnHome();
      }
      return;
    case 0x8009:
    case MSG_ID_CONTROL_SHARED:
    case 0x803C:
    case 0x803D:
      (void)ui_HomeEngineMessage(m);
      return;
    case 0x8033:
      (void)ui_HomeEngineMessage(m);
      return;
    case 0x800C:
      ui_HomeTextsPendingSet();
      return;
    case 0x801A:  // the access code mode starts: its secret entry opens
      (void)ui_SecretEntryOpen(0);
      return;
    case UI_EVENT_ENGINE3: {
      if (!Need(m, 16)) return;
      const ScreenOpenRequest request{U32(m, 8), U32(m, 12), nullptr};
      (void)ui_ScreenOpenFromRequest(&request);
      return;
    }
    case 0x8023:
      if (const PopupMessage* popup = ui_PopupOf(m)) ui_PopupReceive(popup, screen);
      return;
    case 0x8025:
    case MSG_ID_HOME_FOCUS:
    case 0x805E:
      Update(screen);
      return;
    case MSG_ID_START_SCREEN:
      ui_HomeOpenItem72();
      return;
    case 0x8028:
      ui_HomeOpenItem376();
      return;
    case 0x8029:
      ui_Item73Open(screen);
      return;
    case 0x802E:
      ui_PositionGridDiscard(m);
      return;
    case 0x8031:
      (void)EntryClose();
      ReturnHome();
      return;
    case MSG_STATUS_BAR_REDRAW:
      ui_StatusBarInvalidate();
      return;
    case MSG_STATUS_ICON_UPDATE:
      ui_StatusIconRefresh(m);
      return;
    case MSG_ID_INDICATOR30_ON:
    case MSG_ID_INDICATOR30_OFF:
      if (!Need(m, 9)) return;
      if (m->id == MSG_ID_INDICATOR30_ON) {
        mmi_Indicator30On(U8(m, 8));
      } else {
        mmi_Indicator30Off(U8(m, 8));
      }
      return;
    case 0x8050:
      ui_ClockScreenOpenEdit();
      return;
    case UI_EVENT_SCREEN_REFRESH:
      ui_HomeReturnFlushNow();
      return;
    case MSG_ID_DISPLAY_FLIP:
      ui_DisplayFlipToggle();
      Accept();
      return;
    default:
      // Popups arriving as their own messages open on the home screen.
      if (const PopupMessage* popup = ui_PopupOf(m)) ui_PopupReceive(popup, screen);
      return;
  }
}

}  // namespace

// ---- Handler ----

int ui_HomeScreenHandler(QwEvent* e) {
  QwWindow* screen = e->window;
  switch (e->type) {
    case QW_EVENT_KEY_DOWN:
      OnKey(screen, static_cast<uint32_t>(e->arg1));
      return 1;
    case QW_EVENT_MESSAGE:
      if (e->arg1 == 1) OnReturnHome(screen);
      return 1;
    case QW_EVENT_FOCUS_IN:
      OnFocusIn(screen);
      return 1;
    case QW_EVENT_FOCUS_OUT:
      ui_HomeIndicationEnable(0);
      return 1;
    case QW_EVENT_MAPPED:
      if (HomeScreenState* r = ui_HomeRecord(screen)) {
        if (r->area != nullptr) Qw_WindowMap(r->area);
      }
      return 1;
    case QW_EVENT_DESTROYED:
      ui_EntryHomeScreenSet(nullptr);
      ui_HomeScreenDestroyed(screen);
      ui_ScreenWindowFree(screen);
      return 1;
    case QW_EVENT_ENGINE: {
      const auto* m = reinterpret_cast<const TaskMessage*>(e->arg1);
      if (m != nullptr) OnMessage(screen, m);
      return 1;
    }
    case QW_EVENT_REFRESH:
      if (HomeScreenState* r = ui_HomeRecord(screen)) {
        r->desc.font0 = ui_FontGet(2);
        r->desc.font1 = ui_FontGet(3);
      }
      return 1;
    default:
      return 1;
  }
}

// ---- Keys ----

void ui_HomeBackKey(QwWindow* screen, QwWindow*, uint32_t key) {
  HomeScreenState* r = ui_HomeRecord(screen);
  if (r == nullptr) return;
  if (EntryClose()) {
    Accept();
    Update(screen);
    return;
  }
  const uint32_t item = r->backItem;
  if (ui_ItemAvailable(item, 0, 0)) {
    switch (item) {
      case kItemStub:
        ui_HomeStub();
        Accept();
        return;
      case kItemTalkgroup:
        Open(screen, item, mmi_HeadSelectedTalkgroup());
        return;
      case kItemDirectCall:
        if (mmi_CurrentHeadCallActive() && mmi_HeadDirectCallAllowed()) {
          mmi_CallRequestUnit(mmi_HeadCallId());
        } else {
          log_Error(UI_LOG_HOME_CALL, HAL_HERE(), mmi_HeadCallId(), 0);
        }
        return;
      case 0:
      case UI_ITEM_HOME:
        Accept();
        return;
      default:
        Open(screen, item);
        return;
    }
  }
  switch (ui_HomeMode()) {
    case HOME_MODE_ALIAS:
      ui_HomeAliasStop();
      ui_HomeAliasViewSet(false);
      break;
    case HOME_MODE_RECEPTION:
    case HOME_MODE_CALL_PARTY:
      (void)mmi_CallCloseIfActive();  // the shown call ends, the next one shows
      break;
    case HOME_MODE_CALL4:
      mmi_CallCloseFromState4();
      break;
    case HOME_MODE_TIMED_ALERT:
      mmi_TimedAlertEnd();
      break;
    case HOME_MODE_NOTICE:
      ui_HomeNoticeFlagSet(0);
      break;
    case HOME_MODE_CALL_VIEW:
      ui_HomeCallViewClear();
      break;
    case kModeEmergency:
      ui_HomeEmergencyEnd(1);
      break;
    default:
      Update(screen);
      if (!mmi_KeyIsLockKey(key)) Reject();
      return;
  }
  Update(screen);
  Accept();
}

void ui_HomeDigitKey(QwWindow* screen, QwWindow*, uint32_t value) {
  HomeScreenState* r = ui_HomeRecord(screen);
  if (r == nullptr) return;
  uint32_t key = value & HOME_KEY_CODE_MASK;
  const uint8_t head = Head();
  Update(screen);
  const uint32_t item = r->numberItem;
  if (EntryOpen()) {
    // The entry on top left the key to the home screen: while the key guard
    // runs it is refused, else it has nothing more to do.
    if (g.guardFlag == 0) Reject();
  } else {
    if ((item == 135 || item == 136 || item == 181) && (key == 11 || key == 12)) {
      const uint32_t kind = mmi_HeadCallKind(head);
      const uint32_t shift = kind == 1 ? 11 : (kind == 10 || kind == 11) ? 22 : 0;
      if (key < shift + 2) return;  // maps below 2: consumed
      key -= shift;
    }
    if (item == 0) return;
    if (mmi_CallActive() && item != kItemCallEntry) {
      Reject();
      return;
    }
    if (item == kItemPhoneEntry && mmi_HoldActive()) {
      Reject();
      return;
    }
    const uint32_t param = (value & ~HOME_KEY_CODE_MASK) | key;
    (void)ui_ScreenOpenFor(screen, item, param | kOpenForKey, 0);
  }
  ui_TopBarStatus(0, 0);
}

bool ui_HomeCallAck() {
  if (!mmi_CallDisplayMode7() || mmi_CurrentHeadCallActive()) return false;
  const uint32_t ack = mmi_HeadCallId();
  if (ack == 0) return false;
  mmi_PostPersRequest1C49(static_cast<uint16_t>(ack), 0, 17, 3);  // service type 17 at +16
  return true;
}

void ui_HomeEmergencyCancel() {
  // A second press before the view is rebuilt finds the key disabled: one
  // cancel request per emergency shown.
  if (g.emergencyKeys == 0 || !ui_HomeEmergencyCancelAllowed()) return;
  const uint32_t party = ui_HomeEmergencyPartyId();
  g.emergencyKeys = 0;
  ui_HomeEmergencyEnd(2);
  mmi_PostPersRequest1C49(static_cast<uint16_t>(party), 0, 16, 3);  // service type 16 at +16
}

void ui_HomeEmergencyKeys(uint32_t mode) {
  g.emergencyKeys = mode == kModeEmergency && ui_HomeEmergencyCancelAllowed() ? 1 : 0;
}

void ui_HomeAliasRefresh() { ui_HomeAliasStop(); }

// ---- Key guard ----

void ui_HomeRepeatTimerStart() {
  g.guardFlag = 0;
  if (g.guardTimer == nullptr) g.guardTimer = sys_TimerCreateFn(GuardFired);
  sys_StartCountBump(&g.guardRun);
  sys_TimerStart(g.guardTimer, HOME_KEY_GUARD_MS);
}

void ui_HomeRepeatFlagSet() { g.guardFlag = 1; }
bool ui_HomeRepeatFlag() { return g.guardFlag != 0; }

// ---- Message helpers ----

void ui_HomeKeyFeature(const TaskMessage* m, QwWindow* screen) {
  if (!Need(m, 32)) return;
  const uint32_t feature = U8(m, 15);
  const uint32_t number = U16(m, 12);
  const uint32_t id = U32(m, 16);
  const uint32_t value = U16(m, 22);
  const uint32_t flags = U32(m, 28);
  if (feature == 0) return;  // no feature: nothing to run
  if (feature == 102) {
    Accept();
    ui_OpenUnitPicker(number, id, value, flags);
  } else {
    mmi_ChoiceFeatureCall(number, value, flags, id, feature, U8(m, 24));
  }
  if (U8(m, 20) == 0) Accept();
  (void)screen;
}

void ui_HomeEntryOpen(QwWindow* screen, const TaskMessage* m) {
  if (!Need(m, 25)) return;
  if (U8(m, 24) != 0) return;  // done
  const uint16_t number = U16(m, 12);
  const uint32_t value = U32(m, 16);
  if (U32(m, 20) == 0) {
    mmi_PostPersRequest1C4D(number, value, 0);
    return;
  }
  QwWindow* entry = ui_ScreenOpen(screen, 146, value);
  ui_SelMarkChannelSet(entry, number);
  ui_WindowInvalidate(screen);
}

bool ui_HomeNotifyDialog(QwWindow* screen, uint32_t kind, uint32_t value) {
  if (kind == 3 && value == 36) {
    QwWindow* top = ui_TopScreen();
    if (top != nullptr && top != screen) (void)ui_ScreenCloseLevels(top, 255);
    return true;
  }
  if (kind == 7 && value == 37) {
    PopupFlagged(534);
    return true;
  }
  return false;
}

void ui_CloseBaseChildren(QwWindow* screen) {
  if (screen == nullptr) return;
  const HomeScreenState* r = ui_HomeRecord(screen);
  const QwWindow* kept = r != nullptr ? r->area : nullptr;
  for (QwWindow* c = screen->firstChild; c != nullptr;) {
    QwWindow* next = c->nextSibling;
    if (c != kept) Qw_WindowDestroy(c);
    c = next;
  }
}

void ui_HomeReturnFlushNow() {
  ui_HomeReturnSchedule();
  ui_HomeReturnFlush();
}

void ui_HomeBusyView(QwWindow* screen, bool withText) {
  HomeScreenState* r = ui_HomeRecord(screen);
  if (r == nullptr) return;
  r->busyView = 1;
  if (withText) {
    ui_TextGet(HOME_BUSY_TEXT, r->busyText, sizeof r->busyText);
  } else {
    r->busyText[0] = '\0';
  }
  ui_StatusAndOverlayHide();
  ui_OverlayRefresh(0);
  ui_ScreenSetDrawHandler(screen, ui_HomeBusyDraw);
  ui_WindowInvalidate(screen);
}

bool ui_HomeBusyViewOn(const QwWindow* screen) {
  const HomeScreenState* r = ui_HomeRecord(screen);
  return r != nullptr && r->busyView != 0;
}

uint32_t ui_HomeMessagesSeen() { return g.messagesSeen; }

void ui_HomeEventsBootReset() { g = Events{}; }

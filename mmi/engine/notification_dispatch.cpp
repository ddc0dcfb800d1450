#include "mmi/engine/notification_dispatch.h"

#include <array>
#include <cstring>

#include "core/bitfield.h"
#include "messages/uimmi_engine.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/head_control.h"
#include "mmi/engine/display_link.h"
#include "mmi/engine/message_services.h"
#include "mmi/engine/battery_record.h"
#include "mmi/engine/clock_time.h"
#include "mmi/engine/feature_switch.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/engine/mode_mask.h"
#include "mmi/engine/notice_machine.h"
#include "mmi/engine/operation_modes.h"
#include "mmi/engine/remote_display.h"
#include "mmi/engine/request_display.h"
#include "mmi/engine/preview.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/unit_position.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/buttons.h"
#include "mmi/heads/call_alerts.h"
#include "mmi/heads/head_state.h"
#include "mmi/heads/location_requests.h"
#include "mmi/heads/supervision.h"
#include "mmi/low/backlight.h"
#include "mmi/engine/radio_enable.h"
#include "mmi/engine/status_indications.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/engine/user_notices.h"
#include "mmi/low/event_records.h"
#include "mmi/low/user_feedback.h"
#include "mmi/low/indications.h"
#include "mmi/engine/output_route.h"
#include "mmi/engine/small_operations.h"
#include "pers/core/pers_routing.h"
#include "pers/pers_post.h"
#include "mmi/heads/selectors.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/popups.h"
#include "ui/home/home_content.h"
#include "ui/menus/menu_screens.h"
#include "ui/menus/setting_choices.h"
#include "ui/status_bar/status_bar.h"

namespace {

constexpr uint32_t kHead = 12;  // the payload starts after the address
constexpr uint32_t kTextMax = 128;

struct State {
  uint8_t requestSeen;
};

State g;

uint32_t Word(const MmiNote& n, uint32_t i) { return sys_GetBe32(n.p + kHead + 4 * i); }
uint8_t Byte(const MmiNote& n, uint32_t k) { return n.p[kHead + k]; }
uint16_t U16(const MmiNote& n, uint32_t k) { return sys_GetBe16(n.p + kHead + k); }
// Bytes a message must hold for a read up to payload byte k (inclusive).
constexpr uint16_t UpTo(uint32_t k) { return static_cast<uint16_t>(kHead + k + 1); }
constexpr uint16_t Words(uint32_t count) { return static_cast<uint16_t>(kHead + 4 * count); }

void Deliver(const MmiNote& n) { ui_EventDeliver(n.m); }
void Indication(bool on, uint32_t id) { mmi_IndicationEvent(on ? 1 : 0, id, 0); }
void CurrentLinkRefresh() { mmi_CallAlertRefresh(mmi_CurrentHeadIndex(), false); }

using Action = uint8_t (*)(const MmiNote&);

enum class Take : uint8_t { kNo, kDeliverOnly, kAction };

struct Cell {
  Take take;
  Action act;
  uint16_t need;  // message bytes the action reads
};

struct Row {
  uint16_t id;
  Action act;
  uint16_t need;
};

uint8_t DeliverOnly(const MmiNote& n) {
  Deliver(n);
  return 1;
}

// Runs a handler that takes the note and leaves the message taken.
template <void (*Fn)(const MmiNote&)>
uint8_t Taken(const MmiNote& n) {
  Fn(n);
  return 1;
}

// Runs a stand-in that takes the message and leaves it taken, then delivers
// when asked.
template <void (*Fn)(const TaskMessage*), bool kDeliver = false>
uint8_t Call(const MmiNote& n) {
  Fn(n.m);
  if (kDeliver) Deliver(n);
  return 1;
}

uint8_t A1C04(const MmiNote& n) {
  if (Word(n, 0) != 2) mmi_BacklightOnActivity();
  Deliver(n);
  return 1;
}

uint8_t A1C0F(const MmiNote& n) {
  if (mmi_HeadMatches(n.m)) mmi_OnCallIndication(n.m);
  return 1;
}

uint8_t A1C13(const MmiNote& n) {
  mmi_OnCallFrame(n.m);
  if (mmi_UnitPositionAny()) Indication(false, 188);
  return 1;
}

uint8_t A1C17(const MmiNote& n) {
  Deliver(n);
  mmi_RefreshTimerStart();
  return 1;
}

uint8_t A1C20(const MmiNote& n) {
  if (mmi_HeadMatches(n.m)) mmi_OnCallUpdate(n);
  return 1;
}

uint8_t A1C21(const MmiNote& n) {
  if (mmi_UnitPositionAny()) Indication(false, 188);
  Deliver(n);
  return 1;
}

uint8_t A1C25(const MmiNote&) {
  ui_ShowPopupText(163);
  return 1;
}

uint8_t A1C42(const MmiNote& n) {
  if (mmi_OnNotify1C42(n.m) == 0) Deliver(n);
  return 1;
}

uint8_t A1C47(const MmiNote& n) {
  if (mmi_HeadClassIsNot1()) Deliver(n);
  return 1;
}

uint8_t A1C4B(const MmiNote& n) {
  Deliver(n);
  mmi_RefreshTimerStart();
  return 1;
}

uint8_t A1C60(const MmiNote& n) {
  mmi_SupervisionSwitchNotify(n.m);
  return 1;
}

uint8_t A1C62(const MmiNote& n) {
  mmi_SupervisionStateNotify(n.m);
  Deliver(n);
  return 1;
}

uint8_t A1C68(const MmiNote& n) {
  if (Word(n, 0) == 1) Indication(true, 183);
  Deliver(n);
  return 1;
}

uint8_t A1C6F(const MmiNote& n) {
  mmi_OnNotify1C6F(n.m);
  mmi_FeatureLevelUpdate();
  return 1;
}

uint8_t A1C72(const MmiNote& n) {
  mmi_Notify1C72Handle(n.m);
  Deliver(n);
  mmi_NoticeHold1C72(n.m);
  return 1;
}

uint8_t A1C79(const MmiNote& n) {
  mmi_PressConsumedClear();
  mmi_OnNotify1C79(n.m);
  return 1;
}

uint8_t A1C7B(const MmiNote& n) {
  const uint16_t v = sys_GetBe16(n.p + PERS_REPLY_1C7B_AT_VALUE);
  if (v <= 3) Indication(true, 45u + v);
  return 1;
}

uint8_t A1C7F(const MmiNote& n) {
  g.requestSeen = mmi_OnNotify1C7F(n, g.requestSeen);
  return 1;
}

uint8_t A1C80(const MmiNote& n) {
  // A refused request ends a knob change that waits for its channel.
  mmi_KnobAnswered();
  mmi_OnNotify1C80(n);
  Deliver(n);
  return 1;
}

uint8_t A1C81(const MmiNote& n) {
  mmi_OnNotify1C81(n);
  Deliver(n);
  return 1;
}

uint8_t A1C83(const MmiNote& n) {
  mmi_NoticeHold1C83(n.m);
  return 1;
}

uint8_t A1C89(const MmiNote& n) {
  mmi_NoticeHold1C89(n.m);
  Deliver(n);
  return 1;
}

uint8_t A1C9D(const MmiNote& n) {
  mmi_DioSetOutput(Word(n, 0), Byte(n, 4));
  return 1;
}

uint8_t A1CA8(const MmiNote&) {
  ui_StatusIconUpdate(4);
  return 1;
}

uint8_t A1CAB(const MmiNote& n) {
  g.requestSeen = mmi_OnNotify1CAB(n, g.requestSeen);
  Deliver(n);
  return 1;
}

uint8_t A1CBB(const MmiNote& n) {
  ui_StatusBarRequestRedraw();
  Deliver(n);
  if (mmi_HeadDisplayModeWord() == 1) (void)ui_ShowPopupText(869);
  return 1;
}

uint8_t A1CBD(const MmiNote& n) { return mmi_OnCommandResult(n, n.found); }

uint8_t A1CCA(const MmiNote& n) {
  const uint32_t w = Word(n, 0);
  if (w == 0) {
    mmi_SetOption1CCA(Byte(n, 4));
  } else if (w == 1) {
    mmi_SetOption1CCAPair(Byte(n, 4), Byte(n, 5), n.node);
  }
  return 1;
}

uint8_t A1CCB(const MmiNote& n) {
  mmi_RouteReselect(n.m);
  mmi_NoticeHold1CCB(n.m);
  return 1;
}

uint8_t A1CD2(const MmiNote& n) {
  if (Word(n, 3) == 3) {
    if (Word(n, 4) != 0) {
      mmi_Light23On(1, n.node);
    } else {
      mmi_Light23Off(1, n.node);
    }
  }
  Deliver(n);
  return 1;
}

uint8_t ClassOneDeliver(const MmiNote& n) {
  if (!mmi_HeadClassIsNot1()) Deliver(n);
  return 1;
}

uint8_t A1CEC(const MmiNote& n) {
  const uint32_t w = sys_GetBe32(n.p + PAIRING_STATUS_AT_STATUS);
  if (w == 0) {
    ui_ShowPopupText(151);
  } else if (w <= 3) {
    Deliver(n);
  }
  return 1;
}

uint8_t A1D0B(const MmiNote& n) {
  Deliver(n);
  return 1;
}

uint8_t A1D1C(const MmiNote& n) {
  if (Word(n, 0) == 0) {
    Indication(true, 56);
    ui_ShowPopupText(337);
  }
  return 1;
}

// The value is the sender's word at +16 (messages/uimmi_engine.h); its
// high half, read as a half-word, was 0 for every key.
uint8_t A1D4C(const MmiNote& n) {
  const DisplayType v = msg_DisplayTypeGet(n.m);
  if (v.kind == DISPLAY_TYPE_KIND_KEY) {
    mmi_PostPersRequest1D21(v.value);
  }
  return 1;
}

uint8_t A1D47(const MmiNote& n) {
  mmi_ClockResend();
  Deliver(n);
  return 1;
}

uint8_t Nothing(const MmiNote&) { return 1; }

// Notes no module of this radio takes (a received short data report, the
// stored message lists' reply to a request only peers send): logged, taken.
uint8_t Untaken(const MmiNote& n) {
  log_Error(MMI_LOG_NOTE_UNTAKEN, HAL_CALLER(), n.m->id, n.node);
  return 1;
}

// 0x1C80 kind 1: a refused request: the reject indication and popup 78,
// unless it came from port 1 or its word 0 is 2.
void Reject1C80(const MmiNote& n) {
  if (n.p[9] == 1 || sys_GetBe32(n.p + PERS_CALL_RESULT_AT_CODE) == 2) return;
  mmi_IndicateReject();
  ui_ShowPopupText(78);
}

constexpr uint16_t kAll = kHead;  // actions that read nothing past the address

constexpr uint16_t kDeliverOnly[] = {
    MSG_ID_CONTEXT_REPORT, 0x1C1F, 0x1C22, 0x1C26, 0x1C2A, 0x1C3D, 0x1C3F, 0x1C40, 0x1C46, 0x1C4A, 0x1C4C, 0x1C51, 0x1C53,
    0x1C55, 0x1C58, 0x1C5A, 0x1C74, 0x1C75, 0x1C7A, 0x1C85, 0x1C94, 0x1CAD, 0x1CAF, 0x1CBC, 0x1CD9, MSG_ID_MEASURE_ANSWER,
    0x1CE8, 0x1CE9, 0x1CEA, 0x1D0E, 0x1D10, 0x1D11, 0x1D38, 0x1D3B, 0x1D4B, 0x1D56, 0x1D57, 0x1D59, 0x1D5B,
};

constexpr Row kRows[] = {
    {0x1C04, A1C04, Words(1)},
    {0x1C0B, mmi_OnHeadSetting, Words(3)},
    {0x1C0F, A1C0F, kAll},
    {MSG_ID_PREVIEW_RESULT, Call<mmi_OnPreviewResult>, Words(3)},
    {MSG_ID_PREVIEW_ARM, Call<mmi_OnPreviewArm>, Words(2)},
    {MSG_ID_CALL_FRAME, A1C13, kAll},
    {MSG_ID_ALERT_TAKEN, Call<mmi_OnCallEnded, true>, kAll},
    {MSG_ID_REQUEST_RESULT, A1C17, kAll},
    {0x1C1B, Call<mmi_OnNotify1C1B>, kAll},
    {MSG_ID_SHORT_DATA_PARTY, Untaken, kAll},
    {MSG_ID_SERVICE_OUTCOME, Taken<mmi_OnNotify1C1D>, UpTo(0)},
    {MSG_ID_RECEIVED_RECORDS, A1C20, MMI_CALL_UPDATE_MESSAGE_MIN},
    {MSG_ID_PARTY_NOTICE, A1C21, kAll},
    {MSG_ID_DATA_PATH_NOTICE, Call<mmi_Notify1C23>, kAll},
    {MSG_ID_REQUEST_SENT, A1C25, kAll},
    {MSG_ID_CHANNEL_SERVICE_REQUEST, Taken<mmi_OnNotify1C29>, Words(5)},
    {0x1C2B, Call<mmi_OnNotify1C2B>, kAll},
    {0x1C42, A1C42, kAll},
    {0x1C47, A1C47, kAll},
    {0x1C48, Call<mmi_OnNotify1C48, true>, kAll},
    {0x1C4B, A1C4B, Words(1)},
    {0x1C5C, Call<mmi_OnStatusEvent, true>, kAll},
    {0x1C5F, Call<mmi_SupervisionProgressNotify>, kAll},
    {0x1C60, A1C60, kAll},
    {0x1C62, A1C62, kAll},
    {0x1C63, Call<mmi_SupervisionHeadNotify>, kAll},
    {0x1C65, Call<mmi_OnUserNotice>, kAll},
    {0x1C68, A1C68, Words(1)},
    {MSG_ID_HEAD_PING, Taken<mmi_OnNotify1C6C>, kAll},
    {0x1C6F, A1C6F, kAll},
    {0x1C70, Taken<mmi_OnNotify1C70>, Words(4)},
    {0x1C72, A1C72, kAll},
    {0x1C79, A1C79, kAll},
    {PERS_MSG_REPLY_1C7B, A1C7B, PERS_REPLY_1C7B_AT_VALUE + 2},
    {0x1C7F, A1C7F, UpTo(95)},
    {PERS_MSG_CALL_RESULT, A1C80, PERS_CALL_RESULT_BYTES},
    {0x1C81, A1C81, UpTo(0)},
    {0x1C82, Taken<mmi_OnNotify1C82>, UpTo(169)},
    {0x1C83, A1C83, kAll},
    {PERS_MSG_CHANNEL_STATUS, Taken<mmi_OnChannelStatus>, kAll},
    {0x1C86, mmi_OnTrunkingState, Words(3)},
    {MSG_ID_EMERGENCY_STARTED, Call<mmi_OnNotify1C87>, kAll},
    {MSG_ID_EMERGENCY_STATUS, A1C89, Words(1)},
    {0x1C8A, Call<mmi_SlotByte2Notify>, kAll},
    {0x1C9A, Call<mmi_DioRequest>, kAll},
    {0x1C9B, Call<mmi_OutputDisplay>, kAll},
    {0x1C9D, A1C9D, UpTo(4)},
    {0x1C9E, Call<mmi_OptionNotify>, kAll},
    {0x1CA1, Taken<mmi_OnNotify1CA1>, Words(1)},
    {0x1CA2, Taken<mmi_OnNotify1CA2>, Words(3)},
    {0x1CA8, A1CA8, kAll},
    {MSG_ID_CHANGE_RESULT, Taken<mmi_OnNotify1CAA>, UpTo(16)},
    {0x1CAB, A1CAB, kAll},
    {MSG_ID_ADDRESS_RESULT, Taken<mmi_OnNotify1CAE>, UpTo(189)},
    {0x1CB0, DeliverOnly, kAll},
    {0x1CBB, A1CBB, kAll},
    {0x1CBD, A1CBD, Words(5)},
    {0x1CC0, Nothing, kAll},
    {0x1CCA, A1CCA, UpTo(5)},
    {0x1CCB, A1CCB, kAll},
    {0x1CCF, Call<mmi_LinkEventNotify>, kAll},
    {0x1CD2, A1CD2, Words(5)},
    {0x1CD3, mmi_OnNotify1CD3, Words(1)},
    {0x1CD7, ClassOneDeliver, kAll},
    {0x1CD8, ClassOneDeliver, kAll},
    {0x1CDB, Call<mmi_RemoteRequest>, kAll},
    {0x1CE0, Taken<mmi_OnNotify1CE0>, UpTo(5)},
    {MSG_ID_PAIRING_STATUS, A1CEC, PAIRING_STATUS_NEEDS_STATUS},
    {0x1CF5, Call<mmi_AlertSettingNotify, true>, kAll},
    {0x1CF7, Taken<mmi_OnNotify1CF7>, Words(3)},
    {0x1D03, Call<mmi_OnClockUpdate>, kAll},
    {0x1D05, DeliverOnly, kAll},
    {0x1D07, Nothing, kAll},
    {0x1D09, Call<mmi_OnModeDialogFlag>, kAll},
    {0x1D0B, A1D0B, kAll},
    {0x1D19, Call<mmi_OnMessagePopup>, kAll},
    {MSG_ID_ZONE_ENTRY_REPLY, Nothing, kAll},
    {MSG_ID_EMERGENCY_CYCLE_RESULT, A1D1C, Words(1)},
    {0x1D1D, ClassOneDeliver, kAll},
    {0x1D22, Call<mmi_OnModeDialogText>, kAll},
    {MSG_ID_ZONE_SELECT_REQUEST, Taken<mmi_OnNotify1D26>, Words(2)},
    {0x1D29, DeliverOnly, kAll},
    {MSG_ID_STATUS_REPLY, Taken<mmi_OnNotify1D42>, Words(2)},
    {0x1D47, A1D47, kAll},
    {MSG_ID_DISPLAY_TYPE, A1D4C, DISPLAY_TYPE_BYTES},
    {0x1D51, Call<mmi_LocationResult>, kAll},
    {0x1D53, Call<mmi_LocationCancelResult>, kAll},
    {MSG_ID_MESSAGE_VIEW, Call<mmi_OnNotify1D5C>, kAll},
    {0x1D5D, Taken<mmi_OnNotify1D5D>, Words(2)},
    {0x1D5F, Nothing, kAll},  // the head state takes it first
    {0x1D61, Call<mmi_OnModeDialogResult>, kAll},
    {0x1D65, Taken<mmi_OnRepeatRequest>, Words(1)},
    {MSG_ID_MESSAGE_LIST_REPLY, Untaken, kAll},
};

constexpr std::array<Cell, MMI_NOTE_CELLS> kTable = [] {
  std::array<Cell, MMI_NOTE_CELLS> t{};
  for (const uint16_t id : kDeliverOnly) t[id - MMI_NOTE_FIRST] = {Take::kDeliverOnly, DeliverOnly, kAll};
  for (const Row& r : kRows) t[r.id - MMI_NOTE_FIRST] = {Take::kAction, r.act, r.need};
  return t;
}();

constexpr uint32_t CountCells(Take take) {
  uint32_t n = 0;
  for (const Cell& c : kTable) n += c.take == take ? 1 : 0;
  return n;
}

constexpr bool RowsDistinct() {
  for (const Row& r : kRows) {
    for (const uint16_t id : kDeliverOnly) {
      if (id == r.id) return false;
    }
  }
  for (size_t i = 1; i < sizeof kRows / sizeof kRows[0]; i++) {
    if (kRows[i].id <= kRows[i - 1].id) return false;
  }
  return true;
}

static_assert(kTable.size() == 357);
static_assert(CountCells(Take::kNo) == 225, "not taken");
static_assert(CountCells(Take::kDeliverOnly) == 39, "deliver only");
static_assert(sizeof kDeliverOnly / sizeof kDeliverOnly[0] == 39);
static_assert(RowsDistinct(), "rows sorted, none also deliver-only");
static_assert(kTable[MSG_ID_MESSAGE_LIST_REPLY - MMI_NOTE_FIRST].take == Take::kAction && kTable[0].take == Take::kAction);

}  // namespace

uint8_t mmi_OnPersNotification(const TaskMessage* m) {
  if (!pers_MessageHas(m, kHead)) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  MmiNote n{m, p, p[10], false, 2};
  n.found = mmi_HeadIndexForNode(n.node, &n.index);
  const auto cell = static_cast<uint16_t>(m->id - MMI_NOTE_FIRST);
  if (cell >= MMI_NOTE_CELLS || kTable[cell].take == Take::kNo) return 0;
  if (!pers_MessageHas(m, kTable[cell].need)) return 0;
  return kTable[cell].act(n);
}

uint8_t mmi_OnHeadSetting(const MmiNote& n) {
  const uint32_t kind = Word(n, 0);
  const uint32_t value = Word(n, 2);
  if (kind == 0 || kind > 8) return 0;
  switch (kind) {
    case 1:
      if (value == 1) {
        // A head whose event shows keeps mode 6.
        if (mmi_EngineMode() != 6 || mmi_HeadFirstStateByte() == 0) mmi_EngineModeSet(5, false);
      } else if (value == 3) {
        mmi_IndicateReject();
      }
      break;
    case 2:
    case 3:
      // The head state keeps the activity (its 0x1C6A mode); its end
      // redraws the display.
      if (value != 1) mmi_DisplayRefreshNow();
      break;
    case 4:
      mmi_SetOption1C0B(value == 1 ? 1 : 0);
      break;
    case 5:
    case 6:
      if (mmi_PowerStateIdle()) break;
      if (value == 2) {
        mmi_ModeMaskClear(MMI_MODE_MASK_HEAD_SETTING);
        mmi_ModeFlagSet();
      } else if (value == 1) {
        mmi_ModeMaskSet(MMI_MODE_MASK_HEAD_SETTING);
        if (kind == 5) {
          mmi_ModeFlagSet();
        } else {
          mmi_ModeFlagClear();
        }
      }
      break;
    default: {
      const uint32_t bit = kind == 7 ? 1u << 1 : 1u << 4;
      if (value == 1) mmi_HoldSet(true, bit);
      if (value == 2) mmi_HoldSet(false, bit);
      break;
    }
  }
  if (kind == 1 || kind >= 5) Deliver(n);
  return 1;
}

void mmi_OnNotify1C1D(const MmiNote& n) {
  // The result of a requested service: 76 done, 77 refused.
  Indication(true, Byte(n, 0) != 0 ? MMI_SERVICE_DONE_INDICATION : MMI_SERVICE_REFUSED_INDICATION);
  if (mmi_HeadModeWord() != 6) {
    Deliver(n);
  } else {
    ui_ShowPopupText(MMI_SERVICE_RESULT_POPUP);
  }
}

void mmi_OnCallUpdate(const MmiNote& n) {
  mmi_CallRecordUpdate(n.m);
  const uint32_t mode = mmi_HeadModeWord();
  const uint32_t state = mmi_CallDisplayState();
  if ((mode == 1 || mode == 2) && (state == 1 || state == 3)) {
    mmi_LastCallUpdateKeep(n.m);
  } else {
    Deliver(n);
  }
}

void mmi_OnNotify1C29(const MmiNote& n) {
  if (Byte(n, 8) == 0) {
    mmi_PostPersRequest1C27(U16(n, 0), 2, Word(n, 1), U16(n, 10), Word(n, 4), Byte(n, 12));
  } else {
    Deliver(n);
  }
}

void mmi_OnNotify1C6C(const MmiNote&) {
  if (mmi_HeadCount() > 1) mmi_HeadsNotifyInactive(1);
}

void mmi_OnNotify1C70(const MmiNote& n) {
  switch (Word(n, 3)) {
    case 0:
      if (Word(n, 1) == 3) mmi_IndicateReject();
      break;
    case 1:
      mmi_OnNotify1C70Result(n.m);
      mmi_OnNotify1C70Local(n.m);
      break;
    case 2:
      if (!mmi_DisplayPresent()) Indication(false, 82);
      if (!mmi_HeadFlagB()) mmi_BacklightRestart(1);
      mmi_FeatureIndicatorsRefresh();
      break;
    default:
      break;
  }
  Deliver(n);
}

uint8_t mmi_OnNotify1C7F(const MmiNote& n, uint8_t flag) {
  if (!mmi_HeadClassIsNot1()) return flag;
  if (Byte(n, 94) != 0) {
    mmi_HoldSet(true, 2);
    Deliver(n);
    return 1;
  }
  const uint8_t b95 = Byte(n, 95);
  mmi_RefreshTimerStart();
  mmi_HoldSet(false, 2);
  if (b95 != 0) ui_HomeRecentActivityMark();
  Deliver(n);
  if (flag == 0) {
    mmi_RequestEnd();
    return 1;
  }
  if (b95 != 0 && !mmi_RequestCheck()) {
    Indication(true, 133);
    return b95;
  }
  return 1;
}

void mmi_OnNotify1C80(const MmiNote& n) {
  switch (sys_GetBe32(n.p + PERS_CALL_RESULT_AT_KIND)) {
    case 1:
      Reject1C80(n);
      break;
    case 2:
      if (sys_GetBe32(n.p + PERS_CALL_RESULT_AT_FLAG) == 1) mmi_HoldSet(false, 2);
      break;
    case 3:
      mmi_RefreshTimerStart();
      break;
    default:
      break;
  }
}

void mmi_OnNotify1C81(const MmiNote& n) {
  if (Byte(n, 0) != 0) return;
  mmi_FeatureAutoCheck();
  mmi_RefreshTimerStart();
}

void mmi_OnNotify1C82(const MmiNote& n) {
  if (Byte(n, 114) == 0) return;
  CurrentLinkRefresh();
  Deliver(n);
  ui_StatusIconUpdateThrottled(14);
}

void mmi_OnChannelStatus(const MmiNote& n) {
  // The channel answered: a knob change waiting for it is done.
  mmi_KnobAnswered();
  ui_StatusBarRequestRedraw();
  if (!mmi_HeadClassIsNot1()) {
    Deliver(n);
    return;
  }
  CurrentLinkRefresh();
  mmi_RadioEnableCheck();
}

uint8_t mmi_OnTrunkingState(const MmiNote& n) {
  const uint8_t b4 = Byte(n, 4);
  if (b4 == 0) return 0;
  switch (Word(n, 2)) {
    case 1:
      if (mmi_HeadClassIsNot1()) Deliver(n);
      Indication(false, 4);
      return b4;
    case 2:
      if (!mmi_OnceFlag0()) return b4;
      if (mmi_HeadClassIsNot1()) {
        Deliver(n);
      } else {
        sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_TRUNKING_NOTICE, 0);
      }
      Indication(true, 4);
      mmi_OnceFlag0Mark();
      return 1;
    case 3:
    case 4:
    case 5:
      if (n.found) {
        mmi_CallAlertRefresh(n.index, false);
      } else {
        log_Error(MMI_LOG_NO_HEAD, HAL_CALLER(), n.m->id, n.node);
      }
      ui_StatusIconUpdateThrottled(14);
      return b4;
    default:
      return 0;
  }
}

namespace {
// Selects the row of a value in the top screen when it is a choice list.
void TopChoiceSelect(uint32_t value) {
  ListScreenState* list = ui_ListScreenStateOf(ui_TopScreen());
  if (list != nullptr && list->screen.kind == UI_CHOICE_SCREEN_KIND) ui_ChoiceSelectValue(list, value);
}
}  // namespace

void mmi_OnNotify1CA1(const MmiNote& n) {
  if (mmi_HeadClassIsNot1()) return;
  if (Word(n, 0) == 12) TopChoiceSelect(4);
  if (Word(n, 0) == 13) TopChoiceSelect(6);
}

void mmi_OnNotify1CA2(const MmiNote& n) {
  const uint32_t w1 = Word(n, 1);
  const uint32_t w2 = Word(n, 2);
  if (w1 == 8) {
    if (w2 == 1) mmi_IndicationExpiredPost(U16(n, 0));
    if (w2 == 2 && U16(n, 0) <= 5) mmi_NoticeAnnounced(U16(n, 0));
    return;
  }
  if (w1 != 0 && w1 != 7 && (w2 == 2 || w2 == 3)) ui_ShowPopupText(516);
  Deliver(n);
}

void mmi_OnNotify1CAA(const MmiNote& n) {
  switch (Word(n, 1)) {
    case 0:
      if (Word(n, 2) == 0) {
        mmi_RequestShow();
      } else if (mmi_RequestStep(Word(n, 3)) == 0) {
        mmi_RequestHide();
      }
      Deliver(n);
      break;
    case 1:
      if (Word(n, 2) == 1) {
        mmi_CallEndCheck(n.m);
        mmi_RequestHide();
        Deliver(n);
        (void)mmi_RequestStep(Word(n, 3));
      } else {
        Deliver(n);
      }
      break;
    default:
      log_Error(MMI_LOG_REQUEST_KIND, HAL_CALLER(), Word(n, 1), 0);
      break;
  }
  CurrentLinkRefresh();
}

uint8_t mmi_OnNotify1CAB(const MmiNote& n, uint8_t flag) {
  if (flag == 0) mmi_RequestEnd();
  mmi_RefreshTimerStart();
  ui_HomeRecentActivityMark();
  mmi_RequestForward(n.m);
  return 1;
}

void mmi_OnNotify1CAE(const MmiNote& n) {
  switch (Word(n, 0)) {
    case 0:
      mmi_RequestShow();
      Deliver(n);
      break;
    case 1:
      ui_StatusBarRequestRedraw();
      Deliver(n);
      break;
    case 3:
      mmi_RequestHide();
      break;
    case 5:
      ui_StatusBarRequestRedraw();
      break;
    default:
      break;
  }
  CurrentLinkRefresh();
}

uint8_t mmi_OnCommandResult(const MmiNote& n, bool found) {
  static constexpr uint32_t kFoundPopups[] = {294, 799, 295};
  const uint32_t code = Word(n, 4) & 0xFF;
  switch (code) {
    case 0:
    case 1:
    case 2:
      if (found) ui_ShowPopupText(kFoundPopups[code]);
      return 1;
    case 3:
      ui_ShowPopupText(296);
      return 1;
    case 4:
      ui_ShowPopupText(297);
      return 1;
    case 5:
      if (Byte(n, 0) != 0) {
        // The text from byte 1, ended within the message.
        char text[kTextMax + 1] = {};
        const uint32_t room = n.m->size - (kHead + 1);
        for (uint32_t i = 0; i < room && i < kTextMax && n.p[kHead + 1 + i] != 0; i++)
          text[i] = static_cast<char>(n.p[kHead + 1 + i]);
        mmi_ShowCommandText(text);
      } else {
        ui_ShowPopupText(298);
      }
      return 1;
    case 6:
      ui_ShowPopupText(380);
      return 1;
    case 9:
      Deliver(n);
      return 1;
    case 10:
    case 11:  // a confirmation answer: the radio asks for none
      return 1;
    default:
      return 0;
  }
}

uint8_t mmi_OnNotify1CD3(const MmiNote& n) {
  if (mmi_HeadClassIsNot1()) return 1;
  const uint32_t w = Word(n, 0);
  if (w != 0 && w != 2 && w != 5) return 0;
  Deliver(n);
  return 1;
}

void mmi_OnNotify1CE0(const MmiNote& n) {
  switch (Word(n, 0)) {
    case 0:
      mmi_SetOption1CE0(U16(n, 4) != 0 ? 1 : 0);
      break;
    case 2:
      mmi_IndicatorReportAll();
      break;
    case 3:
      ui_HomeReturnSchedule();
      break;
    default:
      break;
  }
}

void mmi_OnNotify1CF7(const MmiNote& n) {
  if (!n.found) {
    log_Error(MMI_LOG_NO_HEAD, HAL_CALLER(), n.m->id, n.node);
    return;
  }
  const uint32_t w0 = Word(n, 0);
  const uint32_t w1 = Word(n, 1);
  if (w1 == 1) mmi_HeadSetValueC(n.index, w0);
  if (w0 > 2) return;
  if (w1 == 0) mmi_HeadSetValueA(n.index, w0 == 0 ? 0 : Word(n, 2));
  if (w1 == 1) mmi_HeadSetValueB(n.index, Word(n, 2));
}

void mmi_OnNotify1D26(const MmiNote& n) { mmi_PostReply1D27(Word(n, 0), Word(n, 1)); }

void mmi_OnNotify1D42(const MmiNote& n) {
  if (!n.found || Word(n, 1) != 0) return;
  if (Word(n, 0) == 1) {
    mmi_HeadFlagSet(n.index, 1);
    ui_ShowPopupText(796);
  } else if (Word(n, 0) == 2) {
    mmi_HeadFlagSet(n.index, 0);
    ui_ShowPopupText(797);
  }
}

void mmi_OnNotify1D5D(const MmiNote& n) { mmi_PostModeEvent(23, Word(n, 0) != 0 ? 1 : 0, n.node, Word(n, 1)); }

void mmi_OnRepeatRequest(const MmiNote& n) {
  const uint32_t w = Word(n, 0);
  if (w == 0) {
    // Relayed from a remote unit: no reason to stop the radio.
    log_Error(MMI_LOG_REPEAT_ZERO, HAL_CALLER(), 0, n.p[8]);
  } else if (w == 1) {
    mmi_NoticeCancelAll();
  } else if (w <= 7) {
    mmi_NoticeRequest(mmi_RepeatIndex(w));
  } else if (w <= 13) {
    mmi_NoticeCancel(mmi_RepeatIndex(w));
  }
}

uint32_t mmi_RepeatIndex(uint32_t value) {
  if (value >= 2 && value <= 7) return value - 2;
  if (value >= 8 && value <= 13) return value - 8;
  log_Error(MMI_LOG_REPEAT_INDEX, HAL_CALLER(), value, 0);
  return 0;
}

bool mmi_NoteTaken(uint16_t id) {
  const auto cell = static_cast<uint16_t>(id - MMI_NOTE_FIRST);
  return cell < MMI_NOTE_CELLS && kTable[cell].take != Take::kNo;
}

bool mmi_NoteDeliverOnly(uint16_t id) {
  const auto cell = static_cast<uint16_t>(id - MMI_NOTE_FIRST);
  return cell < MMI_NOTE_CELLS && kTable[cell].take == Take::kDeliverOnly;
}

uint8_t mmi_RequestSeenFlag() { return g.requestSeen; }
void mmi_NotificationTestReset() { g = State{}; }

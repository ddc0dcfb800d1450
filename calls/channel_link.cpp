#include "calls/channel_link.h"

#include "calls/tx_level_limit.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/phys_channel.h"
#include "cp/channel/tx_timeout.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_rxtx.h"

namespace {

constexpr uint32_t kS = CP_LINK_STATES;
constexpr int32_t F = sm_Invalid(kS);  // fatal with the swapped codes

enum : uint32_t { kTake = 0, kGiveBack = 1, kHandOver = 2 };

// clang-format off
constexpr int32_t kCells[kS * CALL_LINK_EVENTS] = {
//  0  1  2  3  4  5  6  7  8
    1, F, F, F, F, F, F, F, F,  // 0 idle
    F, 2, 9, F, F, F, F, F, F,  // 1 configure
    F, F, F, 3, F, F, F, F, F,  // 2 check new mode
    F, F, F, F, 4, F, F, F, F,  // 3 start new mode
    5, F, F, F, F, F, F, F, F,  // 4 owned
    F, F, F, F, F, 6, F, F, F,  // 5 stop old mode
    F, F, F, F, F, F, 7, F, F,  // 6 old owner stop
    F, F, F, F, F, F, F, 8, F,  // 7 check old mode
    F, F, 9, F, F, F, F, F, 1,  // 8 confirm
    F, 0, F, F, F, F, F, F, F,  // 9 reset
};
// clang-format on

struct Link {
  uint32_t mode = CP_MODE_NONE;
  uint32_t old_mode = CP_MODE_NONE;
};
Link g_l;

PhysChannel& C() { return cp_PhysChannel(); }
uint32_t Kind() { return C().owner_type; }

void Dispatch(uint32_t event) { call_ChannelLinkDispatch(event); }

void EventEntry(void* args) { Dispatch(*static_cast<const uint32_t*>(args)); }

void PostEvent(uint32_t event) {
  auto* a = static_cast<uint32_t*>(sys_PostCall(TASK_CP, &EventEntry, sizeof(uint32_t)));
  *a = event;
  sys_PostCommit(TASK_CP);
}

void RfDone(const uint32_t*, RfClient*) { PostEvent(1); }
void ModeStarted() { PostEvent(4); }
void ModeStopped() { PostEvent(5); }
void OldOwnerDone() { PostEvent(6); }
void ConfirmWhenIdle(void*) { PostEvent(8); }

void RfRequest(uint32_t cls) {
  const PhysChannel& c = C();
  iotxrx_ConfigureRxTx({c.rx_client, c.rx, c.tx_client, c.tx, c.tx.power_row, cls, &RfDone});
}

// The record into the channel: getters, configurations, level, time-out.
void Configure(ChannelConfigRecord* r) {
  PhysChannel& c = C();
  c.kind = r->kind;
  c.channel_number = r->channel_number;
  c.tx_param = r->tx_param;
  c.permit_check = r->permit_check;
  c.end_notify = r->end_notify;
  g_l.mode = call_ChannelModeOfKind(r->kind);
  c.rx = RxConfig{r->rx_frequency, r->modem_index, CP_RX_PARAM_DEFAULT, r->rx_option1, r->rx_option2};
  if (r->has_tx != 0) {
    if (r->tx_level > CP_TX_LEVEL_MAX) {
      log_Error(CALL_LINE_LEVEL, HAL_HERE(), r->tx_level, c.requested_level);
    } else {
      c.requested_level = r->tx_level;
    }
    c.tx = TxConfig{r->tx_frequency, r->modem_index, call_EffectiveTxLevel(c.requested_level)};
    cp_SetTxTimeoutConfig(r);
  } else {
    c.tx = TxConfig{0, r->modem_index, call_EffectiveTxLevel(c.requested_level)};
    cp_ClearTxTimeoutConfig();
  }
}

void ReleaseRecord(const ChannelOwnerOps* ops, ChannelConfigRecord* record) {
  if (ops != nullptr && ops->release_config != nullptr) ops->release_config(record);
}

void Running(const ChannelOwnerOps* ops, ChannelConfigRecord* record) {
  if (ops != nullptr && ops->running != nullptr) ops->running(record);
}

void EnterIdle() {
  PhysChannel& c = C();
  if (Kind() == kGiveBack) {
    ReleaseRecord(c.previous_ops, c.previous_record);
    // Only an owner that handed out a record is told.
    if (c.record != nullptr) {
      Running(c.ops, c.record);
      ReleaseRecord(c.ops, c.record);
    }
  }
  c.ops = nullptr;
  c.record = nullptr;
  c.previous_ops = nullptr;
  c.previous_record = nullptr;
}

void EnterConfigure() {
  PhysChannel& c = C();
  if (c.ops == nullptr || c.ops->get_config == nullptr) SYS_FATAL(c.link.state, Kind());
  ChannelConfigRecord* r = c.ops->get_config();
  c.record = r;
  if (Kind() == kGiveBack) {
    Dispatch(2);
    return;
  }
  if (Kind() == kHandOver) {
    if (c.previous_record == nullptr) SYS_FATAL(c.link.state, Kind());
    const uint32_t kind = r->kind;
    *r = *c.previous_record;
    r->kind = kind;
    Configure(r);
    if (call_ChannelModeClass(g_l.mode) == call_ChannelModeClass(g_l.old_mode)) {
      Dispatch(1);
      return;
    }
  } else {
    Configure(r);
  }
  RfRequest(call_ChannelModeClass(g_l.mode));
}

const ChannelOwnerRegistry& R() { return cp_ChannelOwnerRegistry; }

void EnterCheckNewMode() {
  if (R().may_start() == 0) {
    Dispatch(3);
    return;
  }
  log_Error(CALL_LINE_MODE_START, HAL_HERE(), g_l.mode, 0);
  SYS_FATAL(g_l.mode, 0);
}

void EnterStartNewMode() {
  PhysChannel& c = C();
  if (c.ops != nullptr && c.ops->prepare != nullptr) c.ops->prepare(c.record);
  // Without a table the channel runs without a mode.
  if (R().mode_ops(g_l.mode) == nullptr) {
    if (g_l.mode != CP_MODE_NONE) log_Error(CALL_LINE_MODE_UNKNOWN, HAL_HERE(), g_l.mode, 0);
    Dispatch(4);
    return;
  }
  (void)R().start(g_l.mode, c.record, &ModeStarted);
}

// The client is forgotten before it is told it runs: its running call may
// ask for the channel again at once (a tuning completion that starts a
// measurement registers the next owner from inside it), and clearing
// afterwards would drop that owner before its configure step.
void EnterOwned() {
  PhysChannel& c = C();
  const ChannelOwnerOps* ops = c.ops;
  ChannelConfigRecord* record = c.record;
  c.ops = nullptr;
  c.record = nullptr;
  if (Kind() == kHandOver) {
    Running(ops, record);
    ReleaseRecord(ops, record);
    return;
  }
  ReleaseRecord(c.previous_ops, c.previous_record);
  c.previous_ops = ops;
  c.previous_record = record;
  Running(ops, record);
  iotxrx_Refresh();
}

void EnterStopOldMode() {
  g_l.old_mode = g_l.mode;
  const uint32_t answer = R().stop(&ModeStopped);
  if (answer != 1) {
    log_Error(CALL_LINE_MODE_STOP, HAL_HERE(), g_l.old_mode, answer);
    Dispatch(5);
  }
}

void EnterOldOwnerStop() {
  PhysChannel& c = C();
  if (Kind() != kHandOver && c.previous_ops != nullptr && c.previous_ops->handover != nullptr) {
    if (c.previous_ops->handover(c.previous_record, &OldOwnerDone) == 0) return;
  }
  Dispatch(6);
}

void EnterCheckOldMode() {
  if (R().may_leave() == 0) {
    Dispatch(7);
    return;
  }
  log_Error(CALL_LINE_MODE_LEAVE, HAL_HERE(), g_l.old_mode, 0);
  SYS_FATAL(g_l.old_mode, 0);
}

void EnterConfirm() {
  const PhysChannel& c = C();
  if (Kind() == kGiveBack) {
    Dispatch(2);
    return;
  }
  const bool take = Kind() == kTake;
  bool wait;
  if (c.ops != nullptr && c.ops->defer_query != nullptr) {
    wait = c.ops->defer_query(take ? 1 : 0) != 0;
  } else {
    wait = take;
  }
  if (wait) {
    sys_RunWhenIdle(&ConfirmWhenIdle, nullptr);
  } else {
    Dispatch(8);
  }
}

void EnterReset() {
  PhysChannel& c = C();
  c.kind = CP_MODE_NONE;
  g_l.mode = CP_MODE_NONE;
  c.rx = RxConfig{0, 0, CP_RX_PARAM_DEFAULT, 0, 0};
  c.tx = TxConfig{0, 0, 0};
  c.channel_number = 0;
  c.tx_param = 0;
  c.permit_check = nullptr;
  c.end_notify = nullptr;
  RfRequest(0);
}

constexpr SmEntryFn kEntry[kS] = {
    &EnterIdle,        &EnterConfigure,    &EnterCheckNewMode, &EnterStartNewMode, &EnterOwned,
    &EnterStopOldMode, &EnterOldOwnerStop, &EnterCheckOldMode, &EnterConfirm,      &EnterReset,
};

constexpr SmCellDef kDef{kS, CALL_LINK_EVENTS, kCells, kEntry, CALL_LINE_LINK_EVENT, SM_SWAPPED_CODES};

}  // namespace

const SmCellDef& call_ChannelLinkDef() { return kDef; }

uint32_t call_ChannelModeClass(uint32_t mode) {
  switch (mode) {
    case 0:
    case 1:
    case 5:
      return 0;
    case 2:
      return 2;
    case 3:
      return 1;
    default:
      log_Error(CALL_LINE_MODE_CLASS, HAL_HERE(), mode, 0);
      return 0;
  }
}

uint32_t call_ChannelModeOfKind(uint32_t kind) {
  if (kind <= 3 || kind == 5) return kind;
  log_Error(CALL_LINE_KIND, HAL_HERE(), kind, 0);
  return 0;
}

void call_ChannelLinkStart() {
  C().owner_type = kTake;
  sm_CellStart(&C().link, kDef);
}

void call_ChannelLinkDispatch(uint32_t event) { sm_CellDispatch(&C().link, kDef, event); }

CallLinkView call_ChannelLinkView() { return {Kind(), g_l.mode, g_l.old_mode}; }

void call_ChannelLinkTestReset() { g_l = Link{}; }

#include "p25/phase2/ph2_link.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/audio/audio_profiles.h"
#include "cp/audio/signal_monitor.h"
#include "cp/channel/conv_requests.h"
#include "cp/channel/phys_channel.h"
#include "cp/channel/tx_timeout.h"
#include "cp/core/cp_task.h"
#include "cp/core/shared_state.h"
#include "cp/network/activity_monitor.h"
#include "cp/network/network_record.h"
#include "drivers/upcalls.h"
#include "p25/link/link_control.h"
#include "p25/link/rx_path.h"
#include "p25/phase2/ph2_blocks.h"
#include "pers/pers_cp_services.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_incoming.h"
#include "radio_hw/iotxrx_rx.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "trunking/trk_event.h"

namespace {

constexpr uint32_t kMode = 2;
constexpr uint16_t kEvtTxStarted = 0x0C4F;
constexpr uint16_t kEvtTxEnded = 0x0C50;
constexpr uint32_t kOwnOnAir = 0x18;  // link status bits 3-4: the radio's own transmission
constexpr uint32_t kStatusSync = 0x02;
constexpr uint32_t kStatusCarrier = 0x04;
constexpr uint32_t kItemBytes = 22;  // a periodic insertion item
constexpr uint32_t kBlockRoom = 24;  // bytes of a request or data block after its length

/// Machine table ///

constexpr int8_t I = -1;  // ignored
constexpr int8_t L = -2;  // logged with state and event, dropped
constexpr int8_t F = -3;  // fatal

constexpr int8_t kCells[P25_PH2_STATES][P25_PH2_EVENTS] = {
    /* IDLE         */ {1, I, I, I, L, 8, L, F, F},
    /* ASKING       */ {F, F, L, L, L, 8, L, F, 2},
    /* REQUESTING   */ {F, 7, 3, 3, 4, 8, L, F, F},
    /* WITHDRAWING  */ {I, I, 8, I, I, 8, 8, F, F},
    /* TRANSMITTING */ {F, 7, 5, 6, L, 8, 8, F, F},
    /* ENDING       */ {F, I, I, I, L, 8, 8, F, F},
    /* ENDING_ALT   */ {F, I, I, I, L, 8, 8, F, F},
    /* STOPPING     */ {F, I, I, I, L, 8, 8, F, F},
    /* DONE         */ {F, F, F, F, L, L, L, 0, F},
};
static_assert(sizeof kCells == P25_PH2_STATES * P25_PH2_EVENTS);

struct Link {
  bool on = false;
  uint32_t state = P25_PH2_IDLE;
  uint32_t previous = P25_PH2_IDLE;
  bool initialised = false;
  uint32_t last_event = P25_PH2_NO_EVENT;
  uint32_t logical_channel = 0;
  uint32_t outcome = P25_PH2_SUCCESS;
  uint32_t end_pending = 0;
  ChannelEventRecord request{};
  uint32_t source = 0;
  uint16_t group = 0;
  uint32_t call_type = 0;
  uint32_t mac_state = P25_PH2_MAC_UNKNOWN;
  uint32_t talker = 0;
  uint8_t talker_count = 0;
  P25Ph2Talker talkers[2]{};
  uint32_t notices = 0;
  uint32_t link_status = 0;
  uint8_t a = 0, b = 0, c = 0;
  uint32_t pending_call_type = 0;
  uint32_t depth = 0;  // nested dispatches
};
Link g;

bool Busy() { return g.on && g.state != P25_PH2_IDLE; }

void Report(uint32_t kind, uint32_t datum) { cp_OnChannelModeEvent(kMode, kind, datum); }

/// PERS reports (host order, as the PERS side reads its CP messages) ///

void SendPers(uint16_t id, const uint8_t* body, uint32_t size) {
  struct {
    TaskMessage head;
    uint8_t body[8];
  } m{};
  m.head = {static_cast<uint16_t>(sizeof(TaskMessage) + size), id, MSG_KIND_PLAIN};
  std::memcpy(m.body, body, size);
  sys_SendCopy(TASK_PERS, &m.head);
}

void SendCode32(uint16_t id, bool with_flags) {
  uint8_t body[8] = {};
  const uint32_t code = g.request.code;
  const uint32_t flags = P25_PH2_REPORT_FLAGS;
  std::memcpy(body, &code, 4);
  if (with_flags) std::memcpy(body + 4, &flags, 4);
  SendPers(id, body, with_flags ? 8 : 4);
}

void SendRefused(uint8_t code) {
  uint8_t body[8] = {code, 0, 0, 0};
  const uint32_t flags = P25_PH2_REPORT_FLAGS;
  std::memcpy(body + 4, &flags, 4);
  SendPers(P25_PH2_MSG_TX_REFUSED, body, 8);
}

/// Request blocks ///

void PutWacnSystem(uint8_t* p, uint32_t wacn, uint16_t system) {
  p[0] = static_cast<uint8_t>(wacn >> 12);
  p[1] = static_cast<uint8_t>(wacn >> 4);
  p[2] = static_cast<uint8_t>((wacn << 4) | ((system >> 8) & 0x0F));
  p[3] = static_cast<uint8_t>(system);
}

void Put24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 16);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v);
}

/// Machine ///

void Dispatch(uint32_t event);

void DecideFn(uint32_t yes) {
  if (yes != 0) {
    Dispatch(P25_PH2_EV_DECIDED);
    return;
  }
  g.outcome = P25_PH2_FAILED;
  Dispatch(P25_PH2_EV_REFUSED);
}
const P25Ph2Decision kDecision{&DecideFn};

void EndPendingReport(uint32_t code) {
  if (code == 2) {
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, P25_PH2_EVENT_END_PENDING);
    trk_EventWrite(&e, TRK_EV_NAC, 2, 0xFFFF);
    trk_EventWrite(&e, TRK_EV_TARGET, 4, 0xFFFFFF);
    p25_Ph2Report(P25_PH2_UP_EVENT, &e);
    return;
  }
  Report(P25_PH2_UP_ACTIVITY, 1);
}

void EnterAsking() {
  g.outcome = P25_PH2_SUCCESS;
  g.end_pending = 0;
  p25_Ph2LinkStatusUpdate(6);
  cp_SignalMonitorStop(1);
  p25_Ph2Report(P25_PH2_UP_DECIDE, &kDecision);
}

void EnterRequesting() {
  uint8_t source[4];
  uint8_t group[2];
  sys_PutBe32(source, g.source);
  sys_PutBe16(group, g.group);
  dsp_Cmd136(source, group);
  uint8_t item[26];
  p25_Ph2RequestBlockBuild(g.call_type, g.source, g.group, item);
  dsp_Cmd138(0, item);
  ioapas_EnterPathMode2();
}

void EnterTransmitting() {
  g.talker_count = 0;
  Report(P25_PH2_UP_TX_STARTED, 1);
  SendCode32(P25_PH2_MSG_TX_GRANTED, false);
  cp_ConvTxLevelReport(1);
  sys_SendEvent(TASK_PERS, kEvtTxStarted, 0);
  cp_UpdateTxIntervalTimer(CP_INTERVAL_TRANSMITTING);
  if (cp_IsTxTimeoutActive() && !cp_IsTxTimeoutRunning()) cp_StartTxTimeout();
}

void EnterDone() {
  switch (g.outcome) {
    case P25_PH2_SUCCESS:
      SendCode32(P25_PH2_MSG_TX_DONE, false);
      break;
    case P25_PH2_FAILED:
      SendRefused(g.request.code);
      break;
    case P25_PH2_ENDED_BY_PEER:
      SendCode32(P25_PH2_MSG_TX_ENDED_BY_PEER, true);
      break;
    default:
      SYS_FATAL(g.outcome, g.state);
  }
  if (g.end_pending != 0) EndPendingReport(g.end_pending);
  cp_SignalMonitorStart();
  sys_SendEvent(TASK_PERS, P25_PH2_EVT_NOT_BUSY, 0);
  sys_SendEvent(TASK_PERS, kEvtTxEnded, 0);
  cp_UpdateTxIntervalTimer(CP_INTERVAL_NOT_TRANSMITTING);
  cp_StopTxTimeoutTimers();
  ioapas_EnterPathMode1();
  Report(P25_PH2_UP_TX_DONE, 0);
  Dispatch(P25_PH2_EV_DONE);
}

void Enter(uint32_t state) {
  switch (state) {
    case P25_PH2_ASKING:
      EnterAsking();
      break;
    case P25_PH2_REQUESTING:
      EnterRequesting();
      break;
    case P25_PH2_WITHDRAWING:
      g.outcome = P25_PH2_FAILED;
      dsp_Cmd137(0);
      break;
    case P25_PH2_TRANSMITTING:
      EnterTransmitting();
      break;
    case P25_PH2_ENDING:
      g.outcome = P25_PH2_ENDED_BY_PEER;
      dsp_Cmd137(1);
      break;
    case P25_PH2_ENDING_ALT:
      g.outcome = P25_PH2_ENDED_BY_PEER;
      dsp_Cmd137(2);
      break;
    case P25_PH2_STOPPING:
      dsp_Cmd137(0);
      break;
    case P25_PH2_DONE:
      EnterDone();
      break;
    default:
      break;  // IDLE: nothing
  }
}

void Dispatch(uint32_t event) {
  if (event >= P25_PH2_EVENTS || g.state >= P25_PH2_STATES) SYS_FATAL(g.state, event);
  if (!g.on) {
    log_Error(P25_PH2_LOG_OFF, HAL_HERE(), P25_PH2_OFF_EVENT, event);
    return;
  }
  const int8_t cell = kCells[g.state][event];
  if (cell == I) return;
  if (cell == L) {
    log_Error(P25_PH2_LOG_CELL, HAL_HERE(), g.state, event);
    return;
  }
  if (cell == F) SYS_FATAL(g.state, event);
  const uint32_t outer = g.last_event;
  g.last_event = event;
  g.depth++;
  g.previous = g.state;
  g.state = static_cast<uint32_t>(cell);
  Enter(g.state);
  g.depth--;
  g.last_event = g.depth == 0 ? P25_PH2_NO_EVENT : outer;
}

/// Operations ///

void OpSelect(void* arg) {
  const auto* record = static_cast<const ChannelConfigRecord*>(arg);
  const uint8_t flag = 1;
  path_RequestWithFlag(&flag);
  ScanRxConfig settings{};
  cp_ActivitySettingsTake(&settings);
  cp_NetworkSelectionSet(&settings);
  const SignalMonitorConfig monitor{};  // enabled, every threshold 0
  cp_SignalMonitorConfigure(&monitor, record->modem_index);
  cp_SignalMonitorStart();
  if (record->channel_number <= 1) g.logical_channel = record->channel_number;

  RadioSharedState* s = cp_SharedStateModify();
  s->LinkFlag = 0;
  s->CallType = 0;
  s->CallFlag = 0;
  s->RxTalkgroup = 0;
  s->RxSourceUnit = 0;
  s->RxTargetUnit = 0;
  s->RxMfid = 0xFFFF;
  s->CallNac = 0xFFFF;
  s->RxNac = 0xFFFF;
  s->SiteFlag = 0;
  s->RxAlgorithmId = 0xFFFF;
  s->RxKeyId = 0;
  std::memset(s->RxMessageIndicator, 0, sizeof s->RxMessageIndicator);
  s->NetWord1 = 300;
  s->NetWord2 = 0;

  if (g.initialised) log_Error(P25_PH2_LOG_REINIT, HAL_HERE(), g.state, 0);
  g.initialised = true;
  g.on = true;
  g.state = P25_PH2_IDLE;
  g.previous = P25_PH2_IDLE;
  g.last_event = P25_PH2_NO_EVENT;

  uint8_t wacn[4];
  uint8_t system[2];
  uint8_t colour[2];
  sys_PutBe32(wacn, s->CurrentWacn);
  sys_PutBe16(system, s->CurrentSystem);
  sys_PutBe16(colour, s->ChannelWord);
  dsp_Cmd133(static_cast<uint16_t>(g.logical_channel), s->NetByte, wacn, system, colour);
}

void OpRelease() {
  p25_Ph2MacStateSet(P25_PH2_MAC_IDLE);
  g.on = false;
  dsp_Cmd134();
}

void ApplyRouteLists() {
  ioapas_ApplyAllRoutes();
  ioapas_ApplyMode2Routes();
}

void OpSuspend() {
  dsp_Cmd89(static_cast<uint16_t>(cp_AudioOptionGet(2)));
  dsp_SetAudioMode(0);
  dsp_Cmd140(0, 0);
  dsp_EnterTxAudio();
  dsp_EnterRxAudio();
  dsp_AudioReset();
  iotxrx_SetRfSetting(7);
  ioapas_SetAudioVariant(3);
  ApplyRouteLists();
  pers_StatusModeRefresh();
  uint16_t v = 0;
  if (p25_Ph2SuspendParamGet(&v)) {
    const uint8_t p[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    dsp_Cmd19(p);
  }
}

void OpResume() {
  dsp_Cmd140(0, 0);
  dsp_EnterTxAudio();
  dsp_EnterRxAudio();
  dsp_AudioReset();
  ioapas_SetAudioVariant(1);
  ApplyRouteLists();
}

void OpEvent(const ChannelEventRecord* r) {
  if (!g.on || Busy()) {
    SendRefused(r->code);
    return;
  }
  g.request = *r;
  g.end_pending = 0;
  const RadioSharedState* s = cp_SharedStateGet();
  const uint32_t type = s->TxCallType;
  const uint16_t group = type == 1 ? s->TxTalkgroup : 0;
  const bool type_ok = type == 1 || type == 2 || type == 8;
  const bool talker_ok = s->OwnUnitId == g.talker || g.mac_state == P25_PH2_MAC_UNKNOWN ||
                         g.mac_state == P25_PH2_MAC_HANGTIME || (g.mac_state == P25_PH2_MAC_ACTIVE && g.talker == 0);
  const uint32_t kind = (r->flags >> 2) & 0x0F;
  if (type_ok && talker_ok && kind == 4 && (g.notices & 0x06) == 0) {
    g.source = s->OwnUnitId;
    g.group = group;
    g.call_type = type;
    g.talker_count = 0;
    Dispatch(P25_PH2_EV_ACCEPTED);
    return;
  }
  g.outcome = P25_PH2_FAILED;
  Dispatch(P25_PH2_EV_REFUSED);
}

void OpStop(const void* arg) {
  const auto* b = static_cast<const uint8_t*>(arg);
  const uint8_t code = b[4];
  const uint32_t kind = (b[5] >> 2) & 0x0F;
  if (!g.on) {
    log_Error(P25_PH2_LOG_OFF, HAL_HERE(), P25_PH2_OFF_STOP, code);
    return;
  }
  if (code != g.request.code) {
    log_Error(P25_PH2_LOG_STOP_CODE, HAL_HERE(), code, g.request.code);
    return;
  }
  if (kind >= 2 && kind <= 4) Dispatch(P25_PH2_EV_STOP);
}

void OpAbort() {
  if (!g.on) log_Error(P25_PH2_LOG_OFF, HAL_HERE(), P25_PH2_OFF_ABORT, g.state);
  if (!g.on || g.state == P25_PH2_IDLE) {
    sys_SendEvent(TASK_PERS, P25_PH2_EVT_NOT_BUSY, 0);
    return;
  }
  Dispatch(P25_PH2_EV_STOP);
}

uint8_t OpBusy() { return Busy() ? 1 : 0; }

void SetNotice(uint32_t bit, bool flag) {
  if (flag) {
    g.notices |= bit;
  } else {
    g.notices &= ~bit;
  }
}

void OpNotify(bool is_current, uint32_t kind, bool flag) {
  switch (kind) {
    case 1:
      SetNotice(0x01, flag);
      break;
    case 0:
      SetNotice(0x04, flag);
      if (flag && is_current) p25_Ph2LinkEnd(0, true);
      break;
    case 2:
      SetNotice(0x02, flag);
      if (flag && is_current) p25_Ph2LinkEnd(1, false);
      break;
    default:
      log_Error(P25_PH2_LOG_NOTIFY_KIND, HAL_HERE(), kind, flag ? 1 : 0);
      break;
  }
}

// Item: byte 0 bit 0 send, bit 1 long form; byte 1 carried; byte 2 the
// message opcode; byte 3 the data length; data from byte 4.
void PeriodicOnCp(void* args) {
  const auto* item = static_cast<const uint8_t*>(args);
  const uint32_t length = item[3];
  if (length == 0 || (item[0] & 0x01) == 0) return;
  const bool long_form = (item[0] & 0x02) != 0;
  const uint32_t room = long_form ? 14 : 15;
  const uint32_t data = length > room ? room : length;
  if (length > room) log_Error(P25_PH2_LOG_PERIODIC_CUT, HAL_HERE(), length, room);
  uint8_t block[26] = {};
  uint32_t n = 0;
  uint8_t* out = block + 2;
  out[n++] = static_cast<uint8_t>(item[2] | 0x80);
  out[n++] = item[1];
  if (long_form) out[n++] = static_cast<uint8_t>(item[3] + 3);
  // data <= 15 and the item holds 18 data bytes: both stay in bounds.
  std::memcpy(out + n, item + 4, data);
  n += data;
  sys_PutBe16(block, static_cast<uint16_t>(n));
  dsp_Cmd138(1, block);
}

void OpPeriodic(const uint8_t* item) {
  void* args = sys_PostCall(TASK_CP, &PeriodicOnCp, kItemBytes);
  std::memcpy(args, item, kItemBytes);
  sys_PostCommit(TASK_CP);
}

const ChannelModeOps kOps = {
    .linked = static_cast<uint16_t>(CP_MODE_NONE),
    .select = &OpSelect,
    .release = &OpRelease,
    .suspend = &OpSuspend,
    .resume = &OpResume,
    .event = &OpEvent,
    .stop = &OpStop,
    .abort = &OpAbort,
    .busy = &OpBusy,
    .scan_notice = nullptr,
    .notify = &OpNotify,
    .periodic = &OpPeriodic,
};

/// DSP messages ///

void LinkStatus(uint32_t value) {
  if ((g.notices & 0x01) != 0) return;
  RadioSharedState* s = cp_SharedStateModify();
  switch (value) {
    case 0:
      g.link_status |= kStatusCarrier;
      s->LinkFlag = 1;
      p25_Ph2LinkStatusUpdate(3);
      break;
    case 1:
      g.link_status &= ~kStatusCarrier;
      s->LinkFlag = 0;
      p25_Ph2LinkStatusUpdate(4);
      break;
    case 2: {
      g.link_status |= kStatusSync;
      const bool changed = s->ChannelKind != 2;
      s->LinkMode = 2;
      s->ChannelKind = 2;
      Report(P25_PH2_UP_SIGNAL, 2);
      Report(P25_PH2_UP_RX_MODE, changed ? 1 : 0);
      break;
    }
    case 3: {
      g.link_status &= ~kStatusSync;
      const bool changed = s->ChannelKind != 0;
      s->LinkMode = 3;
      s->ChannelKind = 0;
      p25_Ph2LinkStatusUpdate(2);
      Report(P25_PH2_UP_SIGNAL, 3);
      Report(P25_PH2_UP_RX_MODE, changed ? 1 : 0);
      break;
    }
    default:
      log_Error(P25_PH2_LOG_DSP_VALUE, HAL_HERE(), 94, value);
      break;
  }
}

// Messages 89 and 90: {first word, second word}; a second word other than 0
// refuses.
void DspAnswer(const uint8_t* r, uint32_t event) {
  if (sys_GetBe32(r + 4) == 0) {
    Dispatch(event);
    return;
  }
  g.outcome = P25_PH2_FAILED;
  Dispatch(P25_PH2_EV_REFUSED);
}

template <uint32_t Id>
void Entry(void* record) {
  const uint32_t state = cp_CpStateGet();
  if (state == CP_STATE_STARTUP || state == CP_STATE_SHUTDOWN) {
    log_Error(P25_PH2_LOG_DROPPED, HAL_HERE(), Id, state);
    return;
  }
  p25_Ph2OnDspMessage(Id, static_cast<const uint8_t*>(record));
}

}  // namespace

/// Start ///

void p25_Ph2LinkRegister() {
  (void)cp_SetChannelModeOps(kMode, &kOps);
  dsp_MessageEntrySet(87, &Entry<87>);
  dsp_MessageEntrySet(88, &Entry<88>);
  dsp_MessageEntrySet(89, &Entry<89>);
  dsp_MessageEntrySet(90, &Entry<90>);
  dsp_MessageEntrySet(91, &Entry<91>);
  dsp_MessageEntrySet(92, &Entry<92>);
  dsp_MessageEntrySet(93, &Entry<93>);
  dsp_MessageEntrySet(94, &Entry<94>);
}

const ChannelModeOps* p25_Ph2LinkOps() { return &kOps; }

/// Machine and its callers ///

void p25_Ph2LinkEvent(uint32_t event) { Dispatch(event); }

void p25_Ph2LinkEnd(uint32_t code, bool with_event) {
  if (!g.on) {
    log_Error(P25_PH2_LOG_OFF, HAL_HERE(), P25_PH2_OFF_END, code);
    return;
  }
  if (code != 0) {
    if (g.state == P25_PH2_IDLE) {
      EndPendingReport(code);
    } else if (g.end_pending != 2) {
      g.end_pending = code;
    }
  }
  Dispatch(with_event ? P25_PH2_EV_END : P25_PH2_EV_END_ALT);
}

void p25_Ph2LinkBlockSeen(uint32_t call_type, bool present, uint32_t source) {
  if (present && g.mac_state == P25_PH2_MAC_ACTIVE) g.talker = source;
  if ((g.link_status & kOwnOnAir) == kOwnOnAir) {
    const RadioSharedState* s = cp_SharedStateGet();
    if (g.talker == s->OwnUnitId) {
      g.talker_count = 0;
    } else if (g.talker != 0 && g.mac_state != P25_PH2_MAC_HANGTIME) {
      Dispatch(P25_PH2_EV_END);
    } else {
      if (g.talker_count < 0xFF) g.talker_count++;
      if (g.talker_count >= s->NetWord3) Dispatch(P25_PH2_EV_END);
    }
  }
  g.pending_call_type = call_type;
  p25_Ph2LinkStatusUpdate(9);
}

void p25_Ph2LinkStatusUpdate(uint32_t n) {
  const RadioSharedState* s = cp_SharedStateGet();
  switch (n) {
    case 1:
      g.a = g.b = g.c = 0;
      break;
    case 2:
    case 5:
      g.pending_call_type = 0;
      g.b = 0;
      break;
    case 3:
      g.a = 1;
      break;
    case 4:
      g.a = 0;
      if (s->RxAlgorithmId != 0xFFFF) Report(P25_PH2_UP_CRYPTO_END, 0);
      break;
    case 6:
      g.a = g.b = 0;
      break;
    case 7:
      g.b = 1;
      g.c = s->RxSourceUnit != s->OwnUnitId ? 1 : 0;
      break;
    default:
      break;
  }
  const bool off = path_IsOff();
  if (!off && g.a == 0) {
    RadioSharedState* w = cp_SharedStateModify();
    w->RxMfid = 0xFFFF;
    w->RxAlgorithmId = 0xFFFF;
    w->RxKeyId = 0;
    w->RxSourceUnit = 0;
    w->RxTargetUnit = 0;
    w->RxTalkgroup = 0;
  } else if (!(off && g.a != 0 && g.b != 0 && g.c != 0)) {
    return;
  }
  cp_SharedStateModify()->CallType = g.pending_call_type;
  path_Request(PATH_TRUNK_LINK);  // a plain re-evaluation
}

void p25_Ph2LinkTxEnd() {
  if (Busy()) {
    p25_Ph2LinkEnd(0, true);
    return;
  }
  sys_SendEvent(TASK_PERS, P25_PH2_EVT_NOT_BUSY, 0);
}

// Nothing stores the suspend parameter: none is given.
bool p25_Ph2SuspendParamGet(uint16_t* value) {
  *value = 0;
  return false;
}

/// Request blocks ///

void p25_Ph2RequestBlockBuild(uint32_t call_type, uint32_t source, uint16_t group, uint8_t (&item)[26]) {
  std::memset(item, 0, sizeof item);
  const RadioSharedState* s = cp_SharedStateGet();
  const uint8_t options = static_cast<uint8_t>(s->StateFlags);
  uint8_t* b = item + 2;
  uint32_t n = 0;
  auto identity = [&] {
    PutWacnSystem(b + n, s->HomeWacn, s->HomeSystem);
    Put24(b + n + 4, s->RegisteredUnitId);
    n += 7;
  };
  if (call_type == 1) {
    const bool roaming = cp_SharedStateRoaming() != 0;
    const bool manufacturer = s->SiteByte2 != 0;
    if (manufacturer) {
      b[n++] = roaming ? 0xA0 : 0x80;
      b[n++] = 0x90;
      b[n++] = options & 0x40;
    } else {
      b[n++] = roaming ? 0x21 : 0x01;
      b[n++] = options;
    }
    sys_PutBe16(b + n, group);
    Put24(b + n + 2, source);
    n += 5;
    if (roaming) identity();
  } else if (call_type == 2) {
    const bool full = cp_SharedStateRoaming() != 0 || cp_SharedStateRegisteredDiffers() != 0;
    b[n++] = full ? 0x22 : 0x02;
    b[n++] = options;
    Put24(b + n, s->TxTargetUnit);
    Put24(b + n + 3, source);
    n += 6;
    if (full) identity();
  } else if (call_type == 8) {
    b[n++] = 0x03;
    b[n++] = options;
    n += 2;  // group 0
    Put24(b + n, source);
    n += 3;
  }
  static_assert(kBlockRoom == 24);
  sys_PutBe16(item, static_cast<uint16_t>(n));
}

/// DSP messages ///

void p25_Ph2OnDspMessage(uint32_t id, const uint8_t* r) {
  switch (id) {
    case 87:
      Report(CP_MODE_SELECTED, 0);
      p25_Ph2LinkStatusUpdate(1);
      break;
    case 88:
      Report(CP_MODE_RELEASED, 0);
      break;
    case 89:
      DspAnswer(r, P25_PH2_EV_GRANT);
      break;
    case 90:
      if (g.state == P25_PH2_TRANSMITTING) {
        g.end_pending = 1;
        g.outcome = P25_PH2_ENDED_BY_PEER;
      }
      DspAnswer(r, P25_PH2_EV_END_ANSWER);
      break;
    case 91:
      g.link_status = (g.link_status & ~kOwnOnAir) | (sys_GetBe32(r) & kOwnOnAir);
      break;
    case 92:
      p25_Ph2BlockParse(r);
      break;
    case 93:
      break;  // accepted and ignored
    case 94:
      LinkStatus(sys_GetBe32(r));
      break;
    default:
      log_Error(P25_PH2_LOG_DSP_VALUE, HAL_HERE(), id, 0);
      break;
  }
}

/// Link state ///

P25Ph2View p25_Ph2View() {
  P25Ph2View v{};
  v.on = g.on;
  v.state = g.state;
  v.previous = g.previous;
  v.initialised = g.initialised;
  v.last_event = g.last_event;
  v.logical_channel = g.logical_channel;
  v.outcome = g.outcome;
  v.end_pending = g.end_pending;
  v.request_word = g.request.word;
  v.request_code = g.request.code;
  v.request_flags = g.request.flags;
  v.source = g.source;
  v.group = g.group;
  v.mac_state = g.mac_state;
  v.talker = g.talker;
  v.talker_count = g.talker_count;
  v.talkers[0] = g.talkers[0];
  v.talkers[1] = g.talkers[1];
  v.notices = g.notices;
  v.link_status = g.link_status;
  v.flag_a = g.a;
  v.flag_b = g.b;
  v.flag_c = g.c;
  v.pending_call_type = g.pending_call_type;
  return v;
}

bool p25_Ph2LinkOn() { return g.on; }
bool p25_Ph2LinkBusy() { return Busy(); }
uint32_t p25_Ph2LogicalChannel() { return g.logical_channel; }

void p25_Ph2MacStateSet(uint32_t state) {
  g.mac_state = state;
  if (state != P25_PH2_MAC_ACTIVE) g.talker = 0;
}

P25Ph2Talker* p25_Ph2TalkerOf(uint32_t slot_word) { return &g.talkers[slot_word == 2 ? 0 : 1]; }

void p25_Ph2Report(uint32_t kind, const void* record) { p25_LinkReportWithRecordFrom(kMode, kind, record); }
void p25_Ph2ReportValue(uint32_t kind, uint32_t datum) { Report(kind, datum); }

/// Tests ///

void p25_Ph2TestReset() { g = Link{}; }

void p25_Ph2TestSetState(uint32_t state) {
  g.on = true;
  g.initialised = true;
  g.state = state;
}

void p25_Ph2TestSetFlags(uint8_t a, uint8_t b, uint8_t c, uint32_t pending_call_type) {
  g.a = a;
  g.b = b;
  g.c = c;
  g.pending_call_type = pending_call_type;
}

void p25_Ph2TestSetChannel(uint32_t mac_state, uint32_t talker, uint32_t link_status) {
  g.mac_state = mac_state;
  g.talker = talker;
  g.link_status = link_status;
}

int32_t p25_Ph2Cell(uint32_t state, uint32_t event) {
  if (state >= P25_PH2_STATES || event >= P25_PH2_EVENTS) return F;
  return kCells[state][event];
}

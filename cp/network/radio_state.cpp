#include "cp/network/radio_state.h"

#include <cstring>

#include "calls/slots/request_messages.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/signal_monitor.h"
#include "cp/audio/tone_sequence_decoder.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_requests.h"
#include "cp/core/dsp_intake.h"
#include "cp/core/shared_state.h"
#include "cp/network/network_context.h"
#include "cp/network/network_record.h"
#include "cp/scan/conv_scan.h"
#include "cp/network/analog_signalling.h"
#include "cp/network/burst_sender.h"
#include "cp/network/signalling_services.h"
#include "messages/cp.h"
#include "cp/upcalls.h"
#include "pers/status/request_answers.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "radio_hw/seq_tone_config.h"
#include "radio_hw/seq_tone_decoder.h"
#include "radio_hw/sibt.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kStateMax = 7;
constexpr uint8_t kAudioService1 = 6;
constexpr uint8_t kAudioService3 = 9;
constexpr uint16_t kTypeInband = 10;
constexpr uint16_t kTypeSeqTone = 15;
constexpr uint32_t kDigitPadMs = 4;
constexpr uint32_t kIdentityLength = 8;

// Codeplug network fields (instance 1).
constexpr uint32_t kFieldTxLockout = 0x1152A;
constexpr uint32_t kFieldSubtypeFlag = 0x11505;
constexpr uint32_t kFieldTxTimeout = 0x11529;
constexpr uint32_t kFieldTxTimeoutEnabled = 0x11506;
constexpr uint32_t kFieldTxInterval = 0x11546;

struct State {
  uint32_t current = CP_RADIO_STATE_NONE;
  uint32_t previous = CP_RADIO_STATE_NONE;
  uint8_t pending;
  uint16_t network = CP_NO_PENDING;
  // Digit collection.
  uint32_t length;
  uint32_t count;
  uint8_t digits[CP_DIGIT_BUFFER];
  SwTimer* digit_timer;
  CpDigitConsumerFn consumer;
  CpSeqTonePredicateFn predicate;
  // Identity match.
  char identity[kIdentityLength + 1];
  uint8_t all_wildcard;
  CpSignallingRequest last_request;
};

State g;

void NoticeOwn(const char*) {}
CpRadioStateNoticeFn g_notice = NoticeOwn;

void Trace(const char* step) { g_notice(step); }

[[noreturn]] void Invalid(uint32_t state) { SYS_FATAL(state, 0); }

// A state above 7 stops the radio; 6 is served as 0.
uint32_t Checked(uint32_t state) {
  if (state > kStateMax) Invalid(state);
  return state;
}

uint32_t ReadNet(uint32_t id, uint16_t network) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
  return db_ReadField(nullptr, id, network, 0, 32, 0, 0);
}

// ---- Call-backs handed to the signalling modules ----------------------------------

// The sequential tone module's "squelch-state refresh" at its start: it reads
// the signal monitor's seen flag and changes nothing.
void SquelchRefresh() { (void)cp_SignalMonitorSeenGet(); }

uint32_t SeqToneFlagQuery() { return cp_SeqToneEnabled(); }

void RemoveSeqToneCallbacks() {
  Trace("cp_SeqToneCallbacksSet(null)");
  cp_SeqToneCallbacksSet(nullptr, nullptr, nullptr);
}

// Stopping the sub-types 3/5 module: call-backs removed, opcode 132 with 0,
// the code table and the decoder reset.
void StopSeqToneModule() {
  RemoveSeqToneCallbacks();
  Trace("dsp_Cmd132(0)");
  dsp_Cmd132(0);
  cp_SeqToneTableReset();
  cp_SeqToneDecoderReset();
}

uint16_t PendingNetwork() {
  uint16_t network = CP_NO_PENDING;
  (void)cp_PendingChannelGet(&network);
  return network;
}

// ---- Digit collection --------------------------------------------------------------

void Deliver() {
  if (g.consumer != nullptr) {
    uint8_t record[sizeof(uint32_t) + CP_DIGIT_BUFFER] = {};
    const uint32_t n = g.count;
    std::memcpy(record, &n, sizeof n);
    std::memcpy(record + sizeof n, g.digits, n < CP_DIGIT_BUFFER ? n : CP_DIGIT_BUFFER);
    g.consumer(record);
  }
  if (g.digit_timer != nullptr && sys_TimerIsRunning(g.digit_timer) != 0) (void)sys_TimerStop(g.digit_timer);
  g.count = 0;
  g.digits[0] = 0;
}

void OnDigitTimer(void*) {
  // A restart or delivery since the post makes this expiry stale.
  if (g.digit_timer == nullptr || sys_TimerIsRunning(g.digit_timer) != 0 || g.count == 0) return;
  Deliver();
}
void DigitTimerExpiry() { sys_PostCallNoArgs(TASK_CP, OnDigitTimer); }

void Append(uint8_t digit) {
  if (g.count < CP_DIGIT_BUFFER) g.digits[g.count++] = digit;
}

void OnConsumer(void* arg) { std::memcpy(&g.consumer, arg, sizeof g.consumer); }

// ---- Sequential tone switching -------------------------------------------------------

bool SwitchRefused() {
  if (cp_ScanModeGet() != 0) return true;
  return cfg_GetNetworkSubtype(PendingNetwork()) != 3 && cp_PendingIsLoadSubtype() == 0;
}

void SendPers(uint16_t event) { sys_SendEvent(TASK_PERS, event, 0); }

// "Set the analog channel up for the pending network": the pending network's
// parameters for the last channel, applied with DSP detection.
void AnalogChannelSetUp() {
  SeqToneParams p{};
  cp_SeqToneParamsLoad(PendingNetwork(), &p);
  cp_SeqToneOptionsLoad(cp_LastChannelGet(), &p);
  cp_SeqToneParamsApply(&p, 3);
}

void OnToggle(void*) { cp_SeqToneToggle(); }
void OnOn(void*) { cp_SeqToneOn(); }
void OnOff(void*) { cp_SeqToneOff(); }
void OnForceOn(void*) { cp_SeqToneForceOn(); }
void OnHook(void* arg) { cp_SeqToneHook(*static_cast<const uint8_t*>(arg)); }

// ---- Signalling requests -------------------------------------------------------------

// The request layer's signalling client answers the 0x1809 request's slot
// (its client code) on the PERS task, whose supervision stops the radio when
// a command stays unanswered (pers/status/request_answers.h): started 0x0C0B
// and ended 0x0C09, refused 0x0C0A {slot, refusal bits}, flushed 0x0C0A
// {slot, 0x100}.
void SendCode(uint16_t id, uint32_t code) { pers_RequestAnswerSend(id, static_cast<uint8_t>(code), 0); }
void ClientRefused(const ConvRequest*, uint32_t, uint32_t code, uint32_t bits) {
  cp_SessionRefusalSend(static_cast<uint8_t>(code), bits);
}
void ClientStarted(const ConvRequest*, uint32_t, uint32_t code, uint32_t) { SendCode(CP_MSG_SIGNALLING_STARTED, code); }
void ClientEnded(const ConvRequest*, uint32_t, uint32_t code, uint32_t) { SendCode(CP_MSG_SIGNALLING_ENDED, code); }
void ClientFlushed(const ConvRequest*, uint32_t, uint32_t code, uint32_t) {
  cp_SessionRefusalSend(static_cast<uint8_t>(code), CP_SESSION_REFUSED_FLAGS);
}
constexpr ConvClientOps kSignallingClient = {ClientRefused, ClientStarted, ClientEnded, ClientFlushed};

void NothingDone(uint32_t) {}

uint16_t OptionWord(uint32_t flags, uint32_t options) {
  const auto bit = [](uint32_t w, uint32_t n) { return (w >> n) & 1u; };
  uint32_t v = ((options >> 9) & 7u) << 7;
  v |= bit(options, 12) << 10;
  v |= bit(flags, 22) << 11;
  v |= bit(flags, 23) << 12;
  v |= bit(options, 14) << 13;
  v |= bit(options, 13) << 14;
  v |= bit(options, 15) << 15;
  return static_cast<uint16_t>(v);
}

void Refuse(const CpSignallingRequest& r) {
  Trace("cp_ConvRequestReply");
  cp_ConvRequestReply(r.index, r.handle, 2, 0, 0, 0, CP_REFUSE_STATE);
}

SeqToneRequest ToneRequest(const CpSignallingRequest& r) {
  return {r.type,     r.handle, r.index, r.option_a,
          r.option_b, r.value,  r.text,  static_cast<uint32_t>(r.option_word) << 16};
}

}  // namespace

/// State ///

void cp_RadioStateSet(uint32_t state) {
  g.previous = g.current;
  g.current = state;
}

uint32_t cp_RadioStateGet() { return g.current; }

namespace {
uint8_t g_test_mode_indication;
}  // namespace

void cp_TestModeIndicationSet(uint8_t on) { g_test_mode_indication = on; }
uint8_t cp_TestModeIndication() { return g_test_mode_indication; }

void cp_RadioStateStartup() { cp_RadioStateSet(CP_RADIO_STATE_NONE); }

// State 6 is a configured sub-type and passes; only values above 7 stop.
void cp_RadioStateCheck() {
  if (g.current > kStateMax) Invalid(g.current);
}

void cp_RadioStateAudioRequest() {
  const uint32_t s = Checked(g.current);
  if (s == 3) ioapas_RequestService(kAudioService3);
  if (s == 1) ioapas_RequestService(kAudioService1);
}

// Opens the routes as the restore does, without the digit end event.
void cp_RadioStateAudioOpen() {
  const uint32_t s = Checked(g.current);
  if (s == 3) ioapas_SeqToneRouteSelect();
  if (s == 1) sig_SeqRxRoutesOn();
}

void cp_RadioStateAudioRestore() {
  cp_RadioStateAudioOpen();
  if (g.current == 1) {
    // The end of a transmission ends a digit collection like DSP event 11.
    uint16_t zero = 0;
    cp_ChannelEventPost(&zero);
  }
}

// The sequential tone decoder of state 3 has no activity or channel hook.
void cp_RadioStateActivity(uint32_t arg) {
  const uint32_t s = Checked(g.current);
  if (s == 1) io_AnalogSignallingActivity(arg);
  if (s == 2) cp_Subtype2Activity(arg);
}

uint32_t cp_RadioStateChannelApply() {
  const uint32_t s = Checked(g.current);
  if (s == 1) io_AnalogSignallingChannelApply();
  if (s == 2) cp_Subtype2ChannelApply();
  return pers_GetStatusModeAlt();
}

void cp_RadioStateLeave() {
  const uint32_t p = g.previous, c = g.current;
  switch (Checked(p)) {
    case 4:
      cp_SibtModemLeave();
      return;
    case 1:
      if (c != 1) {
        Trace("io_AnalogSignallingStop");
        io_AnalogSignallingStop();
        Trace("io_AnalogSignallingRelease");
        io_AnalogSignallingRelease();
      }
      Trace("io_AnalogSignallingIdle");
      io_AnalogSignallingIdle();
      return;
    case 2:
      if (c != 2) cp_Subtype2Release();
      return;
    case 3:
      RemoveSeqToneCallbacks();
      return;
    case 5:
      if (cp_PendingIsLoadSubtype() == 0) StopSeqToneModule();
      return;
    default:  // 0, 6, 7: nothing
      return;
  }
}

void cp_RadioStateEnter(uint32_t arg) {
  const uint32_t p = g.previous, c = g.current;
  switch (Checked(c)) {
    case 1: {
      if (p != 1) {
        Trace("io_AnalogSignallingOpen");
        io_AnalogSignallingOpen(SquelchRefresh, cp_ScanPauseCallback, SeqToneFlagQuery);
      }
      uint16_t network = CP_NO_PENDING;
      if (cp_PendingChannelGet(&network) == 0) Invalid(c);
      Trace("io_AnalogSignallingStart");
      io_AnalogSignallingStart(network, arg);
      return;
    }
    case 2:
      if (p != 2) cp_Subtype2Release();
      cp_Subtype2Start();
      return;
    case 3:
      Trace("cp_SeqToneCallbacksSet(report)");
      cp_SeqToneCallbacksSet(cp_SeqToneEventReport, SeqToneFlagQuery, cp_ScanPauseCallback);
      return;
    case 5:
      if (cp_PendingIsLoadSubtype() != 0) {
        Trace("cp_SeqToneCallbacksSet(reporter)");
        cp_SeqToneCallbacksSet(cp_SeqToneReporter, SeqToneFlagQuery, cp_ScanPauseCallback);
      }
      return;
    default:  // 0, 4, 6, 7: nothing
      return;
  }
}

void cp_SubtypeParamsApply(const CpSubtypeParams* params) {
  switch (Checked(params->subtype)) {
    case 1:
      io_AnalogParamsApply(&params->seq);
      return;
    case 2:
      cp_Subtype2ParamsApply(&params->subtype2);
      return;
    case 3:
      cp_SeqToneParamsApply(&params->tone, 3);
      return;
    case 4:
      cp_SibtModemChannelApply();
      return;
    case 5:
      if (cp_PendingIsLoadSubtype() != 0) cp_SeqToneParamsApply(&params->tone, 5);
      return;
    default:  // 0, 6, 7: nothing
      return;
  }
}

/// Pending channel ///

void cp_PendingChannelSet(uint8_t flag, uint16_t network) {
  g.pending = flag;
  g.network = network;
}

uint32_t cp_PendingChannelGet(uint16_t* network) {
  *network = g.pending != 0 ? g.network : CP_NO_PENDING;
  return g.pending;
}

uint32_t cp_PendingIsLoadSubtype() {
  uint16_t network = CP_NO_PENDING;
  if (cp_PendingChannelGet(&network) == 0) return 0;
  return cfg_GetNetworkSubtype(network) == 5 && cfg_GetNetworkSubtypeRaw(network) == 3 ? 1 : 0;
}

/// Network settings ///

uint16_t cp_NetTxLockoutGet(uint16_t network) { return static_cast<uint16_t>(ReadNet(kFieldTxLockout, network)); }
uint8_t cp_NetSubtypeFlagGet(uint16_t network) { return ReadNet(kFieldSubtypeFlag, network) != 0 ? 1 : 0; }
uint16_t cp_NetTxTimeoutGet(uint16_t network) { return static_cast<uint16_t>(ReadNet(kFieldTxTimeout, network)); }
uint8_t cp_NetTxTimeoutEnabledGet(uint16_t network) { return ReadNet(kFieldTxTimeoutEnabled, network) != 0 ? 1 : 0; }
uint16_t cp_NetTxIntervalGet(uint16_t network) { return static_cast<uint16_t>(ReadNet(kFieldTxInterval, network)); }

/// Signalling requests ///

bool cp_SignallingRequestParse(const TaskMessage* m, CpSignallingRequest* out) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(m);
  const uint32_t want = m->id == CP_MSG_PROFILE_SEND ? CALL_REQ_BYTES_180B : CALL_REQ_BYTES_1809;
  if (m->size != want) {
    log_Error(CP_LOG_SIGNALLING_SHORT, HAL_HERE(), m->id, m->size);
    // Still answered: refused to its slot, so the PERS task's supervision
    // does not wait on.
    if (m->size > CALL_REQ_AT_SLOT) cp_SessionRefusalSend(bytes[CALL_REQ_AT_SLOT], CP_SESSION_REFUSED_FLAGS);
    return false;
  }
  const CallRequestHead head = call_RequestHeadGet(bytes);
  const CallSignallingBody body = call_SignallingBodyGet(bytes + CALL_REQ_AT_PAYLOAD, want - CALL_REQ_AT_PAYLOAD);
  const uint32_t flags = call_RequestFlagsWord(head);
  CpSignallingRequest r{};
  r.handle = head.word;
  r.type = body.type;
  r.value = body.value;
  r.word_a = body.word_a;
  r.word_b = body.word_b;
  r.word_c = body.word_c;
  r.option_a = static_cast<uint8_t>(body.options >> 24);
  r.option_b = static_cast<uint8_t>(body.options >> 16);
  r.option_word = OptionWord(flags, body.options);
  r.index = static_cast<uint8_t>(cp_ConvClientRegister(flags >> 24, &kSignallingClient));
  *out = r;
  return true;
}

void cp_SignallingRequest(TaskMessage* m) {
  CpSignallingRequest r{};
  if (!cp_SignallingRequestParse(m, &r)) return;
  g.last_request = r;
  const auto* bytes = reinterpret_cast<const uint8_t*>(m);
  const uint32_t flags = call_RequestFlagsWord(call_RequestHeadGet(bytes));
  const uint32_t options = sys_GetBe32(bytes + CALL_REQ_AT_OPTIONS);
  if (r.type == kTypeInband) {
    // The in-band tone burst: the selector, the two flags and a tone word of
    // the in-band tone configuration (0 when options bit 13 asks for none).
    const uint32_t selector = (options >> 9) & 7u;
    const SibtConfig* cfg = sig_SibtGetConfig();
    const uint16_t word = selector == 1 ? cfg->encoder_frequency : ((options >> 13) & 1u) != 0 ? 0 : cfg->enable;
    const ConvRequest op = {r.handle,
                            r.index,
                            2,
                            7,
                            static_cast<uint16_t>(selector),
                            word,
                            static_cast<uint8_t>((flags >> 22) & 1u),
                            0,
                            static_cast<uint8_t>((flags >> 23) & 1u)};
    Trace("cp_ConvOperationStart");
    cp_ConvOperationStart(&op, NothingDone, 0);
    return;
  }
  switch (Checked(g.current)) {
    case 1:
      Trace("io_AnalogSignallingRequest");
      io_AnalogSignallingRequest(&r);
      return;
    case 2:
      cp_Subtype2SignallingSend(&r);
      return;
    case 4:
      cp_SibtModemRequest(&r);
      return;
    case 5:
      if (r.type == kTypeSeqTone) {
        const SeqToneRequest tone = ToneRequest(r);
        Trace("cp_SeqToneSend");
        cp_SeqToneSend(&tone);
        return;
      }
      Refuse(r);
      return;
    default:  // 0, 3, 6 and 7 (no channel in use yet)
      Refuse(r);
      return;
  }
}

// Only the analog signalling service of state 1 takes the status request;
// outside it the module and its buffers do not exist.
void cp_AnalogStatusRequest(TaskMessage* m) {
  if (g.current != 1) {
    log_Error(CP_LOG_STATUS_DROPPED, HAL_HERE(), g.current, 0);
    return;
  }
  if (m->size < sizeof(TaskMessage) + 8) {
    log_Error(CP_LOG_SIGNALLING_SHORT, HAL_HERE(), m->id, m->size);
    return;
  }
  const auto* b = reinterpret_cast<const uint8_t*>(m + 1);
  CpSignallingRequest r{};
  r.type = 6;
  r.value = 0x664;
  r.option_a = 3;
  r.handle = sys_GetBe32(b + 4);
  r.text = "";  // no symbols: handed on without tones
  io_AnalogSignallingRequest(&r);
}

/// Digit collection ///

void cp_DigitCollectLengthSet(uint32_t length) {
  g.length = length;
  if (length == 0) {
    if (g.digit_timer != nullptr) sys_TimerDelete(&g.digit_timer);
    return;
  }
  if (g.digit_timer != nullptr && sys_TimerIsValid(g.digit_timer) == 0) {
    log_Error(CP_LOG_DIGIT_TIMER, HAL_HERE(), 0, 0);
    g.digit_timer = nullptr;
  }
  if (g.digit_timer == nullptr) g.digit_timer = sys_TimerCreateFn(DigitTimerExpiry);
}

void cp_DigitInput(uint8_t digit) {
  if (g.length == 0) return;
  if (g.count >= g.length) {
    Append(digit);
    Deliver();
    return;
  }
  Append(digit);
  if (g.count == 1 && g.digit_timer != nullptr) {
    const uint32_t t = g.current == 1 ? io_AnalogDigitTimeGet() : 0;
    sys_TimerStart(g.digit_timer, (g.length + 1) * t + kDigitPadMs);
  }
}

void cp_DigitTerminator() {
  sig_SeqToneEnd();  // io_DigitEnd: the sequential tone decoder's end of digits
  if (g.length == 0) return;
  Append(CP_DIGIT_TERMINATOR);
  Deliver();
}

void cp_RadioStatePostLeave() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { cp_RadioStateLeave(); });
}
void cp_RadioStatePostEnter() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { cp_RadioStateEnter(cp_LastChannelGet()); });
}

void cp_DigitConsumerPost(CpDigitConsumerFn fn) {
  void* args = sys_PostCall(TASK_CP, OnConsumer, sizeof fn);
  std::memcpy(args, &fn, sizeof fn);
  sys_PostCommit(TASK_CP);
}

void cp_OnDigitLengthMessage(TaskMessage* m) {
  if (m->size < DIGIT_LENGTHS_BYTES) {
    log_Error(CP_LOG_SIGNALLING_SHORT, HAL_HERE(), m->id, m->size);
    return;
  }
  uint32_t length = msg_DigitLengthsGet(m).length;
  if (length > CP_DIGITS_MAX) {
    // The buffer holds 12 digits and the terminator.
    log_Error(CP_LOG_DIGIT_LENGTH, HAL_HERE(), length, 0);
    length = CP_DIGITS_MAX;
  }
  cp_DigitCollectLengthSet(length);
  io_HandleCpMsg1810(m);
}

/// Sequential tone switching ///

void cp_SeqToneTogglePost() { sys_PostCallNoArgs(TASK_CP, OnToggle); }
void cp_SeqToneOnPost() { sys_PostCallNoArgs(TASK_CP, OnOn); }
void cp_SeqToneOffPost() { sys_PostCallNoArgs(TASK_CP, OnOff); }
void cp_SeqToneForceOnPost() { sys_PostCallNoArgs(TASK_CP, OnForceOn); }
void cp_SeqToneHookPost(uint8_t on) {
  void* args = sys_PostCall(TASK_CP, OnHook, 1);
  *static_cast<uint8_t*>(args) = on;
  sys_PostCommit(TASK_CP);
}

void cp_SeqTonePredicateSet(CpSeqTonePredicateFn fn) { g.predicate = fn; }

void cp_SeqToneOn() {
  uint16_t network = CP_NO_PENDING;
  if (cp_SeqToneEnabled() != 0 || cp_PendingChannelGet(&network) == 0) return;
  if (SwitchRefused()) {
    SendPers(CP_EVT_SEQ_REFUSED);
    return;
  }
  cp_SeqToneEnable(1);
  if (cp_PendingIsLoadSubtype() == 0) AnalogChannelSetUp();
  SendPers(CP_EVT_SEQ_ON);
}

void cp_SeqToneOff() {
  uint16_t network = CP_NO_PENDING;
  if (cp_SeqToneEnabled() == 0 || cp_PendingChannelGet(&network) == 0) return;
  if (SwitchRefused()) {
    SendPers(CP_EVT_SEQ_REFUSED);
    return;
  }
  cp_SeqToneEnable(0);
  path_ClearFlag();  // the analog hold ends
  SendPers(CP_EVT_SEQ_OFF);
}

void cp_SeqToneToggle() {
  if (cp_SeqToneEnabled() != 0) {
    cp_SeqToneOff();
  } else {
    cp_SeqToneOn();
  }
}

void cp_SeqToneForceOn() {
  if (cp_SeqToneEnabled() != 0) return;
  cp_SeqToneEnable(1);
  SendPers(CP_EVT_SEQ_ON);
}

void cp_SeqToneHook(uint8_t on) {
  if (on == 0) {
    StopSeqToneModule();
    return;
  }
  const uint16_t network = PendingNetwork();
  if (network == CP_NO_PENDING || cfg_GetNetworkType(network) != 3) return;
  SeqToneParams p{};
  cp_SeqToneParamsLoad(network, &p);
  cp_SeqToneOptionsLoad(cp_LastChannelGet(), &p);
  cp_SeqToneDecodeTableLoad(network, &p);
  cp_SeqToneParamsApply(&p, g.current);
  cp_SeqToneCallbacksSet(cp_SeqToneReporter, SeqToneFlagQuery, cp_ScanPauseCallback);
}

void cp_SeqToneReporter(uint32_t arg) {
  cp_SharedStateModify()->AliasPending = 1;
  if (g.predicate == nullptr || g.predicate() == 0) {
    cp_SharedStateModify()->AliasPending = 0;
    return;
  }
  cp_SeqToneEventReport(arg);
  if (cp_SharedStateGet()->NetFlag != 0) {
    const PersStatusEventBlock e = {27, 0, 0, 0, {}};
    pers_PostStatusEvent(&e);
  }
}

// Report 0x0C37 (radio_hw/received_report.h), the common report of received
// analog signalling: source the last channel, channel the pending network,
// flavour 2, type the report code (argument 2 -> 3, 3 -> 0, 1 -> 2, others
// 1), result 1; the rest 0.
void cp_SeqToneEventReport(uint32_t arg) {
  uint16_t network = CP_NO_PENDING;
  if (cp_PendingChannelGet(&network) == 0 || cp_SeqToneEnabled() == 0) return;
  RxReport r{};
  r.source = cp_LastChannelGet();
  r.channel = network;
  r.flavour = 2;
  r.type = arg == 2 ? 3 : arg == 3 ? 0 : arg == 1 ? 2 : 1;
  r.result = 1;
  auto* msg = static_cast<TaskMessage*>(sys_Malloc(CP_SEQ_REPORT_BYTES));
  sig_RxReportPut(reinterpret_cast<uint8_t*>(msg), r);
  sys_SendMessage(TASK_PERS, CP_MSG_SEQ_REPORT, msg);  // frees msg
}

// A tone sequence holds the scan's hang timer while it runs and releases it
// after, as CP messages 0x1820 and 0x1821 do: a suspension would report
// 0x0C1A and 0x0C1B at every tone.
void cp_ScanPauseCallback(uint32_t busy) {
  if (busy == 0) {
    cp_ConvScanHangHoldSet(0);
    cp_ConvScanHangRestart();
  } else if (cp_ConvScanActive() != 0) {
    cp_ConvScanHangHoldSet(1);
  }
}

/// Identity ///

uint32_t cp_IdentityMatch(const char* record, uint8_t* wildcard) {
  *wildcard = 0;
  const char* own = msg_DataPathOwnAddress();
  for (uint32_t i = 0; i < kIdentityLength; ++i) {
    const char a = record[i], b = own != nullptr ? own[i] : '\0';
    if (a == '*' || b == '*') {
      *wildcard = 1;
    } else if (a != b) {
      return 0;
    }
    if (a == '\0' || b == '\0') break;  // both ended together
  }
  std::memset(g.identity, 0, sizeof g.identity);
  std::strncpy(g.identity, record, kIdentityLength);
  g.all_wildcard = std::strcmp(g.identity, "********") == 0 ? 1 : 0;
  return 1;
}

/// Bindings of the sequential tone module of sub-type 1 ///

void cp_DigitCollectorFeed(uint32_t symbol) { cp_DigitInput(static_cast<uint8_t>(symbol)); }
void cp_SeqActivity(uint32_t on) { cp_ScanPauseCallback(on); }
uint32_t cp_SeqClientQuery() { return cp_SeqToneEnabled(); }

/// Test hooks ///

RadioStateView cp_RadioStateView() {
  const uint32_t ms =
      g.digit_timer != nullptr && sys_TimerIsRunning(g.digit_timer) != 0 ? sys_TimerRemainingMs(g.digit_timer) : 0;
  return {g.current, g.previous, g.length, g.count, ms, g.all_wildcard, g.identity, g.last_request};
}

CpRadioStateNoticeFn cp_RadioStateNoticeOwn() { return NoticeOwn; }

CpRadioStateNoticeFn cp_RadioStateNoticeTestSet(CpRadioStateNoticeFn notice) {
  return sys_HookSet(g_notice, notice, NoticeOwn);
}

// The heap is rebuilt with each machine power-up: the timer is dropped, not freed.
void cp_RadioStateTestReset() {
  g = State{};
  g_notice = NoticeOwn;
  g_test_mode_indication = 0;
}

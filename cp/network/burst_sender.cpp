#include "cp/network/burst_sender.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/network/inband_modem.h"
#include "cp/network/network_messages.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/sibt.h"
#include "radio_hw/signal_burst.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t kFieldFrequency = 0x03602;
constexpr uint32_t kFieldWordA = 0x19201;
constexpr uint32_t kFieldWordB = 0x19202;
constexpr uint32_t kFieldWordC = 0x19203;
constexpr uint32_t kFieldSubIndex = 0x11523;
constexpr uint32_t kFieldNetworkFlag = 0x11507;
constexpr uint32_t kCallHandle = 10;
constexpr uint16_t kCallCode0 = 0xD000;
constexpr uint16_t kCallCode1 = 0xD030;
constexpr uint16_t kCallStartDelay = 200;

// ---- Burst layer ----------------------------------------------------------------------

struct Layer {
  uint16_t buffer[2 + CP_BURST_DATA_MAX];
  uint16_t total;
  uint16_t sent;
  bool loaded;  // the buffer pointer: null when false
  RadioOwnerCallbacks client;
  RadioOwnerCallbacks slots;  // the layer's set with the client's slot 4
  uint32_t state;
};
Layer g_layer;

void Call(RadioOwnerFn fn) {
  if (fn != nullptr) fn();
}

// Sends the next block of the loaded buffer (slot 1 and the start).
void SendBlock() {
  Layer& l = g_layer;
  if (!l.loaded) {
    l.state = CP_BURST_ALL_HANDED;
    Call(l.client.more_data);
    return;
  }
  if (l.state == CP_BURST_READY) {
    l.state = CP_BURST_SENDING;
    const auto n = static_cast<uint16_t>(l.total < CP_BURST_BLOCK ? l.total : CP_BURST_BLOCK);
    l.sent = n;
    sig_SibtSetEncoderTiming(2, n, l.buffer);
    sig_SibtStartEncoder();
    return;
  }
  if (l.sent >= l.total) {
    l.state = CP_BURST_ALL_HANDED;
    Call(l.client.more_data);
    return;
  }
  l.state = CP_BURST_SENDING;
  const uint32_t left = l.total - l.sent;
  const auto n = static_cast<uint16_t>(left < CP_BURST_BLOCK ? left : CP_BURST_BLOCK);
  sig_SibtEncoderWrite(n, &l.buffer[l.sent]);
  l.sent = static_cast<uint16_t>(l.sent + n);
}

void LayerMoreData() { SendBlock(); }

void LayerFinished() {
  g_layer.state = CP_BURST_FINISHED;
  g_layer.loaded = false;
  Call(g_layer.client.encoder_done);
}

void LayerReceived(const uint16_t* words) {
  g_layer.state = CP_BURST_RECEIVED;
  if (g_layer.client.data_received != nullptr) g_layer.client.data_received(words);
}

void LayerTxStart() {
  if (g_layer.client.tx_start != nullptr) {
    g_layer.client.tx_start();
    g_layer.state = CP_BURST_SENDING;
  } else {
    g_layer.state = CP_BURST_READY;
  }
}

void LayerTxStop() {
  g_layer.state = CP_BURST_IDLE;
  Call(g_layer.client.tx_stop);
  sig_SibtStopEncoder();
}

void LayerDataEnd() {
  g_layer.state = CP_BURST_ALL_HANDED;
  Call(g_layer.client.data_end);
  sig_SibtEncoderTrigger();
}

void LayerRxStart() {
  g_layer.state = CP_BURST_DECODING;
  Call(g_layer.client.rx_start);
  sig_SibtStartDecoder();
}

void LayerRxStop() {
  g_layer.state = CP_BURST_IDLE;
  Call(g_layer.client.rx_stop);
  sig_SibtStopDecoder();
}

void LayerCommand16() {
  g_layer.state = CP_BURST_DECODING;
  Call(g_layer.client.dsp_command16);
  sig_SibtDecoderPoll();  // opcode 16
}

void LayerCommand15() {
  g_layer.state = CP_BURST_DECODING;
  Call(g_layer.client.decoder_command);
  sig_SibtCommand15();
}

constexpr RadioOwnerCallbacks kLayerSlots = {
    LayerMoreData, LayerFinished, LayerReceived, nullptr,        LayerTxStart,   LayerTxStop,
    LayerDataEnd,  LayerRxStart,  LayerRxStop,   LayerCommand16, LayerCommand15,
};

// ---- In-band code sender -----------------------------------------------------------------

struct Sender {
  uint16_t words[CP_CODE_BURST_WORDS];
  uint16_t next;
  uint16_t code;
  uint16_t value;
  uint8_t burst_loaded;
  uint16_t word_a, word_b, word_c;
  uint16_t frequency;
  uint8_t network_flag;
  uint8_t option13, option15;
  uint8_t busy;
  uint8_t reclaim;
};
Sender g_sender;

void SenderLoad(uint16_t code, uint16_t value) {
  g_sender.code = code;
  g_sender.value = value;
  g_sender.burst_loaded = 1;
  g_sender.next = 0;
}

void SenderNext() {
  Sender& s = g_sender;
  const uint32_t left = CP_CODE_BURST_WORDS - s.next;
  if (left == 0) return;
  const auto n = static_cast<uint16_t>(left > CP_BURST_BLOCK ? CP_BURST_BLOCK : left);
  sig_SibtEncoderWrite(n, &s.words[s.next]);
  s.next = static_cast<uint16_t>(s.next + n);
}

void BurstDoneEntry(void*) { cp_SibtModemBurstDone(); }

void SenderDonePost() { sys_PostCallNoArgs(TASK_CP, BurstDoneEntry); }

void SenderTxStart() {
  sig_SibtSetEncoderTiming(2, CP_BURST_BLOCK, g_sender.words);
  g_sender.next = CP_BURST_BLOCK;
  sig_SibtEncoderAudioOn(sig_SibtGetSelection() != 0);
}

void SenderTxStop() { sig_SibtStopEncoder(); }
void SenderDataEnd() { sig_SibtEncoderTrigger(); }

constexpr RadioOwnerCallbacks kSenderSlots = {
    SenderNext,    SenderDonePost, nullptr, nullptr, SenderTxStart, SenderTxStop,
    SenderDataEnd, nullptr,        nullptr, nullptr, nullptr,
};

void SenderCompletion(uint32_t result) {
  if (g_sender.busy == 0) SYS_FATAL(result, 0);
  if (result != 0) return;
  g_sender.burst_loaded = 0;
  g_sender.busy = 0;
}

void CallCompletion(uint32_t) {}

void CallRequestEntry(void* args) { cp_SibtModemCallRequest(static_cast<const SibtCallRequest*>(args)); }

uint16_t Read16(uint32_t id, uint16_t record) {
  return static_cast<uint16_t>(db_ReadField(nullptr, id, record, 0, 16, 0, 0));
}
uint8_t ReadBit(uint32_t id, uint16_t record) { return db_ReadField(nullptr, id, record, 0, 1, 0, 0) != 0 ? 1 : 0; }

// The parameter's 16 bits in reverse order, then its two bytes swapped.
uint16_t ReverseSwap(uint16_t v) {
  uint16_t r = 0;
  for (uint32_t i = 0; i < 16; ++i)
    if ((v & (1u << i)) != 0) r = static_cast<uint16_t>(r | (0x8000u >> i));
  return static_cast<uint16_t>((r << 8) | (r >> 8));
}

}  // namespace

// ---- Burst layer ----------------------------------------------------------------------

uint32_t cp_BurstOwnerClaim(uint32_t owner, const RadioOwnerCallbacks* client) {
  const uint32_t holder = cp_RadioOwnerGet();
  if (holder != 0) return holder;
  g_layer.client = client != nullptr ? *client : RadioOwnerCallbacks{};
  g_layer.slots = kLayerSlots;
  g_layer.slots.rx_buffer = g_layer.client.rx_buffer;
  return cp_RadioOwnerClaim(owner, &g_layer.slots) != 0 ? owner : 0;
}

void cp_BurstLoad(const uint8_t* data, uint32_t n) {
  Layer& l = g_layer;
  uint32_t w = (n + 1) / 2;
  if (w > CP_BURST_DATA_MAX) {
    log_Error(CP_LOG_BURST_CUT, HAL_HERE(), n, 0);
    w = CP_BURST_DATA_MAX;
  }
  l.buffer[0] = CP_BURST_HEADER;
  l.buffer[1] = sig_SibtGetSelection();
  // Byte pairs, high byte first; an odd last byte gets 0x55 below it.
  for (uint32_t i = 0; i < w; ++i) {
    const uint32_t at = 2 * i;
    const uint8_t low = at + 1 < n ? data[at + 1] : 0x55;
    l.buffer[2 + i] = static_cast<uint16_t>((data[at] << 8) | low);
  }
  l.total = static_cast<uint16_t>(w + 2);
  l.sent = 0;
  l.loaded = true;
}

void cp_BurstStart() {
  if (!g_layer.loaded || g_layer.total == 0) return;
  g_layer.state = CP_BURST_READY;
  SendBlock();
}

void cp_BurstCompletion(uint32_t result) {
  if (result == 0) LayerFinished();
}

void cp_ConvMsg1008Send(uint32_t a, uint8_t b) {
  auto* m = static_cast<uint8_t*>(sys_Malloc(CP_OPS_RELEASE_BYTES));
  *reinterpret_cast<TaskMessage*>(m) = {CP_OPS_RELEASE_BYTES, CP_MSG_CONV_PERMIT_RESULT, MSG_KIND_HEAP_BUILT};
  cp_OpsReleasePut(m, a, b);
  sys_SendMessage(TASK_CP, CP_MSG_CONV_PERMIT_RESULT, reinterpret_cast<TaskMessage*>(m));  // frees m
}

void cp_BurstOperationStart(uint16_t a, uint16_t b, uint32_t c, uint8_t d, ConvCompletionFn done, uint8_t e) {
  ConvRequest r{};
  r.kind = c;
  r.client = d;
  r.type = 2;
  r.activity_kind = 1;
  r.start_delay_ms = a;
  r.end_delay_ms = b;
  r.no_check = e;
  cp_ConvOperationStart(&r, done, 0);
}

void cp_BurstAudioRequest() { ioapas_RequestService(4); }

uint32_t cp_SibtFrequencyGet(uint16_t* out) {
  uint16_t v = 0;
  if (db_IsInstanceOpen(0)) v = Read16(kFieldFrequency, 0);
  *out = v != 0 ? v : CP_SIBT_FREQUENCY_DEFAULT;
  return 0;
}

// ---- In-band code sender -----------------------------------------------------------------

void cp_SibtModemRequest(const CpSignallingRequest* request) {
  Sender& s = g_sender;
  const uint16_t options = request->option_word;
  const uint8_t b11 = (options >> 11) & 1;
  const uint8_t b12 = (options >> 12) & 1;
  const uint8_t b13 = (options >> 13) & 1;
  if (s.busy != 0) {
    cp_ConvRequestReply(request->index, request->handle, 2, 14, b11, b12, CP_CODE_REFUSE_BUSY);
    return;
  }
  s.option13 = b13;
  s.option15 = (options >> 15) & 1;
  uint16_t code;
  if (request->type == 0) {
    code = b11 == 0 && b13 != 0 ? 0x8000 : 0x8001;
  } else if (request->type == 5) {
    code = 1;
  } else {
    cp_ConvRequestReply(request->index, request->handle, 2, 14, b11, b12, CP_CODE_REFUSE_TYPE);
    return;
  }
  s.busy = 1;
  SenderLoad(code, s.word_c);
  ConvRequest r{};
  r.kind = request->handle;
  r.client = request->index;
  r.type = 2;
  r.activity_kind = 14;
  r.start_delay_ms = b13 != 0 ? 0 : s.word_a;
  r.end_delay_ms = s.word_b;
  r.no_check = b11;
  r.flag_b = b12;
  cp_ConvOperationStart(&r, SenderCompletion, 0);
}

void cp_SibtModemCallRequestPost(const SibtCallRequest* request) {
  void* args = sys_PostCall(TASK_CP, CallRequestEntry, sizeof *request);
  std::memcpy(args, request, sizeof *request);
  sys_PostCommit(TASK_CP);
}

void cp_SibtModemCallRequest(const SibtCallRequest* request) {
  uint16_t code;
  switch (request->kind) {
    case 0:
      code = kCallCode0;
      break;
    case 1:
      code = kCallCode1;
      break;
    case 2:
      code = ReverseSwap(request->parameter);
      break;
    default:
      log_Error(CP_LOG_CODE_CALL_KIND, HAL_HERE(), request->kind, request->parameter);
      return;
  }
  g_sender.busy = 1;
  SenderLoad(code, request->value);
  ConvRequest r{};
  r.kind = kCallHandle;
  r.client = static_cast<uint8_t>(cp_ConvClientRegisterDefault(nullptr));
  r.type = 2;
  r.activity_kind = 14;
  r.start_delay_ms = kCallStartDelay;
  cp_ConvOperationStart(&r, CallCompletion, 0);
}

void cp_SibtModemChannelApply() {
  uint16_t network = CP_NO_PENDING;
  if (cp_PendingChannelGet(&network) == 0) return;
  Sender& s = g_sender;
  s.burst_loaded = 0;
  if (!db_IsInstanceOpen(1)) SYS_FATAL(1, kFieldWordA);
  const uint16_t sub = Read16(kFieldSubIndex, network);
  s.word_a = Read16(kFieldWordA, sub);
  s.word_b = Read16(kFieldWordB, sub);
  s.word_c = Read16(kFieldWordC, sub);
  cp_SibtFrequencyGet(&s.frequency);
  s.network_flag = ReadBit(kFieldNetworkFlag, network);
  s.busy = 0;
}

void cp_SibtModemLeave() {}

void cp_SibtModemBurstStart() {
  Sender& s = g_sender;
  sig_BurstEncode(s.code, s.value, s.words);
  if (cp_RadioOwnerGet() == 3) {
    cp_RadioOwnerRelease(3);
    s.reclaim = 1;
  } else {
    s.reclaim = 0;
  }
  const bool held = cp_RadioOwnerGet() == 6;
  if (cp_RadioOwnerClaim(6, &kSenderSlots) != 0 || held) sig_SibtConfigureEncoder(2, 16);
  cp_RadioOwnerTxStart();
}

void cp_SibtModemBurstStop() { cp_RadioOwnerTxStop(); }

uint32_t cp_SibtModemNetworkFlagGet() { return g_sender.network_flag; }

// The modem gets its stored mode back: a burst that displaced owner 3 on a
// channel of in-band mode 1 must not leave the modem in mode 0.
void cp_SibtModemBurstDone() {
  Sender& s = g_sender;
  cp_RadioOwnerTxStop();
  if (cp_RadioOwnerGet() == 6) {
    cp_RadioOwnerRelease(6);
    s.reclaim = 1;
  }
  if (s.reclaim != 0) {
    cp_SibtModemModeSet(cp_ModemModeGet());
    s.reclaim = 0;
  }
  s.burst_loaded = 0;
  cp_ConvActivityEnd(14, false);
  s.busy = 0;
}

// ---- Read-outs ----------------------------------------------------------------------------

BurstView cp_BurstView() {
  return {g_layer.state, g_layer.total, g_layer.sent, g_layer.loaded, g_layer.loaded ? g_layer.buffer : nullptr};
}

CodeSenderView cp_CodeSenderView() {
  const Sender& s = g_sender;
  CodeSenderView v{};
  std::memcpy(v.words, s.words, sizeof v.words);
  v.next = s.next;
  v.code = s.code;
  v.value = s.value;
  v.burst_loaded = s.burst_loaded;
  v.busy = s.busy;
  v.reclaim = s.reclaim;
  v.option13 = s.option13;
  v.option15 = s.option15;
  v.word_a = s.word_a;
  v.word_b = s.word_b;
  v.word_c = s.word_c;
  v.frequency = s.frequency;
  v.network_flag = s.network_flag;
  return v;
}

void cp_BurstSenderTestReset() {
  g_layer = {};
  g_sender = {};
}

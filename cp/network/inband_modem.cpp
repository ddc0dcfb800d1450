#include "cp/network/inband_modem.h"

#include <algorithm>
#include <cstring>

#include "calls/slots/request_messages.h"
#include "core/console_reply.h"
#include "core/fault_log.h"
#include "core/msg_forms.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/audio_clients.h"
#include "cp/channel/conv_requests.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/pdu_checks.h"
#include "cp/network/burst_sender.h"
#include "cp/network/network_context.h"
#include "cp/network/network_messages.h"
#include "platform/kernel/kernel.h"
#include "cp/network/radio_state.h"
#include "drivers/dev_object.h"
#include "pers/status/request_answers.h"
#include "platform/hal/hal.h"
#include "radio_hw/sibt.h"
#include "radio_hw/signal_burst.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t kFieldFrequency = 0x03602;
constexpr uint32_t kFieldSelection = 0x03603;
constexpr uint32_t kFieldBroadcast = 0x03607;
constexpr uint16_t kFillWord = 0x5555;
constexpr uint32_t kRxRecordWords = CP_OWNER_WORDS_DATA / 2;
constexpr uint32_t kPreambleWords = 8;
constexpr uint32_t kChunkWords = 4;
constexpr uint32_t kBlockWords = 23;  // words after a block's header
constexpr uint32_t kHoldMs = 35;
constexpr uint32_t kDeliveryMs = 100;
constexpr uint32_t kRefuseValue = 1024;  // a send refused before the air
constexpr uint32_t kAbortValue = 0x100;   // a send cut short on the air
constexpr uint8_t kNoRequester = 0xFF;
constexpr uint32_t kBlockWordsMax = (CALL_REQ_180A_OCTETS_MAX + 1) / 2;

struct Modem {
  uint32_t state = CP_MODEM_IDLE;
  uint16_t* buffer = nullptr;
  uint32_t buffer_handle = 0;  // the attach handle that named it (for 0x0C25)
  uint16_t capacity = 0;  // words
  uint32_t read = 0;      // word indices into the buffer
  uint32_t write = 0;
  IoDevice* device = nullptr;
  uint16_t selection = CP_MODEM_SELECTION_DEFAULT;
  uint16_t broadcast = 0;
  uint16_t frequency = CP_MODEM_FREQUENCY_DEFAULT;
  uint32_t mode = 0;
  uint8_t active = 0;
  uint8_t attached = 0;
  uint8_t listen = 0;
  uint8_t keep_inhibit = 0;
  uint8_t broadcast_accept = 0;
  uint8_t preamble_request = 0;
  uint8_t transmit_hold = 0;
  uint8_t inhibit = 0;
  uint8_t first_chunk = 0;
  uint8_t no_flush = 0;
  uint8_t preamble_pending = 0;
  uint8_t preamble_index = 0;
  uint16_t preamble[kPreambleWords] = {};
  uint16_t remaining = 0;
  uint8_t requester = kNoRequester;  // the request slot the running send answers
  SwTimer* guard = nullptr;
  SwTimer* delivery = nullptr;
  SwTimer* hold = nullptr;
};

Modem g;

// The slot-4 receive buffer: one DSP word record at a time.
uint16_t g_rx_words[kRxRecordWords];
RadioOwnerRxBuffer g_rx = {0, kRxRecordWords, g_rx_words};

void SendPers(uint16_t id) { sys_SendEvent(TASK_PERS, id, 0); }

// The running send's one answer to its request slot (none when no send runs
// for a slot): its slot is never left to the gate's supervision.
void AnswerRequester(uint16_t id, uint32_t value) {
  if (g.requester == kNoRequester) return;
  const uint8_t slot = g.requester;
  g.requester = kNoRequester;
  pers_RequestAnswerSend(id, slot, value);
}

SwTimer* Timer(SwTimer*& t, uint16_t id, uint32_t task) {
  if (t == nullptr) t = sys_TimerCreateEvent(id, task);
  return t;
}
void Stop(SwTimer* t) {
  if (t != nullptr) sys_TimerStop(t);
}

uint16_t DecoderSecond() { return g.broadcast_accept != 0 ? g.broadcast : 0; }

bool Holds(uint32_t owner) { return cp_RadioOwnerGet() == owner; }
void ReleaseIfHeld(uint32_t owner) {
  if (Holds(owner)) cp_RadioOwnerRelease(owner);
}

void ClaimData() {
  if (Holds(3)) return;
  cp_RadioOwnerRelease(cp_RadioOwnerGet());
  cp_BurstOwnerClaim(3, &ModemOwnerCallbacks);
  sig_SibtSetSelection(g.selection);
  sig_SibtSetEncoderFrequency(g.frequency);
  sig_SibtConfigureEncoder(g.mode == 1 ? 1 : 0, 16);
  sig_SibtConfigureDecoder(g.mode == 1 ? 1 : 0, g.selection, DecoderSecond());
}

void ClaimListen() {
  cp_RadioOwnerRelease(cp_RadioOwnerGet());
  cp_BurstOwnerClaim(6, &ModemOwnerCallbacks);
  sig_SibtConfigureDecoderPreset();  // the listening band: mode 2 at CP_MODEM_LISTEN_SELECTION
}

void Idle() { g.state = cp_ModemIdleState(); }

// ---- Frames ------------------------------------------------------------------

bool Attached() { return g.attached != 0 && g.buffer != nullptr && g.capacity != 0; }

// Data words from bytes, high byte first; an odd last byte padded with 0x55.
void PackBytes(uint16_t* out, const uint8_t* bytes, uint32_t n) {
  for (uint32_t i = 0; i < n; i += 2)
    out[i / 2] = static_cast<uint16_t>(bytes[i] << 8 | (i + 1 < n ? bytes[i + 1] : 0x55));
}

// The next frame of the device's waiting input: at most 16 bytes in the first
// frame, 46 in later ones, and no more than the buffer holds with the five
// frame words. An initial frame is built even when nothing waits.
bool FillFromDevice(bool initial) {
  const uint32_t waiting = g.device != nullptr ? io_DevGetRxCount(g.device) : 0;
  uint32_t n = std::min<uint32_t>(waiting, g.first_chunk != 0 ? CP_MODEM_FIRST_COUNT : CP_MODEM_MAX_COUNT);
  const uint32_t room = g.capacity > 5 ? 2u * (g.capacity - 5u) : 0u;
  if (n > room) {
    log_Error(CP_LOG_MODEM_FRAME_CUT, HAL_HERE(), n, room);
    n = room;
  }
  if (n == 0 && !initial) return false;
  if (g.capacity < 5) return false;
  uint8_t bytes[CP_MODEM_MAX_COUNT];
  const uint32_t got = n != 0 ? io_DevRead(g.device, bytes, static_cast<uint16_t>(n)) : 0;
  if (got < n) {
    log_Error(CP_LOG_MODEM_SHORT_READ, HAL_HERE(), n, got);
    n = got;
  }
  if (n == 0 && !initial) return false;
  uint16_t* w = g.buffer;
  w[0] = CP_MODEM_SYNC;
  w[1] = sig_SibtGetSelection();
  w[2] = static_cast<uint16_t>(n);
  PackBytes(w + 3, bytes, n);
  const uint32_t data = (n + 1) / 2;
  w[3 + data] = 0;
  w[4 + data] = 0;
  g.read = 0;
  g.write = 5 + data;
  g.first_chunk = 0;
  return true;
}

// Plain message frame: the data words lie at the buffer's start and are moved
// up by three words. The byte count is cut so that the frame with its check
// word fits.
void BuildPlain(uint32_t n, bool check) {
  const uint32_t room = g.capacity > 4 ? 2u * (g.capacity - 4u) : 0u;
  if (n > room) {
    log_Error(CP_LOG_MODEM_FRAME_CUT, HAL_HERE(), n, room);
    n = room;
  }
  uint16_t* w = g.buffer;
  const uint32_t data = (n + 1) / 2;
  if ((n & 1u) != 0) w[data - 1] = static_cast<uint16_t>((w[data - 1] & 0xFF00u) | 0x55u);
  std::memmove(w + 3, w, data * sizeof(uint16_t));
  w[0] = CP_MODEM_SYNC;
  w[1] = sig_SibtGetSelection();
  w[2] = static_cast<uint16_t>(n);
  w[3 + data] = check ? cp_WordCheck(w + 2, data + 1) : 0;
  g.read = 0;
  g.write = 4 + data;
}

// Words the block form of `data` data words takes, the sync word included.
uint32_t BlockFrameWords(uint32_t data) {
  if (data == 0) return 1;
  // The first block carries 23 data words, each later one 22.
  const uint32_t later = data > kBlockWords ? data - kBlockWords : 0;
  const uint32_t blocks = 1 + (later + kBlockWords - 2) / (kBlockWords - 1);
  return 1 + data + (blocks - 1) + 3 * blocks;
}

void BuildBlocks(const uint16_t* list, uint32_t n) {
  bool odd = (n & 1u) != 0;
  uint32_t data = std::min<uint32_t>(n / 2, g.capacity - 1u) + (odd ? 1 : 0);
  const uint32_t wanted = data;
  while (data != 0 && BlockFrameWords(data) > g.capacity) --data;
  if (data != wanted) {
    log_Error(CP_LOG_MODEM_FRAME_CUT, HAL_HERE(), n, data * 2);
    odd = false;
  }
  uint16_t* w = g.buffer;
  uint32_t at = 0;
  w[at++] = CP_MODEM_SYNC;
  const uint16_t selection = sig_SibtGetSelection();
  uint32_t taken = 0;
  bool first = true;
  while (taken < data) {
    const uint32_t room = first ? kBlockWords : kBlockWords - 1;
    const uint32_t take = std::min(room, data - taken);
    const uint32_t words = take + (first ? 0 : 1);
    const bool last = taken + take == data;
    uint16_t header = static_cast<uint16_t>(2 * words);
    if (last && odd) --header;
    w[at++] = selection;
    const uint32_t head_at = at;
    w[at++] = header;
    if (!first) w[at++] = static_cast<uint16_t>(list[0] | 1u);
    for (uint32_t i = 0; i < take; ++i) w[at++] = list[taken + i];
    if (last && odd) w[at - 1] = static_cast<uint16_t>(w[at - 1] | 0x55u);
    w[at] = cp_WordCheck(w + head_at, words + 1);
    ++at;
    taken += take;
    first = false;
  }
  g.read = 0;
  g.write = at;
}

// The posted preamble bytes as four words.
uint16_t g_preamble_data[4];

void BuildPreamble() {
  g.preamble[0] = CP_MODEM_SYNC;
  g.preamble[1] = g.broadcast;
  g.preamble[2] = 8;
  std::memcpy(g.preamble + 3, g_preamble_data, sizeof g_preamble_data);
  g.preamble[7] = cp_WordCheck(g.preamble + 2, 5);
}

// Up to four words for the encoder: the preamble first, then the buffer.
uint32_t TakeWords(uint16_t* out) {
  uint32_t n = 0;
  while (n < kChunkWords && g.preamble_pending != 0) {
    out[n++] = g.preamble[g.preamble_index++];
    if (g.preamble_index >= kPreambleWords) g.preamble_pending = 0;
  }
  while (n < kChunkWords && g.read < g.write && g.buffer != nullptr) out[n++] = g.buffer[g.read++];
  return n;
}

bool WordsLeft() { return g.preamble_pending != 0 || g.read < g.write; }

void GuardStart(uint32_t count, uint32_t extra) {
  sys_TimerStart(Timer(g.guard, CP_EVT_MODEM_GUARD, TASK_CP), count * 14 + extra);
}

void StartChunk() {
  uint16_t words[kChunkWords];
  const uint32_t n = TakeWords(words);
  sig_SibtSetEncoderTiming(2, static_cast<uint16_t>(n), words);
  sig_SibtStartEncoder();
  GuardStart(n, 56);
}

void WriteChunk() {
  uint16_t words[kChunkWords];
  const uint32_t n = TakeWords(words);
  sig_SibtEncoderWrite(static_cast<uint16_t>(n), words);
  GuardStart(n, 112);
}

void Append(uint16_t word) {
  if (g.buffer == nullptr || g.write >= g.capacity) {
    log_Error(CP_LOG_MODEM_PAST_END, HAL_HERE(), g.state, 0);
    return;
  }
  g.buffer[g.write++] = word;
}

void StartOperation(const ModemSendRequest& r, uint8_t flag_e) {
  const uint32_t index = cp_ConvClientRegister(r.request_word >> 24, nullptr);
  cp_BurstOperationStart(r.operation_a, r.operation_b, r.operation_c, static_cast<uint8_t>(index), cp_ModemSendDone,
                         flag_e);
}

// A send with nothing to send from: refused to its slot (1024).
void Unattached() {
  log_Error(CP_LOG_MODEM_NO_BUFFER, HAL_HERE(), g.state, 0);
  AnswerRequester(CP_MSG_MODEM_REFUSED, kRefuseValue);
  SendPers(CP_EVT_MODEM_SENT);
}

void SendDevice(const ModemSendRequest& r) {
  if (!Attached()) {
    Unattached();
    return;
  }
  g.first_chunk = 1;
  g.preamble_pending = 0;
  FillFromDevice(true);
  g.state = CP_MODEM_TX_BUFFER;
  g.no_flush = 0;
  ClaimData();
  StartOperation(r, 0);
}

void SendMessage(const ModemSendRequest& r) {
  if (!Attached()) {
    Unattached();
    return;
  }
  const bool block = (r.block_word & 0x2000u) != 0;
  // The block's data are the request's octets: never more than it carries.
  const uint32_t block_count = std::min<uint32_t>((r.block_word >> 1) & 0xFFu, r.octet_count);
  const bool block_form = block && block_count != 0;
  g.preamble_pending = r.continue_mode != 1 && block ? g.preamble_request : 0;
  g.preamble_index = 0;
  g.first_chunk = 0;
  if (block || r.continue_mode == 0) {
    g.no_flush = 1;
    g.state = CP_MODEM_TX_ALONE;
  } else {
    g.no_flush = 0;
    g.state = CP_MODEM_TX_BUFFER;
  }
  ClaimData();
  if (block_form) {
    uint16_t words[kBlockWordsMax] = {};
    PackBytes(words, r.octets, r.octet_count);  // every octet given: the last word's low one too
    BuildBlocks(words, block_count);
  } else
    BuildPlain(r.plain_count, r.check_flag == 1);
  StartOperation(r, static_cast<uint8_t>((r.request_word >> 22) & 1u));
}

// A frame being received is given up: the PERS task hears 0x0C27. The
// decoder is aborted unless the registry took it away.
void Abandon(bool abort) {
  if (g.transmit_hold != 0) cp_Inhibit7Clear();
  if (abort) cp_RadioOwnerSlot11();
  g.state = CP_MODEM_READY;
  Stop(g.delivery);
  SendPers(CP_EVT_MODEM_FRAME_END);
}

void HoldRestart() {
  if (g.transmit_hold == 0) return;
  sys_TimerStart(Timer(g.hold, CP_EVT_MODEM_HOLD, TASK_CP), kHoldMs);
}

void Deliver() {
  cp_RadioOwnerSlot11();
  alignas(TaskMessage) uint8_t m[CP_MODEM_FRAME_BYTES];
  cp_ModemFramePut(m, CP_MSG_MODEM_FRAME,
                   {g.buffer_handle, 1, static_cast<uint16_t>(g.write), static_cast<int16_t>(cp_LastChannelGet())});
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m));
  g.state = CP_MODEM_READY;
  sys_TimerStart(Timer(g.delivery, CP_EVT_MODEM_FRAME_END, TASK_PERS), kDeliveryMs);
}

void RxWords(const uint16_t* words) {
  const uint32_t n = std::min<uint32_t>(g_rx.count, kRxRecordWords);
  for (uint32_t i = 0; i < n; ++i) {
    if (Holds(6))
      g.state = sig_BurstReceive(g.state, words[i]);
    else
      cp_ModemRxWord(words[i]);
  }
}

void PreambleOnCp(void* arg) { std::memcpy(g_preamble_data, arg, sizeof g_preamble_data); }

// The attach handles: opened on the attaching task, resolved on the CP
// task and the PERS task, so read and written under the scheduler lock. A
// ring of the last CP_MODEM_ATTACH_HANDLES, each with its own number.
struct AttachSlot {
  uint32_t handle;  // 0: none
  ModemAttachment a;
};
AttachSlot g_attach[CP_MODEM_ATTACH_HANDLES];
uint32_t g_attach_next = 1;

uint8_t BodyByte(const TaskMessage* m, uint32_t at) {
  if (m == nullptr || m->size < sizeof(TaskMessage) + at + 1) return 0;
  return reinterpret_cast<const uint8_t*>(m + 1)[at];
}

}  // namespace

const RadioOwnerCallbacks ModemOwnerCallbacks = {
    cp_ModemTxNext, cp_ModemTxDone, RxWords,      &g_rx,   cp_ModemTxStart, nullptr,
    nullptr,        cp_ModemRearm,  cp_ModemLost, nullptr, nullptr,
};

uint32_t cp_ModemIdleState() {
  return (g.active != 0 && g.attached != 0) || g.listen != 0 ? CP_MODEM_READY : CP_MODEM_IDLE;
}

// ---- Messages ----------------------------------------------------------------

uint32_t cp_ModemAttachHandleOpen(uint16_t* buffer, uint16_t capacity, IoDevice* device) {
  kern_SchedLock();
  const uint32_t handle = g_attach_next++;
  if (g_attach_next == 0) g_attach_next = 1;  // 0 names none
  g_attach[handle % CP_MODEM_ATTACH_HANDLES] = {handle, {buffer, capacity, device}};
  kern_SchedUnlock();
  return handle;
}

bool cp_ModemAttachHandleResolve(uint32_t handle, ModemAttachment* out) {
  *out = {};
  if (handle == 0) return false;
  kern_SchedLock();
  const AttachSlot s = g_attach[handle % CP_MODEM_ATTACH_HANDLES];
  kern_SchedUnlock();
  if (s.handle != handle) return false;
  *out = s.a;
  return true;
}

ModemAttachment cp_ModemAttachFromMessage(const TaskMessage* m) {
  const ModemAttachWire w = cp_ModemAttachGet(m);
  ModemAttachment buffer{}, device{};
  if (w.buffer != 0 && !cp_ModemAttachHandleResolve(w.buffer, &buffer))
    log_Error(CP_LOG_MODEM_ATTACH_HANDLE, HAL_HERE(), w.buffer, 0);
  if (w.device != 0 && !cp_ModemAttachHandleResolve(w.device, &device))
    log_Error(CP_LOG_MODEM_ATTACH_HANDLE, HAL_HERE(), w.device, 1);
  // The capacity is the message's, never more than the attacher opened.
  const uint16_t capacity = buffer.buffer != nullptr ? std::min(w.capacity, buffer.capacity) : uint16_t{0};
  return {buffer.buffer, capacity, device.device};
}

void cp_OnModemAttach(TaskMessage* m) {
  cp_ModemSettingsLoad();
  const ModemAttachment b = cp_ModemAttachFromMessage(m);
  g.buffer_handle = cp_ModemAttachGet(m).buffer;
  g.attached = 0;
  g.active = 0;
  g.state = CP_MODEM_IDLE;
  g.device = b.device;
  if (b.buffer == nullptr || b.capacity == 0) {
    g.buffer = nullptr;
    g.capacity = 0;
    return;
  }
  if (b.capacity <= 5) log_Error(CP_LOG_MODEM_CAPACITY, HAL_HERE(), b.capacity, 0);
  g.buffer = b.buffer;
  g.capacity = b.capacity;
  g.read = 0;
  g.write = 0;
  g.attached = 1;
  g.active = 1;
  g.state = CP_MODEM_READY;
  if (cp_RadioStateGet() == 0) ClaimData();
}

void cp_OnModemStop(TaskMessage* m) {
  if (g.state >= CP_MODEM_READY && g.state <= CP_MODEM_RX_COLLECT)
    sig_SibtStopDecoder();
  else if (g.state >= 5)
    sig_SibtStopEncoder();
  g.active = sys_EventValue(m);
  if (g.active == 0) {
    ReleaseIfHeld(3);
    if (cp_RadioStateGet() == 4 && !Holds(6)) ClaimListen();
  }
  Idle();
}

void cp_OnModemNop(TaskMessage*) {}

void cp_OnModemFlags(TaskMessage* m) {
  g.preamble_request = BodyByte(m, CP_MODEM_FLAGS_AT_PREAMBLE - sizeof(TaskMessage));
  g.broadcast_accept = BodyByte(m, CP_MODEM_FLAGS_AT_BROADCAST - sizeof(TaskMessage));
}

void cp_OnModemInhibitSet(TaskMessage*) { g.inhibit = 1; }
void cp_OnModemInhibitClear(TaskMessage*) { g.inhibit = 0; }

void cp_OnModemHoldOn(TaskMessage*) {
  g.transmit_hold = 1;
  Timer(g.hold, CP_EVT_MODEM_HOLD, TASK_CP);
}
void cp_OnModemHoldOff(TaskMessage*) { g.transmit_hold = 0; }

void cp_OnModemHoldTimer(TaskMessage*) {
  if (g.transmit_hold != 0 || g.keep_inhibit != 0) cp_Inhibit7Clear();
}

void cp_ModemTxAbort(TaskMessage*) {
  // The guard ends every frame sent alone once its last words are out; any
  // other send it ends was cut short.
  const bool sent = g.state == CP_MODEM_TX_ALONE && !WordsLeft();
  Idle();
  cp_ConvActivityEnd(1, false);
  // A send cut short went partly on the air: it is ended (0x0C08, 0x100),
  // not refused, so the requester keeps what its device sent meanwhile.
  if (sent) {
    AnswerRequester(PERS_ANSWER_DONE_A, 0);
  } else {
    AnswerRequester(PERS_ANSWER_DONE_B, kAbortValue);
  }
  SendPers(CP_EVT_MODEM_SENT);
}

bool cp_ModemSendRequestParse(const TaskMessage* m, ModemSendRequest* r) {
  if (m == nullptr) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(m);
  CallDataBody b{};
  if (!call_DataBodyGet(bytes, m->size, &b)) return false;
  const CallRequestHead h = call_RequestHeadGet(bytes);
  *r = {h.word,         call_RequestFlagsWord(h), b.refuse,        b.block_word,           b.operation_a,
        b.operation_b,  b.plain_count,            b.continue_mode, b.check_flag,           b.octet_count,
        bytes + CALL_REQ_AT_OCTETS};
  return true;
}

void cp_OnModemSendRequest(TaskMessage* m) {
  ModemSendRequest r{};
  if (!cp_ModemSendRequestParse(m, &r)) {
    log_Error(CP_LOG_MODEM_REQUEST_SIZE, HAL_HERE(), m != nullptr ? m->size : 0, 0);
    return;
  }
  const auto slot = static_cast<uint8_t>(r.request_word >> 24);
  if (r.refuse != 0) {
    pers_RequestAnswerSend(CP_MSG_MODEM_REFUSED, slot, kRefuseValue);
    return;
  }
  // A send replaces one still running: the older one's slot hears that it
  // was refused, so no slot waits for an answer that cannot come.
  AnswerRequester(CP_MSG_MODEM_REFUSED, kRefuseValue);
  g.requester = slot;
  if (r.plain_count != 0 || (r.block_word & 0x2000u) != 0)
    SendMessage(r);
  else
    SendDevice(r);
  // Started: the slot's supervision ends; its end comes with the send's.
  if (g.requester == slot) pers_RequestAnswerSend(PERS_ANSWER_ACCEPTED, slot, 0);
}

// ---- Channel layers ------------------------------------------------------------

void cp_SibtModemModeSet(uint32_t mode) {
  g.mode = mode;
  if (cp_RadioStateGet() == 4 && g.listen != 0) {
    if (!Holds(6) && !Holds(3)) ClaimListen();
  } else if (g.active != 0) {
    ClaimData();
    cp_BurstAudioRequest();
  } else {
    ReleaseIfHeld(6);
  }
}

void cp_ModemSubtype4Set(bool flag41, bool flag45, uint32_t subtype) {
  g.keep_inhibit = flag45 ? 1 : 0;
  g.listen = 0;
  if (flag41 && subtype == 4) {
    g.listen = 1;
    ReleaseIfHeld(3);
    sig_SibtSetSelection(CP_MODEM_LISTEN_SELECTION);
    Idle();
    ReleaseIfHeld(3);
  } else if (!flag41) {
    ReleaseIfHeld(6);
    if (subtype == 0) {
      sig_SibtSetSelection(g.selection);
      Idle();
    }
    ReleaseIfHeld(3);
  }
}

void cp_ModemSettingsLoad() {
  if (!db_IsInstanceOpen(0) || !db_FieldExists(nullptr, kFieldFrequency, 0)) {
    log_Error(CP_LOG_MODEM_SETTINGS, HAL_HERE(), 0, 0);
    return;
  }
  g.frequency = static_cast<uint16_t>(db_ReadField(nullptr, kFieldFrequency, 0, 0, 16, 0, 0));
  g.selection = static_cast<uint16_t>(db_ReadField(nullptr, kFieldSelection, 0, 0, 16, 0, 0));
  g.broadcast = static_cast<uint16_t>(db_ReadField(nullptr, kFieldBroadcast, 0, 0, 16, 0, 0));
}

uint32_t cp_SibtSelectionLoad() {
  if (!db_IsInstanceOpen(0) || !db_FieldExists(nullptr, kFieldSelection, 0)) return 0;
  sig_SibtSetSelection(static_cast<uint16_t>(db_ReadField(nullptr, kFieldSelection, 0, 0, 16, 0, 0)));
  return 1;
}

namespace {
constexpr uint32_t kSibtOperationKind = 4;
constexpr uint32_t kSibtOperationCode = 7;
constexpr uint32_t kSibtConsoleId = 121;
constexpr uint32_t kConsoleRefused = 4;

void SibtOperationDone(uint32_t started) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(kSibtConsoleId);
  if (started == 0) m->body.status = kConsoleRefused;
  cctm_ReplySend(m);
}

void SibtOperationOnCp(void*) {
  const ConvRequest op = {kSibtOperationKind, CP_CONV_CLIENT_NONE, 2, kSibtOperationCode,
                          sig_SibtGetConfig()->lead_in, 0, 0, 0, 0};
  cp_ConvOperationStart(&op, SibtOperationDone, 0);
}
}  // namespace

void cp_SibtOperationPost() { sys_PostCallNoArgs(TASK_CP, SibtOperationOnCp); }

void cp_ModemPreambleSet(const uint8_t bytes[8]) {
  uint16_t words[4];
  PackBytes(words, bytes, 8);
  void* args = sys_PostCall(TASK_CP, PreambleOnCp, sizeof words);
  std::memcpy(args, words, sizeof words);
  sys_PostCommit(TASK_CP);
}

uint16_t cp_ModemBroadcastSelectionGet() { return g.broadcast; }
uint32_t cp_ModemKeepInhibitGet() { return g.keep_inhibit; }
uint32_t cp_ModemModeGet() { return g.mode; }

// ---- Owner slots ---------------------------------------------------------------

void cp_ModemTxStart() {
  if (g.preamble_pending != 0) BuildPreamble();
  StartChunk();
}

void cp_ModemTxNext() {
  switch (g.state) {
    case CP_MODEM_TX_SYNC:
      Append(CP_MODEM_SYNC);
      break;
    case CP_MODEM_TX_FILL:
      Append(kFillWord);
      break;
    case CP_MODEM_TX_BUFFER:
      if (!WordsLeft() && !FillFromDevice(false)) {
        g.state = CP_MODEM_TX_SENT;
        return;
      }
      break;
    case CP_MODEM_TX_ALONE:
      break;
    default:
      return;
  }
  if (WordsLeft()) WriteChunk();
}

void cp_ModemTxDone() {
  if (g.state != CP_MODEM_TX_SENT) return;
  g.state = CP_MODEM_TX_BUFFER;
  if (FillFromDevice(false)) {
    StartChunk();
    return;
  }
  Stop(g.guard);
  Idle();
  cp_ConvActivityEnd(1, false);
  AnswerRequester(PERS_ANSWER_DONE_A, 0);
  SendPers(CP_EVT_MODEM_SENT);
}

void cp_ModemSendDone(uint32_t result) {
  if (result != 0) return;
  Idle();
  if (g.no_flush == 0 && g.device != nullptr) io_DevDiscardRx(g.device);
  AnswerRequester(PERS_ANSWER_DONE_A, 0);
  SendPers(CP_EVT_MODEM_SENT);
}

void cp_ModemRxWord(uint16_t word) {
  switch (g.state) {
    case CP_MODEM_READY: {
      const bool match = word == sig_SibtGetSelection() || (g.broadcast_accept != 0 && word == g.broadcast);
      const bool usable = g.inhibit == 0 || cp_PhysChannel().combined != 0;
      if (!match || !usable || !Attached() || g.capacity < 2) {
        cp_RadioOwnerSlot11();
        return;
      }
      g.buffer[0] = word;
      g.write = 1;
      g.state = CP_MODEM_RX_SELECTION;
      return;
    }
    case CP_MODEM_RX_SELECTION:
      if (word > CP_MODEM_MAX_COUNT) {
        Abandon(true);
        return;
      }
      g.remaining = static_cast<uint16_t>((word + 1) / 2 + 1);
      g.state = CP_MODEM_RX_COLLECT;
      g.buffer[g.write++] = word;
      SendPers(CP_EVT_MODEM_FRAME_START);
      Stop(g.delivery);
      if (g.transmit_hold != 0) {
        cp_Inhibit7Set();
        HoldRestart();
      }
      return;
    case CP_MODEM_RX_COLLECT:
      if (g.write >= g.capacity || g.remaining == 0) {
        log_Error(CP_LOG_MODEM_RX_FULL, HAL_HERE(), g.remaining, g.capacity);
        Abandon(true);
        return;
      }
      g.buffer[g.write++] = word;
      HoldRestart();
      if (--g.remaining == 0) Deliver();
      return;
    default:
      return;
  }
}

void cp_ModemRearm() {
  if (g.state == CP_MODEM_RX_SELECTION || g.state == CP_MODEM_RX_COLLECT) g.state = CP_MODEM_READY;
  if (g.state != CP_MODEM_READY) return;
  if (cp_RadioStateGet() == 4 && g.listen != 0) {
    if (Holds(3))
      cp_RadioOwnerSlot11();
    else if (!Holds(6))
      ClaimListen();
    return;
  }
  if (g.active == 0) {
    g.state = CP_MODEM_IDLE;
    return;
  }
  if (Holds(3))
    cp_RadioOwnerSlot11();
  else
    ClaimData();
  g.read = 0;
  g.write = 0;
  sig_SibtConfigureDecoder(g.mode == 1 ? 1 : 0, g.selection, DecoderSecond());
}

void cp_ModemLost() {
  if (g.state == CP_MODEM_RX_SELECTION || g.state == CP_MODEM_RX_COLLECT) Abandon(false);
}

// ---- Tests ---------------------------------------------------------------------

ModemStatus cp_ModemStatusGet() {
  return {g.state,
          g.selection,
          g.broadcast,
          g.frequency,
          g.mode,
          g.active,
          g.attached,
          g.listen,
          g.transmit_hold,
          g.inhibit,
          g.broadcast_accept,
          g.preamble_request,
          g.no_flush,
          g.remaining,
          g.read,
          g.write};
}

// The machine's timers go with its restart.
void cp_ModemTestReset() {
  g = Modem{};
  g_rx = {0, kRxRecordWords, g_rx_words};
  std::memset(g_preamble_data, 0, sizeof g_preamble_data);
}

void cp_ModemTestStateSet(uint32_t state) { g.state = state; }

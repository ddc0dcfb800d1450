#include "keymgmt/keyfill/kfd_frame.h"

#include <array>
#include <cstring>

#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/task.h"
#include "cp/network/crypto_machines.h"
#include "keymgmt/keyfill/kfd_link.h"
#include "keymgmt/kmm_key_refs.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint8_t kControlEnciphered = 0x02;
constexpr uint16_t kPlainKmmAt = 7;
constexpr uint16_t kEncipheredKmmAt = 20;
constexpr uint16_t kPlainFixed = 6;        // control, RSI and check value
constexpr uint16_t kEncipheredFixed = 19;  // and the 13 bytes of the cipher header
constexpr uint16_t kIvAt = 7;
constexpr uint16_t kAlgorithmAt = 16;
constexpr uint16_t kKeyIdAt = 17;
constexpr uint32_t kStreamSlots = 8;

// CRC-16/MCRF4XX, reflected: polynomial 0x1021 reversed is 0x8408.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i);
    for (int b = 0; b < 8; ++b) c = (c & 1) != 0 ? static_cast<uint16_t>(c >> 1 ^ 0x8408) : static_cast<uint16_t>(c >> 1);
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

struct Hooks {
  bool registered;
  KfdSentFn sent;
  KfdReceiveFn receive;
};

struct Layer {
  KfdFrameBuffer buffer;
  Hooks hooks;
  ByteStream* live[kStreamSlots];  // streams made here and not yet freed
};
Layer g;

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

bool Live(const ByteStream* s, uint32_t* slot) {
  for (uint32_t i = 0; i < kStreamSlots; ++i) {
    if (s != nullptr && g.live[i] == s) {
      if (slot != nullptr) *slot = i;
      return true;
    }
  }
  return false;
}

// A new zero-filled KMM stream in a free slot; null when every slot is used.
ByteStream* NewStream() {
  for (ByteStream*& slot : g.live) {
    if (slot == nullptr) {
      slot = sys_StreamNewZeroed(KFD_KMM_STREAM_BYTES);
      return slot;
    }
  }
  return nullptr;
}

// Zeroes and frees a live stream, exactly once.
void FreeLive(ByteStream* s) {
  uint32_t slot = 0;
  if (!Live(s, &slot)) return;
  static const uint8_t kZeros[64] = {};
  const uint16_t capacity = sys_StreamCapacity(s);
  for (uint32_t at = 0; at < capacity; at += sizeof kZeros) (void)sys_StreamPutAt(s, at, kZeros, sizeof kZeros);
  sys_StreamFree(s);
  g.live[slot] = nullptr;
  if (g.buffer.outstanding == s) g.buffer.outstanding = nullptr;
}

void DeliverKmm(ByteStream* s, uint32_t a, uint32_t b) {
  if (!g.hooks.registered) return;
  if (g.hooks.receive == nullptr) {
    log_Error(KFD_LOG_HOOK_MISSING, HAL_HERE(), 1, 0);
    return;
  }
  g.hooks.receive(s, a, b);
}

void NotifySent(ByteStream* s, uint32_t a) {
  if (!g.hooks.registered) return;
  if (g.hooks.sent == nullptr) {
    log_Error(KFD_LOG_HOOK_MISSING, HAL_HERE(), 2, 0);
    return;
  }
  g.hooks.sent(s, a);
}

void Reply(KfdFrameBuffer* b, uint8_t byte, uint32_t event) {
  b->data[0] = byte;
  b->count = 1;
  b->sendPosition = 0;
  kfd_FrameEvent(event);
}

struct Deciphered {
  ByteStream* stream;
  uint16_t status;
};

void DeliverDeciphered(void* args) {
  const auto d = sys_ValueOf<Deciphered>(args);
  if (!Live(d.stream, nullptr)) {
    log_Error(KFD_LOG_DECIPHER, HAL_HERE(), d.status, 1);
    return;
  }
  // A stream the next frame replaced is nobody's: free it here.
  if (d.status != 0 || d.stream != g.buffer.outstanding) {
    if (d.status != 0) log_Error(KFD_LOG_DECIPHER, HAL_HERE(), d.status, 0);
    FreeLive(d.stream);
    return;
  }
  DeliverKmm(d.stream, 0, 0);
}

void DecipherDone(const CryptoStreamResult* r) {
  sys_PostValue(TASK_PERS, DeliverDeciphered, Deciphered{r->stream, r->status});
}

struct SendArgs {
  ByteStream* response;
  uint32_t rsi;
};
void BuildOnPers(void* args) {
  const auto a = sys_ValueOf<SendArgs>(args);
  kfd_BuildKmmFrame(a.response, a.rsi);
}
void FreeOnPers(void* args) { kfd_FreeStream(sys_ValueOf<ByteStream*>(args)); }

// A complete KMM frame of L bytes behind its length field.
void TakeKmm(KfdFrameBuffer* b, uint16_t length) {
  const bool enciphered = (b->data[3] & kControlEnciphered) != 0;
  // Too short to hold its fields: the lengths below would wrap.
  if (length < (enciphered ? kEncipheredFixed : kPlainFixed)) {
    kfd_FrameEvent(KFD_EVENT_CHECK);
    return;
  }
  uint32_t key = 0;
  if (enciphered && !kmm_KeyRefFindByAlgKey(&key, b->data[kAlgorithmAt], Be16(b->data + kKeyIdAt),
                                            KEYREF_QUERY_TRAFFIC_TABLE, KEYSET_STATE_ANY)) {
    kfd_FrameEvent(KFD_EVENT_KEY);
    return;
  }
  const uint16_t check = kfd_Crc16(b->data + 3, length - 2u);
  if ((check & 0xFF) != b->data[length + 1] || (check >> 8) != b->data[length + 2]) {
    kfd_FrameEvent(KFD_EVENT_CHECK);
    return;
  }
  const uint16_t at = enciphered ? kEncipheredKmmAt : kPlainKmmAt;
  const uint16_t n = static_cast<uint16_t>(length - (enciphered ? kEncipheredFixed : kPlainFixed));
  ByteStream* s = NewStream();
  if (s == nullptr) {
    log_Error(KFD_LOG_STREAMS_FULL, HAL_HERE(), 0, 0);
    return;
  }
  b->outstanding = s;
  if (sys_StreamWrite(s, b->data + at, n) < n) log_Error(KFD_LOG_KMM_CUT, HAL_HERE(), n, 0);
  if (!enciphered) {
    DeliverKmm(s, 0, 0);
    return;
  }
  PdCryptoRequest r{};
  r.key_ref = key;
  r.stream = s;
  r.offset = 0;
  r.length = n;
  for (uint32_t i = 0; i < 4; ++i) r.mi[i] = Be16(b->data + kIvAt + 2 * i);
  r.done = DecipherDone;
  cp_RecordPost(&r);
}

}  // namespace

uint16_t kfd_Crc16(const uint8_t* bytes, uint32_t n) {
  uint16_t crc = 0xFFFF;
  for (uint32_t i = 0; i < n; ++i) crc = static_cast<uint16_t>(crc >> 8 ^ kCrcTable[(crc ^ bytes[i]) & 0xFF]);
  return crc;
}

void kfd_FrameReset(KfdFrameBuffer** slot) {
  if (slot != nullptr) *slot = &g.buffer;
  g.buffer.count = 0;
  g.buffer.sendPosition = 0;
}

bool kfd_FrameAppend(KfdFrameBuffer* b, const uint8_t* bytes, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) {
    if (b->count >= KFD_FRAME_ACCEPTED) return false;
    b->data[b->count++] = bytes[i];
  }
  return true;
}

void kfd_FrameEvaluate(KfdFrameBuffer* b) {
  if (b->count == 0) {
    log_Error(KFD_LOG_FRAME_EMPTY, HAL_HERE(), 0, 0);
    return;
  }
  if (b->outstanding != nullptr) {
    // Its holder frees it: the engine by its release, a decipher by its completion.
    log_Error(KFD_LOG_OUTSTANDING, HAL_HERE(), 0, 0);
    b->outstanding = nullptr;
  }
  switch (b->data[0]) {
    case KFD_OP_READY_REQUEST: return Reply(b, KFD_OP_READY_GENERAL_MODE, KFD_EVENT_REPLY);
    case KFD_OP_TRANSFER_DONE: return Reply(b, KFD_OP_TRANSFER_DONE, KFD_EVENT_REPLY);
    case KFD_OP_DISCONNECT: return Reply(b, KFD_OP_DISCONNECT_ACK, KFD_EVENT_REPLY_END);
    case KFD_OP_KMM: break;
    default: return kfd_FrameEvent(KFD_EVENT_OPCODE);
  }
  if (b->count <= 2) return kfd_FrameEvent(KFD_EVENT_INCOMPLETE);
  const uint16_t length = Be16(b->data + 1);
  if (length == 0 || b->count < length + 3u) return kfd_FrameEvent(KFD_EVENT_INCOMPLETE);
  TakeKmm(b, length);
}

const uint8_t* kfd_FrameSendPtr(KfdFrameBuffer* b) { return b->data + b->sendPosition; }
uint16_t kfd_FrameRemaining(KfdFrameBuffer* b) { return b->count > b->sendPosition ? b->count - b->sendPosition : 0; }
void kfd_FrameAdvance(KfdFrameBuffer* b, uint16_t n) {
  b->sendPosition = static_cast<uint16_t>(b->sendPosition + n > b->count ? b->count : b->sendPosition + n);
}

bool kfd_RegisterEngine(KfdSentFn sent, KfdReceiveFn receive) {
  if (g.hooks.registered) return false;
  g.hooks = {true, sent, receive};
  return true;
}

void kfd_SendKmm(const KfdSendRequest* request) {
  sys_PostValue(TASK_PERS, BuildOnPers, SendArgs{request->kmm, request->rsi});
}

void kfd_ReleaseStream(ByteStream* kmm) { sys_PostValue(TASK_PERS, FreeOnPers, kmm); }

void kfd_BuildKmmFrame(ByteStream* response, uint32_t rsi) {
  KfdFrameBuffer* b = &g.buffer;
  uint16_t n = response != nullptr ? sys_StreamAvailable(response) : 0;
  // The frame must fit the buffer: 9 bytes around the KMM.
  if (n > KFD_FRAME_BYTES - 9u) {
    log_Error(KFD_LOG_KMM_CUT, HAL_HERE(), n, 1);
    n = KFD_FRAME_BYTES - 9u;
  }
  b->data[0] = KFD_OP_KMM;
  b->data[3] = 0;
  b->data[4] = static_cast<uint8_t>(rsi >> 16);
  b->data[5] = static_cast<uint8_t>(rsi >> 8);
  b->data[6] = static_cast<uint8_t>(rsi);
  b->count = 0;
  b->sendPosition = 0;
  if (n != 0 && sys_StreamPeekBytesAt(response, sys_StreamReadPos(response), b->data + kPlainKmmAt, n) < n) {
    log_Error(KFD_LOG_KMM_CUT, HAL_HERE(), n, 2);
  }
  const auto length = static_cast<uint16_t>(n + kPlainFixed);
  b->data[1] = static_cast<uint8_t>(length >> 8);
  b->data[2] = static_cast<uint8_t>(length);
  const uint16_t check = kfd_Crc16(b->data + 3, n + 4u);
  b->data[n + 7] = static_cast<uint8_t>(check);
  b->data[n + 8] = static_cast<uint8_t>(check >> 8);
  b->count = static_cast<uint16_t>(n + 9);
  NotifySent(response, 0);
  kfd_FrameEvent(KFD_EVENT_REPLY);
}

void kfd_FreeStream(ByteStream* kmm) {
  if (!Live(kmm, nullptr)) {
    log_Error(KFD_LOG_STREAM_UNKNOWN, HAL_HERE(), 0, 0);
    return;
  }
  FreeLive(kmm);
}

void kfd_FrameTestReset() { g = {}; }

uint32_t kfd_FrameTestLiveStreams() {
  uint32_t n = 0;
  for (const ByteStream* s : g.live) n += s != nullptr ? 1 : 0;
  return n;
}

#include "keymgmt/kmm_frame_protect.h"

#include <cstring>

#include "core/byte_stream.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/post_value.h"
#include "core/task.h"
#include "cp/network/crypto_machines.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_fields.h"
#include "keymgmt/kmm_frame.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_transports.h"
#include "platform/hal/hal.h"

namespace {

enum Mode : uint32_t { kIdle = 0, kProtect = 1, kVerify = 2 };

constexpr uint8_t kMacNone = 0x00;
constexpr uint8_t kMacShort = 0x04;
constexpr uint8_t kMacLong = 0x08;
constexpr uint8_t kMacKeyed = 0x0C;
constexpr uint8_t kFormatDerived = 0x40;
constexpr uint8_t kFormatReserved = 0x1F;
constexpr uint8_t kLongTrailer = 5;   // MAC length, algorithm, key id, format
constexpr uint8_t kKeyedFields = 3;   // algorithm, key id
constexpr uint8_t kMacMin = 4;
constexpr uint8_t kMacMax = 8;
constexpr uint32_t kKeyTypes = KEYREF_QUERY_TRAFFIC_TABLE;

struct FrameLayer {
  KmmFrameCompletion completion;
  ByteStream* frame;
  uint32_t base;  // offset of the frame's first byte in its stream
  ByteStream* pendingDerive;
  ByteStream* pendingMac;
  uint32_t mode;
  uint8_t receivedMac[kMacMax];
  uint16_t covered;
  uint8_t macLength;
  uint8_t algorithmId;
  uint16_t keyId;
  uint8_t macFormat;
  uint16_t storageId;
  uint8_t keyset;
  uint32_t key;         // the held key: temporary record 5002
  uint32_t derivedKey;  // temporary record 5003
};

struct ReplyKey {
  uint16_t receivedStorageId;
  uint8_t receivedKeyset;
  uint16_t replyStorageId;
  uint8_t replyKeyset;
};

FrameLayer g;
ReplyKey g_reply;
uint8_t g_lastVerify = 0xFF;  // test view

void StreamFault(uint32_t step) { log_Error(KMM_LOG_FRAME_STREAM, HAL_HERE(), step, 0); }

void Done(uint8_t result) {
  if (g.mode == kVerify && g.completion != nullptr) g_lastVerify = result;
  g.mode = kIdle;
  g.pendingMac = nullptr;
  g.pendingDerive = nullptr;
  const KmmFrameCompletion completion = g.completion;
  g.completion = nullptr;
  if (completion != nullptr) completion(result);
}

// The derivation's stream holds key material: zeroed before it is freed.
void WipeAndFree(ByteStream* s) {
  if (s == nullptr) return;
  const uint8_t zeros[KMM_DERIVE_BYTES] = {};
  sys_StreamPutAt(s, 0, zeros, sizeof zeros);
  sys_StreamFree(s);
}

bool AnyUsableKey(uint32_t* ref) { return kmm_KeyRefFindByStorage(ref, KMM_STORAGE_ANY, 0, kKeyTypes, KEYSET_STATE_ANY); }

bool SelectKey() {
  uint32_t ref = 0;
  bool found = false;
  if (g.mode == kProtect) {
    // A held copy emptied since (a zeroize) is no key held.
    const KeyRefRecord* held = kmm_KeyRefRecord(g.key);
    if (held == nullptr || held->storageId() == 0) g.key = 0;
    if (g.key != 0) {
      found = kmm_KeyRefFindByStorage(&ref, g.storageId, g.keyset, kKeyTypes, KEYSET_STATE_ANY);
      if (!found) {
        ref = g.key;
        found = true;
      }
    } else {
      found = AnyUsableKey(&ref);
    }
  } else if (g.mode == kVerify) {
    kmm_KeyRefClear(g.key);
    g.key = 0;
    found = kmm_KeyRefFindByAlgKey(&ref, g.algorithmId, g.keyId, kKeyTypes, KEYSET_STATE_ANY);
  } else {
    log_Error(KMM_LOG_FRAME_MODE, HAL_HERE(), g.mode, 0);
  }
  if (!found) return false;
  uint16_t keyset = 0, algorithm = 0;
  kmm_KeyRefFields(ref, &keyset, &algorithm, &g.storageId, &g.keyId);
  g.keyset = static_cast<uint8_t>(keyset);
  g.algorithmId = static_cast<uint8_t>(algorithm);
  if (ref != g.key) {
    kmm_KeyRefClear(g.key);
    g.key = 0;
    kmm_KeyRefCopyToTemp(&g.key, ref, KMM_STORAGE_MAC_KEY);
  }
  return true;
}

void MacAnswerOnPers(void* args) {
  const auto r = sys_ValueOf<CryptoMacResult>(args);
  kmm_FrameMacResult(&r);
}
void MacAnswer(const CryptoMacResult* result) { sys_PostValue(TASK_PERS, MacAnswerOnPers, *result); }

void DeriveAnswerOnPers(void* args) {
  const auto r = sys_ValueOf<CryptoStreamResult>(args);
  kmm_FrameDeriveResult(&r);
}
void DeriveAnswer(const CryptoStreamResult* result) { sys_PostValue(TASK_PERS, DeriveAnswerOnPers, *result); }

void SendMacRequest(uint32_t key, uint16_t n) {
  if (key == 0) {
    Done(0);
    return;
  }
  auto* bytes = static_cast<uint8_t*>(sys_Malloc(n == 0 ? 1 : n));
  if (sys_StreamPeekBytesAt(g.frame, g.base, bytes, n) != n) {
    sys_Free(bytes);
    Done(4);
    return;
  }
  g.pendingMac = sys_StreamNewReader(bytes, n, 0);
  const CryptoMacRequest request = {key, g.pendingMac, 0, n, MacAnswer};
  cp_CryptoMacPost(&request);
}

void BeginMac(uint8_t type) {
  switch (type) {
    case kMacNone:
      Done(0);
      return;
    case kMacKeyed:
      SendMacRequest(g.key, g.covered);
      return;
    case kMacLong:
      break;
    default:  // 0x04: no MAC service for it
      Done(1);
      return;
  }
  if ((g.macFormat & kFormatDerived) == 0) {
    SendMacRequest(g.key, g.covered);
    return;
  }
  if (g.algorithmId != KMM_ALGORITHM_AES_256) log_Error(KMM_LOG_FRAME_ALGORITHM, HAL_HERE(), g.algorithmId, 0);
  if (g.key == 0) SYS_FATAL(KMM_FATAL_FRAME_NO_KEY, g.mode);
  if (g.pendingDerive != nullptr) log_Error(KMM_LOG_FRAME_PENDING, HAL_HERE(), 0, 0);
  uint8_t* material = nullptr;
  uint16_t length = 0;
  kmm_KeyRefMaterial(g.key, &material, &length);
  ByteStream* in = sys_StreamNewZeroed(KMM_DERIVE_BYTES);
  const uint8_t zeros[KMM_DERIVE_BYTES] = {};
  const uint16_t room = KMM_DERIVE_BYTES - KMM_DERIVE_SKIP;
  if (material == nullptr) length = 0;
  if (length > room) length = room;
  // The wrap's initial value: six zero bytes and the covered byte count.
  uint8_t a[KMM_DERIVE_SKIP] = {};
  a[6] = static_cast<uint8_t>(g.covered >> 8);
  a[7] = static_cast<uint8_t>(g.covered);
  sys_StreamWrite(in, a, sizeof a);
  sys_StreamWrite(in, material, length);
  sys_StreamWrite(in, zeros, room - length);
  g.pendingDerive = in;
  const CryptoBlockRequest request = {g.key, in, 0, KMM_DERIVE_BYTES, CRYPTO_DERIVE, DeriveAnswer};
  cp_CryptoBlockPost(&request);
}

void WriteTrailer(ByteStream* out, uint8_t type) {
  if (type == kMacLong) {
    const uint8_t t[kLongTrailer] = {g.macLength, g.algorithmId, static_cast<uint8_t>(g.keyId >> 8),
                                     static_cast<uint8_t>(g.keyId), g.macFormat};
    if (sys_StreamWrite(out, t, sizeof t) != sizeof t) StreamFault(1);
  } else if (type == kMacKeyed) {
    const uint8_t t[kKeyedFields] = {g.algorithmId, static_cast<uint8_t>(g.keyId >> 8), static_cast<uint8_t>(g.keyId)};
    if (sys_StreamWrite(out, t, sizeof t) != sizeof t) StreamFault(2);
  }
}

void RunProtect() {
  ByteStream* out = g.frame;
  const uint8_t type = kmm_TxMacType();
  if (out == nullptr) {
    StreamFault(3);
    Done(1);
    return;
  }
  if (type == kMacLong && (g.macFormat & kFormatReserved) != 0) {
    log_Error(KMM_LOG_FRAME_MODE, HAL_HERE(), g.macFormat, 0);
    Done(1);
    return;
  }
  const uint32_t n = sys_StreamAvailable(out);
  const uint32_t trailer = type == kMacLong ? kLongTrailer + kMacMax : type == kMacKeyed ? kKeyedFields + kMacMin : 0;
  // A response filled to the end would go out with its MAC or trailer cut.
  if (n < 3 || n + trailer > sys_StreamCapacity(out)) {
    log_Error(KMM_LOG_FRAME_NO_ROOM, HAL_HERE(), n, 0);
    Done(1);
    return;
  }
  WriteTrailer(out, type);
  const uint32_t written = sys_StreamAvailable(out);
  const uint32_t mac = type == kMacLong ? kMacMax : type == kMacKeyed || type == kMacShort ? kMacMin : 0;
  const uint32_t length = written - 3 + mac;
  const uint8_t field[2] = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  if (sys_StreamPutAt(out, 1, field, 2) != 2) StreamFault(4);
  g.covered = static_cast<uint16_t>(written);
  BeginMac(type);
}

void RunVerify() {
  const uint8_t type = kmm_RxMacType();
  if ((type == kMacLong || type == kMacKeyed) && !SelectKey()) {
    Done(2);
    return;
  }
  const uint16_t total = kmm_RxFrameLength();
  const uint8_t mac = type == kMacNone ? 0 : g.macLength;
  g.covered = static_cast<uint16_t>(total > mac ? total - mac : 0);
  BeginMac(type);
}

// Reads n bytes at offset of the received frame; false on a short read.
bool Peek(uint32_t offset, uint8_t* out, uint32_t n) {
  if (sys_StreamPeekBytesAt(g.frame, g.base + offset, out, n) == n) return true;
  StreamFault(5);
  return false;
}

// Copies the MAC at offset into receivedMac and cuts it out of the frame.
void TakeMac(uint32_t offset) {
  if (Peek(offset, g.receivedMac, g.macLength) && sys_StreamRemove(g.frame, g.base + offset, g.macLength) == 0) {
    StreamFault(6);
  }
}

}  // namespace

uint8_t kmm_FrameProtectSetup(uint8_t message_id) {
  g.mode = kProtect;
  g.frame = kmm_OutputStream();
  g.base = 0;
  if (kmm_TransportIsLocal()) return kMacNone;
  switch (message_id) {
    case 12: case 23: case 40: case 41: case 42: case 43: case 49:
      return kMacNone;
    case 35: case 37: case 39: {
      uint32_t ref = 0;
      if (!AnyUsableKey(&ref)) return kMacNone;
      break;
    }
    default:
      break;
  }
  if (!SelectKey()) return kMacNone;
  switch (g.algorithmId) {
    case KMM_ALGORITHM_DES_OFB:
      g.macLength = kMacMin;
      g.macFormat = 0;
      return kMacKeyed;
    case KMM_ALGORITHM_AES_256:
      g.macLength = kMacMax;
      g.macFormat = kFormatDerived;
      return kMacLong;
    default:
      log_Error(KMM_LOG_FRAME_ALGORITHM, HAL_HERE(), g.algorithmId, 0);
      return kMacNone;
  }
}

bool kmm_FrameParseTrailer() {
  if (g.mode != kIdle) log_Error(KMM_LOG_FRAME_MODE, HAL_HERE(), g.mode, 0);
  g.mode = kVerify;
  g.frame = kmm_InputStream();
  if (g.frame == nullptr) {
    StreamFault(7);
    g.mode = kIdle;
    return false;
  }
  // Behind the header: the frame began the header's bytes earlier.
  const uint32_t header = 10 + kmm_MessageNumberBytes(kmm_RxMessageFormat());
  const uint32_t at = sys_StreamReadPos(g.frame);
  g.base = at >= header ? at - header : 0;
  const uint32_t total = kmm_RxFrameLength();
  std::memset(g.receivedMac, 0, sizeof g.receivedMac);
  uint32_t trailer = 0;
  switch (kmm_RxMacType()) {
    case kMacNone:
      return true;
    case kMacShort:
      g.macLength = kMacMin;
      trailer = kMacMin;
      break;
    case kMacKeyed:
      g.macLength = kMacMin;
      trailer = kKeyedFields + kMacMin;
      break;
    default: {  // 0x08
      uint8_t t[kLongTrailer] = {};
      if (total < header + kLongTrailer || !Peek(total - kLongTrailer, t, sizeof t)) break;
      g.macLength = t[0];
      g.algorithmId = t[1];
      g.keyId = static_cast<uint16_t>(t[2] << 8 | t[3]);
      g.macFormat = t[4];
      // The MAC must fit receivedMac; a format with reserved bits is refused.
      if ((g.macFormat & kFormatReserved) != 0 || g.macLength < kMacMin || g.macLength > kMacMax) break;
      trailer = kLongTrailer + g.macLength;
      break;
    }
  }
  // The trailer lies behind the header: a MAC cut from the header's bytes
  // would leave the frame without its own fields.
  if (trailer == 0 || total < header + trailer) {
    g.mode = kIdle;
    return false;
  }
  if (kmm_RxMacType() == kMacLong) {
    TakeMac(total - trailer);
  } else {
    if (kmm_RxMacType() == kMacKeyed) {
      uint8_t t[kKeyedFields] = {};
      if (Peek(total - trailer, t, sizeof t)) {
        g.algorithmId = t[0];
        g.keyId = static_cast<uint16_t>(t[1] << 8 | t[2]);
      }
    }
    TakeMac(total - kMacMin);
  }
  return true;
}

void kmm_FrameRun(KmmFrameCompletion completion) {
  g.completion = completion;
  switch (g.mode) {
    case kProtect:
      RunProtect();
      return;
    case kVerify:
      RunVerify();
      return;
    default:
      log_Error(KMM_LOG_FRAME_MODE, HAL_HERE(), g.mode, 0);
      kmm_FrameReset();
      return;
  }
}

void kmm_FrameReset() {
  g.completion = nullptr;
  Done(1);
}

void kmm_FrameDeriveResult(const CryptoStreamResult* result) {
  if (result->stream != g.pendingDerive || g.pendingDerive == nullptr) {
    WipeAndFree(result->stream);
    return;
  }
  if (g.key == 0) SYS_FATAL(KMM_FATAL_FRAME_NO_KEY, g.mode);
  g.pendingDerive = nullptr;
  // Nothing turned (a key without material answers 0 bytes): no MAC key.
  if (result->status != 0 || result->length <= KMM_DERIVE_SKIP) {
    WipeAndFree(result->stream);
    Done(1);
    return;
  }
  uint8_t derived[KMM_KEY_MAX] = {};
  uint32_t n = result->length - KMM_DERIVE_SKIP;
  if (n > KMM_KEY_MAX) n = KMM_KEY_MAX;
  if (sys_StreamPeekBytesAt(result->stream, KMM_DERIVE_SKIP, derived, n) != n) SYS_FATAL(KMM_FATAL_FRAME_DERIVED, 1);
  WipeAndFree(result->stream);
  kmm_KeyRefClear(g.derivedKey);
  g.derivedKey = 0;
  const bool stored = kmm_KeyRefCreate(&g.derivedKey, g.keyset, g.algorithmId, KMM_STORAGE_DERIVED_KEY, g.keyId,
                                       KEY_TYPE_TRAFFIC, derived, static_cast<uint16_t>(n), nullptr, 0);
  std::memset(derived, 0, sizeof derived);
  if (!stored) SYS_FATAL(KMM_FATAL_FRAME_DERIVED, 2);
  SendMacRequest(g.derivedKey, g.covered);
}

void kmm_FrameMacResult(const CryptoMacResult* result) {
  if (result->stream != g.pendingMac || g.pendingMac == nullptr) {
    sys_StreamFree(result->stream);
    return;
  }
  sys_StreamFree(result->stream);
  g.pendingMac = nullptr;
  if (result->status != 0) {
    Done(1);
    return;
  }
  // A short answer would put bytes the service never produced in the frame.
  if (result->length < g.macLength || g.macLength > kMacMax) {
    log_Error(KMM_LOG_FRAME_SHORT_MAC, HAL_HERE(), result->length, g.macLength);
    Done(1);
    return;
  }
  const uint8_t* mac = result->result;
  if (g.mode == kVerify) {
    uint8_t diff = 0;
    for (uint32_t i = 0; i < g.macLength; ++i) diff |= static_cast<uint8_t>(mac[i] ^ g.receivedMac[i]);
    Done(diff == 0 ? 0 : 4);
    return;
  }
  if (g.mode != kProtect) {
    Done(1);
    return;
  }
  ByteStream* out = g.frame;
  const uint8_t type = kmm_TxMacType();
  if (type == kMacKeyed) {
    if (sys_StreamWrite(out, mac, g.macLength) != g.macLength) StreamFault(8);
    Done(0);
    return;
  }
  if (type != kMacLong) {
    log_Error(KMM_LOG_FRAME_MODE, HAL_HERE(), type, 0);
    Done(0);
    return;
  }
  if ((g.macFormat & kFormatReserved) != 0) {
    Done(1);
    return;
  }
  // The MAC stands before the 5 trailer bytes: they move behind it.
  const uint16_t n = sys_StreamAvailable(out);
  uint8_t trailer[kLongTrailer] = {};
  if (n < kLongTrailer || sys_StreamPeekBytesAt(out, n - kLongTrailer, trailer, kLongTrailer) != kLongTrailer ||
      sys_StreamSetWritePos(out, n - kLongTrailer) == 0 || sys_StreamSetAvailable(out, n - kLongTrailer) == 0 ||
      sys_StreamWrite(out, mac, g.macLength) != g.macLength ||
      sys_StreamWrite(out, trailer, kLongTrailer) != kLongTrailer) {
    StreamFault(9);
  }
  Done(0);
}

bool kmm_AcceptReceiveKey(uint8_t message_id, uint32_t key) {
  if (message_id == 32) {
    g_reply.replyStorageId = KMM_STORAGE_TEMP_FIRST;
    g_reply.replyKeyset = 0;
    return true;
  }
  bool needed = !kmm_TransportIsLocal();
  switch (message_id) {
    case 1: case 12: case 22: case 40: case 42: case 49:
      needed = false;
      break;
    default:
      break;
  }
  if (key == 0) {
    if (needed) return false;
    g_reply.receivedStorageId = 0;
    g_reply.receivedKeyset = 0;
    return true;
  }
  uint16_t keyset = 0, algorithm = 0, storage = 0, key_id = 0;
  kmm_KeyRefFields(key, &keyset, &algorithm, &storage, &key_id);
  g_reply.receivedStorageId = g_reply.replyStorageId = storage;
  g_reply.receivedKeyset = g_reply.replyKeyset = static_cast<uint8_t>(keyset);
  return true;
}

bool kmm_SelectSendKey(uint8_t message_id, uint32_t* key) {
  if (key == nullptr) return false;
  *key = 0;
  if (kmm_TransportIsLocal()) return true;
  const auto reply = [&] {
    return g_reply.replyStorageId != 0 &&
           kmm_KeyRefFindByStorage(key, g_reply.replyStorageId, g_reply.replyKeyset, kKeyTypes, KEYSET_STATE_ANY);
  };
  const auto search = [&] { return reply() || AnyUsableKey(key); };
  switch (message_id) {
    case 12:
      if (kmm_TxResponseKind() != 0x80 && g_reply.receivedStorageId != 0) (void)search();
      return true;
    case 2:
    case 23:
      return g_reply.receivedStorageId == 0 || search();
    case 9:
    case 11:
      (void)reply();
      return true;
    case 29:
      return search() || kmm_RxMessageId() == 8;
    case 34: case 35: case 37: case 39: case 41: case 43: case 49:
      return true;
    default:
      return search();
  }
}

void kmm_FrameTestReset() {
  kmm_KeyRefClear(g.key);
  kmm_KeyRefClear(g.derivedKey);
  g = FrameLayer{};
  g_reply = ReplyKey{};
  g_lastVerify = 0xFF;
}

uint8_t kmm_FrameTestLastVerify() { return g_lastVerify; }

uint32_t kmm_FrameTestMode() { return g.mode; }

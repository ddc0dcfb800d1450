#include "keymgmt/kmm_key_items.h"

#include <cstring>

#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/task.h"
#include "keymgmt/kmm_delete_key.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_fields.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_status.h"
#include "keymgmt/kmm_transports.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint8_t kFormatKek = 0x80;
constexpr uint8_t kFormatExtra = 0x40;
constexpr uint8_t kFormatErase = 0x20;
constexpr uint8_t kFormatNameMask = 0x1F;
constexpr uint8_t kExtraBytes = 4;
constexpr uint8_t kAlgorithmDes = 0x81;
constexpr uint8_t kAlgorithmAes256 = 0x84;
constexpr uint8_t kAlgorithmAes128 = 0x85;
constexpr uint8_t kWrapIntegrity = 0xA6;
constexpr uint8_t kWrapBytes = 8;
constexpr uint8_t kSingleKeyset = 1;
constexpr uint8_t kValidateAlgorithm = 4;  // kmm_KeyValidate: algorithm not handled

struct ItemState {
  bool active;
  KmmKeyItemRequest request;
  ByteStream* key;  // the key while it is deciphered; zeroed before it is freed
  uint8_t format;
  uint16_t storage;
  uint16_t keyId;
  uint8_t keyLength;
};
ItemState g_item;

// Reads n bytes of the input into out (zero-filled first); a short read is
// logged and the item goes on with what was read.
void ReadBytes(ByteStream* in, uint8_t* out, uint32_t n) {
  std::memset(out, 0, n);
  if (n == 0) return;
  if (in == nullptr || sys_StreamReadBytes(in, out, n) < n) log_Error(KMM_LOG_KEY_ITEM_FIELD, HAL_HERE(), 0, 0);
}

void FreeKey() {
  if (g_item.key == nullptr) return;
  uint8_t zeros[KMM_WRAPPED_KEY_MAX] = {};
  const uint16_t capacity = sys_StreamCapacity(g_item.key);
  for (uint32_t at = 0; at < capacity; at += sizeof zeros) sys_StreamPutAt(g_item.key, at, zeros, sizeof zeros);
  sys_StreamFree(g_item.key);
  g_item.key = nullptr;
}

uint8_t KekAlgorithm() {
  uint16_t keyset = 0, algorithm = 0, storage = 0, key_id = 0;
  kmm_KeyRefFields(g_item.request.kek, &keyset, &algorithm, &storage, &key_id);
  return static_cast<uint8_t>(algorithm);
}

void DecipheredOnPers(void* args) {
  const auto result = sys_ValueOf<CryptoStreamResult>(args);
  kmm_KeyDeciphered(&result);
}

// kmm_KeyValidate's scale to the item's statuses.
uint8_t MaterialStatus(uint8_t algorithm, const uint8_t* key, uint8_t length) {
  const uint8_t check = kmm_KeyValidate(algorithm, key, length);
  if (check == 0) return KMM_STATUS_DONE;
  return check == kValidateAlgorithm ? KMM_STATUS_ALGORITHM_NOT_SUPPORTED : KMM_STATUS_NOT_PERFORMED;
}

uint8_t StoreSingle(uint8_t type, const uint8_t* key, const char* name, uint8_t name_length) {
  if (type != KEY_TYPE_TRAFFIC || (g_item.format & kFormatErase) != 0) return KMM_STATUS_NOT_PERFORMED;
  uint32_t ref = 0;
  return kmm_KeyRefCreate(&ref, kSingleKeyset, g_item.request.algorithm, KMM_STORAGE_SINGLE_KEY, g_item.keyId,
                          KEY_TYPE_TRAFFIC, key, g_item.keyLength, name, name_length)
             ? KMM_STATUS_DONE
             : KMM_STATUS_NOT_PERFORMED;
}

uint8_t StoreInKeyset(uint8_t type, const uint8_t* key, const char* name, uint8_t name_length) {
  const uint8_t keyset = g_item.request.keyset;
  if (keyset == 0 || g_item.storage == 0) return KMM_STATUS_NO_SUCH_ITEM;
  if ((g_item.storage >> 8 & 0xF0) != (keyset & 0xF0)) return KMM_STATUS_NO_SUCH_ITEM;
  const uint8_t required = kmm_KeysetGroupKeyType(keyset & 0xF0);
  if (required != 0 && required != type) return KMM_STATUS_NOT_PERFORMED;
  const bool erase = (g_item.format & kFormatErase) != 0;
  uint32_t ref = 0;
  if (kmm_KeyRefFindByStorage(&ref, g_item.storage, keyset, KEYREF_QUERY_ANY_TABLE, KEYSET_STATE_ANY)) {
    kmm_KeyRefClear(ref);
    if (erase) return KMM_STATUS_DONE;
  } else if (erase) {
    return KMM_STATUS_NO_SUCH_ITEM;
  }
  if (kmm_KeysetState(keyset) == 0) return KMM_STATUS_NO_SUCH_ITEM;
  return kmm_KeyRefCreate(&ref, keyset, g_item.request.algorithm, g_item.storage, g_item.keyId, type, key,
                          g_item.keyLength, name, name_length)
             ? KMM_STATUS_DONE
             : KMM_STATUS_NO_ROOM;
}

}  // namespace

void kmm_KeyItemStart(const KmmKeyItemRequest* request) {
  if (g_item.active) {
    log_Error(KMM_LOG_KEY_ITEM_BUSY, HAL_HERE(), 0, 0);
    FreeKey();
  }
  g_item = {};
  g_item.active = true;
  g_item.request = *request;
  ByteStream* in = kmm_InputStream();
  g_item.format = static_cast<uint8_t>(kmm_FieldRead(in, 1, KMM_LOG_KEY_ITEM_FIELD));
  g_item.storage = static_cast<uint16_t>(kmm_FieldRead(in, 2, KMM_LOG_KEY_ITEM_FIELD));
  g_item.keyId = static_cast<uint16_t>(kmm_FieldRead(in, 2, KMM_LOG_KEY_ITEM_FIELD));
  g_item.keyLength = request->keyLength;
  // An AES key-encryption key wraps (RFC 3394): 8 bytes more than the key.
  const uint8_t kek_algorithm = request->kek != 0 ? KekAlgorithm() : KMM_ALGORITHM_CLEAR;
  const bool wrapped = kek_algorithm == kAlgorithmAes256 || kek_algorithm == kAlgorithmAes128;
  const uint8_t limit = wrapped ? KMM_WRAPPED_KEY_MAX : KMM_KEY_MAX;
  uint8_t bytes[255];
  ReadBytes(in, bytes, g_item.keyLength);
  if (g_item.keyLength > limit) {
    std::memset(bytes, 0, sizeof bytes);
    kmm_KeyItemStore(KMM_STATUS_NOT_PERFORMED);
    return;
  }
  g_item.key = sys_StreamNewZeroed(g_item.keyLength != 0 ? g_item.keyLength : 1);
  (void)sys_StreamWrite(g_item.key, bytes, g_item.keyLength);
  std::memset(bytes, 0, sizeof bytes);
  if ((g_item.format & kFormatErase) != 0) {
    kmm_KeyItemStore(KMM_STATUS_DONE);
  } else if (kmm_DecryptionStatus() != 0) {
    kmm_KeyItemStore(kmm_DecryptionStatus());
  } else if (request->kek != 0) {
    const CryptoBlockRequest decipher = {request->kek, g_item.key, 0, g_item.keyLength, CRYPTO_DECIPHER,
                                         kmm_OnKeyDecipheredCb};
    cp_CryptoBlockPost(&decipher);
  } else {
    kmm_KeyItemStore(kmm_TransportIsLocal() ? KMM_STATUS_DONE : KMM_STATUS_NOT_PERFORMED);
  }
}

void kmm_OnKeyDecipheredCb(const CryptoStreamResult* result) {
  sys_PostValue(TASK_PERS, DecipheredOnPers, *result);
}

void kmm_KeyDeciphered(const CryptoStreamResult* result) {
  if (!g_item.active || result->stream != g_item.key || g_item.key == nullptr) {
    log_Error(KMM_LOG_KEY_ITEM_STREAM, HAL_HERE(), g_item.active, 0);
    return;
  }
  g_item.keyLength = 0;
  if (result->status != 0) {
    kmm_KeyItemStore(KMM_STATUS_NOT_PERFORMED);
    return;
  }
  const uint8_t algorithm = KekAlgorithm();
  if (algorithm == kAlgorithmDes) {
    g_item.keyLength = static_cast<uint8_t>(result->length);
    kmm_KeyItemStore(KMM_STATUS_DONE);
    return;
  }
  if (algorithm != kAlgorithmAes256 && algorithm != kAlgorithmAes128) {
    kmm_KeyItemStore(KMM_STATUS_NOT_PERFORMED);
    return;
  }
  uint8_t integrity[kWrapBytes] = {};
  bool intact = result->length >= kWrapBytes &&
                sys_StreamPeekBytesAt(g_item.key, 0, integrity, kWrapBytes) == kWrapBytes;
  for (uint8_t b : integrity) intact = intact && b == kWrapIntegrity;
  if (!intact) {
    kmm_KeyItemStore(KMM_STATUS_MAC_MISMATCH);
    return;
  }
  if (sys_StreamRemove(g_item.key, 0, kWrapBytes) == 0) {
    kmm_KeyItemStore(KMM_STATUS_NOT_PERFORMED);
    return;
  }
  g_item.keyLength = static_cast<uint8_t>(result->length - kWrapBytes);
  kmm_KeyItemStore(KMM_STATUS_DONE);
}

void kmm_KeyItemStore(uint8_t status) {
  ByteStream* in = kmm_InputStream();
  if ((g_item.format & kFormatExtra) != 0) {
    uint8_t extra[kExtraBytes];
    ReadBytes(in, extra, kExtraBytes);
  }
  char name[KMM_NAME_MAX] = {};
  const uint8_t name_length = g_item.format & kFormatNameMask;
  ReadBytes(in, reinterpret_cast<uint8_t*>(name), name_length);
  if (status != KMM_STATUS_DONE) {
    kmm_KeyItemDone(status);
    return;
  }
  const bool erase = (g_item.format & kFormatErase) != 0;
  uint8_t key[KMM_KEY_MAX] = {};
  if (!erase) {
    if (g_item.keyLength > KMM_KEY_MAX) {
      kmm_KeyItemDone(KMM_STATUS_NOT_PERFORMED);
      return;
    }
    (void)sys_StreamSetReadPos(g_item.key, 0);
    if (sys_StreamPeekBytesAt(g_item.key, 0, key, g_item.keyLength) < g_item.keyLength) {
      log_Error(KMM_LOG_KEY_ITEM_FIELD, HAL_HERE(), 0, 0);
    }
    status = MaterialStatus(g_item.request.algorithm, key, g_item.keyLength);
  }
  if (status == KMM_STATUS_DONE) {
    const uint8_t type = (g_item.format & kFormatKek) != 0 ? KEY_TYPE_KEK : KEY_TYPE_TRAFFIC;
    status = g_item.request.singleKey != 0 ? StoreSingle(type, key, name, name_length)
                                           : StoreInKeyset(type, key, name, name_length);
  }
  std::memset(key, 0, sizeof key);
  kmm_KeyItemDone(status);
}

void kmm_KeyItemDone(uint8_t status) {
  if (!g_item.active) {
    log_Error(KMM_LOG_KEY_ITEM_BUSY, HAL_HERE(), 1, 0);
    return;
  }
  FreeKey();
  const KmmKeyItemResult result = {status, 0, g_item.keyId};
  const KmmKeyItemDoneFn done = g_item.request.done;
  g_item = {};
  if (done != nullptr) done(&result);
}

void kmm_KeyItemTestReset() {
  FreeKey();
  g_item = {};
}

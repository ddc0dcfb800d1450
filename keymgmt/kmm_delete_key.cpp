#include "keymgmt/kmm_delete_key.h"

#include "core/fault_log.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_fields.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_status.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint8_t kFormatTrailingByte = 0x80;
constexpr uint8_t kFormatNotPerformed = 0x40;
constexpr uint16_t kStorageKekCopy = 5004;

uint8_t g_decryptionStatus;

// A key id: two bytes, high first; a body that ends early gives what it held
// (a lone byte in the high half) and a fault record.
uint16_t ReadKeyId(ByteStream* s, uint32_t code) {
  uint16_t id = 0;
  if (s == nullptr || sys_StreamReadWords16(s, &id, 2) != 2) log_Error(code, HAL_CALLER(), 0, 0);
  return id;
}

// The algorithm byte of a key reference; a body that ends before it names no
// key: clear, which matches nothing.
uint8_t ReadAlgorithm(ByteStream* s, uint32_t code) {
  bool complete = false;
  const uint8_t algorithm = static_cast<uint8_t>(kmm_FieldRead(s, 1, code, &complete));
  return complete ? algorithm : KMM_ALGORITHM_CLEAR;
}

}  // namespace

void kmm_ReadDecryptionInstruction(ByteStream* body, bool extended_present, uint32_t* kek) {
  g_decryptionStatus = KMM_STATUS_DONE;
  const uint8_t format = static_cast<uint8_t>(kmm_FieldRead(body, 1, KMM_LOG_DECRYPT_FIELD));
  if (extended_present) (void)kmm_FieldRead(body, 1, KMM_LOG_DECRYPT_FIELD);
  const uint8_t algorithm = ReadAlgorithm(body, KMM_LOG_DECRYPT_FIELD);
  const uint16_t key_id = ReadKeyId(body, KMM_LOG_DECRYPT_FIELD);
  if (kek != nullptr) *kek = 0;
  if (algorithm != KMM_ALGORITHM_CLEAR) {
    uint32_t found = 0;
    if (kmm_KeyRefFindByAlgKey(&found, algorithm, key_id, KEY_TYPE_KEK, KEYSET_STATE_ANY)) {
      uint32_t copy = 0;
      kmm_KeyRefCopyToTemp(&copy, found, kStorageKekCopy);
      if (kek != nullptr) *kek = copy;
    } else {
      g_decryptionStatus = KMM_STATUS_CANNOT_DECRYPT;
    }
  }
  if ((format & kFormatTrailingByte) != 0) (void)kmm_FieldRead(body, 1, KMM_LOG_DECRYPT_FIELD);
  if ((format & kFormatNotPerformed) != 0 && g_decryptionStatus != KMM_STATUS_CANNOT_DECRYPT) {
    g_decryptionStatus = KMM_STATUS_NOT_PERFORMED;
  }
}

uint8_t kmm_DecryptionStatus() { return g_decryptionStatus; }

void kmm_RespondDeleteKey() {
  ByteStream* in = kmm_InputStream();
  ByteStream* out = kmm_OutputStream();
  // Without a response stream the keys are still deleted; nothing is written.
  auto put = [out](uint32_t value, uint8_t width) {
    if (out != nullptr) (void)kmm_FieldWrite(out, value, width, KMM_LOG_DELETE_FIELD);
  };
  const uint8_t count = static_cast<uint8_t>(kmm_FieldRead(in, 1, KMM_LOG_DELETE_FIELD));
  put(count, 1);
  uint8_t worst = KMM_STATUS_DONE;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t algorithm = ReadAlgorithm(in, KMM_LOG_DELETE_FIELD);
    const uint16_t key_id = ReadKeyId(in, KMM_LOG_DELETE_FIELD);
    put(algorithm, 1);
    put(key_id, 2);
    uint32_t ref = 0;
    uint8_t status = KMM_STATUS_NO_SUCH_ITEM;
    if (algorithm != KMM_ALGORITHM_CLEAR &&
        kmm_KeyRefFindByAlgKey(&ref, algorithm, key_id, KEYREF_QUERY_ANY_TABLE, KEYSET_STATE_ANY)) {
      kmm_KeyRefClear(ref);
      status = KMM_STATUS_DONE;
    }
    put(status, 1);
    if (worst == KMM_STATUS_DONE) worst = status;
  }
  kmm_HandlerDone(KMM_STATUS_DONE, worst);
}

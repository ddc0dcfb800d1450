#include "keymgmt/kmm_modify_key.h"

#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/post_value.h"
#include "core/task.h"
#include "keymgmt/kmm_delete_key.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_fields.h"
#include "keymgmt/kmm_status.h"
#include "keymgmt/kmm_transports.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint8_t kMessageModifyKey = 19;
constexpr uint32_t kEngineHandling = 4;

enum : uint32_t { kIdle = 0, kReadingHeader = 1, kStoring = 2, kFinishing = 3 };

struct RekeyState {
  uint32_t state;
  uint8_t firstFailure;
  uint8_t remaining;
  uint8_t keyset;
  uint8_t algorithm;
  uint8_t keyLength;
  uint32_t kek;
};
RekeyState g_rekey;

void Write(uint32_t value, uint8_t width) {
  ByteStream* out = kmm_OutputStream();
  if (out != nullptr) (void)kmm_FieldWrite(out, value, width, KMM_LOG_REKEY_FIELD);
}

void ResultOnPers(void* args) {
  const auto result = sys_ValueOf<KmmKeyItemResult>(args);
  kmm_RekeyItemResult(&result);
}

void Finish() {
  const uint8_t first_failure = g_rekey.firstFailure;
  g_rekey = {};
  kmm_HandlerDone(KMM_STATUS_DONE, first_failure);
}

}  // namespace

void kmm_HandleModifyKey() {
  if (g_rekey.state != kIdle) log_Error(KMM_LOG_REKEY_STATE, HAL_HERE(), g_rekey.state, 0);
  g_rekey = {};
  g_rekey.state = kReadingHeader;
  ByteStream* in = kmm_InputStream();
  kmm_ReadDecryptionInstruction(in, kmm_TransportKind() == KMM_TRANSPORT_KEYFILL, &g_rekey.kek);
  g_rekey.keyset = static_cast<uint8_t>(kmm_FieldRead(in, 1, KMM_LOG_REKEY_FIELD));
  g_rekey.algorithm = static_cast<uint8_t>(kmm_FieldRead(in, 1, KMM_LOG_REKEY_FIELD));
  g_rekey.keyLength = static_cast<uint8_t>(kmm_FieldRead(in, 1, KMM_LOG_REKEY_FIELD));
  g_rekey.remaining = static_cast<uint8_t>(kmm_FieldRead(in, 1, KMM_LOG_REKEY_FIELD));
  Write(kMessageModifyKey, 1);
  Write(g_rekey.remaining, 1);
  if (g_rekey.remaining == 0) {
    log_Error(KMM_LOG_REKEY_EMPTY, HAL_HERE(), 0, 0);
    Finish();
    return;
  }
  kmm_RekeyNextItem();
}

void kmm_RekeyNextItem() {
  g_rekey.state = kStoring;
  if (g_rekey.remaining == 0) log_Error(KMM_LOG_REKEY_STATE, HAL_HERE(), g_rekey.state, 0);
  const KmmKeyItemRequest request = {g_rekey.kek, g_rekey.algorithm, g_rekey.keyset, g_rekey.keyLength, 0,
                                     kmm_OnRekeyItemCb};
  kmm_KeyItemStart(&request);
}

void kmm_OnRekeyItemCb(const KmmKeyItemResult* result) { sys_PostValue(TASK_PERS, ResultOnPers, *result); }

void kmm_RekeyItemResult(const KmmKeyItemResult* result) {
  if (kmm_EngineState() != kEngineHandling) {  // the item was ended meanwhile
    log_Error(KMM_LOG_REKEY_STATE, HAL_HERE(), g_rekey.state, kmm_EngineState());
    g_rekey = {};
    return;
  }
  if (g_rekey.state != kStoring) log_Error(KMM_LOG_REKEY_STATE, HAL_HERE(), g_rekey.state, 0);
  Write(g_rekey.algorithm, 1);
  Write(result->keyId, 2);
  Write(result->status, 1);
  if (result->status != KMM_STATUS_DONE && g_rekey.firstFailure == KMM_STATUS_DONE) {
    g_rekey.firstFailure = result->status;
  }
  if (g_rekey.remaining > 0) --g_rekey.remaining;
  if (g_rekey.remaining > 0) {
    kmm_RekeyNextItem();
    return;
  }
  g_rekey.state = kFinishing;
  kmm_MarkKeysChanged();
  Finish();
}

void kmm_RekeyTestReset() { g_rekey = {}; }

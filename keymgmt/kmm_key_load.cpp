#include "keymgmt/kmm_key_load.h"

#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/post_value.h"
#include "core/task.h"
#include "keymgmt/kmm_delete_key.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_fields.h"
#include "keymgmt/kmm_status.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint8_t kMessageKeysetLoad = 30;
constexpr uint8_t kMessageSingleKey = 32;
constexpr uint8_t kFormatThreeBytes = 0x40;
constexpr uint8_t kFormatFiveBytes = 0x20;
constexpr uint8_t kFormatNameMask = 0x1F;
constexpr uint32_t kEngineReceived = 2;
constexpr uint32_t kEngineHandling = 4;

enum : uint8_t { kIdle = 0, kStarted = 1, kReadingKeyset = 2, kWaitingKey = 3, kFinishing = 4 };
enum : uint8_t { kSingleIdle = 0, kSingleInProgress = 1, kSingleDone = 2, kSingleAnswering = 3 };

struct KeysetLoadState {
  uint8_t state;
  uint8_t firstFailure;
  uint8_t keysetsLeft;
  uint8_t keysLeft;
  uint16_t countOffset;
  uint8_t itemsWritten;
  uint8_t keyset;
  uint8_t algorithm;
  uint8_t keyLength;
  uint32_t kek;
};
KeysetLoadState g_set;

struct SingleKeyState {
  uint8_t state;
  uint8_t algorithm;
  uint16_t keyId;
  uint8_t status;
};
SingleKeyState g_single;

uint32_t Read(uint8_t width) { return kmm_FieldRead(kmm_InputStream(), width, KMM_LOG_KEY_LOAD_FIELD); }

void Write(uint32_t value, uint8_t width) {
  ByteStream* out = kmm_OutputStream();
  if (out != nullptr) (void)kmm_FieldWrite(out, value, width, KMM_LOG_KEY_LOAD_FIELD);
}

void Skip(uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) (void)Read(1);
}

void KeysetResultOnPers(void* args) {
  const auto result = sys_ValueOf<KmmKeyItemResult>(args);
  kmm_KeysetKeyResult(&result);
}
void SingleResultOnPers(void* args) {
  const auto result = sys_ValueOf<KmmKeyItemResult>(args);
  kmm_SingleKeyResult(&result);
}

// The next keyset, or the finish after the last.
void NextKeysetOrFinish() {
  if (g_set.keysetsLeft > 0) --g_set.keysetsLeft;
  if (g_set.keysetsLeft > 0) {
    kmm_KeysetLoadNext();
  } else {
    kmm_KeysetLoadFinish(false);
  }
}

}  // namespace

// ---- Message 30 ----------------------------------------------------------------------

void kmm_HandleKeysetLoad() {
  if (g_set.state != kIdle) log_Error(KMM_LOG_KEY_LOAD_STATE, HAL_HERE(), g_set.state, 0);
  g_set = {};
  g_set.state = kStarted;
  kmm_ReadDecryptionInstruction(kmm_InputStream(), false, &g_set.kek);
  g_set.keysetsLeft = static_cast<uint8_t>(Read(1));
  Write(kMessageKeysetLoad, 1);
  Write(0, 1);
  ByteStream* out = kmm_OutputStream();
  if (out != nullptr && sys_StreamAvailable(out) > 0) g_set.countOffset = sys_StreamAvailable(out) - 1;
  if (g_set.keysetsLeft == 0) {
    log_Error(KMM_LOG_KEY_LOAD_EMPTY, HAL_HERE(), 0, 0);
    kmm_KeysetLoadFinish(true);
    return;
  }
  kmm_KeysetLoadNext();
}

void kmm_KeysetLoadNext() {
  g_set.state = kReadingKeyset;
  const uint8_t format = static_cast<uint8_t>(Read(1));
  g_set.keyset = static_cast<uint8_t>(Read(1));
  g_set.algorithm = static_cast<uint8_t>(Read(1));
  if ((format & kFormatThreeBytes) != 0) Skip(3);
  if ((format & kFormatFiveBytes) != 0) Skip(5);
  Skip(format & kFormatNameMask);
  g_set.keyLength = static_cast<uint8_t>(Read(1));
  g_set.keysLeft = static_cast<uint8_t>(Read(1));
  if (g_set.keysLeft > 0) {
    kmm_KeysetKeyStart();
  } else {
    NextKeysetOrFinish();
  }
}

void kmm_KeysetKeyStart() {
  g_set.state = kWaitingKey;
  const KmmKeyItemRequest request = {g_set.kek, g_set.algorithm, g_set.keyset, g_set.keyLength, 0,
                                     kmm_OnKeysetKeyCb};
  kmm_KeyItemStart(&request);
}

void kmm_OnKeysetKeyCb(const KmmKeyItemResult* result) { sys_PostValue(TASK_PERS, KeysetResultOnPers, *result); }

void kmm_KeysetKeyResult(const KmmKeyItemResult* result) {
  if (kmm_EngineState() != kEngineHandling) {  // the item was ended meanwhile
    log_Error(KMM_LOG_KEY_LOAD_STATE, HAL_HERE(), g_set.state, kmm_EngineState());
    g_set = {};
    return;
  }
  if (g_set.state != kWaitingKey) log_Error(KMM_LOG_KEY_LOAD_STATE, HAL_HERE(), g_set.state, 0);
  Write(g_set.algorithm, 1);
  Write(result->keyId, 2);
  Write(result->status, 1);
  ++g_set.itemsWritten;
  if (result->status != KMM_STATUS_DONE && g_set.firstFailure == KMM_STATUS_DONE) g_set.firstFailure = result->status;
  if (g_set.keysLeft > 0) --g_set.keysLeft;
  if (g_set.keysLeft > 0) {
    kmm_KeysetKeyStart();
  } else {
    NextKeysetOrFinish();
  }
}

void kmm_KeysetLoadFinish(bool silent) {
  g_set.state = kFinishing;
  if (!silent) kmm_MarkKeysChanged();
  ByteStream* out = kmm_OutputStream();
  if (out != nullptr) (void)sys_StreamPutAt(out, g_set.countOffset, &g_set.itemsWritten, 1);
  const uint8_t first_failure = g_set.firstFailure;
  g_set = {};
  kmm_HandlerDone(KMM_STATUS_DONE, first_failure);
}

// ---- Message 32 ----------------------------------------------------------------------

void kmm_SingleKeyStart() {
  g_single = {};
  g_single.state = kSingleInProgress;
  uint32_t kek = 0;
  kmm_ReadDecryptionInstruction(kmm_InputStream(), false, &kek);
  const auto length = static_cast<uint8_t>(Read(1));
  g_single.algorithm = static_cast<uint8_t>(Read(1));
  const KmmKeyItemRequest request = {kek, g_single.algorithm, 0, length, 1, kmm_OnSingleKeyCb};
  kmm_KeyItemStart(&request);
}

void kmm_OnSingleKeyCb(const KmmKeyItemResult* result) { sys_PostValue(TASK_PERS, SingleResultOnPers, *result); }

void kmm_SingleKeyResult(const KmmKeyItemResult* result) {
  if (g_single.state != kSingleInProgress || kmm_EngineState() != kEngineReceived) {
    log_Error(KMM_LOG_KEY_LOAD_STATE, HAL_HERE(), g_single.state, kmm_EngineState());
    if (kmm_EngineState() != kEngineReceived) {  // the item was ended meanwhile
      g_single = {};
      return;
    }
  }
  g_single.status = result->status;
  g_single.keyId = result->keyId;
  g_single.state = kSingleDone;
  kmm_Continue(0, 0);
}

void kmm_HandleSingleKey() {
  if (g_single.state != kSingleDone) log_Error(KMM_LOG_KEY_LOAD_STATE, HAL_HERE(), g_single.state, 0);
  g_single.state = kSingleAnswering;
  const uint8_t status = kmm_DecryptionStatus() != 0 ? kmm_DecryptionStatus() : g_single.status;
  Write(kMessageSingleKey, 1);
  Write(1, 1);
  Write(g_single.algorithm, 1);
  Write(g_single.keyId, 2);
  Write(status, 1);
  g_single = {};
  kmm_HandlerDone(KMM_STATUS_DONE, status);
}

bool kmm_KeyDataMarked() { return kmm_DecryptionStatus() != 0; }

void kmm_KeyLoadTestReset() {
  g_set = {};
  g_single = {};
}

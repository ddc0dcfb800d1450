#include "keymgmt/kmm_facility_messages.h"

#include "core/byte_stream.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_engine_test.h"
#include "keymgmt/kmm_fields.h"
#include "keymgmt/kmm_frame.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_rsi.h"
#include "keymgmt/kmm_zeroize.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kProfileInstance = 1;
constexpr uint8_t kMessageNak = 22;

struct ProfileFlags {
  uint16_t sendMessage37;
  uint16_t sendMessage35;
};
ProfileFlags g_flags;
uint32_t g_queued37;  // kmm_QueueMessage37 calls (test view)

bool Queue(uint8_t id) {
  const KmmRequestItem request = {id, 0, 0, 0, 0};
  if (kmm_QueueAdd(kmm_StartRequestJob, &request, sizeof request)) return true;
  log_Error(KMM_LOG_FACILITY_QUEUE, HAL_HERE(), id, 0);
  return false;
}

}  // namespace

void kmm_BuildNak(uint8_t status) {
  ByteStream* out = kmm_OutputStream();
  if (out == nullptr) {
    log_Error(KMM_LOG_FACILITY_WRITE, HAL_HERE(), 0, 0);
    return;
  }
  sys_StreamReset(out);
  const uint8_t refused = kmm_RxMessageId();
  kmm_WriteResponseHeader(out, kMessageNak, false);
  (void)kmm_FieldWrite(out, refused, 1, KMM_LOG_FACILITY_WRITE);
  if (refused == 32) kmm_KeyRefClear(KMM_REF_TEMP_FIRST);
  const uint8_t bits = kmm_TxMnType() != 0 ? kmm_TxMnType() : 0x20;
  kmm_WriteMnField(out, bits, kmm_MnGet(kmm_RxDestinationRsi(), 0));
  (void)kmm_FieldWrite(out, status, 1, KMM_LOG_FACILITY_WRITE);
}

void kmm_LoadProfileFlags(uint16_t profile) {
  if (profile == KMM_PROFILE_NONE) {
    g_flags = {};
    return;
  }
  if (!db_IsInstanceOpen(kProfileInstance)) SYS_FATAL(KMM_FATAL_PROFILE_CLOSED, profile);
  g_flags.sendMessage37 = static_cast<uint16_t>(db_ReadField(nullptr, KMM_FIELD_SEND_MESSAGE37, profile, 0, 16, 0, 0));
  g_flags.sendMessage35 = static_cast<uint16_t>(db_ReadField(nullptr, KMM_FIELD_SEND_MESSAGE35, profile, 0, 16, 0, 0));
}

void kmm_GetProfileFlags(uint16_t out[2]) {
  out[0] = g_flags.sendMessage35;
  out[1] = g_flags.sendMessage37;
}

void kmm_QueueMessage37() {
  ++g_queued37;
  if (g_flags.sendMessage37 != 0) (void)Queue(37);
}

bool kmm_QueueMessage35() {
  if (g_flags.sendMessage35 == 0) return false;
  (void)Queue(35);
  return true;
}

void kmm_BuildFacilityRequest() {
  ByteStream* out = kmm_OutputStream();
  uint8_t bit7 = 0;
  kmm_WriteKekFlags(&out, &bit7);
  (void)kmm_FieldWrite(out, kmm_RsiGet(3), 3, KMM_LOG_FACILITY_WRITE);
  kmm_RequestBuilt();
}

// ---- Key loading's handlers, not built yet ------------------------------------------

void kmm_HandleModifyKey() {
  PLACEHOLDER("kmm_HandleModifyKey");
  kmm_HandlerDone(1, 0);
}
void kmm_HandleNak() {
  PLACEHOLDER("kmm_HandleNak");
  kmm_HandlerDone(1, 0);
}
void kmm_HandleNoService() {
  PLACEHOLDER("kmm_HandleNoService");
  kmm_HandlerDone(1, 0);
}
void kmm_HandleFacilityResponse() {
  PLACEHOLDER("kmm_HandleFacilityResponse");
  kmm_HandlerDone(1, 0);
}
void kmm_HandleAuthKey() {
  PLACEHOLDER("kmm_HandleAuthKey");
  kmm_HandlerDone(1, 0);
}
void kmm_HandleKmfAddress() {
  PLACEHOLDER("kmm_HandleKmfAddress");
  kmm_HandlerDone(1, 0);
}

// ---- Test support --------------------------------------------------------------------

void kmm_EngineTestSetProfileFlags(uint16_t flag_a, uint16_t flag_b) {
  g_flags.sendMessage35 = flag_a;
  g_flags.sendMessage37 = flag_b;
}
uint32_t kmm_EngineTestMessage37Count() { return g_queued37; }
void kmm_FacilityTestReset() {
  g_flags = {};
  g_queued37 = 0;
}

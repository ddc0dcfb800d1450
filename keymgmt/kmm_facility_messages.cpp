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
#include "keymgmt/kmm_status.h"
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

// ---- Received facility messages ---------------------------------------------------

void kmm_HandleNak() {
  ByteStream* in = kmm_InputStream();
  (void)kmm_FieldRead(in, 1, KMM_LOG_FACILITY_READ);
  const uint32_t number = kmm_ReadMnField(in, kmm_RxMessageFormat());
  const auto status = static_cast<uint8_t>(kmm_FieldRead(in, 1, KMM_LOG_FACILITY_READ));
  // Message numbers are kept by this radio's RSI: the one the NAK was sent to.
  if (status == KMM_STATUS_MN_REFUSED && !kmm_MnSet(kmm_RxDestinationRsi(), 1, number)) {
    log_Error(KMM_LOG_FACILITY_STORE, HAL_HERE(), 1, 0);
  }
  kmm_HandlerDone(0, 0);
}

void kmm_HandleNoService() { kmm_HandlerDone(0, 0); }

void kmm_HandleFacilityResponse() {
  (void)kmm_FieldRead(kmm_InputStream(), 1, KMM_LOG_FACILITY_READ);
  kmm_HandlerDone(0, 0);
}

void kmm_HandleKmfAddress() {
  ByteStream* in = kmm_InputStream();
  const uint32_t rsi = kmm_FieldRead(in, 3, KMM_LOG_FACILITY_READ);
  const auto period = static_cast<uint16_t>(kmm_FieldRead(in, 2, KMM_LOG_FACILITY_READ));
  if (!kmm_RsiSet(3, rsi)) log_Error(KMM_LOG_FACILITY_STORE, HAL_HERE(), 2, 0);
  if (!kmm_MnPeriodSet(period)) log_Error(KMM_LOG_FACILITY_STORE, HAL_HERE(), 3, 0);
  ByteStream* out = kmm_OutputStream();
  if (out != nullptr) {
    (void)kmm_FieldWrite(out, rsi, 3, KMM_LOG_FACILITY_WRITE);
    (void)kmm_FieldWrite(out, period, 2, KMM_LOG_FACILITY_WRITE);
    (void)kmm_FieldWrite(out, 0, 1, KMM_LOG_FACILITY_WRITE);
  }
  kmm_HandlerDone(0, 0);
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

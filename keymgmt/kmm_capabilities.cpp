#include "keymgmt/kmm_capabilities.h"

#include "core/fault_log.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_fields.h"
#include "keymgmt/kmm_frame.h"
#include "keymgmt/kmm_rsi.h"
#include "keymgmt/kmm_status.h"
#include "keymgmt/kmm_transports.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint8_t kAlgorithms[] = {3, 0x81, 0x84, 0x85};
constexpr uint8_t kFixedList[] = {2, 6, 11};
constexpr uint8_t kMessageIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 19, 22, 23, 29, 30, 32, 33, 34};
constexpr uint8_t kFlagAIds[] = {35, 36};
constexpr uint8_t kFlagBIds[] = {37, 38};
constexpr uint8_t kLastId = 39;
constexpr uint8_t kRsiFacility = 3;

void CapWrite(ByteStream* out, const uint8_t* bytes, uint16_t n) {
  (void)kmm_FieldWriteBytes(out, bytes, n, KMM_LOG_CAPABILITIES_FIELD);
}

// The message number width of the whole command, as MN bits.
uint8_t NumberBits(ByteStream* in, uint8_t n) {
  uint8_t bits = kmm_RxMnType();
  if (kmm_TransportKind() == KMM_TRANSPORT_KEYFILL && bits == 0 && n != 0) {
    const uint16_t per_entry = static_cast<uint16_t>((in != nullptr ? sys_StreamAvailable(in) : 0) / n);
    bits = per_entry == 7 ? 0x10 : per_entry == 8 ? 0x20 : per_entry == 10 ? 0x30 : 0x00;
  }
  return bits;
}

// The rules, first match wins; an applied entry stores the number first.
uint8_t ChangeOne(uint32_t old_rsi, uint32_t new_rsi, uint32_t number) {
  const uint8_t c_old = rsi_classify(old_rsi);
  const uint8_t c_new = rsi_classify(new_rsi);
  if (old_rsi == 0 && new_rsi == 0) return KMM_STATUS_NOT_PERFORMED;
  if (old_rsi != 0 && new_rsi != 0 && c_old != c_new) return KMM_STATUS_NOT_PERFORMED;
  if (old_rsi != 0 && old_rsi != kmm_RsiGet(c_old)) return KMM_STATUS_NO_SUCH_ITEM;
  if (c_old == kRsiFacility || c_new == kRsiFacility) return KMM_STATUS_NOT_PERFORMED;
  // An RSI of that class is already held: the radio holds one RSI per class.
  if (old_rsi == 0 && kmm_RsiGet(c_new) != 0) return KMM_STATUS_NO_ROOM;
  if (new_rsi == 0 && c_old == 1) return KMM_STATUS_NOT_PERFORMED;
  // A store that refuses the write leaves the entry unapplied.
  if (new_rsi != 0 && !kmm_MnSet(new_rsi, 2, number)) return KMM_STATUS_NOT_PERFORMED;
  if (new_rsi != old_rsi && !kmm_RsiSet(old_rsi != 0 ? c_old : c_new, new_rsi)) return KMM_STATUS_NOT_PERFORMED;
  return KMM_STATUS_DONE;
}

}  // namespace

void kmm_RespondCapabilities() {
  ByteStream* out = kmm_OutputStream();
  if (out == nullptr) {
    log_Error(KMM_LOG_CAPABILITIES_FIELD, HAL_HERE(), 0, 0);
  } else {
    uint16_t flags[2] = {};
    kmm_GetProfileFlags(flags);
    const uint8_t n = static_cast<uint8_t>(sizeof kMessageIds + (flags[0] != 0 ? sizeof kFlagAIds : 0) +
                                           (flags[1] != 0 ? sizeof kFlagBIds : 0) + 1);
    CapWrite(out, kAlgorithms, sizeof kAlgorithms);
    CapWrite(out, kFixedList, sizeof kFixedList);
    CapWrite(out, &n, 1);
    CapWrite(out, kMessageIds, sizeof kMessageIds);
    if (flags[0] != 0) CapWrite(out, kFlagAIds, sizeof kFlagAIds);
    if (flags[1] != 0) CapWrite(out, kFlagBIds, sizeof kFlagBIds);
    CapWrite(out, &kLastId, 1);
  }
  kmm_HandlerDone(KMM_STATUS_DONE, 0);
}

void kmm_RespondChangeRsi() {
  ByteStream* in = kmm_InputStream();
  ByteStream* out = kmm_OutputStream();
  if (out == nullptr) log_Error(KMM_LOG_CHANGE_RSI_FIELD, HAL_HERE(), 0, 0);
  auto put = [out](uint32_t value, uint8_t width) {
    if (out != nullptr) (void)kmm_FieldWrite(out, value, width, KMM_LOG_CHANGE_RSI_FIELD);
  };
  const uint8_t n = static_cast<uint8_t>(kmm_FieldRead(in, 1, KMM_LOG_CHANGE_RSI_FIELD));
  put(n, 1);
  const uint8_t width = kmm_MessageNumberBytes(NumberBits(in, n));
  uint8_t detail = KMM_STATUS_DONE;
  for (uint16_t i = 0; i < n; ++i) {
    bool old_whole = false;
    bool new_whole = false;
    bool number_whole = true;
    const uint32_t old_rsi = kmm_FieldRead(in, 3, KMM_LOG_CHANGE_RSI_FIELD, &old_whole);
    const uint32_t new_rsi = kmm_FieldRead(in, 3, KMM_LOG_CHANGE_RSI_FIELD, &new_whole);
    const uint32_t number = width != 0 ? kmm_FieldRead(in, width, KMM_LOG_CHANGE_RSI_FIELD, &number_whole) : 0;
    put(old_rsi, 3);
    put(new_rsi, 3);
    // An entry the body ends inside changes nothing.
    const uint8_t result =
        old_whole && new_whole && number_whole ? ChangeOne(old_rsi, new_rsi, number) : uint8_t{KMM_STATUS_NOT_PERFORMED};
    put(result, 1);
    if (detail == KMM_STATUS_DONE) detail = result;
  }
  kmm_HandlerDone(KMM_STATUS_DONE, detail);
}

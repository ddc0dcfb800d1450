#include "keymgmt/kmm_auth_messages.h"

#include <cstring>

#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "keymgmt/kmm_auth_keys.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_fields.h"
#include "keymgmt/kmm_frame.h"
#include "keymgmt/kmm_status.h"
#include "keymgmt/kmm_suid_table.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint8_t kMessageLoad = 40;
constexpr uint16_t kLongBody = 39;
constexpr uint8_t kLongPrefix = 13;
constexpr uint8_t kShortPrefix = 4;
constexpr uint8_t kFlagGiven = 0x01;
constexpr uint8_t kFlagAll = 0x02;
constexpr uint8_t kAlgorithmAes128 = 0x85;

using Suid = uint8_t[KMM_SUID_BYTES];

void ReadBytes(ByteStream* in, uint8_t* out, uint32_t n) {
  std::memset(out, 0, n);
  if (in == nullptr || sys_StreamReadBytes(in, out, n) < n) log_Error(KMM_LOG_AUTH_FIELD, HAL_HERE(), 0, 0);
}

// The status of a given SUID absent from the table.
uint8_t AbsentStatus(const Suid& suid) {
  return kmm_SuidSystemKnown(suid) ? KMM_STATUS_UNKNOWN_SUID : KMM_STATUS_SUID_SYSTEM;
}

void Answer(const Suid& suid, uint32_t first, uint8_t first_width, uint8_t status) {
  ByteStream* out = kmm_OutputStream();
  if (out == nullptr) {
    kmm_HandlerDone(status, status);
    return;
  }
  if (first_width == 1) (void)kmm_FieldWrite(out, first, 1, KMM_LOG_AUTH_FIELD);
  (void)kmm_FieldWriteBytes(out, suid, KMM_SUID_BYTES, KMM_LOG_AUTH_FIELD);
  if (first_width == 2) (void)kmm_FieldWrite(out, first, 2, KMM_LOG_AUTH_FIELD);
  (void)kmm_FieldWrite(out, status, 1, KMM_LOG_AUTH_FIELD);
  kmm_HandlerDone(0, 0);
}

void LoadKey(ByteStream* in) {
  uint8_t prefix[kLongPrefix];
  ReadBytes(in, prefix, sys_StreamAvailable(in) == kLongBody ? kLongPrefix : kShortPrefix);
  const auto flags = static_cast<uint8_t>(kmm_FieldRead(in, 1, KMM_LOG_AUTH_FIELD));
  Suid suid;
  ReadBytes(in, suid, KMM_SUID_BYTES);
  const auto algorithm = static_cast<uint8_t>(kmm_FieldRead(in, 1, KMM_LOG_AUTH_FIELD));
  const auto length = static_cast<uint8_t>(kmm_FieldRead(in, 1, KMM_LOG_AUTH_FIELD));
  if (algorithm != kAlgorithmAes128 || length != KMM_AUTH_KEY_BYTES) {
    Answer(suid, 0, 1, KMM_STATUS_ALGORITHM_NOT_SUPPORTED);
    return;
  }
  uint8_t key[KMM_AUTH_KEY_BYTES];
  ReadBytes(in, key, KMM_AUTH_KEY_BYTES);
  uint8_t status = KMM_STATUS_DONE;
  uint16_t entry = KMM_SUID_ENTRY_NONE;
  if ((flags & kFlagGiven) != 0) {
    entry = kmm_SuidFind(suid);
    if (entry == KMM_SUID_ENTRY_NONE) status = AbsentStatus(suid);
  } else {
    uint8_t loaded = 0;
    if (kmm_SuidCurrent(&loaded, suid)) {
      entry = kmm_SuidFind(suid);
    } else {
      status = KMM_STATUS_UNKNOWN_SUID;
    }
  }
  if (status == KMM_STATUS_DONE) {
    if (kmm_AuthKeyStore(key, kmm_SuidUnpack(suid))) {
      kmm_SuidSetKeyLoaded(entry, 1);
    } else {
      status = KMM_STATUS_NO_ROOM;
    }
  }
  std::memset(key, 0, sizeof key);
  Answer(suid, status == KMM_STATUS_DONE ? 1 : 0, 1, status);
}

void DeleteKey(ByteStream* in) {
  const auto flags = static_cast<uint8_t>(kmm_FieldRead(in, 1, KMM_LOG_AUTH_FIELD));
  Suid suid;
  ReadBytes(in, suid, KMM_SUID_BYTES);
  uint8_t status = KMM_STATUS_DONE;
  uint16_t entry = KMM_SUID_ENTRY_NONE;  // with status 0: every entry
  bool all = false;
  if ((flags & kFlagGiven) != 0) {
    entry = kmm_SuidFind(suid);
    if (entry == KMM_SUID_ENTRY_NONE) status = AbsentStatus(suid);
  } else if ((flags & kFlagAll) != 0) {
    all = true;
    std::memset(suid, 0, sizeof suid);
  } else {
    uint8_t loaded = 0;
    if (kmm_SuidCurrent(&loaded, suid)) {
      entry = kmm_SuidFind(suid);
    } else {
      status = KMM_STATUS_SUID_SYSTEM;
    }
  }
  uint16_t count = 0;
  if (status == KMM_STATUS_DONE) {
    if (kmm_AuthKeyDelete(all ? nullptr : suid, &count)) {
      kmm_SuidSetKeyLoaded(all ? KMM_SUID_ENTRY_NONE : entry, 0);
    } else {
      status = KMM_STATUS_NOT_PERFORMED;
    }
  }
  Answer(suid, count, 2, status);
}

}  // namespace

void kmm_HandleAuthKey() {
  ByteStream* in = kmm_InputStream();
  if (kmm_RxMessageId() == kMessageLoad) {
    LoadKey(in);
  } else {
    DeleteKey(in);
  }
}

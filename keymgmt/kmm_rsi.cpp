#include "keymgmt/kmm_rsi.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_transports.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/codeplug_writer.h"
#include "storage/nv_store.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kMnWrap = 65536;  // the window's top is kept in 16 bits

uint32_t ReadWord(uint16_t var, uint32_t word) {
  uint8_t b[8] = {};
  (void)nv_Read(var, b, nv_RecordSize(var));
  return sys_GetBe32(b + 4 * word);
}

// One update session per write; false when the store gives none.
bool WriteVar(uint16_t var, const uint8_t* bytes) {
  if (!nv_BeginUpdate()) return false;
  nv_Write(var, bytes, nv_RecordSize(var));
  nv_EndUpdate(nullptr);
  return true;
}

bool WriteWord(uint16_t var, uint32_t word, uint32_t value) {
  uint8_t b[8] = {};
  (void)nv_Read(var, b, nv_RecordSize(var));
  sys_PutBe32(b + 4 * word, value);
  return WriteVar(var, b);
}

bool WriteOwnRsi(uint32_t value) {
  // A closed instance has no field to write (a session on its partition
  // would find no table).
  if (!db_IsInstanceOpen(kInstance)) return false;
  DbWriter* w = nullptr;
  if (db_BeginWrite(kInstance, &w, 0) != 0 || w == nullptr) return false;
  db_WriteField(w, KMM_FIELD_OWN_RSI, 0, 0, 32, value);
  if (db_WaitWrite(w) != 0) {
    db_AbortWrite(&w);
    return false;
  }
  return db_EndWrite(&w, nullptr, nullptr) == 0;
}

// The width in bytes of the message number field of a format byte.
uint8_t MnWidth(uint8_t format) {
  static constexpr uint8_t kWidth[4] = {0, 1, 2, 4};
  return kWidth[(format & 0x30) >> 4];
}

bool InWindow(uint32_t last, uint32_t top, uint32_t mn, bool from_last) {
  const bool above = from_last ? mn >= last : mn > last;
  return last <= top ? above && mn < top : above || mn < top;
}

}  // namespace

uint8_t rsi_classify(uint32_t rsi) {
  if (rsi == 0 || rsi > 16777215) return 0;
  if (rsi == KMM_RSI_FACILITY_DEFAULT) return 3;
  return rsi < 10000000 ? 1 : 2;
}

bool kmm_IsAllOnesRsi(uint32_t rsi) { return rsi == KMM_RSI_ALL; }

uint32_t kmm_RsiGet(uint32_t kind) {
  switch (kind) {
    case 1: {
      uint32_t v = 0;
      if (!db_IsInstanceOpen(kInstance) ||
          db_ReadArray(nullptr, KMM_FIELD_OWN_RSI, 0, 1, DB_ARRAY_U32, &v, 0) != 1)
        return KMM_RSI_OWN_DEFAULT;
      return v;
    }
    case 2:
      return ReadWord(KMM_NV_GROUP, 0);
    case 3: {
      const uint32_t v = ReadWord(KMM_NV_FACILITY_RSI, 0);
      return v != 0 ? v : KMM_RSI_FACILITY_DEFAULT;
    }
    default:
      log_Error(KMM_LOG_RSI_KIND, HAL_HERE(), 0, 0);
      return 0;
  }
}

bool kmm_RsiSet(uint32_t kind, uint32_t value) {
  switch (kind) {
    case 1:
      return WriteOwnRsi(value);
    case 2:
      return WriteWord(KMM_NV_GROUP, 0, value);
    case 3:
      return WriteWord(KMM_NV_FACILITY_RSI, 0, value);
    default:
      log_Error(KMM_LOG_RSI_KIND, HAL_HERE(), 0, 0);
      return false;
  }
}

uint16_t kmm_MnPeriodGet() {
  uint8_t b[2] = {};
  (void)nv_Read(KMM_NV_MN_PERIOD, b, sizeof b);
  return sys_GetBe16(b);
}

bool kmm_MnPeriodSet(uint16_t period) {
  uint8_t b[2];
  sys_PutBe16(b, period);
  return WriteVar(KMM_NV_MN_PERIOD, b);
}

uint32_t kmm_MnGet(uint32_t rsi, uint32_t which) {
  const uint8_t c = rsi_classify(rsi);
  if (c == 2) return ReadWord(KMM_NV_GROUP, 1);
  if (c == 1 && which <= 1) return ReadWord(which == 0 ? KMM_NV_LAST_RECEIVED : KMM_NV_LAST_SENT, 0);
  log_Error(KMM_LOG_MN_CLASS, HAL_HERE(), 0, 0);
  return 0;
}

bool kmm_MnSet(uint32_t rsi, uint32_t which, uint32_t value) {
  const uint8_t c = rsi_classify(rsi);
  if (c == 2) return WriteWord(KMM_NV_GROUP, 1, value);
  if (c != 1 || which > 2) {
    log_Error(KMM_LOG_MN_CLASS, HAL_HERE(), 0, 0);
    return false;
  }
  uint8_t b[4];
  sys_PutBe32(b, value);
  if (which == 0) return WriteVar(KMM_NV_LAST_RECEIVED, b);
  if (which == 1) return WriteVar(KMM_NV_LAST_SENT, b);
  // Both in one session, so a power cut keeps the two equal.
  if (!nv_BeginUpdate()) return false;
  nv_Write(KMM_NV_LAST_RECEIVED, b, sizeof b);
  nv_Write(KMM_NV_LAST_SENT, b, sizeof b);
  nv_EndUpdate(nullptr);
  return true;
}

bool kmm_NextMessageNumber(uint8_t message_id, uint32_t* out) {
  *out = 0;
  if (message_id != 35 && message_id != 37 && message_id != 39) return false;
  const uint32_t next = ReadWord(KMM_NV_LAST_SENT, 0) + 1;  // 0xFFFFFFFF wraps to 0
  uint8_t b[4];
  sys_PutBe32(b, next);
  (void)WriteVar(KMM_NV_LAST_SENT, b);
  *out = next;
  return true;
}

namespace {

// The window check both entries share; *rsi the number's owner, *store
// whether an accepted number becomes its last received one.
bool NumberInWindow(uint8_t message_id, uint32_t destination_rsi, uint32_t mn, uint8_t format, uint32_t* rsi,
                    bool* store) {
  *rsi = kmm_IsAllOnesRsi(destination_rsi) ? kmm_RsiGet(1) : destination_rsi;
  *store = false;
  // Answers to messages the radio sent carry the radio's own last number.
  if (message_id == 22 || message_id == 36 || message_id == 38) return mn == kmm_MnGet(*rsi, 1);
  const uint8_t c = rsi_classify(*rsi);
  if (c != 1 && c != 2) {
    log_Error(KMM_LOG_MN_CLASS, HAL_HERE(), 0, 0);
    return false;
  }
  const uint32_t last = kmm_MnGet(*rsi, 0);
  const uint32_t top = (last + kmm_MnPeriodGet()) % kMnWrap;
  switch (format & 0xC0) {
    case 0x00:
    case 0x80:
      *store = InWindow(last, top, mn, false);
      return *store;
    case 0x40:
      *store = InWindow(last, top, mn, true);
      return *store;
    default:
      return false;
  }
}

}  // namespace

bool kmm_MessageNumberInWindow(uint8_t message_id, uint32_t destination_rsi, uint32_t mn, uint8_t format) {
  uint32_t rsi = 0;
  bool store = false;
  return NumberInWindow(message_id, destination_rsi, mn, format, &rsi, &store);
}

bool kmm_CheckMessageNumber(uint8_t message_id, uint32_t destination_rsi, uint32_t mn, uint8_t format) {
  uint32_t rsi = 0;
  bool store = false;
  const bool ok = NumberInWindow(message_id, destination_rsi, mn, format, &rsi, &store);
  if (store) (void)kmm_MnSet(rsi, 0, mn);
  return ok;
}

uint32_t kmm_ReadMnField(ByteStream* stream, uint8_t format) {
  const uint8_t width = MnWidth(format);
  if (width == 0) return 0;
  uint8_t b[4] = {};
  // A stream reads on past its written bytes (up to its capacity): the read
  // is bounded by what was written.
  const uint16_t available = stream != nullptr ? sys_StreamAvailable(stream) : 0;
  const uint16_t n = available < width ? available : width;
  if (n != 0) (void)sys_StreamReadBytes(stream, b, n);
  if (n != width) log_Error(KMM_LOG_MN_FIELD, HAL_HERE(), 0, 0);
  uint32_t v = 0;
  for (uint8_t i = 0; i < width; ++i) v = v << 8 | b[i];
  return v;
}

void kmm_WriteMnField(ByteStream* stream, uint8_t format, uint32_t value) {
  const uint8_t width = MnWidth(format);
  if (width == 0) return;
  uint8_t b[4];
  for (uint8_t i = 0; i < width; ++i) b[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
  if (stream == nullptr || sys_StreamWrite(stream, b, width) != width) log_Error(KMM_LOG_MN_FIELD, HAL_HERE(), 0, 0);
}

bool kmm_MessageProtected(uint8_t message_id) {
  if (kmm_TransportIsLocal()) return false;
  switch (message_id) {
    case 7:
    case 12:
    case 23:
    case 40:
    case 41:
    case 42:
    case 43:
    case 49:
      return false;
    case 35:
    case 37:
    case 39: {
      uint32_t ref = 0;
      return kmm_KeyRefFindByStorage(&ref, KMM_STORAGE_ANY, 0, KEYREF_QUERY_TRAFFIC_TABLE, KEYSET_STATE_ANY);
    }
    default:
      return true;
  }
}

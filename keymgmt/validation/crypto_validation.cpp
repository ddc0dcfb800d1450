#include "keymgmt/validation/crypto_validation.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/byte_stream.h"
#include "core/cmd_value.h"
#include "core/console_reply.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/time_base.h"
#include "pers/status/dsp_requests.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "test_console/command_parser.h"

namespace {

constexpr uint16_t kInitialKeyLength = 24;
constexpr uint32_t kSlotBytes = 8;
constexpr uint32_t kSeedWaitUs = 2000;
constexpr uint32_t kIdTextPositions = 27;
constexpr const char kSeparator[] = " = ";

enum : uint32_t { kOk = 0, kRefused = 3, kNotNow = 4 };

CryptoRequest InitialRequest() {
  CryptoRequest r{};
  r.keyLength = kInitialKeyLength;
  r.doneHandler = crypto_CipherDone;
  return r;
}

CryptoRequest g_req = InitialRequest();
uint8_t g_key[CRYPTO_KEY_BUFFER_BYTES];
bool g_busy;
uint32_t g_seeds_left;  // the GetSeed continuation's count
bool g_len_given;       // a Len line came since the last Msg

// Zeroes a stream that held key bytes, then releases it.
void FreeSecret(ByteStream*& s) {
  if (s != nullptr) {
    static const uint8_t kZero[64] = {};
    const uint16_t capacity = sys_StreamCapacity(s);
    for (uint32_t at = 0; at < capacity; at += sizeof kZero) {
      const uint32_t n = capacity - at < sizeof kZero ? capacity - at : sizeof kZero;
      sys_StreamPutAt(s, at, kZero, n);
    }
  }
  sys_StreamFree(s);
  s = nullptr;
}

void Free(ByteStream*& s) {
  sys_StreamFree(s);
  s = nullptr;
}

// Stores a new stream in a field, releasing the one it replaces.
void Store(ByteStream*& field, ByteStream* value) {
  if (field != value) sys_StreamFree(field);
  field = value;
}

const char* ValueOf(const char* text) {
  const char* sep = std::strstr(text, kSeparator);
  return sep == nullptr ? nullptr : sep + sizeof kSeparator - 1;
}

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A new keyStream of the key buffer's first keyLength bytes (at most 32).
void RebuildKeyStream() {
  FreeSecret(g_req.keyStream);
  const uint32_t n = g_req.keyLength < CRYPTO_KEY_BUFFER_BYTES ? g_req.keyLength : CRYPTO_KEY_BUFFER_BYTES;
  g_req.keyStream = sys_StreamNewZeroed(n + 1);
  sys_StreamWrite(g_req.keyStream, g_key, n);
}

void Start(ConsoleReply* reply, CryptoDoneFn done, void (*run)(const CryptoRequest*)) {
  g_busy = true;
  g_req.doneHandler = done;
  reply->final = 0;
  reply->status = kOk;
  run(&g_req);
}

void SendFinal() {
  ConsoleReplyMessage* m = cctm_ReplyCreate(CRYPTO_CONSOLE_ID);
  if (m == nullptr) return;
  m->body.status = kOk;
  cctm_ReplySend(m);
}

// ---- Rows ---------------------------------------------------------------------

uint32_t RowVersion(const char*, ConsoleReply*) {
  char id[32] = {};
  pers_ReadDspIdText(id);
  for (uint32_t i = 0; i < kIdTextPositions; ++i)
    if (id[i] == ',') id[i] = '\r';
  id[sizeof id - 1] = 0;
  cctm_PrintText(CRYPTO_CONSOLE_ID, id);
  return kOk;
}

uint32_t RowIv(const char* text, ConsoleReply*) {
  uint16_t n = 0;
  ByteStream* s = crypto_ParseHex(text, &n);
  if (s == nullptr) return kRefused;
  Store(g_req.ivStream, s);
  return kOk;
}

uint32_t RowKeyAll(const char* text, ConsoleReply*) {
  uint16_t n = 0;
  ByteStream* s = crypto_ParseHex(text, &n);
  if (s == nullptr) return kRefused;
  uint32_t status = kOk;
  if (n == 8) {
    for (uint32_t slot = 0; slot < 3; ++slot) crypto_KeySlotLoad(slot, s);
    g_req.keyLength = 24;
    g_req.cipherKind = 0;
  } else if (n == 16 || n == 24 || n == 32) {
    sys_StreamPeekBytesAt(s, 0, g_key, n);
    g_req.keyLength = n;
    g_req.cipherKind = (n == 24) ? 0 : 1;
  } else {
    status = kRefused;
  }
  FreeSecret(s);
  return status;
}

// The key of a keyed hash; longer than the key buffer is refused, so no start
// reads beyond it.
uint32_t RowKeyHash(const char* text, ConsoleReply*) {
  uint16_t n = 0;
  ByteStream* s = crypto_ParseHex(text, &n);
  if (s == nullptr) return kRefused;
  if (n > CRYPTO_KEY_BUFFER_BYTES) {
    FreeSecret(s);
    return kRefused;
  }
  FreeSecret(g_req.keyStream);
  g_req.keyStream = s;
  g_req.keyLength = n;
  return kOk;
}

uint32_t LoadSlots(const char* text, uint32_t first, uint32_t last) {
  uint16_t n = 0;
  ByteStream* s = crypto_ParseHex(text, &n);
  if (s == nullptr) return kRefused;
  const bool fits = n == kSlotBytes;
  if (fits) {
    for (uint32_t slot = first; slot <= last; ++slot) crypto_KeySlotLoad(slot, s);
    g_req.keyLength = 24;
    g_req.cipherKind = 0;
  }
  FreeSecret(s);
  return fits ? kOk : kRefused;
}

uint32_t RowKeys(const char* text, ConsoleReply*) { return LoadSlots(text, 0, 2); }
uint32_t RowKey1(const char* text, ConsoleReply*) { return LoadSlots(text, 0, 0); }
uint32_t RowKey2(const char* text, ConsoleReply*) { return LoadSlots(text, 1, 1); }
uint32_t RowKey3(const char* text, ConsoleReply*) { return LoadSlots(text, 2, 2); }

uint32_t CipherStart(const char* text, ConsoleReply* reply, uint16_t direction) {
  uint16_t n = 0;
  ByteStream* s = crypto_ParseHex(text, &n);
  if (s == nullptr) return kRefused;
  g_req.cipherDirection = direction;
  Store(g_req.dataStream, s);
  g_req.dataLength = n;
  RebuildKeyStream();
  if (n == 0) return kRefused;
  if (g_req.rngTest != 0) return kNotNow;
  Start(reply, crypto_CipherDone, cp_CryptoValidateRun);
  return kOk;
}

uint32_t RowPlain(const char* text, ConsoleReply* reply) { return CipherStart(text, reply, 0); }
uint32_t RowCipher(const char* text, ConsoleReply* reply) { return CipherStart(text, reply, 1); }

uint32_t RowMode(const char* text, ConsoleReply*) {
  static constexpr uint16_t kModes[] = {1, 2, 0};
  const int16_t v = crypto_ParseDecimal(text);
  if (v < 0 || v > 2) return kRefused;
  g_req.cipherMode = kModes[v];
  return kOk;
}

uint32_t RowKeyLen(const char* text, ConsoleReply*) {
  const int16_t v = crypto_ParseDecimal(text);
  if (v != 0 && v != 1) return kRefused;
  g_req.keyLength = v == 0 ? 16 : 32;
  g_req.cipherKind = 1;
  return kOk;
}

uint32_t SetFlag(const char* text, uint16_t* field, int16_t max) {
  const int16_t v = crypto_ParseDecimal(text);
  if (v < 0 || v > max) return kRefused;
  *field = static_cast<uint16_t>(v);
  return kOk;
}

uint32_t RowKlen(const char* text, ConsoleReply*) {
  g_req.klen = static_cast<uint16_t>(crypto_ParseDecimal(text));
  return kOk;
}
uint32_t RowTlen(const char* text, ConsoleReply*) {
  g_req.tlen = static_cast<uint16_t>(crypto_ParseDecimal(text));
  return kOk;
}
uint32_t RowMonteCarlo(const char* text, ConsoleReply*) { return SetFlag(text, &g_req.monteCarlo, 1); }
uint32_t RowRngTest(const char* text, ConsoleReply*) { return SetFlag(text, &g_req.rngTest, 1); }
uint32_t RowHashTest(const char* text, ConsoleReply*) { return SetFlag(text, &g_req.hashTest, 2); }

uint32_t RowDt(const char* text, ConsoleReply*) {
  uint16_t n = 0;
  ByteStream* s = crypto_ParseHex(text, &n);
  if (s == nullptr) return kRefused;
  Free(g_req.dtStream);
  g_req.dtLength = 0;
  if (n > kSlotBytes) {
    sys_StreamFree(s);
    return kRefused;
  }
  g_req.dtStream = s;
  g_req.dtLength = n;
  return kOk;
}

uint32_t RowV(const char* text, ConsoleReply* reply) {
  uint16_t n = 0;
  ByteStream* s = crypto_ParseHex(text, &n);
  if (s == nullptr) return kRefused;
  if (n > kSlotBytes) {
    sys_StreamFree(s);
    return kRefused;
  }
  Store(g_req.vStream, s);
  g_req.vLength = n;
  RebuildKeyStream();
  if (g_req.rngTest != 1) return kNotNow;
  Start(reply, crypto_RngDone, cp_CryptoValidateRun);
  return kOk;
}

uint32_t RowLen(const char* text, ConsoleReply*) {
  g_req.messagePending = static_cast<uint16_t>(static_cast<uint16_t>(crypto_ParseDecimal(text)) / 8);
  g_len_given = true;
  return kOk;
}

uint32_t RowMsg(const char* text, ConsoleReply* reply) {
  uint16_t n = 0;
  ByteStream* s = crypto_ParseHex(text, &n);
  if (s == nullptr) return kRefused;
  // The request files write the empty message as "Len = 0" with "Msg = 00":
  // the byte is a placeholder, not part of the message.
  if (g_len_given && g_req.messagePending == 0) n = 0;
  g_len_given = false;
  Store(g_req.messageStream, s);
  g_req.messageLength = n;
  if (g_req.keyStream == nullptr && g_req.hashTest == 2) return kRefused;
  Start(reply, crypto_HashDone, cp_CryptoValidateRun2);
  // The module took messagePending before this update.
  g_req.messagePending = g_req.messagePending > n ? static_cast<uint16_t>(g_req.messagePending - n) : n;
  return kOk;
}

uint32_t RowGetSeed(const char* text, ConsoleReply* reply) {
  unsigned count = 0;
  if (std::sscanf(text, "%*s %*s %u", &count) != 1) count = 1;
  crypto_PrintSeeds(reply, count);
  return kOk;
}

uint32_t RowCauseFail(const char* text, ConsoleReply* reply) {
  const auto code = static_cast<uint16_t>(crypto_ParseDecimal(text));
  if (code > 7) return kRefused;
  g_req.failCode = code;
  Start(reply, crypto_SelfTestDone, cp_CryptoValidateSelect);
  return kOk;
}

uint32_t RowCount(const char*, ConsoleReply*) { return kOk; }

struct KeywordRow {
  const char* keyword;
  bool any_case;
  uint32_t (*run)(const char* text, ConsoleReply* reply);
};

constexpr KeywordRow kRows[] = {
    {"VERSION", false, RowVersion},   {"IV", false, RowIv},
    {"KEY", false, RowKeyAll},        {"Key", false, RowKeyHash},
    {"KEYs", false, RowKeys},         {"PLAINTEXT", false, RowPlain},
    {"CIPHERTEXT", false, RowCipher}, {"MODE", false, RowMode},
    {"KEYLEN", false, RowKeyLen},     {"Klen", false, RowKlen},
    {"MonteCarlo", false, RowMonteCarlo}, {"DT", false, RowDt},
    {"V", false, RowV},               {"RNGTEST", false, RowRngTest},
    {"HASHTEST", false, RowHashTest}, {"Tlen", false, RowTlen},
    {"Len", false, RowLen},           {"Msg", false, RowMsg},
    {"GetSeed", false, RowGetSeed},   {"CAUSEFAIL", true, RowCauseFail},
    {"Key1", true, RowKey1},          {"Key2", true, RowKey2},
    {"Key3", true, RowKey3},          {"COUNT", true, RowCount},
};

void ContinueSeeds(ConsoleReply* body, void* arg) { crypto_PrintSeeds(body, *static_cast<uint32_t*>(arg)); }

}  // namespace

ByteStream* crypto_ParseHex(const char* text, uint16_t* length) {
  *length = 0;
  const char* value = ValueOf(text);
  if (value == nullptr) return nullptr;
  const size_t chars = std::strlen(value);
  if (chars % 2 != 0 || chars / 2 > 0xFFFE) return nullptr;
  for (size_t i = 0; i < chars; ++i)
    if (Nibble(value[i]) < 0) return nullptr;
  const auto n = static_cast<uint16_t>(chars / 2);
  ByteStream* s = sys_StreamNewZeroed(n + 1u);
  for (uint16_t i = 0; i < n; ++i) {
    const auto b = static_cast<uint8_t>(Nibble(value[2 * i]) << 4 | Nibble(value[2 * i + 1]));
    sys_StreamWriteByte(s, b);
  }
  *length = n;
  return s;
}

int16_t crypto_ParseDecimal(const char* text) {
  const char* value = ValueOf(text);
  if (value == nullptr || *value == 0) return -1;
  // Unsigned 32-bit sums wrap modulo 2^32, which keeps the residue modulo 65536.
  uint32_t sum = 0;
  uint32_t multiplier = 1;
  for (size_t i = std::strlen(value); i-- > 0;) {
    if (value[i] < '0' || value[i] > '9') return -1;
    sum += static_cast<uint32_t>(value[i] - '0') * multiplier;
    multiplier *= 10;
  }
  return static_cast<int16_t>(static_cast<uint16_t>(sum));
}

void crypto_KeySlotLoad(uint32_t slot, ByteStream* stream) {
  if (slot > 2) return;
  sys_StreamPeekBytesAt(stream, 0, g_key + slot * kSlotBytes, kSlotBytes);
}

void crypto_PrintHex(ByteStream* stream, uint16_t count) {
  if (stream == nullptr) return;
  char text[2 * CRYPTO_PRINT_BYTES_MAX + 1];
  uint8_t bytes[CRYPTO_PRINT_BYTES_MAX];
  uint32_t at = 0;
  do {
    const uint32_t n = count - at < CRYPTO_PRINT_BYTES_MAX ? count - at : CRYPTO_PRINT_BYTES_MAX;
    std::memset(bytes, 0, sizeof bytes);
    sys_StreamPeekBytesAt(stream, at, bytes, n);
    for (uint32_t i = 0; i < n; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    text[2 * n] = 0;
    cctm_PrintText(CRYPTO_CONSOLE_ID, text);
    at += n;
  } while (at < count);
}

void crypto_PrintSeeds(ConsoleReply* reply, uint32_t count) {
  const uint32_t n = count < CRYPTO_SEEDS_PER_PART ? count : CRYPTO_SEEDS_PER_PART;
  cctm_ValueInit(&reply->value, sidata_FLAVOUR_STRING);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t w[4][2] = {};
    dsp_Cmd40(w[0], w[1], w[2], w[3]);
    unsigned long long v = 0;
    for (auto& word : w) v = v << 16 | static_cast<unsigned>(word[0] << 8 | word[1]);
    cctm_TextAppendFormat(&reply->value, "%016llX\r", v);
    sys_BusyWaitUs(kSeedWaitUs);
  }
  if (count - n != 0) {
    g_seeds_left = count - n;
    cctm_ReplySetContinuation(reply, ContinueSeeds, &g_seeds_left);
  }
}

uint32_t crypto_KeywordRow(const char* text) {
  const char* blank = std::strchr(text, ' ');
  const size_t length = blank == nullptr ? std::strlen(text) : static_cast<size_t>(blank - text);
  for (uint32_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
    const KeywordRow& row = kRows[i];
    if (std::strlen(row.keyword) != length) continue;
    const bool same = row.any_case ? strncasecmp(row.keyword, text, length) == 0
                                   : std::strncmp(row.keyword, text, length) == 0;
    if (same) return i + 1;
  }
  return 0;
}

const char* crypto_KeywordName(uint32_t row) {
  return row >= 1 && row <= sizeof kRows / sizeof kRows[0] ? kRows[row - 1].keyword : "";
}

void crypto_validation_command(const char* text, ConsoleReply* reply) {
  if (text[0] == ' ') log_Error(CRYPTO_LOG_EMPTY_KEYWORD, HAL_HERE(), 0, 0);
  const uint32_t row = crypto_KeywordRow(text);
  reply->status = row == 0 ? kRefused : kRows[row - 1].run(text, reply);
}

void cctm_Cmd740(ConsoleCommand* command, ConsoleReply* reply) {
  if (g_busy) {
    reply->status = kNotNow;
    return;
  }
  if (cctm_ValueKindIs(&command->params, sidata_FLAVOUR_STRING) == 0) {
    reply->status = kRefused;
    return;
  }
  const char* text = cctm_TextGet(&command->params);
  if (text == nullptr || ValueOf(text) == nullptr) {
    reply->status = kRefused;
    return;
  }
  crypto_validation_command(text, reply);
}

void cctm_Cmd741(ConsoleCommand* command, ConsoleReply* reply) {
  if (cctm_ValueKindIs(&command->params, sidata_FLAVOUR_NONE) == 0) {
    reply->status = kRefused;
    return;
  }
  cctm_PrintText(CRYPTO_CONSOLE_ZERO_ID, "0");
  reply->status = kOk;
}

namespace {

// A cipher or generator run's result (or its failure text), the final
// reply, and the result stream given back.
void ReportRun(CryptoResult* result) {
  if (result->resultStatus == 0) {
    crypto_PrintHex(result->resultStream, result->resultLength);
  } else {
    cctm_PrintText(CRYPTO_CONSOLE_ID, "crypto selftest failure\r");
  }
  SendFinal();
  sys_StreamFree(result->resultStream);
  result->resultStream = nullptr;
}

}  // namespace

void crypto_CipherDone(CryptoResult* result) {
  ReportRun(result);
  Free(g_req.ivStream);
  Free(g_req.dataStream);
  FreeSecret(g_req.keyStream);
  g_busy = false;
}

void crypto_RngDone(CryptoResult* result) {
  ReportRun(result);
  Free(g_req.dataStream);
  FreeSecret(g_req.keyStream);
  g_busy = false;
}

void crypto_HashDone(CryptoResult* result) {
  if (result->resultStatus != 0) SYS_FATAL(0, 0);
  if (result->resultStream != nullptr && result->resultLength != 0)
    crypto_PrintHex(result->resultStream, result->resultLength);
  g_busy = false;
  SendFinal();
  sys_StreamFree(result->resultStream);
  result->resultStream = nullptr;
  Free(g_req.messageStream);
  FreeSecret(g_req.keyStream);
}

void crypto_SelfTestDone(CryptoResult* result) {
  if (result->resultStatus != 0) SYS_FATAL(0, 0);
  sys_StreamFree(result->resultStream);
  result->resultStream = nullptr;
  SendFinal();
  g_busy = false;
}

const CryptoRequest* crypto_PendingRequest() { return &g_req; }
const uint8_t* crypto_KeyBuffer() { return g_key; }
bool crypto_Busy() { return g_busy; }

void crypto_ValidationReset() {
  g_req = InitialRequest();
  std::memset(g_key, 0, sizeof g_key);
  g_busy = false;
  g_seeds_left = 0;
  g_len_given = false;
}

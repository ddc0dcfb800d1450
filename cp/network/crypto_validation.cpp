#include "cp/network/crypto_validation.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"

namespace {

enum : uint32_t {
  kIdle = 0,
  kCipher = 1,
  kRng = 2,
  kHash = 3,
  kContinuing = 4,
  kRngResult = 5,
  kReadingBlocks = 6,
};

constexpr uint32_t kBlock = 16;
constexpr uint32_t kKeyMax = 32;
// Result blocks of event 38: the stream of 16 n + 1 bytes stays within 65,535.
constexpr uint16_t kResultBlocksMax = 4095;

struct Module {
  uint32_t state;
  bool hash_run;        // state 4 waits for 42 (hash) or 38 (cipher)
  bool select_pending;  // a self-test waits for event 40
  CryptoRequest req;
  CryptoDoneFn select_done;
  uint16_t next_block;  // the next command-121 block
};

Module g_v;

uint16_t Peek(ByteStream* s, uint32_t offset, uint8_t* dst, uint32_t n) {
  std::memset(dst, 0, n);
  if (s == nullptr || n == 0) return 0;
  return sys_StreamPeekBytesAt(s, offset, dst, n);
}

void Deliver(CryptoDoneFn done, ByteStream* stream, uint16_t status, uint16_t length) {
  CryptoResult r{stream, status, length};
  if (done != nullptr) {
    done(&r);
  } else {
    sys_StreamFree(stream);
  }
}

void End(uint16_t status) {
  g_v.state = kIdle;
  cp_CryptoValidateReply(g_v.req.doneHandler, status);
}

void Succeed(ByteStream* stream, uint16_t length) {
  g_v.state = kIdle;
  Deliver(g_v.req.doneHandler, stream, 0, length);
}

// Busy: 3 at once; state 5 ignores the request.
bool Accept(const CryptoRequest* request) {
  if (g_v.state == kRngResult) return false;
  if (g_v.state != kIdle || g_v.select_pending) {
    cp_CryptoValidateReply(request->doneHandler, CRYPTO_VALIDATE_BUSY);
    return false;
  }
  g_v.req = *request;
  return true;
}

// Key bytes one per word (low byte), at most 32; false when the key is longer.
bool PutKey(uint8_t* words, uint8_t* count_at) {
  const uint16_t n = g_v.req.keyLength;
  if (n > kKeyMax) return false;
  uint8_t key[kKeyMax];
  Peek(g_v.req.keyStream, 0, key, n);
  for (uint32_t i = 0; i < n; ++i) words[2 * i + 1] = key[i];
  std::memset(key, 0, sizeof key);
  sys_PutBe16(count_at, n);
  return true;
}

uint16_t Blocks(uint16_t length) { return static_cast<uint16_t>((length + kBlock - 1) / kBlock); }

// Cipher run, after event 37: the initial vector (117), then the data in
// 16-byte blocks (116), each answered in its own reply.
void SendCipherData() {
  uint8_t status[4] = {};
  uint8_t iv[kBlock];
  Peek(g_v.req.ivStream, 0, iv, kBlock);
  dsp_Cmd117(status, iv);
  if (sys_GetBe16(status) != 0) return End(sys_GetBe16(status));
  const uint16_t length = g_v.req.dataLength;
  const uint16_t blocks = Blocks(length);
  for (uint16_t i = 0; i < blocks; ++i) {
    const uint16_t n = static_cast<uint16_t>(length - i * kBlock < kBlock ? length - i * kBlock : kBlock);
    uint8_t c[20] = {};
    sys_PutBe16(c, i);
    sys_PutBe16(c + 2, n);
    Peek(g_v.req.dataStream, i * kBlock, c + 4, n);
    dsp_Cmd116(status, c);
    if (sys_GetBe16(status) != 0) return End(sys_GetBe16(status));
  }
  g_v.hash_run = false;
  g_v.state = kContinuing;
}

// Hash run: one command-121 block per answer.
void SendHashBlock() {
  const uint16_t length = g_v.req.messageLength;
  const uint16_t blocks = Blocks(length) == 0 ? 1 : Blocks(length);
  const uint16_t i = g_v.next_block;
  if (i >= blocks) return End(CRYPTO_VALIDATE_TOO_LONG);  // the DSP asks past the message
  const uint32_t left = length - i * kBlock;
  const uint16_t n = static_cast<uint16_t>(left < kBlock ? left : kBlock);
  uint8_t c[24] = {};
  sys_PutBe16(c, n);
  sys_PutBe16(c + 2, length);
  sys_PutBe16(c + 4, i);
  sys_PutBe16(c + 6, blocks);
  Peek(g_v.req.messageStream, i * kBlock, c + 8, n);
  g_v.next_block = static_cast<uint16_t>(i + 1);
  dsp_Cmd121(c);
}

// Event 38: n result blocks read one by one (118) into a new stream.
void ReadResultBlocks(const uint8_t* r) {
  g_v.state = kReadingBlocks;
  if (sys_GetBe16(r) != 0) return End(sys_GetBe16(r));
  const uint16_t n = sys_GetBe16(r + 2);
  if (n > kResultBlocksMax) {
    log_Error(CRYPTO_LOG_VALIDATE_CLAMPED, HAL_HERE(), 38, n);
    return End(CRYPTO_VALIDATE_TOO_LONG);
  }
  ByteStream* out = sys_StreamNewZeroed(kBlock * n + 1);
  uint16_t total = 0;
  for (uint16_t i = 0; i < n; ++i) {
    uint8_t status[2] = {}, count[2] = {}, data[kBlock] = {};
    dsp_Cmd118(i, status, count, data);
    if (sys_GetBe16(status) != 0) {
      sys_StreamFree(out);
      return End(sys_GetBe16(status));
    }
    uint16_t k = sys_GetBe16(count);
    if (k > kBlock) {
      log_Error(CRYPTO_LOG_VALIDATE_CLAMPED, HAL_HERE(), 118, k);
      k = kBlock;
    }
    sys_StreamWrite(out, data, k);
    total = static_cast<uint16_t>(total + k);
  }
  Succeed(out, total);
}

// A stream of the record's bytes at offset (count clamped to what the record holds).
ByteStream* ResultStream(const uint8_t* r, uint32_t event, uint16_t count, uint16_t room, uint32_t offset,
                         uint16_t* out_count) {
  if (count > room) {
    log_Error(CRYPTO_LOG_VALIDATE_CLAMPED, HAL_HERE(), event, count);
    count = room;
  }
  ByteStream* s = sys_StreamNewZeroed(count);
  sys_StreamWrite(s, r + offset, count);
  *out_count = count;
  return s;
}

}  // namespace

void cp_CryptoValidateSelect(const CryptoRequest* request) {
  if (g_v.state != kIdle || g_v.select_pending) {
    cp_CryptoValidateReply(request->doneHandler, CRYPTO_VALIDATE_BUSY);
    return;
  }
  g_v.select_pending = true;
  g_v.select_done = request->doneHandler;
  uint8_t c[2];
  sys_PutBe16(c, request->failCode);
  dsp_Cmd120(c);
}

// Command 115, 78 bytes:
//   0  2  cipherKind      2  2  cipherDirection   4  2  cipherMode
//   6  2  monteCarlo      8  2  rngTest           10 2  key byte count
//   12 64 key bytes, one per word (low byte)      76 2  dataLength
void cp_CryptoValidateRun(const CryptoRequest* request) {
  if (!Accept(request)) return;
  uint8_t c[78] = {};
  const CryptoRequest& q = g_v.req;
  const uint16_t params[5] = {q.cipherKind, q.cipherDirection, q.cipherMode, q.monteCarlo, q.rngTest};
  for (uint32_t i = 0; i < 5; ++i) sys_PutBe16(c + 2 * i, params[i]);
  if (!PutKey(c + 12, c + 10)) return End(CRYPTO_VALIDATE_TOO_LONG);
  sys_PutBe16(c + 76, q.dataLength);
  g_v.state = q.rngTest == 1 ? kRng : kCipher;
  dsp_Cmd115(c);
  std::memset(c, 0, sizeof c);
}

// Command 129, 74 bytes: 0 type, 2 messagePending, 4 klen, 6 tlen, 8 key
// byte count, 10 key bytes one per word. Command 128: {20, type, messagePending}.
void cp_CryptoValidateRun2(const CryptoRequest* request) {
  if (!Accept(request)) return;
  const CryptoRequest& q = g_v.req;
  g_v.next_block = 0;
  g_v.hash_run = true;
  if (q.hashTest == 2) {
    uint8_t c[74] = {};
    sys_PutBe16(c, q.hashTest);
    sys_PutBe16(c + 2, q.messagePending);
    sys_PutBe16(c + 4, q.klen);
    sys_PutBe16(c + 6, q.tlen);
    if (!PutKey(c + 10, c + 8)) return End(CRYPTO_VALIDATE_TOO_LONG);
    g_v.state = kHash;
    dsp_Cmd129(c);
    std::memset(c, 0, sizeof c);
    return;
  }
  uint8_t c[6];
  sys_PutBe16(c, 20);
  sys_PutBe16(c + 2, q.hashTest);
  sys_PutBe16(c + 4, q.messagePending);
  g_v.state = kHash;
  dsp_Cmd128(c);
}

void cp_CryptoValidateReply(CryptoDoneFn done, uint16_t status) { Deliver(done, nullptr, status, 0); }

// Record layouts (big-endian): 37, 40 {u16 status}; 38 {u16 status, u16
// blocks}; 39 {u16 status, u16 n, 16 bytes}; 41 {u16 status, u16}; 42 {u16
// kind, u16 n, u16 status, 20 bytes}.
void cp_CryptoValidateDspEvent(uint32_t id, const uint8_t* r) {
  const uint16_t status = sys_GetBe16(r);
  switch (id) {
    case 37:
      if (g_v.state != kCipher && g_v.state != kRng) return;
      if (status != 0) return End(status);
      if (g_v.state == kCipher) return SendCipherData();
      {
        uint8_t c[36] = {};
        const uint16_t nv = g_v.req.vLength > 8 ? 8 : g_v.req.vLength;
        const uint16_t nd = g_v.req.dtLength > 8 ? 8 : g_v.req.dtLength;
        uint8_t v[8], dt[8];
        Peek(g_v.req.vStream, 0, v, nv);
        Peek(g_v.req.dtStream, 0, dt, nd);
        sys_PutBe16(c, nv);
        for (uint32_t i = 0; i < nv; ++i) c[2 + 2 * i + 1] = v[i];
        sys_PutBe16(c + 18, nd);
        for (uint32_t i = 0; i < nd; ++i) c[20 + 2 * i + 1] = dt[i];
        g_v.state = kRngResult;
        dsp_Cmd119(c);
      }
      return;
    case 38:
      if (g_v.state == kContinuing && !g_v.hash_run) ReadResultBlocks(r);
      return;
    case 39: {
      if (g_v.state != kRngResult) return;
      if (status != 0) return End(status);
      uint16_t n = 0;
      ByteStream* s = ResultStream(r, id, sys_GetBe16(r + 2), 16, 4, &n);
      return Succeed(s, n);
    }
    case 40:
      if (!g_v.select_pending) return;
      g_v.select_pending = false;
      return Deliver(g_v.select_done, nullptr, status, 0);
    case 41:
      if (g_v.state != kHash) return;
      if (status != 0) return End(status);
      g_v.state = kContinuing;
      return SendHashBlock();
    case 42: {
      if (g_v.state != kContinuing || !g_v.hash_run) return;
      const uint16_t failed = sys_GetBe16(r + 4);
      if (failed != 0) return End(failed);
      const uint16_t kind = status;
      if (kind == 1) return Succeed(nullptr, sys_GetBe16(r + 2));
      if (kind == 2) {
        uint16_t n = 0;
        ByteStream* s = ResultStream(r, id, sys_GetBe16(r + 2), 20, 6, &n);
        return Succeed(s, n);
      }
      return SendHashBlock();
    }
    default:
      return;
  }
}

uint32_t cp_CryptoValidateState() { return g_v.state; }

void cp_CryptoValidateReset() { g_v = Module{}; }

// The DSP crypto operation machines and the validation module on the DSP
// model's cipher engine, with the CP task in its alternate state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/byte_stream.h"
#include "core/task.h"
#include "cp/core/cp_task.h"
#include "cp/network/crypto_machines.h"
#include "cp/network/crypto_validation.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_keys_test.h"
#include "pers/pers_cp_services.h"
#include "pers/status/dsp_requests.h"
#include "platform/board/dsp_cipher_model.h"
#include "platform/board/dsp_model.h"
#include "platform/testkit/p25_crypto.h"
#include "tests/core/boot_fixture.h"

namespace {

constexpr uint32_t kRef = 1;      // an AES-256 key reference, 32 key bytes (table index 0)
constexpr uint32_t kBareRef = 2;  // one without key material
constexpr uint32_t kLongRef = 3;  // one whose stored length says 33 key bytes

std::vector<uint8_t> Key(size_t n) {
  std::vector<uint8_t> k(n);
  for (size_t i = 0; i < n; ++i) k[i] = static_cast<uint8_t>(0xC1 + i);
  return k;
}

std::vector<uint8_t> Plain(size_t n) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(i * 7 + 3);
  return p;
}

// Bytes [at, at + n) of the plain text.
std::vector<uint8_t> Slice(size_t at, size_t n) {
  const std::vector<uint8_t> p = Plain(at + n);
  return std::vector<uint8_t>(p.begin() + static_cast<std::ptrdiff_t>(at), p.end());
}

struct Done {
  uint16_t status;
  uint16_t length;
  std::vector<uint8_t> bytes;  // A: its result; validation: the result stream
};
std::vector<Done> g_done;

void StreamDone(const CryptoStreamResult* r) { g_done.push_back({r->status, r->length, {}}); }
void MacDone(const CryptoMacResult* r) {
  g_done.push_back({r->status, r->length, std::vector<uint8_t>(r->result, r->result + 32)});
}
void ValidateDone(CryptoResult* r) {
  Done d{r->resultStatus, r->resultLength, {}};
  if (r->resultStream != nullptr) {
    d.bytes.resize(r->resultLength);
    sys_StreamPeekBytesAt(r->resultStream, 0, d.bytes.data(), r->resultLength);
    sys_StreamFree(r->resultStream);
  }
  g_done.push_back(d);
}

class CryptoTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootFirmware(BOOTLDR_POWER_UP, CP_MSG_START, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
    OnCp([] {
      (void)cp_CpStateSet(CP_STATE_ALTERNATE);
      cp_CryptoMachinesReset();
      cp_CryptoValidateReset();
      pers_DspRequestsReset();
      kmm_KeysTestEmptyRecords();
      ASSERT_EQ(kmm_KeysTestStore(0x11, 0x84, 1, 0x42, Key(32)), kRef);
      ASSERT_EQ(kmm_KeysTestStore(0x11, 0x84, 2, 0x43), kBareRef);
      // No writer stores 33 bytes: the image is written as flash could hold it.
      uint8_t image[KEYREF_RECORD_SIZE] = {0, 3, 0, 0x44, 0x11, 1, 0x84};
      image[72] = 33;
      ASSERT_TRUE(kmm_KeysTestWriteImage(kLongRef, image));
    });
    g_done.clear();
    board_DspClearLogs();
    tk::ClearLogs();
    stream_ = sys_StreamNewZeroed(200);
    const std::vector<uint8_t> p = Plain(200);
    sys_StreamWrite(stream_, p.data(), 200);
  }
  void TearDown() override {
    sys_StreamFree(stream_);
    tk::MachineTest::TearDown();
  }
  static void OnCp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  // Posts from the PERS task and runs until the machines are quiet.
  static void Post(std::function<void()> fn) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(100);
  }
  std::vector<uint8_t> Bytes(uint32_t at, uint32_t n) {
    std::vector<uint8_t> b(n);
    sys_StreamPeekBytesAt(stream_, at, b.data(), n);
    return b;
  }
  // The data of every logged command of opcode (its last item).
  static std::vector<std::vector<uint8_t>> Commands(uint16_t opcode) {
    std::vector<std::vector<uint8_t>> out;
    for (const DspLoggedCommand& c : board_DspCommands())
      if (c.opcode == opcode && !c.items.empty()) out.push_back(c.items.back().data);
    return out;
  }
  static std::vector<uint16_t> Words(uint16_t opcode, size_t at) {
    std::vector<uint16_t> out;
    for (const auto& d : Commands(opcode)) out.push_back(static_cast<uint16_t>(d.at(at) << 8 | d.at(at + 1)));
    return out;
  }
  static std::vector<uint8_t> KeyStream(uint8_t alg, const std::vector<uint8_t>& key, uint32_t n,
                                        const uint8_t (&mi)[8]) {
    std::vector<uint8_t> ks;
    EXPECT_TRUE(tk::p25::KeyStream(alg, key, mi, n, &ks));
    return ks;
  }
  ByteStream* stream_ = nullptr;
};

TEST_F(CryptoTest, CellsPerMachine) {
  // Action codes 0..5, 6 ignore, 7 refuse; rows states 0..5, columns events 0..5.
  using Rows = std::array<std::array<uint8_t, 6>, 6>;
  const Rows base = {{{7, 6, 6, 6, 0, 1},
                      {2, 6, 6, 6, 0, 6},
                      {7, 3, 6, 6, 0, 6},
                      {7, 6, 5, 4, 0, 6},
                      {7, 6, 5, 4, 0, 6},
                      {7, 6, 6, 6, 0, 1}}};
  Rows b = base, c = base;
  b[5][5] = c[5][5] = 6;
  c[3][3] = c[4][3] = 6;
  const Rows want[4] = {base, b, c, base};
  for (uint32_t m = 0; m < 4; ++m)
    for (uint32_t s = 0; s < 6; ++s)
      for (uint32_t e = 0; e < 6; ++e)
        EXPECT_EQ(cp_CryptoMachineCell(static_cast<CryptoMachineId>(m), s, e), want[m][s][e])
            << "machine " << m << " state " << s << " event " << e;
}

// Machine A: 32-byte blocks, the last answer gives the result (the AES-256
// CBC-MAC of the bytes, zero IV, zero-padded); the key is loaded into slot 5
// and the key bytes never show in the DSP's logs.
TEST_F(CryptoTest, MacRunsInBlocksOfThirtyTwo) {
  struct Case {
    uint16_t length;
    std::vector<uint16_t> blocks;
  };
  for (const Case& c : {Case{20, {20}}, Case{80, {32, 32, 16}}}) {
    SCOPED_TRACE(c.length);
    g_done.clear();
    board_DspClearLogs();
    ByteStream* s = stream_;
    Post([s, &c] {
      const CryptoMacRequest r{kRef, s, 4, c.length, MacDone};
      cp_CryptoMacPost(&r);
    });
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, 0);
    EXPECT_EQ(g_done[0].length, 16);
    std::vector<uint8_t> mac;
    ASSERT_TRUE(tk::p25::CbcMac(0x84, Key(32), Slice(4, c.length), &mac));
    mac.resize(32, 0);
    EXPECT_EQ(g_done[0].bytes, mac);
    EXPECT_EQ(Words(113, 0), c.blocks);
    EXPECT_EQ(Words(109, 0), std::vector<uint16_t>{5});
    const auto loads = Commands(108);
    ASSERT_EQ(loads.size(), 1u);
    const std::vector<uint8_t>& k = loads[0];
    EXPECT_EQ(k[1], 5);     // slot
    EXPECT_EQ(k[3], 0x84);  // algorithm
    EXPECT_EQ(k[7], 0x42);  // key id
    EXPECT_EQ(k[81], 32);   // key length
    EXPECT_EQ(std::vector<uint8_t>(k.begin() + 16, k.begin() + 80), std::vector<uint8_t>(64, 0));
  }
  // Every host frame shows the key bytes as zeros too.
  std::vector<uint8_t> wire;
  for (const auto& f : board_DspHostFrames()) wire.insert(wire.end(), f.begin() + 2, f.end());
  const uint8_t pattern[] = {0x00, 0xC1, 0x00, 0xC2};
  EXPECT_EQ(std::search(wire.begin(), wire.end(), pattern, pattern + 4), wire.end());
  EXPECT_EQ(Bytes(4, 80), Slice(4, 80));
}

// Machines B and C write the transformed blocks back in place; C takes one
// block of at most 40 bytes and passes its operation word in the key load:
// 1 unwraps (RFC 3394), 0 wraps the last 32 bytes under the key with the
// first 8 as initial value (the MAC key derivation).
TEST_F(CryptoTest, BlockMachinesWriteBackInPlace) {
  ByteStream* s = stream_;
  const uint8_t zero[8] = {};
  CryptoRecordKeyRequest rb{};
  rb.key.algorithm = 0x81;
  rb.key.key_id = 9;
  const std::vector<uint8_t> kb = Key(8);
  std::memcpy(rb.key.key, kb.data(), kb.size());
  rb.key.key_length = 8;
  rb.stream = s;
  rb.offset = 3;
  rb.length = 50;
  rb.done = StreamDone;
  Post([&rb] { cp_CryptoRecordKeyPost(&rb); });
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].status, 0);
  EXPECT_EQ(Words(110, 0), (std::vector<uint16_t>{40, 10}));
  std::vector<uint8_t> want = Plain(200);
  const std::vector<uint8_t> ksb = KeyStream(0x81, kb, 50, zero);
  for (size_t i = 0; i < 50; ++i) want[3 + i] ^= ksb[i];
  EXPECT_EQ(Bytes(0, 200), want);
  EXPECT_EQ(Commands(108).at(0)[3], 0x81);  // B: the record's algorithm

  g_done.clear();
  const CryptoBlockRequest big{kRef, s, 100, 80, CRYPTO_DECIPHER, StreamDone};
  Post([&big] { cp_CryptoBlockPost(&big); });
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].status, CRYPTO_STATUS_SHORT);
  EXPECT_TRUE(Commands(111).empty());
  EXPECT_EQ(Bytes(0, 200), want);

  for (const uint16_t operation : {CRYPTO_DECIPHER, CRYPTO_DERIVE}) {
    SCOPED_TRACE(operation);
    g_done.clear();
    board_DspClearLogs();
    const std::vector<uint8_t> in(want.begin() + 100, want.begin() + 140);
    const CryptoBlockRequest one{kRef, s, 100, 40, operation, StreamDone};
    Post([&one] { cp_CryptoBlockPost(&one); });
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, 0);
    EXPECT_EQ(Words(108, 4), std::vector<uint16_t>{operation});
    std::vector<uint8_t> out;
    uint8_t a[8];
    std::copy(in.begin(), in.begin() + 8, a);
    if (operation == CRYPTO_DECIPHER) {
      ASSERT_TRUE(tk::p25::KeyUnwrap(Key(32), in, &out, a));
      out.insert(out.begin(), a, a + 8);
    } else {
      ASSERT_TRUE(tk::p25::KeyWrap(Key(32), a, std::vector<uint8_t>(in.begin() + 8, in.end()), &out));
      // The derivation's key bytes never reach the log.
      const std::vector<uint8_t> logged = Commands(111).at(0);
      EXPECT_EQ(std::vector<uint8_t>(logged.begin() + 10, logged.end()), std::vector<uint8_t>(32, 0));
    }
    std::copy(out.begin(), out.end(), want.begin() + 100);
    EXPECT_EQ(Bytes(0, 200), want);
    EXPECT_EQ(Words(109, 0), std::vector<uint16_t>{4});
  }
}

// A 16-byte key of algorithm 0x84 turns machine B into AES-128 (ECB) on the
// model, checked with the published example vector (two blocks in one
// command); data not in whole blocks is answered with a status, and the key
// bytes of the load never reach the command log.
TEST_F(CryptoTest, RecordKeyMachineRunsAes128OnAnAesKey) {
  const uint8_t plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                             0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  const std::vector<uint8_t> cipher = {0x69, 0xC4, 0xE0, 0xD8, 0x6A, 0x7B, 0x04, 0x30,
                                       0xD8, 0xCD, 0xB7, 0x80, 0x70, 0xB4, 0xC5, 0x5A};
  sys_StreamPutAt(stream_, 0, plain, 16);
  sys_StreamPutAt(stream_, 16, plain, 16);
  struct Case {
    uint16_t length;
    uint16_t status;
  };
  for (const Case c : {Case{32, 0}, Case{20, DSP_CIPHER_STATUS_LENGTH}}) {
    SCOPED_TRACE(c.length);
    g_done.clear();
    board_DspClearLogs();
    CryptoRecordKeyRequest r{};
    r.key.algorithm = 0x84;
    for (uint8_t i = 0; i < 16; ++i) r.key.key[i] = i;
    r.key.key_length = 16;
    r.stream = stream_;
    r.length = c.length;
    r.done = StreamDone;
    Post([&r] { cp_CryptoRecordKeyPost(&r); });
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, c.status);
    const std::vector<uint8_t> load = Commands(108).at(0);
    EXPECT_TRUE(std::all_of(load.begin() + 16, load.begin() + 80, [](uint8_t b) { return b == 0; }));
  }
  std::vector<uint8_t> want = cipher;
  want.insert(want.end(), cipher.begin(), cipher.end());
  EXPECT_EQ(Bytes(0, 32), want) << "the refused length left the data as the first run wrote it";
}

// Machine D: the key stream in blocks of up to 40, XORed in place; a second
// run gives the plain text back. A second request while one runs is answered
// 18 at once and does not disturb it.
TEST_F(CryptoTest, KeyStreamMachineEncryptsAndDecrypts) {
  ByteStream* s = stream_;
  const PdCryptoRequest r{kRef, s, 0, 100, {0x0102, 0x0304, 0x0506, 0x0708}, StreamDone};
  Post([&r] {
    cp_RecordPost(&r);
    cp_RecordPost(&r);
  });
  ASSERT_EQ(g_done.size(), 2u);
  EXPECT_EQ(g_done[0].status, CRYPTO_STATUS_BUSY);
  EXPECT_EQ(g_done[1].status, 0);
  EXPECT_EQ(g_done[1].length, 100);
  EXPECT_EQ(Words(112, 2), (std::vector<uint16_t>{40, 40, 20}));
  const uint8_t mi[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint8_t> want = Plain(200);
  const std::vector<uint8_t> ks = KeyStream(0x84, Key(32), 100, mi);
  for (size_t i = 0; i < 100; ++i) want[i] ^= ks[i];
  EXPECT_EQ(Bytes(0, 200), want);
  const auto load = Commands(108).at(0);
  EXPECT_EQ(std::vector<uint8_t>(load.begin() + 8, load.begin() + 16), std::vector<uint8_t>(mi, mi + 8));

  g_done.clear();
  Post([&r] { cp_RecordPost(&r); });
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(Bytes(0, 200), Plain(200));
  EXPECT_EQ(Words(109, 0), (std::vector<uint16_t>{2, 2}));
}

// Ends without the DSP's work: no key material (0, nothing loaded), a key
// longer than the block holds (20, nothing sent), a DSP status (that status).
TEST_F(CryptoTest, EndsWithoutAnAnswer) {
  struct Case {
    const char* what;
    uint32_t ref;
    uint16_t dsp_status;
    uint16_t want;
    size_t loads;
  };
  const Case cases[] = {
      {"no key material", kBareRef, 0, 0, 0},
      {"key above 32 bytes", kLongRef, 0, CRYPTO_STATUS_SHORT, 0},
      {"DSP status", kRef, 7, 7, 1},
  };
  ByteStream* s = stream_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_done.clear();
    board_DspClearLogs();
    board_DspCipherStatus(35, c.dsp_status);
    const PdCryptoRequest r{c.ref, s, 0, 100, {}, StreamDone};
    Post([&r] { cp_RecordPost(&r); });
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, c.want);
    EXPECT_EQ(Commands(108).size(), c.loads);
    EXPECT_EQ(Words(109, 0), std::vector<uint16_t>{2});
    EXPECT_EQ(cp_CryptoMachineState(CRYPTO_MACHINE_D), CRYPTO_STATE_READY);
  }
  EXPECT_EQ(Bytes(0, 200), Plain(200));
  for (const HalLogRecord& l : tk::Logs()) {
    EXPECT_NE(l.aux1 & 0xFF, 0xC1u);
    EXPECT_NE(l.aux2 & 0xFF, 0xC1u);
  }
}

// DSP length fields above their records are clamped (or end the run); nothing
// is read past the record or written past the block.
TEST_F(CryptoTest, OversizedDspLengthFields) {
  ByteStream* s = stream_;
  // A: the answer's length 200 gives the 32 bytes of the record.
  board_DspCipherSilent(36, true);
  const CryptoMacRequest a{kRef, s, 0, 20, MacDone};
  Post([&a] { cp_CryptoMacPost(&a); });
  uint8_t r36[36] = {0, 0, 0, 200};
  for (int i = 4; i < 36; ++i) r36[i] = 0xEE;
  OnCp([&r36] { cp_CryptoDspEvent(36, r36); });
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].length, 32);
  EXPECT_EQ(g_done[0].bytes, std::vector<uint8_t>(32, 0xEE));
  EXPECT_TRUE(tk::Logged(CRYPTO_LOG_ANSWER_CLAMPED));

  // B: an answer of 40 for a block of 10 writes 10.
  g_done.clear();
  board_DspCipherSilent(33, true);
  CryptoRecordKeyRequest b{};
  b.key.key_length = 1;
  b.stream = s;
  b.offset = 0;
  b.length = 10;
  b.done = StreamDone;
  Post([&b] { cp_CryptoRecordKeyPost(&b); });
  uint8_t r33[44] = {0, 0, 0, 40};
  for (int i = 4; i < 44; ++i) r33[i] = 0xAB;
  OnCp([&r33] { cp_CryptoDspEvent(33, r33); });
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(Bytes(0, 12), (std::vector<uint8_t>{0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB,
                                                Plain(12)[10], Plain(12)[11]}));

  // C: an answer above 40 ends with 20 and writes nothing.
  g_done.clear();
  board_DspCipherSilent(34, true);
  const CryptoBlockRequest c{kRef, s, 50, 20, CRYPTO_DECIPHER, StreamDone};
  Post([&c] { cp_CryptoBlockPost(&c); });
  uint8_t r34[44] = {0, 0, 0, 41};
  OnCp([&r34] { cp_CryptoDspEvent(34, r34); });
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].status, CRYPTO_STATUS_SHORT);
  EXPECT_EQ(Bytes(50, 20), Slice(50, 20));
}

class ValidationTest : public CryptoTest {
 protected:
  void SetUp() override {
    CryptoTest::SetUp();
    req_ = CryptoRequest{};
    req_.keyStream = New(Key(24));
    req_.keyLength = 24;
    req_.dataStream = New(Plain(32));
    req_.dataLength = 32;
    req_.ivStream = New(std::vector<uint8_t>(16, 0x5A));
    req_.vStream = New({1, 2, 3, 4, 5, 6, 7, 8});
    req_.vLength = 8;
    req_.dtStream = New({9, 9, 9});
    req_.dtLength = 3;
    req_.messageStream = New(Plain(40));
    req_.messageLength = 40;
    req_.messagePending = 40;
    req_.doneHandler = ValidateDone;
  }
  void TearDown() override {
    for (ByteStream* s :
         {req_.keyStream, req_.dataStream, req_.ivStream, req_.vStream, req_.dtStream, req_.messageStream})
      sys_StreamFree(s);
    CryptoTest::TearDown();
  }
  static ByteStream* New(const std::vector<uint8_t>& b) {
    ByteStream* s = sys_StreamNewZeroed(static_cast<uint32_t>(b.size()) + 1);
    sys_StreamWrite(s, b.data(), static_cast<uint32_t>(b.size()));
    return s;
  }
  void Run(void (*start)(const CryptoRequest*)) {
    const CryptoRequest* q = &req_;
    OnCp([q, start] { start(q); });
    tk::RunFor(100);
  }
  CryptoRequest req_{};
};

TEST_F(ValidationTest, ThreeRunsOnTheModel) {
  // Cipher run: 115, 37, the vector and two data blocks, 38 {0, 2}, two 118s:
  // triple DES (kind 0) in ECB (mode 0) with the 24 key bytes.
  Run(cp_CryptoValidateRun);
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].status, 0);
  EXPECT_EQ(g_done[0].length, 32);
  std::vector<uint8_t> want;
  ASSERT_EQ(board_DspCipherRun({0, 0, 0, 0}, Key(24), std::vector<uint8_t>(16, 0x5A), Plain(32), &want), 0);
  EXPECT_EQ(g_done[0].bytes, want);
  EXPECT_EQ(Commands(116).size(), 2u);
  EXPECT_EQ(Commands(118).size(), 2u);
  const auto run = Commands(115).at(0);
  EXPECT_EQ(std::vector<uint8_t>(run.begin() + 12, run.begin() + 76), std::vector<uint8_t>(64, 0));
  EXPECT_EQ(cp_CryptoValidateState(), 0u);

  // RNG run: 119 with V and DT (zero padded), 39 with the generator's 8 bytes.
  g_done.clear();
  req_.rngTest = 1;
  Run(cp_CryptoValidateRun);
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].status, 0);
  EXPECT_EQ(g_done[0].length, 8);
  const uint8_t v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t dt[8] = {9, 9, 9};
  ASSERT_EQ(board_DspX931(Key(24), v, dt, false, &want), 0);
  EXPECT_EQ(g_done[0].bytes, want);
  const auto rng = Commands(119).at(0);
  EXPECT_EQ(rng[1], 8);
  EXPECT_EQ(rng[17], 8);
  EXPECT_EQ(rng[19], 3);

  // Hash run: 128, then 121 blocks of 16, 16, 8 and the 20-byte SHA-1.
  g_done.clear();
  Run(cp_CryptoValidateRun2);
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].status, 0);
  EXPECT_EQ(g_done[0].length, 20);
  EXPECT_EQ(g_done[0].bytes, board_DspSha1(Plain(40)));
  const auto blocks = Words(121, 0);
  ASSERT_GE(blocks.size(), 3u);
  EXPECT_EQ(std::vector<uint16_t>(blocks.end() - 3, blocks.end()), (std::vector<uint16_t>{16, 16, 8}));

  // Keyed hash: 129 with its key bytes hidden in the log; self-test select.
  g_done.clear();
  req_.hashTest = 2;
  Run(cp_CryptoValidateRun2);
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].status, 0);
  EXPECT_EQ(g_done[0].bytes, board_DspHmacSha1(Key(24), Plain(40), 0));
  const auto keyed = Commands(129).at(0);
  EXPECT_EQ(std::vector<uint8_t>(keyed.begin() + 10, keyed.end()), std::vector<uint8_t>(64, 0));

  g_done.clear();
  req_.failCode = 3;
  board_DspCipherStatus(40, 5);
  Run(cp_CryptoValidateSelect);
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].status, 5);
  EXPECT_EQ(Words(120, 0).back(), 3);
}

TEST_F(ValidationTest, BusyStatusesAndOversizedFields) {
  // A hash run waiting for 41 refuses another run with 3.
  board_DspCipherSilent(41, true);
  Run(cp_CryptoValidateRun2);
  Run(cp_CryptoValidateRun);
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].status, CRYPTO_VALIDATE_BUSY);
  EXPECT_EQ(cp_CryptoValidateState(), 3u);
  // 41 starts the blocks; a result count of 30 gives the record's 20 bytes.
  board_DspCipherSilent(42, true);
  const uint8_t r41[4] = {};
  OnCp([&r41] { cp_CryptoDspEvent(41, r41); });
  uint8_t r42[26] = {0, 2, 0, 30, 0, 0};
  for (int i = 6; i < 26; ++i) r42[i] = 0x77;
  g_done.clear();
  OnCp([&r42] { cp_CryptoDspEvent(42, r42); });
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].length, 20);
  EXPECT_EQ(g_done[0].bytes, std::vector<uint8_t>(20, 0x77));

  // RNG result of 17 bytes: the record's 16; 38 with 4096 blocks ends with 20.
  g_done.clear();
  req_.rngTest = 1;
  board_DspCipherSilent(39, true);
  Run(cp_CryptoValidateRun);
  EXPECT_EQ(cp_CryptoValidateState(), 5u);
  Run(cp_CryptoValidateRun);  // state 5 ignores a request
  EXPECT_TRUE(g_done.empty());
  uint8_t r39[20] = {0, 0, 0, 17};
  OnCp([&r39] { cp_CryptoDspEvent(39, r39); });
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].length, 16);

  g_done.clear();
  req_.rngTest = 0;
  board_DspCipherSilent(38, true);
  Run(cp_CryptoValidateRun);
  EXPECT_EQ(cp_CryptoValidateState(), 4u);
  const uint8_t r38[4] = {0, 0, 0x10, 0x00};
  OnCp([&r38] { cp_CryptoDspEvent(38, r38); });
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].status, CRYPTO_VALIDATE_TOO_LONG);
  EXPECT_EQ(cp_CryptoValidateState(), 0u);
  EXPECT_TRUE(tk::Logged(CRYPTO_LOG_VALIDATE_CLAMPED));

  // Result blocks whose replies claim 200 bytes give their 16 each.
  g_done.clear();
  board_DspCipherSilent(38, false);
  std::vector<uint8_t> block118 = {0, 0, 0, 200};
  block118.resize(20, 0x44);
  board_DspSetAnswer(118, block118);
  Run(cp_CryptoValidateRun);
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].status, 0);
  EXPECT_EQ(g_done[0].bytes, std::vector<uint8_t>(32, 0x44));
}

// Key loads are answered by the DSP's message 32: two machines loading their
// own slots (2 and 3) at once both complete; a withheld answer leaves the
// machine waiting; a failure status ends the job with that status.
TEST_F(CryptoTest, KeyLoadsAnsweredByTheDsp) {
  ByteStream* s = stream_;
  CryptoRecordKeyRequest b{};
  const std::vector<uint8_t> kb = Key(8);
  b.key.algorithm = 0x81;  // DES: the key stream of an 8-byte key
  std::memcpy(b.key.key, kb.data(), kb.size());
  b.key.key_length = 8;
  b.stream = s;
  b.offset = 100;
  b.length = 40;
  b.done = StreamDone;
  const PdCryptoRequest d{kRef, s, 0, 40, {}, StreamDone};
  Post([&b, &d] {
    cp_RecordPost(&d);
    cp_CryptoRecordKeyPost(&b);
  });
  ASSERT_EQ(g_done.size(), 2u);
  EXPECT_EQ(g_done[0].status, 0);
  EXPECT_EQ(g_done[1].status, 0);
  EXPECT_EQ(Words(108, 0), (std::vector<uint16_t>{2, 3}));

  struct Case {
    const char* what;
    bool silent;
    uint16_t status;
  };
  for (const Case& c : {Case{"failed", false, 6}, Case{"withheld", true, 0}}) {
    SCOPED_TRACE(c.what);
    g_done.clear();
    board_DspCipherSilent(32, c.silent);
    board_DspCipherStatus(32, c.status);
    Post([&d] { cp_RecordPost(&d); });
    if (c.silent) {
      EXPECT_TRUE(g_done.empty());
      EXPECT_EQ(cp_CryptoMachineState(CRYPTO_MACHINE_D), CRYPTO_STATE_LOADING_KEY);
      continue;
    }
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, c.status);
    EXPECT_EQ(cp_CryptoMachineState(CRYPTO_MACHINE_D), CRYPTO_STATE_READY);
  }
}

// Request B slots: message 102 answers the random-data request; a failure or
// a reply nobody waits for is logged and dropped, never a stop.
TEST_F(CryptoTest, RandomDataRepliesReachTheirHandlerOnce) {
  static std::vector<std::vector<uint8_t>> got;
  static bool failed;
  got.clear();
  failed = false;
  const auto handler = [](const uint8_t* p) {
    if (p == nullptr) {
      failed = true;
      return;
    }
    got.emplace_back(p, p + 8);
  };
  OnCp([handler] {
    const PersDspRecordB r{8, 0};
    pers_RegisterDspHandlerB(&r, handler);
  });
  tk::RunFor(50);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_FALSE(pers_DspHandlerBPending(0));

  uint8_t reply[68] = {};
  OnCp([&reply] { pers_DspReplyB(reply); });  // nobody waits
  EXPECT_TRUE(tk::Logged(PERS_LOG_REPLY_B_NO_HANDLER));

  board_DspCipherStatus(102, 9);
  OnCp([handler] {
    const PersDspRecordB r{8, 0};
    pers_RegisterDspHandlerB(&r, handler);
  });
  tk::RunFor(50);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(tk::Logged(PERS_LOG_REPLY_B_STATUS));
  EXPECT_FALSE(pers_DspHandlerBPending(0));
  EXPECT_EQ(got.size(), 1u);
}

// Regression: key management (PERS task) and packet data (CP task) both ask
// the random-data slot for a message indicator; the second request while the
// first waited stopped the radio. Both now complete from the DSP model, in
// order, each with its own octets.
TEST_F(CryptoTest, TwoUsersOfTheRandomDataSlotEachGetTheirOwnOctets) {
  static std::vector<std::vector<uint8_t>> kmm, pd;
  kmm.clear();
  pd.clear();
  RunOnTask(TASK_PERS, [] {
    const PersDspRecordB r{8, 0};
    pers_RegisterDspHandlerB(&r, [](const uint8_t* p) { kmm.emplace_back(p, p + (p != nullptr ? 8 : 0)); });
  });
  OnCp([] {
    const PersDspRecordB r{8, 0};
    pers_RegisterDspHandlerB(&r, [](const uint8_t* p) { pd.emplace_back(p, p + (p != nullptr ? 8 : 0)); });
  });
  tk::RunFor(50);
  ASSERT_EQ(kmm.size(), 1u);
  ASSERT_EQ(pd.size(), 1u);
  EXPECT_EQ(kmm[0].size(), 8u);
  EXPECT_EQ(pd[0].size(), 8u);
  EXPECT_NE(kmm[0], pd[0]) << "one indicator used twice would repeat the key stream";
  EXPECT_EQ(Commands(144).size(), 2u);
  EXPECT_FALSE(pers_DspHandlerBPending(0));
}

// Regression: the machines' answers (DSP events 32-36) passed only in the
// alternate and start-up states, so a request made while running never
// ended. They pass in states 1, 2 and 3; in shutdown (4) they are dropped.
TEST_F(CryptoTest, MachineAnswersPassInEveryStateButShutdown) {
  ByteStream* s = stream_;
  for (const uint32_t state : {CP_STATE_STARTUP, CP_STATE_RUNNING, CP_STATE_ALTERNATE, CP_STATE_SHUTDOWN}) {
    SCOPED_TRACE(state);
    OnCp([state] {
      cp_CryptoMachinesReset();
      pers_DspRequestsReset();
      (void)cp_CpStateSet(state);
    });
    g_done.clear();
    const CryptoMacRequest a{kRef, s, 4, 20, MacDone};
    const CryptoBlockRequest c{kRef, s, 100, 40, CRYPTO_DECIPHER, StreamDone};
    const PdCryptoRequest d{kRef, s, 0, 40, {1, 2, 3, 4}, StreamDone};
    Post([&a, &c, &d] {
      cp_CryptoMacPost(&a);
      cp_CryptoBlockPost(&c);
      cp_RecordPost(&d);
    });
    const size_t want = state == CP_STATE_SHUTDOWN ? 0u : 3u;
    ASSERT_EQ(g_done.size(), want);
    for (const auto& done : g_done) EXPECT_EQ(done.status, 0);
  }
  OnCp([] { (void)cp_CpStateSet(CP_STATE_ALTERNATE); });
}

TEST_F(CryptoTest, KeyReferenceLookUps) {
  uint16_t keyset = 1, alg = 1, storage = 1, key_id = 1;
  kmm_KeyRefFields(0, &keyset, &alg, &storage, &key_id);
  EXPECT_EQ(std::vector<uint16_t>({keyset, alg, storage, key_id}), (std::vector<uint16_t>{0, 128, 0, 0}));
  uint32_t ref = 0;
  EXPECT_TRUE(kmm_KeyRefFindByAlgKey(&ref, 0x84, 0x42, 1, 3));
  EXPECT_EQ(ref, kRef);
  EXPECT_NE(kmm_KeysTestStore(0, KMM_ALGORITHM_CLEAR, 20, 5), 0u);
  EXPECT_FALSE(kmm_KeyRefFindByAlgKey(&ref, KMM_ALGORITHM_CLEAR, 5, 1, 3));
  EXPECT_FALSE(kmm_KeyRefFindByAlgKey(&ref, 0x84, 0x99, 1, 3));
}

}  // namespace

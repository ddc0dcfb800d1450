// The MAC trailer end to end on a programmed radio: received frames verified
// and responses protected through the CP task's crypto machines and the DSP
// model, compared with the facility's own sealing (the standard MAC of the
// test kit's P25 cryptography); the key rules; late machine answers; a trailer that does not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/fault_log.h"
#include "cp/core/cp_task.h"
#include "cp/network/crypto_machines.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_frame_protect.h"
#include "keymgmt/kmm_keys_test.h"
#include "keymgmt/kmm_rsi.h"
#include "tests/keymgmt/kmm_mac_seal.h"
#include "tests/keymgmt/kmm_timed_fixture.h"
#include "tests/core/boot_resets.h"
#include "tests/doubles/keymgmt/kmm_transport_recorder.h"

namespace {

constexpr uint8_t kFpRadio[3] = {0x74, 0xCB, 0xB1};     // 7654321
constexpr uint8_t kFpFacility[3] = {0x98, 0x96, 0x7F};  // 9999999
const KmmBytes kFpDes(8, 0x5A);
const KmmBytes kFpAes = [] {
  KmmBytes k(32);
  for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(0x30 + i);
  return k;
}();

// A facility's KMM to the radio: id, format, then rest (number, body), length set.
KmmBytes FpToRadio(uint8_t id, uint8_t format, const KmmBytes& rest) {
  KmmBytes f = {id, 0, 0, format, kFpRadio[0], kFpRadio[1], kFpRadio[2], kFpFacility[0], kFpFacility[1], kFpFacility[2]};
  f.insert(f.end(), rest.begin(), rest.end());
  f[2] = static_cast<uint8_t>(f.size() - 3);
  return f;
}

KmmBytes FpFromHex(const std::string& hex) {
  KmmBytes b;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return b;
}

class KmmFrameProtectTest : public KmmTimedTest {
 protected:
  void SetUp() override {
    KmmTimedTest::SetUp();
    // The DSP's cipher answers reach the machines in the CP task's alternate state.
    RunOnTask(TASK_CP, [] {
      (void)cp_CpStateSet(CP_STATE_ALTERNATE);
      cp_CryptoMachinesReset();
    });
    kmm_TransportTestSet(KMM_TRANSPORT_DATA, 0);
    kmm_TransportRecorder()->calls.clear();
    des_ = kmm_KeysTestStore(0x01, 0x81, 20, 0x0001, kFpDes);
    aes_ = kmm_KeysTestStore(0x01, 0x84, 21, 0x0002, kFpAes);
    ASSERT_NE(des_, 0u);
    ASSERT_NE(aes_, 0u);
  }
  void TearDown() override {
    kmm_TransportTestSet(0, 0);
    OnPers([] { ResetKmmEngine(); });
    KmmTimedTest::TearDown();
  }
  // The transport hands over a received KMM taken with key (0 none); the
  // machines and the DSP model run until the engine is done with it.
  static void Receive(const KmmBytes& frame, uint32_t key) {
    static KmmReceivedItem item;
    ByteStream* s = sys_StreamNewZeroed(static_cast<uint32_t>(frame.size()));
    sys_StreamWrite(s, frame.data(), static_cast<uint32_t>(frame.size()));
    item = {s, 0, key};
    OnPers([] { EXPECT_TRUE(kmm_QueueAdd(kmm_StartReceivedJob, &item, sizeof item)); }, 100);
  }
  // The frames the transport was handed, each confirmed.
  static std::vector<KmmBytes> Sent() {
    std::vector<KmmBytes> out;
    for (const std::string& c : kmm_TransportRecorder()->calls) {
      if (c.rfind("kmm_SendMessage ", 0) == 0) out.push_back(FpFromHex(c.substr(16, c.find(' ', 16) - 16)));
    }
    if (!out.empty()) OnPers([] { kmm_OnSent(); });
    kmm_TransportRecorder()->calls.clear();
    return out;
  }
  uint32_t des_ = 0;
  uint32_t aes_ = 0;
};

// Responses: the length field counts every byte behind it, MAC and trailer
// included, and the trailer is the facility's own sealing of the same bytes.
TEST_F(KmmFrameProtectTest, ResponsesCarryTheTrailerOfTheirKeysAlgorithm) {
  struct Row {
    const char* name;
    uint32_t key;  // the key the request came with: its reply key
    uint8_t type;
    KmmBytes tail;  // the trailer's fixed bytes
  };
  const Row rows[] = {
      {"DES-OFB: [81][key id][4-byte MAC]", 1, 0x0C, {0x81, 0x00, 0x01}},
      {"AES-256: [8-byte MAC][08][84][key id][40]", 2, 0x08, {0x08, 0x84, 0x00, 0x02, 0x40}},
  };
  uint16_t number = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OnPers([] { kmm_FrameTestReset(); });
    const uint32_t key = row.key == 1 ? des_ : aes_;
    const KmmBytes& material = row.key == 1 ? kFpDes : kFpAes;
    // Message 1, numbered, sealed with the same key.
    const KmmBytes request = KmmSeal(FpToRadio(1, 0x80 | 0x20 | row.type, {0, uint8_t(number++)}), row.type,
                                     row.type == 0x0C ? 0x81 : 0x84, uint16_t(row.key), material);
    Receive(request, key);
    const std::vector<KmmBytes> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const KmmBytes& f = sent[0];
    ASSERT_GT(f.size(), 20u);
    EXPECT_EQ(f[0], 2) << "the capabilities answer";
    EXPECT_EQ(f[3] & 0x0C, row.type);
    EXPECT_EQ(size_t(f[1] << 8 | f[2]), f.size() - 3);
    const size_t trailer = row.type == 0x0C ? 7 : 13;
    const KmmBytes bare(f.begin(), f.end() - static_cast<long>(trailer));
    EXPECT_EQ(f, KmmSeal(bare, row.type, row.type == 0x0C ? 0x81 : 0x84, uint16_t(row.key), material));
    if (row.type == 0x0C) {
      EXPECT_EQ(KmmBytes(f.end() - 7, f.end() - 4), row.tail);
    } else {
      EXPECT_EQ(KmmBytes(f.end() - 5, f.end()), row.tail);
    }
  }
  // Messages never protected go out bare although keys exist.
  Receive(FpToRadio(12, 0x80, {}), 0);
  const std::vector<KmmBytes> hello = Sent();
  ASSERT_EQ(hello.size(), 1u);
  EXPECT_EQ(hello[0], FpFromHex("0C0008009896" "7F74CBB100"));
}

// A rekey (message 30: one AES-256 key 0x0042 wrapped under the
// key-encryption key 0x84/00AA, RFC 3394 4.6's kek and wrapped key data)
// sealed under each algorithm's key, and the acknowledgement (29) the radio
// protects with the same key, byte for byte. The MACs were worked with the
// openssl command line, apart from the DSP model and the test kit:
//   DES (0x81, key 5A x 8): the first 4 bytes of the last block of
//     openssl enc -des-cbc -nopad -K 5a5a5a5a5a5a5a5a -iv 0000000000000000
//       -provider legacy -provider default
//     over the covered bytes zero-padded to whole blocks;
//   AES-256 (0x84, key 30..4F): the MAC key is bytes 8..39 of
//     openssl enc -id-aes256-wrap -K <key> -iv 000000000000<covered> over
//       the key itself (covered: the bytes the MAC covers, u16),
//     the MAC the first 8 bytes of the last block of
//     openssl enc -aes-256-cbc -nopad -K <MAC key> -iv 0 over the covered
//       bytes zero-padded to whole blocks.
// Covered: DES the 21 bytes before the MAC; AES the 23 bytes less the MAC
// (0x0017), its trailer included.
TEST_F(KmmFrameProtectTest, RekeyAcknowledgementGoldenBytes) {
  const KmmBytes kek = FpFromHex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
  const KmmBytes wrapped =
      FpFromHex("28C9F404C4B810F4CBCCB35CFB87F8263F5786E2D80ED326CBC7F0E71A99F43BFB988B9B7A02DD21");
  // number, decryption instruction {0, 84, 00AA}, one keyset {0, 1, 84,
  // 40, one key}, the item {0, storage 0030, key id 0042, wrapped key}.
  KmmBytes body = {0, 0, 0x00, 0x84, 0x00, 0xAA, 1, 0x00, 0x01, 0x84, 40, 1, 0x00, 0x00, 0x30, 0x00, 0x42};
  body.insert(body.end(), wrapped.begin(), wrapped.end());
  struct Row {
    const char* name;
    uint8_t type;
    uint8_t algorithm;
    uint16_t key_id;
    const char* answer;
  };
  const Row rows[] = {
      {"DES-OFB", 0x0C, 0x81, 1,
       "1D00162C98967F74CBB10001 1E01840042 00 81 0001 C8144642"},
      {"AES-256", 0x08, 0x84, 2,
       "1D001C2898967F74CBB10002 1E01840042 00 3FF86E918EBC96B4 08 84 0002 40"},
  };
  uint8_t number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OnPers([] { kmm_FrameTestReset(); });
    kmm_KeysTestEmptyRecords();
    body[1] = ++number;
    const KmmBytes& material = row.algorithm == 0x81 ? kFpDes : kFpAes;
    // The sealing key in a keyset of another group than the loaded key's.
    const uint32_t key = kmm_KeysTestStore(0x11, row.algorithm, 0x1020, row.key_id, material);
    ASSERT_NE(key, 0u);
    ASSERT_NE(kmm_KeysTestStore(0xFF, 0x84, 0xF0AA, 0x00AA, kek, KEY_TYPE_KEK), 0u);
    Receive(KmmSeal(FpToRadio(30, static_cast<uint8_t>(0xA0 | row.type), body), row.type, row.algorithm,
                    row.key_id, material),
            key);
    std::string want = row.answer;
    want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
    const std::vector<KmmBytes> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], FpFromHex(want));
    // The test kit's sealing agrees with the same bytes.
    const size_t trailer = row.type == 0x0C ? 7 : 13;
    EXPECT_EQ(sent[0], KmmSeal(KmmBytes(sent[0].begin(), sent[0].end() - static_cast<long>(trailer)), row.type,
                               row.algorithm, row.key_id, material));
    // The key unwrapped to RFC 3394 4.6's key data.
    uint32_t ref = 0;
    ASSERT_TRUE(kmm_KeyRefFindByStorage(&ref, 0x0030, 0x01, KEYREF_QUERY_ANY_TABLE, KEYSET_STATE_ANY));
    uint8_t* bytes = nullptr;
    uint16_t n = 0;
    kmm_KeyRefMaterial(ref, &bytes, &n);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(KmmBytes(bytes, bytes + n),
              FpFromHex("00112233445566778899AABBCCDDEEFF000102030405060708090A0B0C0D0E0F"));
  }
}

// Received trailers: refused at parsing (nothing answered) or answered with
// the verification's status in a negative acknowledgement.
TEST_F(KmmFrameProtectTest, VerificationRows) {
  const KmmBytes good = KmmSeal(FpToRadio(1, 0xAC, {0, 1}), 0x0C, 0x81, 1, kFpDes);
  KmmBytes flipped = KmmSeal(FpToRadio(1, 0xAC, {0, 2}), 0x0C, 0x81, 1, kFpDes);
  flipped.back() ^= 0x01;
  KmmBytes format41 = KmmSeal(FpToRadio(1, 0xA8, {0, 3}), 0x08, 0x84, 2, kFpAes);
  format41.back() = 0x41;
  KmmBytes mac9 = FpToRadio(1, 0xA8, {0, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 0x84, 0, 2, 0x40});
  const KmmBytes longer_than_frame = FpToRadio(1, 0xA8, {0, 5, 8, 0x84, 0, 2, 0x40});
  const KmmBytes no_key = KmmSeal(FpToRadio(1, 0xAC, {0, 6}), 0x0C, 0x81, 0x0777, kFpDes);
  const KmmBytes four_byte = FpToRadio(1, 0xA4, {0, 7, 1, 2, 3, 4});
  const KmmBytes aes_good = KmmSeal(FpToRadio(1, 0xA8, {0, 8}), 0x08, 0x84, 2, kFpAes);
  struct Row {
    const char* name;
    KmmBytes frame;
    int status;  // -1 nothing sent, 0 the answer 2, else the NAK's status
  };
  const Row rows[] = {
      {"valid DES-OFB MAC: answered", good, 0},
      {"one MAC byte changed: 4", flipped, 4},
      {"format 0x41: refused", format41, -1},
      {"MAC length 9: refused", mac9, -1},
      {"trailer reaching into the header: refused", longer_than_frame, -1},
      {"unknown key: 2", no_key, 2},
      {"MAC type 0x04: 1", four_byte, 1},
      {"valid AES-256 MAC with a derived key: answered", aes_good, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Receive(row.frame, des_);
    const std::vector<KmmBytes> sent = Sent();
    EXPECT_FALSE(kmm_IsBusy());
    if (row.status < 0) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    if (row.status == 0) {
      EXPECT_EQ(sent[0][0], 2);
    } else {
      // NAK: [refused id][number (2)][status], then the DES-OFB trailer.
      const KmmBytes& f = sent[0];
      EXPECT_EQ(f[0], 22);
      EXPECT_EQ(f[f.size() - 8], row.status);
    }
  }
}

// Regression: the message number was stored before the frame's MAC was
// looked at, so a forged frame spent the facility's next number and the
// genuine frame with it was refused with 7. The window moves only for a
// frame that goes on to its handler; a bad MAC (4) or no key for the trailer
// (2) leaves it as it was. Rows run in order on one window.
TEST_F(KmmFrameProtectTest, OnlyAFrameThatPassesItsMacSpendsItsNumber) {
  static uint32_t base;
  OnPers([] { base = kmm_MnGet(7654321, 0); });
  struct Row {
    const char* name;
    uint16_t step;  // the frame's number: base + step
    char mac;       // 'g' good, 'b' one byte changed, 'n' a key the radio does not hold
    int status;     // 0 answered (2), else the NAK's status
    uint16_t window;  // the last number stored afterwards: base + window
  };
  const Row rows[] = {
      {"fresh, good MAC: answered, window moved", 1, 'g', 0, 1},
      {"fresh, bad MAC: 4, window unchanged", 2, 'b', 4, 1},
      {"that number with a good MAC: answered", 2, 'g', 0, 2},
      {"replayed, good MAC: 7", 2, 'g', 7, 2},
      {"replayed, bad MAC: 7", 2, 'b', 7, 2},
      {"no key for the trailer: 2, unchanged", 3, 'n', 2, 2},
      {"that number with its key: answered", 3, 'g', 0, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto mn = static_cast<uint16_t>(base + row.step);
    KmmBytes f = KmmSeal(FpToRadio(1, 0xAC, {uint8_t(mn >> 8), uint8_t(mn)}), 0x0C, 0x81,
                         row.mac == 'n' ? 0x0777 : 1, kFpDes);
    if (row.mac == 'b') f.back() ^= 0x01;
    Receive(f, des_);
    const std::vector<KmmBytes> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    if (row.status == 0) {
      EXPECT_EQ(sent[0][0], 2);
    } else {
      EXPECT_EQ(sent[0][0], 22);
      EXPECT_EQ(sent[0][sent[0].size() - 8], row.status);
    }
    static uint32_t window;
    OnPers([] { window = kmm_MnGet(7654321, 0); });
    EXPECT_EQ(window, base + row.window);
  }
}

// A key without material: the MAC machine answers no bytes, which is a
// failure (1), never a MAC of zeros.
TEST_F(KmmFrameProtectTest, AShortMacAnswerEndsTheRunWithOne) {
  kmm_KeysTestEmptyRecords();
  ASSERT_NE(kmm_KeysTestStore(0x01, 0x81, 30, 0x0009, {}), 0u);
  static uint32_t result;
  result = 99;
  OnPers([] {
    ByteStream* out = sys_StreamNewZeroed(KMM_OUTPUT_BYTES);
    kmm_EngineTestEnterHandler(nullptr, out);
    kmm_WriteResponseHeader(out, 2, false);
    kmm_FrameRun([](uint8_t r) { result = r; });
  }, 100);
  EXPECT_EQ(result, 1u);
  EXPECT_TRUE(tk::Logged(KMM_LOG_FRAME_SHORT_MAC));
  OnPers([] {
    ByteStream* out = kmm_OutputStream();
    (void)kmm_EngineTestLeaveHandler();
    sys_StreamFree(out);
  });
}

// A response filled to the end of its 512 bytes cannot take its trailer:
// the run ends with 1 and the frame is left as it was.
TEST_F(KmmFrameProtectTest, ATrailerThatDoesNotFitIsNotWritten) {
  static uint32_t result;
  static KmmBytes before, after;
  for (const uint32_t fill : {KMM_OUTPUT_BYTES - 7, KMM_OUTPUT_BYTES - 6}) {
    SCOPED_TRACE(fill);
    result = 99;
    static uint32_t n;
    n = fill;
    OnPers([] {
      kmm_FrameTestReset();
      ByteStream* out = sys_StreamNewZeroed(KMM_OUTPUT_BYTES);
      kmm_EngineTestEnterHandler(nullptr, out);
      kmm_WriteResponseHeader(out, 2, false);  // DES-OFB (the first key): 7 trailer bytes
      const KmmBytes body(n - sys_StreamAvailable(out), 0xEE);
      sys_StreamWrite(out, body.data(), static_cast<uint32_t>(body.size()));
      before.assign(n, 0);
      sys_StreamPeekBytesAt(out, 0, before.data(), n);
      kmm_FrameRun([](uint8_t r) { result = r; });
    }, 100);
    OnPers([] {
      ByteStream* out = kmm_OutputStream();
      after.assign(sys_StreamAvailable(out), 0);
      sys_StreamPeekBytesAt(out, 0, after.data(), static_cast<uint32_t>(after.size()));
      (void)kmm_EngineTestLeaveHandler();
      sys_StreamFree(out);
    });
    if (fill + 7 <= KMM_OUTPUT_BYTES) {
      EXPECT_EQ(result, 0u);
      EXPECT_EQ(after.size(), KMM_OUTPUT_BYTES);
    } else {
      EXPECT_EQ(result, 1u);
      EXPECT_EQ(after, before) << "nothing written";
      EXPECT_TRUE(tk::Logged(KMM_LOG_FRAME_NO_ROOM));
    }
  }
}

// Answers of the MAC and derivation machines that arrive after the layer
// was reset are freed and change nothing.
TEST_F(KmmFrameProtectTest, MachineAnswersAfterAResetAreIgnored) {
  static uint32_t calls;
  static uint32_t des;
  des = des_;
  for (const uint16_t key_id : {1, 2}) {  // DES-OFB: a MAC request; AES-256: a derivation first
    SCOPED_TRACE(key_id);
    calls = 0;
    static uint16_t id;
    id = key_id;
    OnPers([] {
      kmm_FrameTestReset();
      if (id == 2) kmm_KeyRefClear(des);  // AES-256 is the first usable key now
      ByteStream* out = sys_StreamNewZeroed(KMM_OUTPUT_BYTES);
      kmm_EngineTestEnterHandler(nullptr, out);
      kmm_WriteResponseHeader(out, 2, false);
      kmm_FrameRun([](uint8_t) { ++calls; });
      kmm_FrameReset();  // before the CP task ran the request
    }, 100);
    EXPECT_EQ(calls, 0u);
    EXPECT_EQ(kmm_FrameTestMode(), 0u);
    OnPers([] {
      ByteStream* out = kmm_OutputStream();
      EXPECT_EQ(sys_StreamAvailable(out), 10u + 2u + (id == 1 ? 3u : 5u)) << "no MAC written";
      (void)kmm_EngineTestLeaveHandler();
      sys_StreamFree(out);
    });
  }
  EXPECT_EQ(cp_CryptoMachineState(CRYPTO_MACHINE_A), CRYPTO_STATE_READY);
}

// Zeroize over the air: 34 has no body and carries the MAC of the key that
// verified 33, although the table is empty by then; once the item ended no
// record holds material (the MAC key copy included).
TEST_F(KmmFrameProtectTest, ZeroizeIsAnsweredUnderTheKeyThatVerifiedIt) {
  Receive(KmmSeal(FpToRadio(33, 0xAC, {0, 1}), 0x0C, 0x81, 1, kFpDes), des_);
  const std::vector<KmmBytes> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  const KmmBytes& f = sent[0];
  EXPECT_EQ(f[0], 34);
  EXPECT_EQ(f[3] & 0x0C, 0x0C);
  const size_t header = 10 + ((f[3] & 0x30) == 0x20 ? 2 : 0);
  ASSERT_EQ(f.size(), header + 7) << "no body, the trailer only";
  EXPECT_EQ(f, KmmSeal(KmmBytes(f.begin(), f.begin() + static_cast<long>(header)), 0x0C, 0x81, 1, kFpDes));
  EXPECT_FALSE(kmm_IsBusy());
  EXPECT_TRUE(HeldMaterial().empty());
}

// Key rules: which received messages need a key, and the key a response is sent with.
TEST_F(KmmFrameProtectTest, KeyRules) {
  OnPers([] {
    for (const uint8_t id : {1, 12, 22, 40, 42, 49, 32}) EXPECT_TRUE(kmm_AcceptReceiveKey(id, 0)) << int(id);
    for (const uint8_t id : {3, 8, 13, 30, 33}) EXPECT_FALSE(kmm_AcceptReceiveKey(id, 0)) << int(id);
    kmm_TransportTestSet(KMM_TRANSPORT_LOCAL, 0);
    EXPECT_TRUE(kmm_AcceptReceiveKey(13, 0)) << "local links need no key";
    uint32_t key = 7;
    EXPECT_TRUE(kmm_SelectSendKey(14, &key));
    EXPECT_EQ(key, 0u) << "local: sent without a key";
    kmm_TransportTestSet(KMM_TRANSPORT_DATA, 0);
  });
  // The reply key is the key the request came with (the AES-256 key).
  static uint32_t aes;
  aes = aes_;
  OnPers([] {
    EXPECT_TRUE(kmm_AcceptReceiveKey(13, aes));
    uint32_t key = 0;
    EXPECT_TRUE(kmm_SelectSendKey(14, &key));
    EXPECT_EQ(key, aes);
    EXPECT_TRUE(kmm_SelectSendKey(34, &key));
    EXPECT_EQ(key, 0u) << "34 goes without a key";
    EXPECT_TRUE(kmm_AcceptReceiveKey(1, 0));
    EXPECT_TRUE(kmm_SelectSendKey(2, &key)) << "a request without a key is answered without one";
    EXPECT_EQ(key, 0u);
  });
  kmm_KeysTestEmptyRecords();
  OnPers([] {
    uint32_t key = 0;
    EXPECT_FALSE(kmm_SelectSendKey(14, &key)) << "no key at all";
    EXPECT_TRUE(kmm_SelectSendKey(9, &key)) << "9 is sent whether or not its key is found";
  });
}

}  // namespace

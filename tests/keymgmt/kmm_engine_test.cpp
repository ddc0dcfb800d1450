// The key management engine end to end on a programmed radio: received
// messages through the queue, the response or negative acknowledgement the
// transport is handed (its exact bytes), the radio's own requests with their
// response timer, and zeroize.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <string>
#include <vector>

#include "core/fault_log.h"
#include "cp/core/cp_task.h"
#include "cp/network/crypto_machines.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_facility_messages.h"
#include "keymgmt/kmm_rsi.h"
#include "keymgmt/kmm_zeroize.h"
#include "platform/board/nor_flash.h"
#include "storage/nv_store.h"
#include "tests/keymgmt/kmm_mac_seal.h"
#include "tests/keymgmt/kmm_timed_fixture.h"
#include "tests/core/boot_resets.h"
#include "tests/doubles/keymgmt/kmm_transport_recorder.h"

namespace {

constexpr uint32_t kRadioRsi = 7654321;     // 74 CB B1
constexpr uint32_t kKmfRsi = 9999999;  // 98 96 7F

// A whole KMM from the facility to the radio: id, length, format, both
// RSIs, then rest (message number, body, trailer).
KmmBytes KmmFrame(uint8_t id, uint8_t format, const KmmBytes& rest) {
  const auto length = static_cast<uint16_t>(7 + rest.size());
  KmmBytes f = {id, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), format,
                uint8_t(kRadioRsi >> 16), uint8_t(kRadioRsi >> 8), uint8_t(kRadioRsi),
                uint8_t(kKmfRsi >> 16), uint8_t(kKmfRsi >> 8), uint8_t(kKmfRsi)};
  f.insert(f.end(), rest.begin(), rest.end());
  return f;
}

std::string EngineHex(const KmmBytes& b) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t x : b) s += {kDigits[x >> 4], kDigits[x & 15]};
  return s;
}

std::vector<std::string> Calls(const char* prefix) {
  std::vector<std::string> out;
  for (const std::string& c : kmm_TransportRecorder()->calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

// What the transport was handed: "<frame hex> <delivery> <destination> <word> <key>".
std::vector<std::string> Sends() {
  std::vector<std::string> out;
  for (const std::string& c : Calls("kmm_SendMessage ")) out.push_back(c.substr(16));
  return out;
}

std::string SendOf(const std::string& frame_hex, uint32_t delivery = 3) {
  return frame_hex + " " + std::to_string(delivery) + " " + std::to_string(kKmfRsi) + " 0 0";
}

class KmmEngineTest : public KmmTimedTest {
 protected:
  void SetUp() override {
    KmmTimedTest::SetUp();
    kmm_TransportRecorder()->calls.clear();
    // The DSP's cipher answers reach the machines in the CP task's alternate state.
    RunOnTask(TASK_CP, [] {
      (void)cp_CpStateSet(CP_STATE_ALTERNATE);
      cp_CryptoMachinesReset();
    });
  }
  void TearDown() override {
    kmm_TransportTestSet(0, 0);
    OnPers([] { ResetKmmEngine(); });
    KmmTimedTest::TearDown();
  }
  // The transport hands over a received KMM.
  // key: the handle the transport took it with; a keyed message runs
  // through the crypto machines and the DSP model.
  static void Receive(const KmmBytes& frame, uint32_t key = 0) {
    static KmmReceivedItem item;
    ByteStream* s = sys_StreamNewZeroed(static_cast<uint32_t>(frame.size()));
    sys_StreamWrite(s, frame.data(), static_cast<uint32_t>(frame.size()));
    item = {s, 0, key};
    OnPers([] {
      kmm_OnMessageArrived();
      EXPECT_TRUE(kmm_QueueAdd(kmm_StartReceivedJob, &item, sizeof item));
    }, key != 0 ? 100 : 5);
  }
  // The transport confirms the frame it was handed.
  static void Confirm() { OnPers([] { kmm_OnSent(); }); }
  static uint32_t Logged(uint32_t code) {
    uint32_t n = 0;
    for (const HalLogRecord& r : tk::Logs()) n += r.line == code ? 1 : 0;
    return n;
  }
};

TEST_F(KmmEngineTest, ReceivedMessagesAreAnsweredByTheirResponseOrANak) {
  struct Row {
    const char* name;
    uint32_t kind;
    KmmBytes frame;
    const char* sent;  // the frame handed to the transport, "" none
  };
  const Row rows[] = {
      {"hello answered with 12", KMM_TRANSPORT_LOCAL, KmmFrame(12, 0x80, {}), "0C000800989 67F74CBB100"},
      {"id 2 asking: NAK 3", KMM_TRANSPORT_LOCAL, KmmFrame(2, 0x80, {}), "16000B0098967F74CBB102000003"},
      {"id 2 not asking: nothing", KMM_TRANSPORT_LOCAL, KmmFrame(2, 0x00, {}), ""},
      {"49 refused: NAK 3", KMM_TRANSPORT_LOCAL, KmmFrame(49, 0x80, {1, 1, 1}), "16000B0098967F74CBB131000003"},
      {"an empty 19: an acknowledgement without items", KMM_TRANSPORT_LOCAL, KmmFrame(19, 0x80, {}),
       "1D00090098967F74CBB1 13 00"},
      // An empty 32 names algorithm 0 for its key: the item's status 9.
      {"32 through its own entry", KMM_TRANSPORT_LOCAL, KmmFrame(32, 0x80, {}), "1D000D0098967F74CBB1 20 01 00 0000 09"},
      {"one-way 23: nothing", KMM_TRANSPORT_LOCAL, KmmFrame(23, 0x00, {}), ""},
      {"a refused header: nothing", KMM_TRANSPORT_LOCAL, KmmFrame(12, 0x00, {}), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    kmm_TransportRecorder()->calls.clear();
    kmm_TransportTestSet(row.kind, 0);
    Receive(row.frame);
    std::string want = row.sent;
    want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
    if (want.empty()) {
      EXPECT_TRUE(Sends().empty());
    } else {
      EXPECT_EQ(Sends(), std::vector<std::string>{SendOf(want)});
      Confirm();
    }
    EXPECT_FALSE(kmm_IsBusy()) << "the item ended";
    EXPECT_EQ(Calls("kmm_ReleaseStream"), std::vector<std::string>{"kmm_ReleaseStream 0"}) << "given back once";
  }
  EXPECT_EQ(kmm_EngineTestQueued(), 0u);
}

// Numbered, MAC type 0x0C under a key the radio holds, number 0x8000 far
// outside the window: NAK 7, protected with the key of the refused message.
TEST_F(KmmEngineTest, AMessageNumberOutsideTheWindowIsRefusedWithNak7) {
  kmm_TransportTestSet(KMM_TRANSPORT_DATA, 0);
  const KmmBytes des(8, 0x5A);
  const uint32_t key = kmm_KeysTestStore(0x01, 0x81, 20, 1, des);
  Receive(KmmFrame(13, 0xAC, {0x80, 0x00, 0x00, 0x81, 0x00, 0x01, 1, 2, 3, 4}), key);
  const KmmBytes nak = {0x16, 0, 0, 0x2C, 0x98, 0x96, 0x7F, 0x74, 0xCB, 0xB1, 0x80, 0x00, 0x0D, 0, 0, 0x07};
  EXPECT_EQ(Sends(), std::vector<std::string>{EngineHex(KmmSeal(nak, 0x0C, 0x81, 1, des)) + " 3 " +
                                              std::to_string(kKmfRsi) + " 0 " + std::to_string(key)});
  Confirm();
  EXPECT_FALSE(kmm_IsBusy());
}

TEST_F(KmmEngineTest, ADelayedResponseRecordsItsAcknowledgementAndSendsNothing) {
  kmm_TransportTestSet(KMM_TRANSPORT_DATA, 0);
  // Message 8, delayed, number 1 (in the window), MAC 0x0C under a key the
  // radio holds: the MAC differs (status 4), which the acknowledgement carries.
  Receive(KmmFrame(8, 0x6C, {0x00, 0x01, 0x81, 0x00, 0x01, 1, 2, 3, 4}),
          kmm_KeysTestStore(0x01, 0x81, 20, 1, KmmBytes(8, 0x5A)));
  EXPECT_TRUE(Sends().empty());
  EXPECT_FALSE(kmm_IsBusy());
  const DelayedAckList& l = kmm_DelayedAckTestList();
  ASSERT_EQ(l.count, 1u);
  EXPECT_EQ(l.entries[0].rsi, kRadioRsi);
  EXPECT_EQ(l.entries[0].messageNumber, 1u);
  EXPECT_EQ(l.entries[0].mnType, 0x20);
  EXPECT_EQ(l.entries[0].status, 4);
  EXPECT_TRUE(kmm_DelayedAckTestTimerExists());
}

TEST_F(KmmEngineTest, TheQueueHoldsThreeItemsAndRunsThemInTurn) {
  kmm_TransportTestSet(KMM_TRANSPORT_LOCAL, 0);
  OnPers([] { kmm_RequestMessage12(); });
  ASSERT_EQ(Sends().size(), 1u) << "message 12 with the transport";
  // Two received messages wait behind it (without ending the exchange: the
  // transport has not confirmed the request yet).
  static KmmReceivedItem item;
  for (int i = 0; i < 2; ++i) {
    const KmmBytes f = KmmFrame(12, 0x80, {});
    item = {sys_StreamNewZeroed(static_cast<uint32_t>(f.size())), 0, 0};
    sys_StreamWrite(item.message, f.data(), static_cast<uint32_t>(f.size()));
    OnPers([] { EXPECT_TRUE(kmm_QueueAdd(kmm_StartReceivedJob, &item, sizeof item)); });
  }
  EXPECT_EQ(kmm_EngineTestQueued(), 3u);
  tk::ClearLogs();
  OnPers([] {
    const KmmRequestItem fourth = {37, 0, 0, 0, 0};
    EXPECT_FALSE(kmm_QueueAdd(kmm_StartRequestJob, &fourth, sizeof fourth));
  });
  EXPECT_EQ(kmm_EngineTestQueued(), 3u);
  EXPECT_EQ(Logged(KMM_LOG_QUEUE_REFUSED), 1u);
  Confirm();  // message 12 waits for its answer; an arrival ends the wait
  OnPers([] { kmm_OnMessageArrived(); });
  // Both received messages are answered in turn.
  ASSERT_EQ(Sends().size(), 2u);
  Confirm();
  ASSERT_EQ(Sends().size(), 3u);
  Confirm();
  EXPECT_EQ(kmm_EngineTestQueued(), 0u);
  EXPECT_FALSE(kmm_IsBusy());
}

TEST_F(KmmEngineTest, AClosedEngineTakesItemsOnlyOnTheKeyFillLink) {
  OnPers([] { kmm_SequenceEnd(); });
  EXPECT_FALSE(kmm_IsOpen());
  EXPECT_EQ(kmm_TransportKind(), KMM_TRANSPORT_NONE) << "the transport closed";
  for (const uint32_t kind : {KMM_TRANSPORT_UDP, KMM_TRANSPORT_KEYFILL}) {
    SCOPED_TRACE(kind);
    kmm_TransportTestSet(kind, 0);
    kmm_TransportRecorder()->calls.clear();
    static KmmReceivedItem item;
    const KmmBytes f = KmmFrame(12, 0x80, {});
    item = {sys_StreamNewZeroed(static_cast<uint32_t>(f.size())), 0, 0};
    sys_StreamWrite(item.message, f.data(), static_cast<uint32_t>(f.size()));
    static bool taken;
    OnPers([] { taken = kmm_QueueAdd(kmm_StartReceivedJob, &item, sizeof item); });
    if (kind == KMM_TRANSPORT_UDP) {
      EXPECT_FALSE(taken);
      sys_StreamFree(item.message);  // the transport keeps a refused message
    } else {
      // Taken, and dropped at the head: the stream goes back once, refused.
      EXPECT_TRUE(taken);
      EXPECT_TRUE(Sends().empty());
      EXPECT_EQ(Calls("kmm_ReleaseStream"), std::vector<std::string>{"kmm_ReleaseStream 1"});
    }
    EXPECT_EQ(kmm_EngineTestQueued(), 0u);
  }
  OnPers([] { kmm_Open(); });
  EXPECT_TRUE(kmm_IsOpen());
  EXPECT_FALSE(kmm_IsBusy());
}

TEST_F(KmmEngineTest, Message37IsSentFourTimesFifteenSecondsApart) {
  kmm_TransportTestSet(KMM_TRANSPORT_DATA, 0);
  kmm_EngineTestSetProfileFlags(0, 1);
  OnPers([] { kmm_QueueMessage37(); }, 0);
  // 37 asks for an immediate answer; no key-encryption key (0x40), then the facility RSI.
  const std::string request = SendOf("25000B8098967F74CBB14098967F");
  for (uint32_t n = 1; n <= 4; ++n) {
    ASSERT_EQ(Sends().size(), n);
    EXPECT_EQ(Sends().back(), request);
    Confirm();
    tk::RunFor(15000 - 5 - 100);
    EXPECT_EQ(Sends().size(), n) << "not before the period";
    EXPECT_TRUE(kmm_IsBusy());
    tk::RunFor(150);  // the expiry, within a timer tick
  }
  EXPECT_EQ(Sends().size(), 4u) << "1 + 3 retries";
  EXPECT_FALSE(kmm_IsBusy()) << "ended at +60 s";
}

TEST_F(KmmEngineTest, AnArrivalEndsTheHelloWaitAndIsThenAnswered) {
  kmm_TransportTestSet(KMM_TRANSPORT_LOCAL, 0);
  OnPers([] { kmm_RequestMessage12(); });
  Confirm();
  tk::RunFor(15050);
  ASSERT_EQ(Sends().size(), 2u) << "sent again at +15 s";
  Confirm();
  tk::RunFor(5000);
  Receive(KmmFrame(12, 0x80, {}));
  ASSERT_EQ(Sends().size(), 3u);
  EXPECT_EQ(Sends().back(), SendOf("0C00080098967F74CBB100"));
  Confirm();
  EXPECT_EQ(Sent(KMM_MSG_HELLO_RESULT).size(), 1u);
  EXPECT_EQ(Sent(KMM_MSG_HELLO_RESULT).back().back(), KMM_HELLO_ANSWERED);
  EXPECT_FALSE(kmm_IsBusy());

  // Unanswered: four sends, then the result "no answer".
  kmm_TransportRecorder()->calls.clear();
  OnPers([] { kmm_RequestMessage12(); });
  for (int n = 0; n < 4; ++n) {
    Confirm();
    tk::RunFor(15050);
  }
  EXPECT_EQ(Sends().size(), 4u);
  ASSERT_EQ(Sent(KMM_MSG_HELLO_RESULT).size(), 2u);
  EXPECT_EQ(Sent(KMM_MSG_HELLO_RESULT).back().back(), KMM_HELLO_NO_ANSWER);
}

TEST_F(KmmEngineTest, ATimeOutPostedJustBeforeTheWaitEndedDoesNothing) {
  kmm_TransportTestSet(KMM_TRANSPORT_LOCAL, 0);
  OnPers([] { kmm_RequestMessage12(); });
  Confirm();
  tk::ClearLogs();
  // The expiry is posted, then a message ends the wait before it runs.
  OnPers([] {
    kmm_OnResponseTimer();
    kmm_OnMessageArrived();
  });
  EXPECT_EQ(Sends().size(), 1u) << "not sent again";
  EXPECT_FALSE(kmm_IsBusy());
  // A time-out outside the wait is logged and ignored.
  OnPers([] { kmm_OnResponseTimer(); });
  EXPECT_EQ(Sends().size(), 1u);
}

TEST_F(KmmEngineTest, ZeroizeErasesEveryKeyAndAnswers34WithoutABody) {
  kmm_TransportTestSet(KMM_TRANSPORT_LOCAL, 0);
  OnPers([] {
    ASSERT_NE(kmm_KeysTestStore(1, 0x84, 10, 0x0101, KmmBytes(32, 0x5A)), 0u);
    ASSERT_NE(kmm_KeysTestStore(1, 0x84, 5001, 0x0102, KmmBytes(32, 0xA5)), 0u);
    ASSERT_NE(kmm_KeysTestStore(1, 0x84, 5003, 0x0103, KmmBytes(32, 0x3C)), 0u);
    ASSERT_TRUE(kmm_RsiSet(2, 10000001));
  });
  Receive(KmmFrame(33, 0x80, {}));
  EXPECT_EQ(Sends(), std::vector<std::string>{SendOf("2200070098967F74CBB1")});
  Confirm();
  EXPECT_TRUE(HeldMaterial().empty()) << "no table or temporary record holds material";
  EXPECT_EQ(kmm_RsiGet(2), 0u);
}

// Whether the whole NOR flash holds any 8-byte run of key.
bool FlashHoldsKeyRun(const KmmBytes& key) {
  static std::vector<uint8_t> nor(4u << 20);
  board_NorPeek(0, nor.data(), static_cast<uint32_t>(nor.size()));
  for (size_t i = 0; i + 8 <= key.size(); ++i) {
    if (memmem(nor.data(), nor.size(), key.data() + i, 8) != nullptr) return true;
  }
  return false;
}

// Regression: zeroize kept the unit keys and the codeplug key record, and
// answered 34 before its save, while every superseded image in flash still
// held the keys. Now 34 leaves only once no copy of any key is left in the
// flash, so a power cut at any point after it loads none; variable 3 is
// written empty.
TEST_F(KmmEngineTest, ZeroizeClearsEveryKeyAndAnswersOnlyOnceFlashHoldsNone) {
  kmm_TransportTestSet(KMM_TRANSPORT_LOCAL, 0);
  static KmmBytes traffic(32), unit(16), codeplug(32);
  for (size_t i = 0; i < 32; ++i) {
    traffic[i] = static_cast<uint8_t>(0xA0 + i);
    codeplug[i] = static_cast<uint8_t>(0x90 + i);
    if (i < 16) unit[i] = static_cast<uint8_t>(0xD0 + i);
  }
  OnPers([] {
    ASSERT_NE(kmm_KeysTestStore(1, 0x84, 10, 0x0101, traffic), 0u);
    ASSERT_NE(kmm_KeysTestStore(1, 0x84, 11, 0x0102, codeplug, KEYREF_TYPE_CODEPLUG), 0u);
    uint8_t k[KMM_AUTH_KEY_BYTES];
    std::copy(unit.begin(), unit.end(), k);
    ASSERT_TRUE(kmm_AuthKeyStore(k, {0x123, 0x456, 0xABCDE}));
    kmm_KeyRefSave();
  }, 3000);
  ASSERT_TRUE(FlashHoldsKeyRun(traffic)) << "the save put the keys in flash";
  ASSERT_TRUE(FlashHoldsKeyRun(unit));
  static KmmReceivedItem item;
  const KmmBytes frame = KmmFrame(33, 0x80, {});
  ByteStream* st = sys_StreamNewZeroed(static_cast<uint32_t>(frame.size()));
  sys_StreamWrite(st, frame.data(), static_cast<uint32_t>(frame.size()));
  item = {st, 0, 0};
  RunOnTask(TASK_PERS, [] { EXPECT_TRUE(kmm_QueueAdd(kmm_StartReceivedJob, &item, sizeof item)); });
  // At the first instant 34 has left, the flash holds no key.
  for (uint32_t ms = 0; ms < 10'000 && Sends().empty(); ++ms) tk::RunFor(1);
  ASSERT_EQ(Sends(), std::vector<std::string>{SendOf("2200070098967F74CBB1")});
  EXPECT_FALSE(FlashHoldsKeyRun(traffic));
  EXPECT_FALSE(FlashHoldsKeyRun(unit));
  EXPECT_FALSE(FlashHoldsKeyRun(codeplug));
  Confirm();
  EXPECT_TRUE(HeldMaterial().empty()) << "table, temporaries and the codeplug key record";
  const uint8_t* key = nullptr;
  uint16_t length = 0;
  EXPECT_FALSE(kmm_AuthKeyLookup(0x123, 0xABCDE, 0x456, &key, &length));
  std::vector<uint8_t> var3(KMM_UNIT_KEY_TABLE, 0xEE);
  EXPECT_TRUE(nv_Read(KMM_NV_UNIT_KEYS, var3.data(), KMM_UNIT_KEY_TABLE)) << "variable 3 written";
  EXPECT_EQ(var3, std::vector<uint8_t>(KMM_UNIT_KEY_TABLE, 0));
  EXPECT_FALSE(kmm_KeysTestUnitKeysChanged());
}

TEST_F(KmmEngineTest, StatusReportCarriesTheKeyEncryptionKeyFlag) {
  kmm_TransportTestSet(KMM_TRANSPORT_LOCAL, 0);
  static KmmRequestItem report;
  report = {39, 0, 0x0102, 1, 0x84};
  OnPers([] { EXPECT_TRUE(kmm_QueueAdd(kmm_StartRequestJob, &report, sizeof report)); });
  ASSERT_EQ(Sends().size(), 1u);
  EXPECT_EQ(Sends().back(), SendOf("27000D0098967F74CBB1400001010284", 0));
  Confirm();
  OnPers([] { ASSERT_NE(kmm_KeysTestStore(2, 0x84, 20, 0x0201, KmmBytes(32, 0x11), KEY_TYPE_KEK), 0u); });
  OnPers([] { EXPECT_TRUE(kmm_QueueAdd(kmm_StartRequestJob, &report, sizeof report)); });
  ASSERT_EQ(Sends().size(), 2u);
  EXPECT_EQ(Sends().back(), SendOf("27000D0098967F74CBB1000001010284", 0));
  Confirm();
}

}  // namespace

// Traffic channel keys on a radio booted into the alternate CP state on the
// factory codeplug, with the DSP model's cipher engine answering the key
// loads: the key chosen for receive and transmit, the reports the PERS task
// hears, the shared radio state words and the DSP's command 108 blocks
// (compared inside the model, so that a failure never prints key bytes).
#include <cstring>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "cp/core/cp_task.h"
#include "cp/core/cp_task_test_hooks.h"
#include "cp/core/shared_state.h"
#include "cp/network/activity_monitor.h"
#include "keymgmt/kmm_keys_test.h"
#include "pers/core/pers_routing.h"
#include "pers/status/dsp_requests.h"
#include "platform/board/dsp_cipher_model.h"
#include "platform/board/dsp_model.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/doubles/trunking/key_report_tap.h"
#include "tests/p25/alternate_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/registration_machine.h"
#include "trunking/traffic_keys.h"
#include "trunking/trk_pers_services.h"

namespace traffic_keys_test {

using Strings = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// The key table (test settings): references, storage ids, algorithms, key ids.
constexpr uint32_t kRefA = 1;     // 0x84 / 0x0101, storage 5, 16 bytes
constexpr uint32_t kRefB = 2;     // 0x84 / 0x0202, storage 6, 32 bytes
constexpr uint32_t kRefLong = 3;  // 0xAA / 0x0303, storage 7, a stored length of 33
constexpr uint32_t kRefBare = 4;  // 0x81 / 0x0404, storage 8, no material
constexpr uint16_t kStorageA = 5, kStorageB = 6, kStorageLong = 7, kStorageBare = 8;
constexpr uint16_t kCallGroup = 0x0077;
constexpr std::array<uint16_t, 4> kMi = {0x1112, 0x1314, 0x1516, 0x1718};

Bytes Key(size_t n, uint8_t first) {
  Bytes k(n);
  for (size_t i = 0; i < n; ++i) k[i] = static_cast<uint8_t>(first + i);
  return k;
}

// A command 108 block as the DSP reads it: id, algorithm, 0, key id, the 8
// bytes, the key one byte per word, the key length.
Bytes Block(uint16_t id, uint16_t algorithm, uint16_t key_id, const Bytes& eight, const Bytes& key) {
  Bytes b(82, 0);
  auto put = [&b](size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
  };
  put(0, id);
  put(2, algorithm);
  put(6, key_id);
  for (size_t i = 0; i < 8; ++i) b[8 + i] = eight[i];
  for (size_t i = 0; i < key.size(); ++i) b[17 + 2 * i] = key[i];
  put(80, static_cast<uint16_t>(key.size()));
  return b;
}
Bytes MiBytes() {
  Bytes b;
  for (uint16_t w : kMi) b.insert(b.end(), {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)});
  return b;
}
Bytes RxBlock(uint16_t algorithm, uint16_t key_id, const Bytes& key) { return Block(0, algorithm, key_id, MiBytes(), key); }
Bytes ClearRxBlock() { return RxBlock(0x80, 0, {}); }

Strings g_reports;  // "code value", as sent
std::vector<uint32_t> g_done;

void TxDone(uint32_t go_ahead) { g_done.push_back(go_ahead); }

class TrafficKeysTest : public AlternateStateTest {
 protected:
  void SetUp() override {
    AlternateStateTest::SetUp();
    OnCp([] {
      kmm_KeysTestEmptyRecords();
      ASSERT_EQ(kmm_KeysTestStore(1, 0x84, kStorageA, 0x0101, Key(16, 0xA0)), kRefA);
      ASSERT_EQ(kmm_KeysTestStore(1, 0x84, kStorageB, 0x0202, Key(32, 0xB0)), kRefB);
      ASSERT_EQ(kmm_KeysTestStore(1, 0xAA, kStorageLong, 0x0303, Key(32, 0xC0)), kRefLong);
      // No writer stores 33 bytes: the length byte as a damaged image holds it.
      uint8_t image[KEYREF_RECORD_SIZE];
      std::memcpy(image, kmm_KeyRefRecord(kRefLong)->image, sizeof image);
      image[72] = 33;
      ASSERT_TRUE(kmm_KeysTestWriteImage(kRefLong, image));
      ASSERT_EQ(kmm_KeysTestStore(1, 0x81, kStorageBare, 0x0404), kRefBare);
    });
    Reset();
    Path(true);
    board_DspClearLogs();
    tk::ClearLogs();
  }
  void TearDown() override {
    OnCp([] { kmm_KeysTestEmptyRecords(); });
    AlternateStateTest::TearDown();
  }
  static void OnCp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  // The keys as a fresh start finds them (nothing outstanding), reports and
  // callbacks recorded from here on.
  static void Reset() {
    OnCp([] {
      trk_KeyTestReset();
      trk_KeyReportTap([](uint32_t code, uint16_t value) {
        g_reports.push_back(std::to_string(code) + " " + std::to_string(value));
      });
    });
    g_reports.clear();
    g_done.clear();
  }
  // The arbitrated path on or off (the exclusive request 3 opens it).
  static void Path(bool on) {
    OnCp([on] {
      cp_SquelchOverrideTestSet(on ? 3 : 0);
      path_Request(PATH_REEVALUATE);
    });
    ASSERT_EQ(path_IsOff(), !on);
  }
  static void Configure(uint32_t mode, uint16_t storage, uint8_t selector, uint8_t any_key = 0,
                        uint16_t talkgroup = 0, uint32_t keyset = 0) {
    const TrkKeyConfig c{storage, mode, talkgroup, keyset, selector, any_key};
    OnCp([&c] { trk_KeyConfigure(&c); });
  }
  // The received call's encryption sync and talkgroup, and the unmute mode.
  static void Received(uint16_t algorithm, uint16_t key_id, uint16_t talkgroup, uint32_t unmute) {
    OnCp([=] {
      RadioSharedState* s = cp_SharedStateModify();
      s->RxAlgorithmId = algorithm;
      s->RxKeyId = key_id;
      s->RxTalkgroup = talkgroup;
      s->NetWord2 = unmute;
      for (size_t i = 0; i < 4; ++i) s->RxMessageIndicator[i] = kMi[i];
    });
  }
  // Kind 9, then the DSP's answer.
  static void Select() {
    OnCp([] { trk_KeySelectReceive(); });
    tk::RunFor(50);
  }
  static size_t Count(uint16_t opcode) {
    size_t n = 0;
    for (const DspLoggedCommand& c : board_DspCommands()) n += c.opcode == opcode ? 1 : 0;
    return n;
  }
  // The 8 bytes at offset 8 of the last command 108 of id 1 (no key bytes).
  static Bytes LastTxEight() {
    Bytes eight;
    for (const DspLoggedCommand& c : board_DspCommands()) {
      if (c.opcode != 108 || c.items.empty() || c.items.back().data.size() < 16) continue;
      const Bytes& d = c.items.back().data;
      if ((d[0] << 8 | d[1]) == 1) eight.assign(d.begin() + 8, d.begin() + 16);
    }
    return eight;
  }
  static const RadioSharedState& Shared() { return *cp_SharedStateGet(); }
};

// The receive key choice: key found or not, primary, secondary or any key,
// the keyset class, the talkgroup rule and the unmute mode, in each key mode.
TEST_F(TrafficKeysTest, ReceiveKeyChoice) {
  struct Case {
    const char* what;
    uint32_t mode;
    uint16_t primary, secondary;  // storage ids configured (0: none found), secondary 0 not configured
    uint8_t any_key;
    uint16_t key_group;
    uint32_t keyset;  // 1 with the network's 0x1C81C = 1: class 1
    uint16_t algorithm, key_id, group;
    uint32_t unmute;
    const char* report;
    Bytes block;
  };
  const Bytes a = RxBlock(0x84, 0x0101, Key(16, 0xA0));
  const Bytes b = RxBlock(0x84, 0x0202, Key(32, 0xB0));
  const Bytes clear = ClearRxBlock();
  const Case cases[] = {
      {"clear call", 0, 0, 0, 0, 0, 0, 0x80, 0, kCallGroup, 0, "1 0", clear},
      {"unknown key id", 1, kStorageA, 0, 0, 0, 0, 0x84, 0x0999, kCallGroup, 0, "1 65535", clear},
      {"unknown algorithm", 2, 0, 0, 0, 0, 0, 0xAB, 0x0101, kCallGroup, 0, "1 65535", clear},
      {"no algorithm word", 2, 0, 0, 0, 0, 0, 0xFFFF, 0x0101, kCallGroup, 0, "1 65535", clear},
      {"class 3: any key of the table", 0, 0, 0, 0, 0, 0, 0x84, 0x0101, kCallGroup, 0, "1 5", a},
      {"keyset word without the network's field", 2, 0, 0, 0, 0, 1, 0x84, 0x0202, kCallGroup, 0, "1 6", b},
      {"talkgroup of the key", 1, kStorageA, 0, 0, kCallGroup, 0, 0x84, 0x0101, kCallGroup, 0, "1 5", a},
      {"another talkgroup", 1, kStorageA, 0, 0, 0x0055, 0, 0x84, 0x0101, kCallGroup, 0, "1 65535", clear},
      {"another talkgroup, unmute 1", 1, kStorageA, 0, 0, 0x0055, 0, 0x84, 0x0101, kCallGroup, 1, "1 5", a},
      {"unit call: no talkgroup", 1, kStorageA, 0, 0, 0x0055, 0, 0x84, 0x0101, 0, 0, "1 5", a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Configure(c.mode, c.primary, 0, c.any_key, c.key_group, c.keyset);
    if (c.secondary != 0) Configure(c.mode, c.secondary, 1, c.any_key, c.key_group, c.keyset);
    Received(c.algorithm, c.key_id, c.group, c.unmute);
    Select();
    EXPECT_EQ(g_reports, Strings{c.report});
    EXPECT_EQ(Shared().RxDecodable, c.block != clear ? 1 : 0);
    EXPECT_EQ(Shared().RxAlgorithmId, c.algorithm) << "selecting keeps the received word";
    EXPECT_TRUE(board_DspKeyLoadEquals(c.block));
    EXPECT_FALSE(trk_KeyTestView().rx_busy) << "the DSP answered";
  }
}

// With the network's keyset (class 1) only the configured references, any
// key, or unmute mode 2 let a key of the table be used.
TEST_F(TrafficKeysTest, NetworkKeysetNeedsTheConfiguredKey) {
  std::map<std::pair<uint32_t, uint16_t>, uint32_t> rows;
  for (uint16_t n = 0; n < 3; ++n) rows[{0x1C81C, n}] = 1;
  ASSERT_EQ(BuildCodeplugInstance(1, FactoryInstanceWith(1, rows)), 0u);
  struct Case {
    const char* what;
    uint16_t primary, secondary;
    uint8_t any_key;
    uint32_t unmute;
    const char* report;
    bool found;
  };
  const Case cases[] = {
      {"the primary", kStorageB, 0, 0, 0, "1 6", true},
      {"the secondary", kStorageA, kStorageB, 0, 0, "1 6", true},
      {"neither", kStorageA, 0, 0, 0, "1 65535", false},
      {"neither, any key", kStorageA, 0, 1, 0, "1 6", true},
      {"neither, unmute 2", kStorageA, 0, 0, 2, "1 6", true},
      {"neither, unmute 1", kStorageA, 0, 0, 1, "1 65535", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Configure(1, c.primary, 0, c.any_key, 0, 1);
    if (c.secondary != 0) Configure(1, c.secondary, 1, c.any_key, 0, 1);
    Received(0x84, 0x0202, kCallGroup, c.unmute);
    Select();
    EXPECT_EQ(g_reports, Strings{c.report});
    EXPECT_TRUE(board_DspKeyLoadEquals(c.found ? RxBlock(0x84, 0x0202, Key(32, 0xB0)) : ClearRxBlock()));
  }
}

// The affiliated group received stands for the identity's talkgroup, which
// the key's talkgroup rule then sees.
TEST_F(TrafficKeysTest, AffiliatedGroupTakesTheIdentitysTalkgroup) {
  OnCp([] {
    trk_RegistrationTestEdit()->affiliatedGroup = 0x0055;
    trk_RegistrationTestEdit()->identity.talkgroup = kCallGroup;
  });
  Configure(1, kStorageA, 0, 0, kCallGroup);
  Received(0x84, 0x0101, 0x0055, 0);
  Select();
  EXPECT_EQ(g_reports, Strings{"1 5"});
  Received(0x84, 0x0101, 0x0056, 0);
  Select();
  EXPECT_EQ(g_reports, (Strings{"1 5", "1 65535"}));
}

// Receive reports: a clear call reports {1, 0} once per release, a key once
// while it stays loaded and again after a release; with the path off the
// key's report waits for a selection while the path is on; releasing twice
// sends nothing the second time.
TEST_F(TrafficKeysTest, ReceiveReportsAndReleases) {
  Configure(0, 0, 0);
  Received(0x80, 0, kCallGroup, 0);
  Select();
  Select();
  EXPECT_EQ(g_reports, Strings{"1 0"}) << "once";
  EXPECT_TRUE(board_DspKeyLoadEquals(ClearRxBlock())) << "the DSP still gets the clear key";
  OnCp([] { trk_KeyReleaseReceive(); });
  OnCp([] { trk_KeyReleaseReceive(); });
  EXPECT_EQ(g_reports, (Strings{"1 0", "3 0"}));
  EXPECT_EQ(Shared().RxAlgorithmId, 0xFFFF);
  Received(0x80, 0, kCallGroup, 0);
  Select();
  EXPECT_EQ(g_reports, (Strings{"1 0", "3 0", "1 0"})) << "again after the release";

  // A key: reported while the path is on, once per loading.
  g_reports.clear();
  Path(false);
  Received(0x84, 0x0101, kCallGroup, 0);
  Select();
  EXPECT_EQ(g_reports, Strings{}) << "the path is off";
  EXPECT_EQ(Shared().RxDecodable, 1);
  Path(true);
  Select();
  Select();
  EXPECT_EQ(g_reports, Strings{"1 5"});
  OnCp([] { trk_KeyReleaseReceive(); });
  EXPECT_EQ(Shared().RxDecodable, 0);
  Received(0x84, 0x0101, kCallGroup, 0);
  Select();
  EXPECT_EQ(g_reports, (Strings{"1 5", "3 0", "1 5"}));
  EXPECT_TRUE(board_DspKeyLoadEquals(RxBlock(0x84, 0x0101, Key(16, 0xA0))));
}

// Key material the DSP record cannot carry is loaded as missing (length 0),
// logged with the reference and length only.
TEST_F(TrafficKeysTest, MaterialMissingOrAbove32BytesLoadsNoKey) {
  struct Case {
    uint16_t algorithm, key_id;
    uint32_t log;
  };
  const Case cases[] = {{0xAA, 0x0303, TRK_LOG_KEY_TOO_LONG}, {0x81, 0x0404, TRK_LOG_KEY_MATERIAL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    tk::ClearLogs();
    Received(c.algorithm, c.key_id, kCallGroup, 0);
    Select();
    EXPECT_TRUE(board_DspKeyLoadEquals(RxBlock(c.algorithm, c.key_id, {})));
    EXPECT_EQ(tk::LogCount(c.log), 1u);
    OnCp([] { trk_KeyReleaseReceive(); });
  }
  // Exactly 32 bytes still load.
  Received(0x84, 0x0202, kCallGroup, 0);
  Select();
  EXPECT_TRUE(board_DspKeyLoadEquals(RxBlock(0x84, 0x0202, Key(32, 0xB0))));
}

// Two selections inside one DSP round trip (a header, then an LDU2): the
// second waits and is registered at the first's completion; a third
// replaces the waiting one.
TEST_F(TrafficKeysTest, OverlappingReceiveLoadsWaitForTheOutstandingOne) {
  Received(0x84, 0x0101, kCallGroup, 0);
  OnCp([] {
    trk_KeySelectReceive();
    cp_SharedStateModify()->RxKeyId = 0x0999;
    trk_KeySelectReceive();
    cp_SharedStateModify()->RxKeyId = 0x0202;
    trk_KeySelectReceive();
    EXPECT_TRUE(trk_KeyTestView().rx_waiting);
  });
  EXPECT_EQ(Count(108), 1u) << "one outstanding";
  tk::RunFor(50);
  EXPECT_EQ(Count(108), 2u) << "the newest waiting one, at the first's completion";
  EXPECT_TRUE(board_DspKeyLoadEquals(RxBlock(0x84, 0x0202, Key(32, 0xB0))));
  EXPECT_FALSE(trk_KeyTestView().rx_busy);
  EXPECT_FALSE(trk_KeyTestView().rx_waiting);
  EXPECT_EQ(g_reports, (Strings{"1 5", "1 65535", "1 6"}));
}

// Transmit in each key mode: the report, the callback, the shared words and
// the DSP's load (random octets first, then the key with them).
TEST_F(TrafficKeysTest, TransmitKeyByMode) {
  struct Case {
    const char* what;
    uint32_t mode;
    uint16_t primary;  // 0: never found
    const char* report;
    uint32_t done;
    uint16_t algorithm, key_id;
    Bytes key;  // loaded material (mode 1)
    uint32_t log;  // 0 none
  };
  const Case cases[] = {
      {"clear", 0, kStorageA, "2 0", 1, 0x80, 0, {}, 0},
      {"per call", 2, kStorageA, "2 0", 0, 0x80, 0, {}, 0},
      {"fixed key", 1, kStorageA, "2 5", 1, 0x84, 0x0101, Key(16, 0xA0), 0},
      {"fixed key above 32 bytes", 1, kStorageLong, "2 7", 1, 0xAA, 0x0303, {}, TRK_LOG_KEY_TOO_LONG},
      {"fixed key without material", 1, kStorageBare, "2 8", 1, 0x81, 0x0404, {}, TRK_LOG_KEY_MATERIAL},
      {"fixed key missing", 1, 0x0999, "2 65535", 0, 0x80, 0, {}, TRK_LOG_KEY_NO_PRIMARY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    board_DspClearLogs();
    tk::ClearLogs();
    Configure(c.mode, c.primary, 0);
    EXPECT_EQ(Shared().FixedKey, c.mode == 1 ? 1 : 0);
    EXPECT_EQ(Shared().PerCallKey, c.mode == 2 ? 1 : 0);
    EXPECT_EQ((Shared().KeyFlags & TRK_KEY_FLAG_FIXED) != 0, c.mode == 1);
    OnCp([] { trk_KeyLoadTransmit(TxDone); });
    EXPECT_EQ(g_reports, Strings{c.report});
    EXPECT_EQ(Shared().AlgorithmId, c.algorithm);
    EXPECT_EQ(Shared().KeyId, c.key_id);
    const bool loads = c.mode == 1 && c.log != TRK_LOG_KEY_NO_PRIMARY;
    EXPECT_EQ(Shared().TxKeyLoaded, loads ? 1 : 0);
    tk::RunFor(100);
    EXPECT_EQ(g_done, std::vector<uint32_t>{c.done});
    EXPECT_EQ(Count(144), loads ? 1u : 0u);
    EXPECT_EQ(Count(108), loads ? 1u : 0u);
    if (loads) {
      const Bytes eight = LastTxEight();
      ASSERT_EQ(eight.size(), 8u);
      EXPECT_NE(eight, Bytes(8, 0)) << "the DSP's random octets";
      EXPECT_TRUE(board_DspKeyLoadEquals(Block(1, c.algorithm, c.key_id, eight, c.key)));
    }
    if (c.log != 0) {
      EXPECT_EQ(tk::LogCount(c.log), 1u);
    }
    EXPECT_FALSE(trk_KeyTestView().tx_busy);
  }
}

// A fixed key that key management no longer holds refuses the transmission
// rather than sending it in the clear.
TEST_F(TrafficKeysTest, FixedKeyGoneFromTheTableRefusesTransmit) {
  Configure(1, kStorageA, 0);
  OnCp([] {
    kmm_KeysTestEmptyRecords();
    trk_KeyLoadTransmit(TxDone);
  });
  EXPECT_EQ(g_reports, Strings{"2 65535"});
  EXPECT_EQ(g_done, std::vector<uint32_t>{0});
  EXPECT_EQ(Shared().AlgorithmId, 0x80);
  EXPECT_EQ(Shared().TxKeyLoaded, 0);
  EXPECT_EQ(tk::LogCount(TRK_LOG_KEY_NO_PRIMARY), 1u);
  EXPECT_EQ(Count(144), 0u);
}

// Transmit loads in one round trip: the second waits for the first; a third
// replaces the waiting one, whose caller hears "refused". A load the DSP
// fails is refused and the next one still goes out.
TEST_F(TrafficKeysTest, OverlappingAndFailedTransmitLoads) {
  Configure(1, kStorageA, 0);
  static std::vector<std::string> heard;
  heard.clear();
  OnCp([] {
    trk_KeyLoadTransmit([](uint32_t v) { heard.push_back("first " + std::to_string(v)); });
    trk_KeyLoadTransmit([](uint32_t v) { heard.push_back("second " + std::to_string(v)); });
    trk_KeyLoadTransmit([](uint32_t v) { heard.push_back("third " + std::to_string(v)); });
  });
  EXPECT_EQ(heard, Strings{"second 0"});
  EXPECT_EQ(Count(144), 1u);
  tk::RunFor(100);
  EXPECT_EQ(heard, (Strings{"second 0", "first 1", "third 1"}));
  EXPECT_EQ(Count(144), 2u);
  EXPECT_EQ(Count(108), 2u);

  // The DSP fails the key load, then the random octets: refused, logged,
  // nothing left outstanding.
  heard.clear();
  board_DspCipherStatus(32, 5);
  OnCp([] { trk_KeyLoadTransmit([](uint32_t v) { heard.push_back("failed load " + std::to_string(v)); }); });
  tk::RunFor(50);
  board_DspCipherStatus(32, 0);
  board_DspCipherStatus(102, 5);
  OnCp([] { trk_KeyLoadTransmit([](uint32_t v) { heard.push_back("failed random " + std::to_string(v)); }); });
  tk::RunFor(50);
  board_DspCipherStatus(102, 0);
  EXPECT_EQ(heard, (Strings{"failed load 0", "failed random 0"}));
  EXPECT_EQ(tk::LogCount(TRK_LOG_KEY_DSP_RESULT), 2u);
  OnCp([] { trk_KeyLoadTransmit([](uint32_t v) { heard.push_back("next " + std::to_string(v)); }); });
  tk::RunFor(50);
  EXPECT_EQ(heard.back(), "next 1");
}

// Releasing the transmit key reports once and marks it released.
TEST_F(TrafficKeysTest, TransmitReleaseOnce) {
  Configure(1, kStorageA, 0);
  OnCp([] { trk_KeyLoadTransmit(nullptr); });
  tk::RunFor(50);
  OnCp([] {
    trk_KeyReleaseTransmit();
    trk_KeyReleaseTransmit();
  });
  EXPECT_EQ(g_reports, (Strings{"2 5", "3 0"}));
  EXPECT_EQ(Shared().AlgorithmId, 0xFFFF);
  EXPECT_EQ(Shared().TxKeyLoaded, 0);
}

// The key report as the PERS task receives it, and mode 2's unit services
// consuming it (counted).
TEST_F(TrafficKeysTest, ReportReachesThePersTask) {
  static Bytes body;
  pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t) {
    if (id == TRK_MSG_KEY_REPORT) body.assign(b, b + 8);
  });
  trk_UnitServiceCountsTestReset();
  OnCp([] { trk_KeySendReport(TRK_KEY_REPORT_RECEIVE, 0x1234); });
  tk::RunFor(10);
  pers_MessageTap(nullptr);
  EXPECT_EQ(body, (Bytes{0, 0, 0, 1, 0x12, 0x34, 0, 0}));
  EXPECT_EQ(trk_UnitServiceCounts().bookkeeping, 1u);
}

// The notify timer's event reaches the CP task 60 ms after the last
// (re)start.
TEST_F(TrafficKeysTest, NotifyTimerSendsItsEvent) {
  static std::vector<uint64_t> at;
  at.clear();
  cp_RouteTap([](uint16_t id, const char*) {
    if (id == TRK_MSG_KEY_NOTIFY) at.push_back(kern_Now() / KERN_COUNTS_PER_MS);
  });
  // The event has no route of its own: the start-up state drops it.
  OnCp([] { (void)cp_CpStateSet(CP_STATE_STARTUP); });
  const uint64_t start = kern_Now() / KERN_COUNTS_PER_MS;
  OnCp([] { trk_KeyStartNotifyTimer(); });
  tk::RunFor(30);
  OnCp([] { trk_KeyStartNotifyTimer(); });
  tk::RunFor(200);
  OnCp([] { (void)cp_CpStateSet(CP_STATE_ALTERNATE); });
  cp_RouteTap(nullptr);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_GE(at[0] - start, 30u + TRK_KEY_NOTIFY_MS);
  EXPECT_LE(at[0] - start, 30u + TRK_KEY_NOTIFY_MS + 20u);
}

}  // namespace traffic_keys_test

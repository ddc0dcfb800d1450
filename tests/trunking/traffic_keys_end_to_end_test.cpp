// Traffic channel keys on the whole radio with the P25 site model: the
// registered radio takes a traffic channel where the site plays an
// encrypted group call (algorithm 0x84, key id 0x0101). With that key in the
// key table the PERS task hears the key's storage id and the DSP gets the
// key with the call's message indicator; with a key id the table does not
// hold the PERS task hears "no key" and the call is received clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cp/core/shared_state.h"
#include "keymgmt/kmm_keys_test.h"
#include "pers/core/pers_routing.h"
#include "platform/board/dsp_cipher_model.h"
#include "platform/board/p25_site_model.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/trunking/registered_radio_fixture.h"
#include "trunking/traffic_keys.h"
#include "trunking/trk_pers_services.h"
#include "trunking/trk_traffic_clients.h"

namespace traffic_keys_e2e {

using Strings = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

constexpr p25model::Channel kTraffic = {1, 240};
constexpr uint32_t kRef = 1;  // the first table record
constexpr uint16_t kStorage = 0x0011;
constexpr uint16_t kKeyId = 0x0101;
constexpr uint8_t kAes = 0x84;
const std::array<uint8_t, 9> kCallMi = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29};

Bytes CallKey() {
  Bytes k(16);
  for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(0x5A ^ (i * 11));
  return k;
}

// The receive key block the DSP should get: the call's indicator (its first
// eight octets) and the key, one byte per word.
Bytes ReceiveBlock(uint16_t algorithm, uint16_t key_id, const Bytes& key) {
  Bytes b(82, 0);
  b[2] = static_cast<uint8_t>(algorithm >> 8);
  b[3] = static_cast<uint8_t>(algorithm);
  b[6] = static_cast<uint8_t>(key_id >> 8);
  b[7] = static_cast<uint8_t>(key_id);
  std::copy(kCallMi.begin(), kCallMi.begin() + 8, b.begin() + 8);
  for (size_t i = 0; i < key.size(); ++i) b[17 + 2 * i] = key[i];
  b[81] = static_cast<uint8_t>(key.size());
  return b;
}

Strings g_pers_reports;  // the key reports the PERS task received: "code value"

const TrafficClientOps kClient{[](const TrafficStatus*) {}, [](const TrafficResult*) {}, [](const uint8_t*) {}};

class TrafficKeysEndToEnd : public RegisteredRadioTest {
 protected:
  void SetUp() override {
    RegisteredRadioTest::SetUp();
    g_pers_reports.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t) {
      if (id == TRK_MSG_KEY_REPORT)
        g_pers_reports.push_back(std::to_string(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]) + " " +
                            std::to_string(b[4] << 8 | b[5]));
    });
    RunOnTask(TASK_CP, [] {
      kmm_KeysTestEmptyRecords();
      ASSERT_EQ(kmm_KeysTestStore(1, kAes, kStorage, kKeyId, CallKey()), kRef);
    });
    trk_UnitServiceCountsTestReset();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    RunOnTask(TASK_CP, [] { kmm_KeysTestEmptyRecords(); });
    RegisteredRadioTest::TearDown();
  }
  // Registered, with the affiliated group as the selected talkgroup (so the
  // call may be heard), then a traffic request for the channel where the
  // site plays the encrypted call; runs until the call has ended and the
  // receive key was released.
  void EncryptedCall(uint16_t key_id) {
    Registered();
    RunOnTask(TASK_CP, [] { cp_SharedStateModify()->TxTalkgroup = kRegGroup; });
    g_pers_reports.clear();
    P25SiteCrypto crypto;
    crypto.mi = kCallMi;
    crypto.algorithm = kAes;
    crypto.key_id = key_id;
    board_P25SiteScriptCall({kTraffic, kRegGroup, 0x123456, 4, crypto});
    static uint8_t slot;
    RunOnTask(TASK_CP, [] { slot = trk_RegisterClient(&kClient); });
    const TrafficRequest request{slot, 0, {}, 0, 0, {kTraffic.identifier, kTraffic.number}, 1};
    trk_PostClientRequest(&request);
    ASSERT_EQ(tk::RunUntil([] { return board_P25SiteCallPlayed(); }, 2'000), KERN_RUN_CONDITION);
    ASSERT_EQ(tk::RunUntil([] { return !g_pers_reports.empty() && g_pers_reports.back() == "3 0"; }, 3'000),
              KERN_RUN_CONDITION)
        << ::testing::PrintToString(g_pers_reports);
  }
};

TEST_F(TrafficKeysEndToEnd, KeyInTheTableIsReportedAndLoaded) {
  EncryptedCall(kKeyId);
  EXPECT_EQ(std::count(g_pers_reports.begin(), g_pers_reports.end(), "1 17"), 1) << ::testing::PrintToString(g_pers_reports);
  EXPECT_EQ(std::count(g_pers_reports.begin(), g_pers_reports.end(), "1 65535"), 0);
  EXPECT_TRUE(board_DspKeyLoadEquals(ReceiveBlock(kAes, kKeyId, CallKey())));
  EXPECT_GE(trk_UnitServiceCounts().bookkeeping, 1u) << "the unit services consumed the report";
}

TEST_F(TrafficKeysEndToEnd, UnknownKeyIdIsReceivedClear) {
  EncryptedCall(0x0999);
  ASSERT_GE(g_pers_reports.size(), 2u);
  EXPECT_EQ(g_pers_reports.front(), "1 65535");
  EXPECT_EQ(std::count(g_pers_reports.begin(), g_pers_reports.end(), "1 17"), 0);
  EXPECT_TRUE(board_DspKeyLoadEquals(ReceiveBlock(0x80, 0, {}))) << "a clear key";
  EXPECT_EQ(cp_SharedStateGet()->RxDecodable, 0);
}

}  // namespace traffic_keys_e2e

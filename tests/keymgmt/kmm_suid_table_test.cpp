// The radio's SUID table on a programmed radio: built from the codeplug's
// trunked networks, the unit key table's keys matched or deleted, the
// current entry following the channel, and the channel hook chained in
// front of the one it displaces.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "calls/call_requests.h"
#include "keymgmt/kmm_auth_keys.h"
#include "keymgmt/kmm_message12.h"
#include "keymgmt/kmm_suid_table.h"
#include "pers/trunked/supervision.h"
#include "storage/codeplug_db.h"
#include "storage/codeplug_writer.h"
#include "tests/keymgmt/kmm_handler_fixture.h"
#include "trunking/trk_channel_context.h"

namespace {

class KmmSuidTableTest : public KmmHandlerTest {
 protected:
  // Writes fields of instance 1: (id, record) -> value, at their widths.
  static void WriteFields(const std::map<std::pair<uint32_t, uint16_t>, std::pair<uint32_t, uint32_t>>& rows) {
    RunOnTask(TASK_PERS, [&rows] {
      DbWriter* w = nullptr;
      ASSERT_EQ(db_BeginWrite(1, &w, 0), 0u);
      for (const auto& [key, v] : rows) {
        db_WriteField(w, key.first, key.second, 0, v.second, v.first);
        ASSERT_EQ(db_WaitWrite(w), 0u);
      }
      ASSERT_EQ(db_EndWrite(&w, nullptr, nullptr), 0u);
    });
  }
  static KmmBytes Current(uint8_t* loaded = nullptr) {
    uint8_t suid[KMM_SUID_BYTES];
    uint8_t l = 0;
    const bool exists = kmm_SuidCurrent(&l, suid);
    if (loaded != nullptr) *loaded = l;
    return exists ? KmmBytes(suid, suid + KMM_SUID_BYTES) : KmmBytes{};
  }
  static void Init() {
    RunOnTask(TASK_PERS, [] { kmm_SuidTableInit(); });
  }
};

KmmBytes SuidOf(uint32_t unit) { return {0xAB, 0xCD, 0xE1, 0x23, uint8_t(unit >> 16), uint8_t(unit >> 8), uint8_t(unit)}; }

// The factory's networks: 0 conventional (channel 0), 1 type 0 (channel 1),
// 2 trunked (channel 2): WACN 0xABCDE, System 0x123, unit 1 on each.
TEST_F(KmmSuidTableTest, BuiltFromTrunkedNetworks) {
  WriteFields({{{0x1C800, 0}, {3, 16}}, {{0x1C800, 1}, {3, 16}}, {{0x1C801, 1}, {7, 32}}});
  const uint8_t key[KMM_AUTH_KEY_BYTES] = {9, 9, 9};
  ASSERT_TRUE(kmm_AuthKeyStore(key, SuidIdentity{7, 0x123, 0xABCDE}));
  ASSERT_TRUE(kmm_AuthKeyStore(key, SuidIdentity{5, 0x123, 0xABCDE}));  // no network has it
  kmm_IdleTimerTestReset();
  Init();
  EXPECT_EQ(kmm_SuidCount(), 2u) << "networks 0 and 2 share their SUID";
  std::vector<KmmBytes> entries;
  for (uint16_t i = 0; i < 3; ++i) {
    uint8_t suid[KMM_SUID_BYTES];
    uint8_t loaded = 0;
    bool current = false;
    if (kmm_SuidAt(i, &current, &loaded, suid)) {
      entries.push_back(KmmBytes(suid, suid + KMM_SUID_BYTES));
      EXPECT_EQ(loaded, i == 1 ? 1 : 0) << i;
    }
  }
  EXPECT_EQ(entries, std::vector<KmmBytes>({SuidOf(1), SuidOf(7)}));
  uint8_t five[KMM_SUID_BYTES];
  kmm_SuidPack(SuidIdentity{5, 0x123, 0xABCDE}, five);
  EXPECT_EQ(kmm_SuidKeyFind(five), KMM_SUID_NONE) << "the key of no network is deleted";
  EXPECT_FALSE(kmm_KeysTestUnitKeysChanged()) << "saved";
  EXPECT_EQ(kmm_IdleTimerTestCalls().starts, 1u);
  EXPECT_EQ(kmm_IdleTimerTestCalls().lastPeriod, 120000u);
  EXPECT_TRUE(kmm_SuidSystemKnown(five));
  Init();  // once only
  EXPECT_EQ(kmm_IdleTimerTestCalls().starts, 1u);
}

TEST_F(KmmSuidTableTest, FollowsTheChannel) {
  kmm_SuidFindOrAdd(0xABCDE, 0x123, 1);
  EXPECT_EQ(kmm_SuidCount(), 0u) << "nothing before the table is built";
  Init();
  // Network 1 becomes trunked once the table is built.
  WriteFields({{{0x1C800, 1}, {3, 16}}, {{0x1C801, 1}, {9, 32}}});
  RunOnTask(TASK_PERS, [] { kmm_OnChannelChange(2); });
  EXPECT_EQ(Current(), SuidOf(1));
  RunOnTask(TASK_PERS, [] { kmm_OnChannelChange(0); });
  EXPECT_EQ(Current(), KmmBytes{}) << "a conventional network: none current";
  uint8_t loaded = 7;
  uint8_t suid[KMM_SUID_BYTES];
  EXPECT_FALSE(kmm_SuidCurrent(&loaded, suid));
  EXPECT_EQ(KmmBytes(suid, suid + 7), KmmBytes(7, 0)) << "the spare entry";
  const uint16_t before = kmm_SuidCount();
  RunOnTask(TASK_PERS, [] { kmm_OnChannelChange(1); });
  EXPECT_EQ(Current(), SuidOf(9)) << "a new trunked SUID is appended and current";
  EXPECT_EQ(kmm_SuidCount(), before + 1);
  // A zero part adds nothing and makes none current.
  kmm_SuidFindOrAdd(0xABCDE, 0x123, 0);
  EXPECT_EQ(Current(), KmmBytes{});
  EXPECT_EQ(kmm_SuidCount(), before + 1);
  // 20 entries at most: the 21st is not added and none is current.
  for (uint32_t unit = 100; kmm_SuidCount() < KMM_SUID_ENTRIES; ++unit) kmm_SuidFindOrAdd(0xABCDE, 0x123, unit);
  kmm_SuidFindOrAdd(0xABCDE, 0x123, 99);
  EXPECT_EQ(kmm_SuidCount(), KMM_SUID_ENTRIES);
  EXPECT_EQ(Current(), KmmBytes{});
  kmm_SuidFindOrAdd(0xABCDE, 0x123, 9);
  EXPECT_EQ(Current(), SuidOf(9)) << "a held SUID is still found";
}

// Supervision's hook is in the slot first (installed the way supervision
// does it at the services start); the table's runs, then it.
std::vector<std::pair<char, uint16_t>> g_hookOrder;
void SupervisionStandIn(uint16_t channel) {
  uint8_t suid[KMM_SUID_BYTES];
  g_hookOrder.push_back({kmm_SuidCurrent(nullptr, suid) ? 'T' : 'N', channel});
  sup_SetChannel(channel);
}

TEST_F(KmmSuidTableTest, ChainsTheDisplacedHook) {
  RunOnTask(TASK_PERS, [] { call_SetChannelCallback(SupervisionStandIn); });
  g_hookOrder.clear();
  Init();
  EXPECT_TRUE(g_hookOrder.empty()) << "the first pass runs the table's work alone";
  RunOnTask(TASK_PERS, [] { trk_SelectChannel(2, 2, 1, 0, 0, 0); });
  ASSERT_FALSE(g_hookOrder.empty());
  EXPECT_EQ(g_hookOrder.back(), std::make_pair('T', uint16_t{2})) << "after the table made the SUID current";
  EXPECT_EQ(Current(), SuidOf(1));
  RunOnTask(TASK_PERS, [] { (void)trk_SetChannelChangeCallback(nullptr, nullptr); });
}

}  // namespace

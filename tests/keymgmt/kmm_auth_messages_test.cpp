// Load and Delete Authentication Key (messages 40 and 42) through the real
// engine on the factory's SUIDs: the answers 41 and 43 with their statuses,
// the keys then held and the entries' keyLoaded marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keymgmt/kmm_auth_keys.h"
#include "keymgmt/kmm_suid_table.h"
#include "tests/keymgmt/kmm_key_load_fixture.h"

namespace {

using namespace kmm_load;

// The factory's trunked network: WACN 0xABCDE, System 0x123, unit 1.
const KmmBytes kOwnSuid = {0xAB, 0xCD, 0xE1, 0x23, 0x00, 0x00, 0x01};
const KmmBytes kOtherUnit = {0xAB, 0xCD, 0xE1, 0x23, 0x00, 0x00, 0x02};
const KmmBytes kOtherSystem = {0xAB, 0xCD, 0xE1, 0x24, 0x00, 0x00, 0x01};
const KmmBytes kNoSuid(7, 0);
const KmmBytes kAuthKey = Series(0x40, 16);

class KmmAuthMessagesTest : public KmmKeyLoadMessagesTest {
 protected:
  void SetUp() override {
    KmmKeyLoadMessagesTest::SetUp();
    kmm_IdleTimerTestReset();
    RunOnTask(TASK_PERS, [] {
      kmm_SuidTableInit();
      kmm_SuidFindOrAdd(0xABCDE, 0x123, 1);
    });
    ASSERT_EQ(kmm_SuidCount(), 1u);
  }
  static KmmBytes Load(uint8_t flags, const KmmBytes& suid, uint8_t algorithm = 0x85, size_t prefix = 4) {
    return LoadCat({KmmBytes(prefix, 0xEE), {flags}, suid, {algorithm, 16}, kAuthKey});
  }
  static uint8_t Loaded() {
    bool current = false;
    uint8_t loaded = 0;
    uint8_t suid[KMM_SUID_BYTES];
    EXPECT_TRUE(kmm_SuidAt(0, &current, &loaded, suid));
    return loaded;
  }
  static bool Held(const KmmBytes& suid) {
    uint8_t s[KMM_SUID_BYTES];
    std::copy(suid.begin(), suid.end(), s);
    return kmm_SuidKeyFind(s) != KMM_SUID_NONE;
  }
};

TEST_F(KmmAuthMessagesTest, LoadTable) {
  struct Row {
    const char* name;
    KmmBytes body;
    KmmBytes answer;
    uint8_t loaded;
  };
  const std::vector<Row> rows = {
      {"algorithm 0x84", Load(1, kOwnSuid, 0x84), LoadCat({{0}, kOwnSuid, {9}}), 0},
      {"unknown system", Load(1, kOtherSystem), LoadCat({{0}, kOtherSystem, {14}}), 0},
      {"known system, other unit", Load(1, kOtherUnit), LoadCat({{0}, kOtherUnit, {15}}), 0},
      {"the given SUID", Load(1, kOwnSuid), LoadCat({{1}, kOwnSuid, {0}}), 1},
      {"the current SUID, 13-byte prefix", Load(0, kOtherUnit, 0x85, 13), LoadCat({{1}, kOwnSuid, {0}}), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Receive(ToRadio(40, row.body));
    EXPECT_EQ(Answers(), std::vector<std::string>{FromRadio(41, row.answer)});
    EXPECT_EQ(Loaded(), row.loaded);
    EXPECT_EQ(Held(kOwnSuid), row.loaded == 1);
    EXPECT_FALSE(Held(kOtherUnit));
  }
  // No current SUID (a conventional channel): 15 with the none entry's SUID.
  RunOnTask(TASK_PERS, [] { kmm_SuidFindOrAdd(0, 0, 0); });
  Receive(ToRadio(40, Load(0, kOwnSuid)));
  EXPECT_EQ(Answers(), std::vector<std::string>{FromRadio(41, LoadCat({{0}, kNoSuid, {15}}))});
}

TEST_F(KmmAuthMessagesTest, StoreFullAndDeletes) {
  // Seven other identities fill the store with ours.
  RunOnTask(TASK_PERS, [] {
    const uint8_t key[KMM_AUTH_KEY_BYTES] = {1};
    for (uint32_t unit = 10; unit < 17; ++unit) ASSERT_TRUE(kmm_AuthKeyStore(key, SuidIdentity{unit, 0x123, 0xABCDE}));
    ASSERT_TRUE(kmm_AuthKeyStore(key, SuidIdentity{11, 0x123, 0xABCDF}));
  });
  Receive(ToRadio(40, Load(1, kOwnSuid)));
  EXPECT_EQ(Answers(), std::vector<std::string>{FromRadio(41, LoadCat({{0}, kOwnSuid, {5}}))});
  EXPECT_EQ(Loaded(), 0);
  // Every key: an all-zero SUID and the count.
  Receive(ToRadio(42, LoadCat({{0x02}, kOtherUnit})));
  EXPECT_EQ(Answers(), std::vector<std::string>{FromRadio(43, LoadCat({kNoSuid, {0x00, 0x08, 0x00}}))});
  Receive(ToRadio(42, LoadCat({{0x02}, kOtherUnit})));
  EXPECT_EQ(Answers(), std::vector<std::string>{FromRadio(43, LoadCat({kNoSuid, {0x00, 0x00, 0x01}}))});
  // A single delete by the given SUID and by the current one.
  struct Row {
    const char* name;
    KmmBytes body;
    bool stored_first;
    KmmBytes answer;
  };
  const std::vector<Row> rows = {
      {"given, held", LoadCat({{0x01}, kOwnSuid}), true, LoadCat({kOwnSuid, {0x00, 0x01, 0x00}})},
      {"given, not held", LoadCat({{0x01}, kOwnSuid}), false, LoadCat({kOwnSuid, {0x00, 0x00, 0x01}})},
      {"given, unknown system", LoadCat({{0x01}, kOtherSystem}), true, LoadCat({kOtherSystem, {0x00, 0x00, 14}})},
      {"given, other unit", LoadCat({{0x01}, kOtherUnit}), true, LoadCat({kOtherUnit, {0x00, 0x00, 15}})},
      {"current, held", LoadCat({{0x00}, kOtherUnit}), true, LoadCat({kOwnSuid, {0x00, 0x01, 0x00}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.stored_first) {
      Receive(ToRadio(40, Load(1, kOwnSuid)));
      ASSERT_EQ(Answers().size(), 1u);
      ASSERT_EQ(Loaded(), 1);
    }
    Receive(ToRadio(42, row.body));
    EXPECT_EQ(Answers(), std::vector<std::string>{FromRadio(43, row.answer)});
    const bool deleted = row.answer[row.answer.size() - 2] == 1;
    EXPECT_EQ(Held(kOwnSuid), row.stored_first && !deleted);
    EXPECT_EQ(Loaded(), Held(kOwnSuid) ? 1 : 0);
    Receive(ToRadio(42, LoadCat({{0x02}, kNoSuid})));
    (void)Answers();
  }
  // No current SUID: 14 with the none entry's SUID.
  RunOnTask(TASK_PERS, [] { kmm_SuidFindOrAdd(0, 0, 0); });
  Receive(ToRadio(42, LoadCat({{0x00}, kOwnSuid})));
  EXPECT_EQ(Answers(), std::vector<std::string>{FromRadio(43, LoadCat({kNoSuid, {0x00, 0x00, 14}}))});
}

}  // namespace

// Roaming system list on a booted radio with a codeplug that lists systems:
// the cache's size and reload rule, the list flag of a network, the class
// and registration option of the current and of unlisted systems, the
// System ID family, and the codeplug walks with the name search.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cp/core/shared_state.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "tests/trunking/roaming_kit.h"
#include "trunking/roaming_list.h"
#include "trunking/trk_network_setup.h"

namespace roaming_list_test {

constexpr uint32_t kWacnA = 0xBEE00;
constexpr uint32_t kWacnB = 0xBEE01;

// Network 0: list key 5, has a list: systems 0 (0x12F, class 1) and 1
// (0x456, class 2); a membership whose system record lies beyond table
// 0x1E3 is passed over. Network 1: key 7 carries a membership, but its list
// flag is 0. Network 2: has the flag, but no membership carries its key 9.
// Network 0's own system registers with option 2.
const FcInstance& ListedInstance() {
  return RoamingKitInstanceWith({{0xE2, 4}, {0xE3, 3}}, {
      {0x1E62C, 0, 1, nullptr, nullptr, 0},     {0x11526, 0, 5, nullptr, nullptr, 0},
      {0x1E631, 0, 2, nullptr, nullptr, 0},     {0x11526, 1, 7, nullptr, nullptr, 0},
      {0x1E62C, 1, 0, nullptr, nullptr, 0},
      {0x1E62C, 2, 1, nullptr, nullptr, 0},     {0x11526, 2, 9, nullptr, nullptr, 0},
      // Memberships, sorted by key.
      {0x1E200, 0, 5, nullptr, nullptr, 0},     {0x1E201, 0, 0, nullptr, nullptr, 0},
      {0x1E202, 0, 1, nullptr, nullptr, 0},     {0x1E200, 1, 5, nullptr, nullptr, 0},
      {0x1E201, 1, 1, nullptr, nullptr, 0},     {0x1E202, 1, 2, nullptr, nullptr, 0},
      {0x1E200, 2, 5, nullptr, nullptr, 0},     {0x1E201, 2, 200, nullptr, nullptr, 0},
      {0x1E200, 3, 7, nullptr, nullptr, 0},     {0x1E201, 3, 2, nullptr, nullptr, 0},
      {0x1E202, 3, 1, nullptr, nullptr, 0},     {0x1E202, 2, 0, nullptr, nullptr, 0},
      // Systems.
      {0x1E301, 0, 0, "NORTH", nullptr, 0},     {0x1E302, 0, kWacnA, nullptr, nullptr, 0},
      {0x1E303, 0, 0x12F, nullptr, nullptr, 0}, {0x1E305, 0, 7, nullptr, nullptr, 0},
      {0x1E304, 0, 0, nullptr, nullptr, 0},
      {0x1E308, 0, 1, nullptr, nullptr, 0},     {0x1E301, 1, 0, "SOUTHERN", nullptr, 0},
      {0x1E302, 1, kWacnB, nullptr, nullptr, 0}, {0x1E303, 1, 0x456, nullptr, nullptr, 0},
      {0x1E304, 1, 1, nullptr, nullptr, 0},     {0x1E308, 1, 0, nullptr, nullptr, 0},
      {0x1E301, 2, 0, "WEST", nullptr, 0},
      {0x1E302, 2, kWacnA, nullptr, nullptr, 0}, {0x1E303, 2, 0x133, nullptr, nullptr, 0},
  });
}

class RoamingListTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    ASSERT_EQ(BuildCodeplugInstance(1, ListedInstance()), 0u);
    Cp([] {
      cp_SharedStateModify()->NetworkType = 3;
      trk_NetworkSetupTestSetHome({kWacnA, 0x12F, 1, 1});
      trk_ClearSystemList();
    });
    tk::ClearLogs();
  }
  static void Cp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
};

TEST_F(RoamingListTest, CacheLoadsOnlyForAnotherNetworkAndAnswersItsQuestions) {
  Cp([] {
    ASSERT_TRUE(trk_LoadSystemList(0));
    TrkRoamingListView v = trk_RoamingListTestView();
    EXPECT_EQ(v.count, 2u) << "the membership without a system record is passed over";
    EXPECT_EQ(v.capacity, 4u);
    EXPECT_EQ(v.entries[1].systemId, 0x456u);
    EXPECT_EQ(v.entries[1].optionA, 1u);
    EXPECT_EQ(v.entries[0].optionB, 7u);
    EXPECT_TRUE(trk_LoadSystemList(0));
    EXPECT_EQ(trk_RoamingListTestView().loads, 1u) << "the same network reads nothing";

    EXPECT_TRUE(trk_IsSystemListed(0x456, kWacnB));
    EXPECT_FALSE(trk_IsSystemListed(0x456, kWacnA));
    EXPECT_EQ(trk_SystemClass(0x456, kWacnB), 2u);
    EXPECT_EQ(trk_SystemClass(0x12F, kWacnA), 0u) << "the current system, though listed with class 1";
    EXPECT_EQ(trk_SystemRegistrationOption(0x12F, kWacnA), 2u) << "the configured network's field";
    EXPECT_EQ(trk_SystemRegistrationOption(0x456, kWacnB), 0u);
    EXPECT_TRUE(trk_SystemListHasOptionA());
    SystemListIterator it{};
    std::vector<uint16_t> seen;
    for (bool more = trk_SystemListFirst(&it); more; more = trk_SystemListNext(&it)) seen.push_back(it.system.systemId);
    EXPECT_EQ(seen, (std::vector<uint16_t>{0x12F, 0x456}));
  });
  EXPECT_FALSE(tk::Logged(TRK_LOG_SYSTEM_CLASS_UNLISTED));
  Cp([] {
    EXPECT_EQ(trk_SystemClass(0x999, kWacnB), 0u);
    EXPECT_EQ(trk_SystemRegistrationOption(0x999, kWacnB), 0u);
  });
  EXPECT_TRUE(tk::Logged(TRK_LOG_SYSTEM_CLASS_UNLISTED));
  EXPECT_TRUE(tk::Logged(TRK_LOG_SYSTEM_OPTION_UNLISTED));
  Cp([] {
    // Bits 4..11: 0x123 is of 0x12F's family, not of 0x133's (not listed here).
    EXPECT_TRUE(trk_SystemIdFamilyListed(0x123));
    EXPECT_FALSE(trk_SystemIdFamilyListed(0x133));
    // Off a trunked network the cache is not usable.
    cp_SharedStateModify()->NetworkType = 1;
    EXPECT_FALSE(trk_SystemListUsable());
    EXPECT_FALSE(trk_IsSystemListed(0x456, kWacnB));
    cp_SharedStateModify()->NetworkType = 3;
    // Network 1: memberships carry its key, but it has no list.
    EXPECT_FALSE(trk_LoadSystemList(1));
    EXPECT_EQ(trk_RoamingListTestView().entries, nullptr);
    EXPECT_FALSE(trk_LoadSystemList(2)) << "no membership carries its key";
    EXPECT_FALSE(trk_IsSystemListed(0x456, kWacnB));
  });
}

TEST_F(RoamingListTest, CodeplugWalksAndTheNameSearch) {
  Cp([] {
    SystemListCursor c{};
    ASSERT_TRUE(trk_SystemListStartFull(&c, 0));
    EXPECT_EQ(c.systemId, 0x12Fu);
    EXPECT_EQ(c.systemClass, 1u);
    EXPECT_EQ(c.optionB, 7u);
    ASSERT_TRUE(trk_SystemListStep(&c));
    EXPECT_EQ(c.wacn, kWacnB);
    EXPECT_FALSE(trk_SystemListStep(&c)) << "the third membership has no system record";
    EXPECT_FALSE(trk_SystemListStart(&c, 1));

    EXPECT_EQ(trk_FindSystemClass(0x456, kWacnB, 0), 2u);
    EXPECT_EQ(trk_FindSystemClass(0x133, kWacnA, 0), 0u);
    EXPECT_EQ(trk_FindSystemClass(0x133, kWacnA, 1), 0u) << "network 1 has no list";
    struct Case {
      uint16_t maxLen;
      const char* want;
    };
    for (const Case& n : {Case{20, "SOUTHERN"}, Case{9, "SOUTHERN"}, Case{4, "SOU"}, Case{1, ""}}) {
      SCOPED_TRACE(n.maxLen);
      char buf[24];
      std::memset(buf, 'x', sizeof buf);
      EXPECT_EQ(trk_FindSystemName(0x456, kWacnB, 0, n.maxLen, buf), std::strlen(n.want));
      EXPECT_STREQ(buf, n.want);
    }
    char buf[8] = "x";
    EXPECT_EQ(trk_FindSystemName(0x457, kWacnB, 0, sizeof buf, buf), 0u);
    EXPECT_STREQ(buf, "");
  });
}

}  // namespace roaming_list_test

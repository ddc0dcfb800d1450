// The P25 scan member registry over a built scan list: which members are
// listed (P25 only, each entry once), their home identities, the class
// queries, the current member and removal, and the release.
#include <gtest/gtest.h>

#include "tests/cp/network_fixture.h"
#include "trunking/scan_members.h"

namespace scan_members_test {

// Entries 0..5 sit on channels 0..5: 0 and 1 on the trunked network 2,
// 2 and 3 on the P25 conventional network 1, 4 and 5 on the analog
// network 0. Channel c names talkgroup record c.
constexpr uint16_t kHome = 0;  // the selected entry, trunked
constexpr uint16_t kListedTrunked = 1;
constexpr uint16_t kConvA = 2;
constexpr uint16_t kConvB = 3;
constexpr uint16_t kAnalogA = 4;
constexpr uint16_t kAnalogB = 5;

class ScanMembersTest : public NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    Rows rows = {{{0x1C800, 0}, 1}, {{0x1C800, 1}, 0}, {{0x1C800, 2}, 3}};
    for (uint16_t c = 0; c < 6; ++c) {
      rows[{0x10518, c}] = c < 2 ? 2 : c < 4 ? 1 : 0;
      rows[{0x10510, c}] = 400'000'000u + 25'000u * c;
      rows[{0x10511, c}] = 10u + c;
      rows[{0x10513, c}] = 0;
      rows[{0x10701, c}] = c;
      rows[{0x10525, c}] = c;
      rows[{0x1CA02, c}] = 100 + c;  // talkgroup
      rows[{0x1CA01, c}] = 7;        // System ID of a trunked channel's record
      rows[{0x1CA00, c}] = 9;        // WACN of a trunked channel's record
    }
    // Conventional channels take System ID and WACN from their network.
    for (uint16_t n = 0; n < 3; ++n) {
      rows[{0x1E600, n}] = n == 1 ? 5 : 0;
      rows[{0x1E601, n}] = n == 1 ? 6 : 0;
    }
    // Entry 0 shares talkgroup 101 / System 7 / WACN 9 with entry 1.
    rows[{0x1CA02, 0}] = 101;
    // List 0: priority-1 entry 3 (kind 1), include the selected entry; the
    // members 1, 2, 4, 2 again, 3 and 5.
    rows[{0x11007, 0}] = 1;
    rows[{0x11008, 0}] = 0;
    rows[{0x1100C, 0}] = 1;
    rows[{0x11016, 0}] = kConvB;
    Ring(&rows, 0, 1, {{kListedTrunked, 0}, {kConvA, 0}, {kAnalogA, 0}, {kConvA, 0}, {kConvB, 0}, {kAnalogB, 0}});
    Build(rows, {{5, 6}, {7, 6}, {16, 2}, {18, 10}, {200, 3}, {202, 6}});
  }
  void TearDown() override {
    OnPers([] { trk_ScanMembersFree(); });
    NetworkFixture::TearDown();
  }
  static void OnPers(const std::function<void()>& fn) { RunOnTask(TASK_PERS, fn); }
  static uint16_t BuildList() {
    uint16_t n = 0;
    OnPers([&n] { n = trk_ScanMembersBuild(0, kHome); });
    return n;
  }
  static std::vector<uint16_t> Listed() {
    std::vector<uint16_t> out;
    for (uint16_t i = 0; trk_ScanMemberAt(i) != nullptr; ++i) out.push_back(trk_ScanMemberAt(i)->entry);
    return out;
  }
};

TEST_F(ScanMembersTest, BuildListsP25MembersOnceWithTheirHomeIdentity) {
  // Slots: priority 3, members 1 2 4 2 3 5, home 0: the scan core's answer.
  EXPECT_EQ(BuildList(), 8);
  EXPECT_EQ(Listed(), (std::vector<uint16_t>{kConvB, kListedTrunked, kConvA, kHome}))
      << "analog members are never listed, a repeated entry once";
  EXPECT_EQ(trk_ScanMemberCount(), 4);
  const ScanMemberEntry* trunked = trk_ScanMemberAt(1);
  EXPECT_EQ(trunked->networkType, 3u);
  EXPECT_EQ(trunked->identity, (TrkHomeIdentity{101, 7, 9}));
  const ScanMemberEntry* conv = trk_ScanMemberAt(2);
  EXPECT_EQ(conv->networkType, 0u);
  EXPECT_EQ(conv->identity, (TrkHomeIdentity{102, 5, 6})) << "System ID and WACN of the conventional network";

  // Building again empties the registry first.
  EXPECT_EQ(BuildList(), 8);
  EXPECT_EQ(trk_ScanMemberCount(), 4);
}

TEST_F(ScanMembersTest, ClassQueriesOrOverGroupsAndTakeTheFirstInScanOrder) {
  BuildList();
  struct Case {
    const char* name;
    std::vector<uint16_t> groups;
    uint16_t system;
    uint32_t wacn;
    uint16_t want;
  };
  const Case cases[] = {
      // Entry 3 is priority-1 (1), entry 0 current (4), entry 1 other (8).
      {"priority-1 conventional member", {103}, 5, 6, 1},
      {"two entries share the group: current and other", {101}, 7, 9, 4 | 8},
      {"over several groups", {103, 101, 102}, 5, 6, 1 | 8},
      {"a listed group of another system does not count", {101, 103}, 7, 9, 4 | 8},
      {"System ID differs", {103}, 7, 6, 0},
      {"WACN differs", {103}, 5, 9, 0},
      {"an analog member's group", {104}, 0, 0, 0},
      {"no groups", {}, 5, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trk_ScanClassForGroups(static_cast<uint16_t>(c.groups.size()), c.groups.data(), c.system, c.wacn),
              c.want);
  }
  const Sgid one = {103, 5, 6};
  EXPECT_EQ(trk_ScanClassForGroup(&one), 1);

  // Identity: the first scan member with it, in scan order (entry 1, a
  // member, comes before the home entry 0).
  const TrkHomeIdentity shared = {101, 7, 9};
  EXPECT_EQ(trk_ScanClassForIdentity(&shared), 8);
  EXPECT_TRUE(trk_ScanHasIdentity(&shared));
  const TrkHomeIdentity analog = {104, 0, 0};
  EXPECT_EQ(trk_ScanClassForIdentity(&analog), 0);
  EXPECT_FALSE(trk_ScanHasIdentity(&analog));
  const TrkHomeIdentity other_system = {102, 7, 9};
  EXPECT_FALSE(trk_ScanHasIdentity(&other_system)) << "the whole identity must match";
}

TEST_F(ScanMembersTest, SetCurrentDropsAMemberThatLeftTheScanAndRemoveFollowsTheCore) {
  BuildList();
  EXPECT_TRUE(trk_ScanCurrentIsTrunked());

  // Entry 2 becomes current: entry 0 was only the current member and left.
  OnPers([] { trk_ScanMemberSetCurrent(kConvA); });
  EXPECT_EQ(cp_ScanHomeEntryGet(), kConvA);
  EXPECT_EQ(Listed(), (std::vector<uint16_t>{kConvB, kListedTrunked, kConvA}));
  EXPECT_FALSE(trk_ScanCurrentIsTrunked());

  // Entry 0 again: entry 2 is still a member and stays.
  OnPers([] { trk_ScanMemberSetCurrent(kHome); });
  EXPECT_EQ(Listed(), (std::vector<uint16_t>{kConvB, kListedTrunked, kConvA, kHome}));
  EXPECT_TRUE(trk_ScanCurrentIsTrunked());

  // An analog entry as current is not listed; the trunked one left.
  OnPers([] { trk_ScanMemberSetCurrent(kAnalogB); });
  EXPECT_EQ(Listed(), (std::vector<uint16_t>{kConvB, kListedTrunked, kConvA}));
  EXPECT_FALSE(trk_ScanCurrentIsTrunked());

  // Removal: both slots of entry 2 go from the scan core, and its entry
  // here; the current member is not the core's to remove, so it stays.
  OnPers([] { trk_ScanMemberRemove(kConvA); });
  EXPECT_FALSE(cp_ScanListContains(kConvA));
  EXPECT_EQ(Listed(), (std::vector<uint16_t>{kConvB, kListedTrunked}));
  OnPers([] { trk_ScanMemberSetCurrent(kHome); });
  OnPers([] { trk_ScanMemberRemove(kHome); });
  EXPECT_EQ(Listed(), (std::vector<uint16_t>{kConvB, kListedTrunked, kHome}));
}

TEST_F(ScanMembersTest, FreeReleasesTheListAndTheScanCore) {
  BuildList();
  OnPers([] { trk_ScanMembersFree(); });
  EXPECT_EQ(trk_ScanMemberCount(), 0);
  EXPECT_EQ(cp_ScanListSlots(), nullptr);
  const TrkHomeIdentity shared = {101, 7, 9};
  const uint16_t group = 101;
  EXPECT_FALSE(trk_ScanHasIdentity(&shared));
  EXPECT_EQ(trk_ScanClassForIdentity(&shared), 0);
  EXPECT_EQ(trk_ScanClassForGroups(1, &group, 7, 9), 0);
  EXPECT_FALSE(trk_ScanCurrentIsTrunked());
  // Without a list a current member is not listed (and freeing twice is
  // harmless).
  OnPers([] { trk_ScanMemberSetCurrent(kListedTrunked); });
  EXPECT_EQ(trk_ScanMemberCount(), 0);
  OnPers([] { trk_ScanMembersFree(); });
}

}  // namespace scan_members_test

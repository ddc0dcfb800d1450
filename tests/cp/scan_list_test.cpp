// Scan lists built from the codeplug: the layout of priority, member and home
// slots, nested vote lists, the guards of the member ring walks, the fatal
// totals, the walks, nuisance removal, expansion at home and the distinct
// count.
#include <gtest/gtest.h>

#include "tests/cp/network_fixture.h"

namespace {

constexpr uint16_t kSel = 77;   // the selected entry
constexpr uint8_t kLists = 16;  // table 0x110
constexpr uint8_t kNodes = 18;  // table 0x112

class ScanListTest : public NetworkFixture {
 protected:
  // List 0 with the kinds, include-selected and its members; more lists and
  // nodes as rows adds.
  void List(uint32_t p1, uint32_t p2, uint32_t incl, const std::vector<Member>& members, Rows more = {},
            uint16_t nodes = 40) {
    Rows rows = {{{0x11007, 0}, p1}, {{0x11008, 0}, p2}, {{0x1100C, 0}, incl}, {{0x11016, 0}, 20}, {{0x11017, 0}, 21}};
    Ring(&rows, 0, 1, members);
    for (const auto& [k, v] : more) rows[k] = v;
    Build(rows, {{kLists, 4}, {kNodes, nodes}});
  }
  uint16_t Load(uint16_t selected = kSel) {
    uint16_t total = 0;
    OnCp([&] { total = cp_ScanListBuild(0, selected); });
    return total;
  }
  // Entries of the slots up to and including the home slot.
  static std::vector<uint16_t> Slots() {
    const ScanMember* s = cp_ScanListSlots();
    std::vector<uint16_t> out;
    for (uint16_t i = 0; s != nullptr && i <= cp_ScanListIndexGet().home_pos && i < SCAN_LIST_CAPACITY; ++i)
      out.push_back(s[i].entry);
    return out;
  }
};

constexpr uint16_t E = SCAN_NONE;

TEST_F(ScanListTest, LayoutAndClassByPriorityKinds) {
  struct Case {
    uint32_t p1, p2, incl;
    std::vector<uint16_t> slots;
    uint16_t total;
    uint16_t class_sel, class_20, class_21;
  };
  const Case cases[] = {
      {0, 0, 1, {10, 11, kSel}, 3, 4, 8, 8},
      {1, 0, 0, {20, 10, 11, kSel}, 3, 8, 1, 8},
      {3, 0, 1, {20, 10, 11, kSel}, 4, 4, 1, 8},
      {0, 3, 1, {21, 10, 11, kSel}, 4, 4, 8, 2},
      {2, 0, 1, {kSel, 10, 11, kSel}, 4, 5, 8, 8},
      {1, 1, 1, {20, 21, 10, 11, kSel}, 5, 4, 1, 2},
      // A kind above 3 counts as a priority member but takes no slot: the
      // home slot stays at priority count + deep count.
      {4, 0, 1, {10, 11, E, kSel}, 4, 4, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p1 << " " << c.p2 << " " << c.incl);
    List(c.p1, c.p2, c.incl, {{10, 0}, {11, 0}});
    EXPECT_EQ(Load(), c.total);
    EXPECT_EQ(Slots(), c.slots);
    EXPECT_EQ(cp_ScanChannelClass(kSel), c.class_sel);
    EXPECT_EQ(cp_ScanChannelClass(20), c.class_20);
    EXPECT_EQ(cp_ScanChannelClass(21), c.class_21);
    EXPECT_EQ(cp_ScanHomeEntryGet(), kSel);
  }
  OnCp([] { cp_ScanListClear(); });
  EXPECT_EQ(cp_ScanChannelClass(kSel), 0u);
  EXPECT_EQ(cp_ScanHomeEntryGet(), SCAN_NONE);
}

TEST_F(ScanListTest, NestedVoteListsAndRingGuards) {
  // Node kind 1 names list 1, whose members come in with kind 1 and list 1.
  Rows more;
  Ring(&more, 1, 10, {{30, 0}, {31, 5}});
  List(0, 0, 1, {{10, 0}, {1, 1}, {11, 0}}, more);
  EXPECT_EQ(Load(), 5u);
  EXPECT_EQ(Slots(), (std::vector<uint16_t>{10, 30, 31, 11, kSel}));
  const ScanMember* s = cp_ScanListSlots();
  EXPECT_EQ(s[1].kind, 1u);
  EXPECT_EQ(s[1].list, 1u);
  EXPECT_EQ(s[2].kind, 1u) << "the nested nodes' own kinds are not looked at";
  EXPECT_EQ(s[3].list, 0u);

  // A nested list with head 0 adds nothing; the home slot follows the count.
  Rows empty = {{{0x11019, 1}, 0}};
  List(0, 0, 1, {{10, 0}, {1, 1}}, empty);
  EXPECT_EQ(Load(), 2u);
  EXPECT_EQ(Slots(), (std::vector<uint16_t>{10, kSel}));

  // A ring that loops without coming back to its head (1 -> 2 -> 3 -> 2):
  // the walk ends at the node table's size, the slots at the deep count.
  Rows loop;
  List(0, 0, 1, {{10, 0}, {11, 0}, {12, 0}}, loop, 6);
  Rows bad = {{{0x11202, 3}, 2}};
  List(0, 0, 1, {{10, 0}, {11, 0}, {12, 0}}, bad, 6);
  const uint16_t total = Load();
  EXPECT_EQ(cp_ScanListIndexGet().home_pos, cp_ScanListIndexGet().deep_count);
  EXPECT_EQ(total, cp_ScanListIndexGet().deep_count + 1);
  EXPECT_EQ(Slots().back(), kSel);
}

TEST_F(ScanListTest, TotalsOfZeroAndAboveCapacityStopTheRadio) {
  List(0, 0, 0, {});
  EXPECT_FATAL(Load(), 0u, 0u);
  TearDown();
  SetUp();
  // Two references to a 102-member list and one plain member: 205 + home.
  Rows more;
  std::vector<Member> big(102, Member{50, 0});
  Ring(&more, 1, 10, big);
  List(0, 0, 1, {{1, 1}, {1, 1}, {11, 0}}, more, 120);
  EXPECT_FATAL(Load(), 206u, 0u);
  TearDown();
  SetUp();
  List(0, 0, 0, {{1, 1}, {1, 1}, {11, 0}}, more, 120);
  EXPECT_EQ(Load(), 205u) << "without the home slot it fits";
}

TEST_F(ScanListTest, WalksRemovalAndDistinctCount) {
  List(1, 0, 1, {{10, 0}, {kSel, 0}, {10, 0}});
  ASSERT_EQ(Load(), 5u);
  uint16_t cursor = 9;
  EXPECT_EQ(cp_ScanMemberFirst(&cursor), 20u);
  EXPECT_EQ(cursor, 0u);
  std::vector<uint16_t> seen;
  for (uint16_t e = cp_ScanMemberNext(&cursor); e != SCAN_NONE; e = cp_ScanMemberNext(&cursor)) seen.push_back(e);
  EXPECT_EQ(seen, (std::vector<uint16_t>{10, kSel, 10, kSel}));
  EXPECT_EQ(cursor, 4u);
  EXPECT_EQ(cp_ScanMemberNext(&cursor), SCAN_NONE) << "the end again";
  EXPECT_EQ(cursor, 4u) << "the cursor stays";
  EXPECT_EQ(cp_ScanPriorityFirst(&cursor), 20u);
  EXPECT_EQ(cp_ScanPriorityNext(&cursor), SCAN_NONE);
  EXPECT_EQ(cp_ScanDistinctCountGet(), 3u);
  EXPECT_TRUE(cp_ScanListContains(kSel));
  EXPECT_EQ(cp_ScanMemberFind(21).entry, SCAN_NONE);
  // Nuisance removal of the selected entry keeps the home slot.
  uint16_t removed = 0;
  OnCp([&] { removed = cp_ScanMemberRemoveAll(kSel); });
  EXPECT_EQ(removed, 1u);
  EXPECT_EQ(Slots(), (std::vector<uint16_t>{20, 10, E, 10, kSel}));
  OnCp([&] { removed = cp_ScanMemberRemoveAll(10); });
  EXPECT_EQ(removed, 2u);
  EXPECT_EQ(cp_ScanDistinctCountGet(), 2u);
}

TEST_F(ScanListTest, VoteListAtHomeExpandCollapse) {
  // List 2 is a vote list of three members placed at zone 5 under number 77;
  // list 3 one of ten members.
  Rows more = {{{0x11002, 2}, 1}, {{0x11021, 2}, 5}, {{0x11020, 2}, kSel}, {{0x11103, 0}, 1},
               {{0x11021, 3}, 6}, {{0x11021, 1}, 1}, {{0x11021, 0}, 0}};  // sorted on the zone key
  Ring(&more, 2, 20, {{40, 0}, {41, 0}, {42, 0}});
  Ring(&more, 3, 30, {{50, 0}, {51, 0}, {52, 0}, {53, 0}, {54, 0}, {55, 0}, {56, 0}, {57, 0}, {58, 0}, {59, 0}});
  List(0, 0, 1, {{10, 0}}, more);
  EXPECT_EQ(Load(), 2u) << "no zone shown: H is 1";
  ui_ZoneOverrideSet(5);
  EXPECT_EQ(Load(), 4u) << "H is the member count of the vote list at the shown zone";
  uint16_t first = 0;
  OnCp([&] { first = cp_ScanListExpandHome(2); });
  EXPECT_EQ(first, 40u);
  EXPECT_EQ(cp_ScanListCountGet(), 6u);
  const ScanMember home = cp_ScanMemberAt(cp_ScanListIndexGet().home_pos);
  EXPECT_EQ(home.entry, 40u);
  EXPECT_EQ(home.kind, 1u);
  EXPECT_EQ(home.list, 2u);
  // A new home collapses the expansion first.
  OnCp([] { cp_ScanListSetHome(90); });
  EXPECT_EQ(cp_ScanListCountGet(), 4u);
  EXPECT_EQ(cp_ScanHomeEntryGet(), 90u);
  EXPECT_EQ(cp_ScanMemberAt(cp_ScanListIndexGet().home_pos + 1).entry, SCAN_NONE);
}

TEST_F(ScanListTest, ExpansionThatDoesNotFitWritesNothing) {
  // 97 members twice: 194 and the home slot make 195.
  Rows more;
  Ring(&more, 1, 10, std::vector<Member>(97, Member{50, 0}));
  Ring(&more, 3, 110, {{60, 0}, {61, 0}, {62, 0}, {63, 0}, {64, 0}, {65, 0}, {66, 0}, {67, 0}, {68, 0}, {69, 0}});
  List(0, 0, 1, {{1, 1}, {1, 1}}, more, 130);
  ASSERT_EQ(Load(), 195u);
  uint16_t first = 0;
  OnCp([&] { first = cp_ScanListExpandHome(3); });
  EXPECT_EQ(first, 60u);
  EXPECT_TRUE(tk::Logged(CP_LOG_SCAN_EXPAND_FULL));
  EXPECT_EQ(cp_ScanListCountGet(), 195u);
  EXPECT_EQ(cp_ScanHomeEntryGet(), kSel);
}

}  // namespace

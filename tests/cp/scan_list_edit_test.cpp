// Scan list editing written into the codeplug: every operation over small
// list fixtures (the result, every pool node's next and previous, the head
// and the exact writes), the mixed-network rules, the repaired add to an
// empty list, ring walks over damaged rings, posting, and the fatal stops.
#include <gtest/gtest.h>

#include "cp/scan/scan_list_edit.h"
#include "storage/block_manager.h"
#include "storage/codeplug_writer.h"
#include "tests/cp/network_fixture.h"

namespace {

// Entries 1..5 are on a conventional network, 6 and 7 on a P25 trunked one.
constexpr uint16_t kEntries = 8;
constexpr uint16_t kTrunkedA = 6;
constexpr uint16_t kTrunkedB = 7;

struct Node {
  uint16_t item, next, prev;
  bool operator==(const Node&) const = default;
};

struct Write {
  uint32_t id;
  uint16_t record;
  uint32_t value;
  bool operator==(const Write&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Node& n) {
  return os << "{" << n.item << "," << n.next << "," << n.prev << "}";
}
std::ostream& operator<<(std::ostream& os, const Write& w) {
  return os << "{" << std::hex << w.id << std::dec << "," << w.record << "," << w.value << "}";
}

uint32_t g_edit_result;
uint32_t g_edit_calls;
void Done(const uint32_t* result) {
  g_edit_result = *result;
  g_edit_calls++;
}

class ScanListEditTest : public NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    cp_ScanListEditTestReset();
    g_edit_result = 0xEE;
    g_edit_calls = 0;
  }

  // List 0 whose members are on nodes 1.. in ring order, with a pool of nodes
  // 1..pool (include-selected set, every node removable); rows in `more`
  // replace or add.
  void Plan(const std::vector<uint16_t>& items, uint16_t pool, const Rows& more = {}) {
    Rows rows = {{{0x1C800, 2}, 3}, {{0x11025, 0}, 1}, {{0x1102C, 0}, pool}, {{0x1100C, 0}, 1}};
    for (uint16_t e = 0; e < kEntries; ++e) {
      rows[{0x10701, e}] = e;
      rows[{0x10518, e}] = e >= kTrunkedA ? 2 : 1;
    }
    const auto k = static_cast<uint16_t>(items.size());
    rows[{0x11019, 0}] = k == 0 ? 0 : 1;
    for (uint16_t n = 1; n <= k; ++n) {
      rows[{0x11201, n}] = items[n - 1];
      rows[{0x11202, n}] = n == k ? 1 : n + 1;
      rows[{0x11203, n}] = n == 1 ? k : n - 1;
    }
    for (uint16_t n = 1; n <= pool + 1; ++n) {
      rows[{0x11204, n}] = 1;
      if (n <= k) continue;
      rows[{0x11201, n}] = 0;  // free
      rows[{0x11202, n}] = 0;
      rows[{0x11203, n}] = 0;
    }
    for (const auto& [key, v] : more) rows[key] = v;
    nodes_ = static_cast<uint16_t>(pool + 2);
    Build(rows, {{5, kEntries}, {7, kEntries}, {16, 2}, {18, nodes_}, {200, 3}});
  }

  uint32_t Edit(uint32_t op, uint16_t entry, void (*done)(const uint32_t*) = Done) {
    ScanListEditRequest r = {0, entry, op, done};
    OnCp([&r] { cp_ScanListEdit(&r); });
    return g_edit_result;
  }

  static uint32_t Field(uint32_t id, uint16_t record) { return db_ReadField(nullptr, id, record, 0, 32, 0, 0); }

  // Nodes 1..pool + 1 (the last one lies outside the pool).
  std::vector<Node> Nodes() const {
    std::vector<Node> out;
    for (uint16_t n = 1; n < nodes_; ++n) {
      out.push_back({static_cast<uint16_t>(Field(0x11201, n)), static_cast<uint16_t>(Field(0x11202, n)),
                     static_cast<uint16_t>(Field(0x11203, n))});
    }
    return out;
  }

  static std::vector<Write> Writes() {
    const ScanListEditWrite* w = nullptr;
    const uint32_t n = cp_ScanListEditWrites(&w);
    std::vector<Write> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back({w[i].id, w[i].record, w[i].value});
    return out;
  }

  uint16_t nodes_ = 0;
};

constexpr Node F = {0, 0, 0};  // a free node

TEST_F(ScanListEditTest, OperationsOverListFixtures) {
  struct Case {
    const char* name;
    std::vector<uint16_t> items;
    uint16_t pool;
    Rows more;
    uint32_t op;
    uint16_t entry;
    uint32_t result;
    uint16_t head;
    std::vector<Node> nodes;  // 1..pool + 1
    std::vector<Write> writes;
  };
  const Rows mixing = {{{0x11104, 0}, 1}};
  const Rows trunked_ok = {{{0x11031, 0}, 1}};
  const Rows trunked_mixing = {{{0x11031, 0}, 1}, {{0x11104, 0}, 1}};
  const Case cases[] = {
      // Add.
      {"add before the head",
       {1, 2},
       4,
       {},
       0,
       3,
       0,
       1,
       {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}, F, F},
       {{0x11201, 3, 3}, {0x11202, 3, 1}, {0x11203, 3, 2}, {0x11202, 2, 3}, {0x11203, 1, 3}}},
      {"add to a full pool", {1, 2}, 2, {}, 0, 3, 6, 1, {{1, 2, 2}, {2, 1, 1}, F}, {}},
      {"add, no free node in the pool",
       {1, 2},
       3,
       {{{0x11201, 3}, 5}, {{0x11202, 3}, 3}, {{0x11203, 3}, 3}},
       0,
       3,
       6,
       1,
       {{1, 2, 2}, {2, 1, 1}, {5, 3, 3}, F},
       {}},
      {"add trunked, list without trunked entries",
       {1, 2},
       4,
       {},
       0,
       kTrunkedA,
       14,
       1,
       {{1, 2, 2}, {2, 1, 1}, F, F, F},
       {}},
      {"add conventional to a trunked-only list, mixing off",
       {kTrunkedA, kTrunkedB},
       4,
       trunked_ok,
       0,
       3,
       14,
       1,
       {{kTrunkedA, 2, 2}, {kTrunkedB, 1, 1}, F, F, F},
       {}},
      {"add conventional to a trunked-only list, mixing on",
       {kTrunkedA, kTrunkedB},
       4,
       trunked_mixing,
       0,
       3,
       0,
       1,
       {{kTrunkedA, 2, 3}, {kTrunkedB, 3, 1}, {3, 1, 2}, F, F},
       {{0x11201, 3, 3}, {0x11202, 3, 1}, {0x11203, 3, 2}, {0x11202, 2, 3}, {0x11203, 1, 3}}},
      {"add conventional to five others with a trunked member",
       {1, 2, 3, 4, 5, kTrunkedA},
       8,
       trunked_mixing,
       0,
       3,
       14,
       1,
       {{1, 2, 6}, {2, 3, 1}, {3, 4, 2}, {4, 5, 3}, {5, 6, 4}, {kTrunkedA, 1, 5}, F, F, F},
       {}},
      // Remove.
      {"remove below two members, include-selected clear",
       {1, 2},
       4,
       {{{0x1100C, 0}, 0}},
       1,
       1,
       7,
       1,
       {{1, 2, 2}, {2, 1, 1}, F, F, F},
       {}},
      {"remove the head",
       {1, 2, 3},
       4,
       {},
       1,
       1,
       1,
       2,
       {F, {2, 3, 3}, {3, 2, 2}, F, F},
       {{0x11203, 2, 3}, {0x11202, 3, 2}, {0x11201, 1, 0}, {0x11203, 1, 0}, {0x11202, 1, 0}, {0x11019, 0, 2}}},
      {"remove a member held by two nodes",
       {1, 2, 1},
       4,
       {},
       1,
       1,
       1,
       2,
       {F, {2, 2, 2}, F, F, F},
       {{0x11203, 2, 3},
        {0x11202, 3, 2},
        {0x11201, 1, 0},
        {0x11203, 1, 0},
        {0x11202, 1, 0},
        {0x11203, 2, 2},
        {0x11202, 2, 2},
        {0x11201, 3, 0},
        {0x11203, 3, 0},
        {0x11202, 3, 0},
        {0x11019, 0, 2}}},
      {"remove stops at one member left",
       {1, 1},
       4,
       {},
       1,
       1,
       2,
       2,
       {F, {1, 2, 2}, F, F, F},
       {{0x11203, 2, 2}, {0x11202, 2, 2}, {0x11201, 1, 0}, {0x11203, 1, 0}, {0x11202, 1, 0}, {0x11019, 0, 2}}},
      {"remove the priority-2 entry",
       {1, 2, 3},
       4,
       {{{0x11017, 0}, 2}},
       1,
       2,
       1,
       1,
       {{1, 3, 3}, F, {3, 1, 1}, F, F},
       {{0x11008, 0, 0},
        {0x11203, 3, 1},
        {0x11202, 1, 3},
        {0x11201, 2, 0},
        {0x11203, 2, 0},
        {0x11202, 2, 0},
        {0x11019, 0, 1}}},
      {"remove a non-member rewrites the head",
       {1, 2},
       4,
       {},
       1,
       5,
       9,
       1,
       {{1, 2, 2}, {2, 1, 1}, F, F, F},
       {{0x11019, 0, 1}}},
      {"remove the only trunked member, mixing off",
       {kTrunkedA, 1, 2},
       4,
       trunked_ok,
       1,
       kTrunkedA,
       12,
       1,
       {{kTrunkedA, 2, 3}, {1, 3, 1}, {2, 1, 2}, F, F},
       {}},
      {"remove the only trunked member, mixing on",
       {kTrunkedA, 1, 2},
       4,
       trunked_mixing,
       1,
       kTrunkedA,
       1,
       2,
       {F, {1, 3, 3}, {2, 2, 2}, F, F},
       {{0x11203, 2, 3}, {0x11202, 3, 2}, {0x11201, 1, 0}, {0x11203, 1, 0}, {0x11202, 1, 0}, {0x11019, 0, 2}}},
      {"remove the only other member, mixing off",
       {kTrunkedA, 1},
       4,
       trunked_ok,
       1,
       1,
       12,
       1,
       {{kTrunkedA, 2, 2}, {1, 1, 1}, F, F, F},
       {}},
      {"remove trunked from a list without trunked entries",
       {kTrunkedA, 1, 2},
       4,
       {},
       1,
       kTrunkedA,
       12,
       1,
       {{kTrunkedA, 2, 3}, {1, 3, 1}, {2, 1, 2}, F, F},
       {}},
      // Toggle.
      {"toggle a non-member adds it",
       {1, 2},
       4,
       {},
       2,
       3,
       0,
       1,
       {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}, F, F},
       {{0x11201, 3, 3}, {0x11202, 3, 1}, {0x11203, 3, 2}, {0x11202, 2, 3}, {0x11203, 1, 3}}},
      {"toggle a member removes it",
       {1, 2, 3},
       4,
       {},
       2,
       3,
       1,
       1,
       {{1, 2, 2}, {2, 1, 1}, F, F, F},
       {{0x11203, 1, 2}, {0x11202, 2, 1}, {0x11201, 3, 0}, {0x11203, 3, 0}, {0x11202, 3, 0}, {0x11019, 0, 1}}},
      {"toggle priority 1 of kind 1",
       {1, 2, 3},
       4,
       {{{0x11007, 0}, 1}, {{0x11016, 0}, 2}},
       2,
       2,
       10,
       1,
       {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}, F, F},
       {}},
      {"toggle priority 1 of kind 3",
       {1, 2, 3},
       4,
       {{{0x11007, 0}, 3}, {{0x11016, 0}, 2}},
       2,
       2,
       10,
       1,
       {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}, F, F},
       {}},
      {"toggle priority 2 of kind 1, not removable",
       {1, 2, 3},
       4,
       {{{0x11008, 0}, 1}, {{0x11017, 0}, 2}},
       2,
       2,
       12,
       1,
       {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}, F, F},
       {}},
      {"toggle talkback of kind 0",
       {1, 2, 3},
       4,
       {{{0x11018, 0}, 2}},
       2,
       2,
       11,
       1,
       {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}, F, F},
       {}},
      {"toggle talkback of kind 4",
       {1, 2, 3},
       4,
       {{{0x1100A, 0}, 4}, {{0x11018, 0}, 2}},
       2,
       2,
       11,
       1,
       {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}, F, F},
       {}},
      {"toggle talkback of kind 5",
       {1, 2, 3},
       4,
       {{{0x1100A, 0}, 5}, {{0x11018, 0}, 2}},
       2,
       2,
       11,
       1,
       {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}, F, F},
       {}},
      {"toggle a member not removable",
       {1, 2, 3},
       4,
       {{{0x11204, 2}, 0}},
       2,
       2,
       12,
       1,
       {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}, F, F},
       {}},
      // Priorities and talkback.
      {"make priority 1, talkback kind 4",
       {1, 2},
       4,
       {{{0x1100A, 0}, 4}},
       3,
       5,
       3,
       1,
       {{1, 2, 2}, {2, 1, 1}, F, F, F},
       {{0x11007, 0, 3}, {0x11016, 0, 5}, {0x11018, 0, 5}}},
      {"make priority 1, talkback kind 0",
       {1, 2},
       4,
       {},
       3,
       5,
       3,
       1,
       {{1, 2, 2}, {2, 1, 1}, F, F, F},
       {{0x11007, 0, 3}, {0x11016, 0, 5}}},
      {"make priority 2, talkback kind 5",
       {1, 2},
       4,
       {{{0x1100A, 0}, 5}},
       4,
       5,
       4,
       1,
       {{1, 2, 2}, {2, 1, 1}, F, F, F},
       {{0x11008, 0, 3}, {0x11017, 0, 5}, {0x11018, 0, 5}}},
      {"make priority 1 conventional in a list with trunked members",
       {kTrunkedA, 1},
       4,
       trunked_ok,
       3,
       5,
       16,
       1,
       {{kTrunkedA, 2, 2}, {1, 1, 1}, F, F, F},
       {}},
      {"make talkback", {1, 2}, 4, {}, 5, 5, 5, 1, {{1, 2, 2}, {2, 1, 1}, F, F, F}, {{0x11018, 0, 5}}},
      {"unknown operation", {1, 2}, 4, {}, 6, 5, 16, 1, {{1, 2, 2}, {2, 1, 1}, F, F, F}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plan(c.items, c.pool, c.more);
    cp_ScanListEditTestReset();
    g_edit_calls = 0;
    EXPECT_EQ(Edit(c.op, c.entry), c.result);
    EXPECT_EQ(g_edit_calls, 1u);
    EXPECT_EQ(Field(0x11019, 0), c.head);
    EXPECT_EQ(Nodes(), c.nodes);
    EXPECT_EQ(Writes(), c.writes);
    EXPECT_EQ(tk::Logged(CP_LOG_SCAN_EDIT_UNKNOWN_OP), c.op > 5);
    TearDown();
    SetUp();
  }
}

// An add to a list with head 0 made a ring through node 0: record 0 was
// overwritten and the head stayed 0. The node is now a ring of its own.
TEST_F(ScanListEditTest, AddToAnEmptyListMakesAOneNodeRing) {
  Plan({}, 4, {{{0x11104, 0}, 1}});
  const Node zero = {static_cast<uint16_t>(Field(0x11201, 0)), static_cast<uint16_t>(Field(0x11202, 0)),
                     static_cast<uint16_t>(Field(0x11203, 0))};
  EXPECT_EQ(Edit(SCAN_EDIT_ADD, 3), 0u);
  EXPECT_TRUE(tk::Logged(CP_LOG_SCAN_EDIT_HEAD_ZERO));
  EXPECT_EQ(Field(0x11019, 0), 1u);
  EXPECT_EQ(Nodes(), (std::vector<Node>{{3, 1, 1}, F, F, F, F}));
  EXPECT_EQ(Writes(), (std::vector<Write>{{0x11201, 1, 3}, {0x11202, 1, 1}, {0x11203, 1, 1}, {0x11019, 0, 1}}));
  EXPECT_EQ((Node{static_cast<uint16_t>(Field(0x11201, 0)), static_cast<uint16_t>(Field(0x11202, 0)),
                  static_cast<uint16_t>(Field(0x11203, 0))}),
            zero)
      << "record 0 untouched";
}

// Rings the codeplug got wrong: the walk stops at the pool size, at node 0
// or beyond the table, logs it and never touches record 0.
TEST_F(ScanListEditTest, DamagedRingsEndTheWalk) {
  // 1 -> 2 -> 3 -> 2: never back at the head.
  Plan({1, 2, 3}, 3, {{{0x11202, 3}, 2}});
  EXPECT_EQ(Edit(SCAN_EDIT_REMOVE, 5), 9u);
  EXPECT_TRUE(tk::Logged(CP_LOG_SCAN_EDIT_RING_LONG));
  EXPECT_EQ(Writes(), (std::vector<Write>{{0x11019, 0, 1}}));
  TearDown();
  SetUp();
  // 1 -> 2 -> 3 -> 0, the head's previous 0: the head is removed without a
  // write to record 0, the broken end is left.
  Plan({1, 2, 3}, 4, {{{0x11202, 3}, 0}, {{0x11203, 1}, 0}});
  EXPECT_EQ(Edit(SCAN_EDIT_REMOVE, 1), 1u);
  EXPECT_TRUE(tk::Logged(CP_LOG_SCAN_EDIT_NODE_ZERO));
  EXPECT_EQ(Field(0x11019, 0), 2u);
  for (const Write& w : Writes()) EXPECT_FALSE(w.id >> 8 == 0x112 && w.record == 0) << w;
  EXPECT_EQ(Edit(SCAN_EDIT_REMOVE, 3), 9u) << "the node before node 0 stays";
  TearDown();
  SetUp();
  // 1 -> 2 -> 3 -> 50, beyond the member table.
  Plan({1, 2, 3}, 4, {{{0x11202, 3}, 50}});
  EXPECT_EQ(Edit(SCAN_EDIT_REMOVE, 3), 9u);
  EXPECT_TRUE(tk::Logged(CP_LOG_SCAN_EDIT_NODE_ZERO));
  EXPECT_EQ(Writes(), (std::vector<Write>{{0x11019, 0, 1}}));
}

TEST_F(ScanListEditTest, PostedEditRunsOnTheCpTask) {
  Plan({1, 2}, 4);
  const ScanListEditRequest r = {0, 3, SCAN_EDIT_ADD, Done};
  cp_ScanListEditPost(&r);
  ASSERT_EQ(tk::RunUntil([] { return g_edit_calls != 0; }, 2'000), KERN_RUN_CONDITION);
  EXPECT_EQ(g_edit_result, 0u);
  EXPECT_EQ(Field(0x11201, 3), 3u);
}

TEST_F(ScanListEditTest, NullCallbackAndFailingWriteStopTheRadio) {
  Plan({1, 2}, 4);
  EXPECT_FATAL(Edit(SCAN_EDIT_TALKBACK, 5, nullptr), SCAN_EDIT_TALKBACK, 0u);
  TearDown();
  SetUp();
  Plan({1, 2}, 4);
  db_WriterTestFailNextBlock(LBM_STATUS_NO_SPACE);
  EXPECT_FATAL(Edit(SCAN_EDIT_TALKBACK, 5), LBM_STATUS_NO_SPACE, 0u);
}

}  // namespace

// The boot information walk over blocks built by the test kit (items stored
// as challenge keys, the variant hook, damaged blocks locking programming
// access) and the peer node table (completion, the 0x1C7C queries, peer
// reports, the 10 s stop).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/bitfield.h"
#include "core/flash_regions.h"
#include "core/node_id.h"
#include "core/port_channel.h"
#include "core/upcalls.h"
#include "cp/core/boot_identity.h"
#include "drivers/key_slot.h"
#include "platform/testkit/boot_block.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

tk::BootItem Item(uint32_t id, uint8_t fill) {
  tk::BootItem it;
  it.id = id;
  it.item.fill(fill);
  return it;
}

struct Walked {
  bool found;  // a challenge key
  uint32_t challenge_id;
  bool damaged;
  bool login_needed;
  bool logged;
};

// Walks the block on the DATABASE task, as its start does after clearing the
// key slots.
Walked WalkOn(const std::vector<uint8_t>& bytes) {
  tk::BootBlockWrite(bytes);
  tk::ClearLogs();
  RunOnTask(TASK_DATABASE, [] {
    io_KeySlotClear();
    cp_BootInfoWalk();
  });
  Walked w{};
  w.found = io_KeySlotFindKey(&w.challenge_id);
  w.damaged = io_KeySlotDamaged();
  w.login_needed = io_KeySlotLoginNeeded();
  w.logged = tk::Logged(CP_LOG_BOOT_DAMAGED);
  return w;
}
Walked WalkOn(const tk::BootBlock& b) { return WalkOn(tk::BootBlockBytes(b)); }

// The 16 bytes a slot holds, or an empty vector for a length other than 16.
std::vector<uint8_t> Key(uint32_t id) {
  uint8_t out[IO_KEY_SLOT_DATA_MAX];
  const uint8_t n = io_KeySlotGet(id, out);
  return n == 16 ? std::vector<uint8_t>(out, out + 16) : std::vector<uint8_t>{};
}

class BootIdentityTest : public BootedTest {};

TEST_F(BootIdentityTest, TheKitWritesWhereRegionOneIs) {
  EXPECT_EQ(g_FlashRegions[1].base, tk::kBootBlockAddress);
  EXPECT_EQ(sys_FlashRegionBlocks(1) << sys_FlashRegionBlockShift(1), tk::kBootBlockRegionSize);
  uint32_t base = 0, size = 0;
  for (uint32_t r = 0; r < SYS_FLASH_REGIONS; ++r) {
    EXPECT_EQ(sys_FlashRegionInfo(1, &r, &base, &size), 1);
    EXPECT_EQ(base, g_FlashRegions[r].base);
  }
  const uint32_t ten = 10;
  EXPECT_EQ(sys_FlashRegionInfo(1, &ten, &base, &size), 0);
  EXPECT_EQ(sys_FlashRegionInfo(2, &ten, &base, &size), 0);
}

TEST_F(BootIdentityTest, ItemsBecomeChallengeKeysInOrder) {
  tk::BootBlock b;
  b.groups = {{Item(7, 0xA1)}, {Item(9, 0xB2)}};
  const Walked w = WalkOn(b);
  EXPECT_TRUE(w.found);
  EXPECT_EQ(w.challenge_id, 7u);
  EXPECT_EQ(Key(7), std::vector<uint8_t>(16, 0xA1));
  EXPECT_EQ(Key(9), std::vector<uint8_t>(16, 0xB2));
  EXPECT_FALSE(w.damaged);
  EXPECT_FALSE(w.logged);
  // A record of type 0 ends the walk: the items after it stay unread.
  b.groups = {{Item(0, 0), Item(7, 0xA1)}, {Item(9, 0xB2)}};
  b.groups[0][0].type = 0;
  const Walked ended = WalkOn(b);
  EXPECT_FALSE(ended.found);
  EXPECT_FALSE(ended.damaged);
  EXPECT_FALSE(ended.logged);
}

TEST_F(BootIdentityTest, NoBlockStoresAndLogsNothing) {
  tk::BootBlock wrong_magic;
  wrong_magic.magic[2] = 0x2F2A5344;
  tk::BootBlock not_t;
  not_t.first_type = 'S';
  for (tk::BootBlock b : {wrong_magic, not_t}) {
    b.groups = {{Item(7, 0xA1)}};
    const Walked w = WalkOn(b);
    EXPECT_FALSE(w.found);
    EXPECT_FALSE(w.login_needed);  // a radio without login keys stays open
    EXPECT_FALSE(w.logged);
  }
  const Walked erased = WalkOn(std::vector<uint8_t>{});
  EXPECT_FALSE(erased.login_needed);
  EXPECT_FALSE(erased.logged);
}

TEST_F(BootIdentityTest, DamagedBlockStopsTheWalkAndLocksAccess) {
  struct Case {
    const char* what;
    tk::BootBlock block;
    uint32_t reason;
  };
  tk::BootBlock base;
  base.groups = {{Item(7, 0xA1), Item(8, 0xA2)}};
  std::vector<Case> cases;
  {
    Case c{"unknown type", base, CP_BOOT_BAD_TYPE};
    c.block.groups[0][1].type = 17;
    cases.push_back(c);
  }
  {
    Case c{"flag byte 0", base, CP_BOOT_BAD_FLAG};
    c.block.groups[0][1].flag = 0;
    cases.push_back(c);
  }
  {
    Case c{"region word 10", base, CP_BOOT_BAD_REGION};
    c.block.region_word = 10;
    cases.push_back(c);
  }
  {
    Case c{"a fifth item", base, CP_BOOT_BAD_STORE};
    c.block.groups = {{Item(1, 1), Item(2, 2), Item(3, 3), Item(4, 4), Item(5, 5)}};
    cases.push_back(c);
  }
  {
    // Region 0 is 8 KiB as well, so a group that claims more records than
    // the block holds reads erased bytes (type 0xFF) past its end.
    Case c{"a group counting past its records", base, CP_BOOT_BAD_TYPE};
    c.block.counts = {3};
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Walked w = WalkOn(c.block);
    EXPECT_TRUE(w.damaged);
    EXPECT_TRUE(w.login_needed);
    EXPECT_TRUE(w.logged);
    ASSERT_EQ(tk::LogCount(CP_LOG_BOOT_DAMAGED), 1u);
    for (const HalLogRecord& r : tk::Logs()) {
      if (r.line == CP_LOG_BOOT_DAMAGED) {
        EXPECT_EQ(r.aux2, c.reason);
      }
    }
  }
}

TEST_F(BootIdentityTest, TheWalkStaysWithinTheRegionSize) {
  // Groups of count 0 (4 bytes each) up to `to`, then the tail bytes there.
  auto block = [](size_t to, std::vector<uint8_t> tail) {
    tk::BootBlock b;
    b.end_record = false;
    std::vector<uint8_t> bytes = tk::BootBlockBytes(b);
    bytes.resize(to, 0);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  constexpr size_t kEnd = tk::kBootBlockRegionSize;
  std::vector<uint8_t> item_head(4 + 28, 0);
  item_head[0] = 1;
  item_head[4] = 16;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool damaged;
  };
  const Case cases[] = {
      {"empty groups to the last byte", block(kEnd, {}), false},
      {"a record starting at the end", block(kEnd - 4, {1, 0, 0, 0}), true},
      {"a record reaching past the end", block(kEnd - 16, item_head), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Walked w = WalkOn(std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + std::min(c.bytes.size(), kEnd)));
    EXPECT_EQ(w.damaged, c.damaged);
    for (const HalLogRecord& r : tk::Logs()) {
      if (r.line == CP_LOG_BOOT_DAMAGED) {
        EXPECT_EQ(r.aux2, CP_BOOT_BAD_BOUND);
      }
    }
  }
}

// A boot on a block that cannot be read to its end: the radio starts, and
// programming access stays locked although no login key was stored.
class DamagedBootTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    tk::BootBlock b;
    b.groups = {{Item(7, 0xA1)}};
    b.groups[0][0].flag = 0;
    tk::BootBlockWrite(tk::BootBlockBytes(b));
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  }
};

TEST_F(DamagedBootTest, BootsWithAccessLocked) {
  EXPECT_TRUE(tk::Logged(CP_LOG_BOOT_DAMAGED));
  uint32_t id = 0;
  EXPECT_FALSE(io_KeySlotFindKey(&id));  // nothing to challenge with ...
  EXPECT_TRUE(io_KeySlotLoginNeeded());  // ... so no login can pass
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

std::vector<std::vector<uint8_t>> g_queries;

class NodeTableTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_queries.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) {
      if (id == CP_MSG_NODE_QUERY) g_queries.emplace_back(body, body + n);
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    cp_NodeTableTestReset();
    BootedTest::TearDown();
  }
  void Start(std::vector<uint8_t> expected) {
    cp_NodeTableExpectedSet(expected.data(), static_cast<uint32_t>(expected.size()));
    RunOnTask(TASK_PERS, [] { cp_NodeTableInit(); });
    tk::RunFor(10);
  }
  static void Report(uint8_t node, uint32_t kind, const std::string& name) {
    uint8_t r[CP_NODE_REPORT_BYTES] = {};
    r[10] = node;
    sys_PutBe32(r + 12, kind);
    std::memcpy(r + 18, name.data(), std::min<size_t>(name.size(), CP_NODE_REPORT_BYTES - 18));
    cp_NodeReportPost(r);
    tk::RunFor(10);
  }
  static std::vector<uint8_t> Query(uint32_t kind) {
    const uint8_t own = sys_LocalNodeId();
    return {own, 2, own, 2, 0, 0, 0, static_cast<uint8_t>(kind)};
  }
};

TEST_F(NodeTableTest, NoPeersExpectedCompletesAtOnce) {
  Start({});  // the radio mode's port assignment starts the table
  EXPECT_EQ(cp_BootInfoValid(), 1u);
  const uint8_t own = static_cast<uint8_t>(io_GetPlatformVariant());
  ASSERT_NE(cp_BootInfoEntryFind(own), nullptr);
  EXPECT_STREQ(cp_BootInfoEntryFind(own), sys_InstanceName());
  EXPECT_STREQ(sys_PlatformEntryName(own), sys_PlatformName());
  EXPECT_EQ(cp_BootInfoEntryFind(2), nullptr);
  for (uint32_t i = 1; i < SYS_PLATFORM_ENTRIES; ++i)
    EXPECT_EQ(sys_PlatformEntries()[i].variant, SYS_PLATFORM_ENTRY_FREE);
  tk::RunFor(11'000);  // the timer was deleted
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_TRUE(g_queries.empty());
}

TEST_F(NodeTableTest, PeerReportsCompleteTheTable) {
  Start({2});
  EXPECT_EQ(cp_BootInfoValid(), 0u);
  ASSERT_EQ(g_queries, std::vector<std::vector<uint8_t>>{Query(3)});  // the instance name first
  // Reports that fit no entry change nothing: node 9 is variant 3, kind 1 is
  // no name.
  Report(9, 3, "other");
  Report(7, 1, "odd");
  EXPECT_EQ(g_queries.size(), 1u);
  EXPECT_EQ(cp_BootInfoEntryFind(3), nullptr);

  Report(7, 3, std::string(40, 'i'));  // node 7 is variant 2; the name is cut
  ASSERT_EQ(g_queries.size(), 2u);
  EXPECT_EQ(g_queries[1], Query(0));
  ASSERT_NE(cp_BootInfoEntryFind(2), nullptr);
  EXPECT_EQ(std::string(cp_BootInfoEntryFind(2)), std::string(31, 'i'));
  EXPECT_EQ(cp_BootInfoValid(), 0u);

  Report(7, 0, "peer-platform");
  EXPECT_EQ(cp_BootInfoValid(), 1u);
  EXPECT_STREQ(sys_PlatformEntryName(2), "peer-platform");
  EXPECT_EQ(g_queries.size(), 2u);
  tk::RunFor(11'000);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

TEST_F(NodeTableTest, IncompleteAfterTenSecondsStops) {
  Start({2});
  tk::RunFor(9'900);
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_FATAL(tk::RunFor(200), 2u, CP_NODE_KIND_INSTANCE);
}

}  // namespace

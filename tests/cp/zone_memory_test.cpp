// The zone channel memory and the selected channel: when the memory is in
// use, what activation does to the stored table, pending values, the store
// step's writes and the selected channel's providers.
#include <gtest/gtest.h>

#include <array>

#include "core/bitfield.h"
#include "cp/network/selected_channel.h"
#include "cp/network/zone_memory.h"
#include "storage/nv_store.h"
#include "tests/cp/network_fixture.h"

namespace {

constexpr uint8_t kZoneTable = 8;   // 0x108
constexpr uint8_t kEntryTable = 7;  // 0x107
constexpr uint8_t kListTable = 16;  // 0x110

using Table = std::array<uint16_t, 1 + CP_ZONE_MEMORY_ENTRIES>;  // count, entries

class ZoneMemoryTest : public NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    cp_ZoneMemoryTestReset();
  }
  // zones zones, the option, entries 0..5 in zones 1, 1, 2, 3, 0, 101 and
  // lists 0..2 in zones 2, 3, 3 with their (0x11002, 0x11006).
  void Plug(uint16_t zones, uint32_t option) {
    Rows rows = {{{0x12628, 0}, option}};
    const uint16_t entry_zone[] = {1, 1, 2, 3, 0, 101};
    for (uint16_t e = 0; e < 6; ++e) rows[{0x10700, e}] = entry_zone[e];
    const uint32_t list[3][3] = {{2, 1, 5}, {3, 0, 0}, {3, 0, 2}};  // zone, 0x11002, 0x11006
    for (uint16_t l = 0; l < 3; ++l) {
      rows[{0x11021, l}] = list[l][0];
      rows[{0x11002, l}] = list[l][1];
      rows[{0x11006, l}] = list[l][2];
    }
    Build(rows, {{kZoneTable, zones}, {kEntryTable, 6}, {kListTable, 3}});
  }
  static Table Stored() {
    uint8_t buf[CP_ZONE_MEMORY_BYTES] = {};
    Table t{};
    if (!nv_Read(CP_ZONE_MEMORY_VARIABLE, buf, sizeof buf)) t.fill(0xDEAD);
    for (size_t i = 0; i < t.size(); ++i) t[i] = sys_GetBe16(buf + 2 * i);
    return t;
  }
  // Writes a table of count into variable 100 directly (the previous life).
  void Store(uint16_t count, uint16_t first = CP_ZONE_MEMORY_EMPTY) {
    OnCp([=] {
      uint8_t buf[CP_ZONE_MEMORY_BYTES];
      std::memset(buf, 0xFF, sizeof buf);
      sys_PutBe16(buf, count);
      sys_PutBe16(buf + 2, first);
      ASSERT_TRUE(nv_BeginUpdate());
      nv_Write(CP_ZONE_MEMORY_VARIABLE, buf, sizeof buf);
      nv_EndUpdate(nullptr);
    });
  }
  void Activate(uint8_t a = 0, uint8_t b = 1) {
    OnCp([=] { cp_ZoneMemoryActivate(a, b); });
  }
  // (found, index, list flag) of zone.
  static std::array<uint32_t, 3> Get(uint16_t zone) {
    uint16_t index = 0xEEEE;
    uint8_t list = 0xEE;
    const uint32_t found = cp_ZoneMemoryGet(zone, &index, &list);
    return {found, index, list};
  }
  static Table Empty(uint16_t count) {
    Table t;
    t.fill(CP_ZONE_MEMORY_EMPTY);
    t[0] = count;
    return t;
  }
};

TEST_F(ZoneMemoryTest, UnusedWithOneZoneNoOptionOrStoringRefused) {
  struct Case {
    uint16_t zones;
    uint32_t option;
    uint8_t a, b;
  };
  for (const Case c : {Case{1, 1, 0, 1}, Case{3, 0, 0, 1}, Case{3, 1, 1, 1}, Case{3, 1, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.zones << " " << c.option << " " << int{c.a} << int{c.b});
    cp_ZoneMemoryTestReset();
    Plug(c.zones, c.option);
    Store(7, 0x0002);  // a table of another count, never touched
    OnCp([] { cp_ZoneMemoryStoreEntry(0); });
    Activate(c.a, c.b);
    OnCp([] { cp_ZoneMemoryStoreEntry(2); });
    for (uint16_t z = 0; z < 3; ++z) EXPECT_EQ(Get(z)[0], 0u);
    Table before = Empty(7);
    before[1] = 0x0002;
    EXPECT_EQ(Stored(), before);
  }
}

TEST_F(ZoneMemoryTest, ActivationKeepsAMatchingTableAndEmptiesAnother) {
  Plug(3, 1);
  Store(3, 0x8001);  // made for 3 zones: zone 1 remembers list 1
  Activate();
  EXPECT_EQ(Get(0), (std::array<uint32_t, 3>{1, 1, 1}));
  Table kept = Empty(3);
  kept[1] = 0x8001;
  EXPECT_EQ(Stored(), kept);

  // The codeplug now has 4 zones: the next start empties the whole table.
  cp_ZoneMemoryTestReset();
  Plug(4, 1);
  Activate();
  EXPECT_EQ(Stored(), Empty(4));
  EXPECT_EQ(Get(0)[0], 0u);

  // A second activation does nothing, even after the table changed on flash.
  Store(9, 0x0003);
  Activate();
  EXPECT_EQ(Stored()[0], 9u);
  EXPECT_EQ(Get(0)[0], 0u);
}

TEST_F(ZoneMemoryTest, PendingValueAppliedAtActivation) {
  struct Case {
    bool list;
    uint16_t value;
    uint16_t zone;  // its table index, or 0xFFFF when nothing is stored
    uint16_t stored;
  };
  const Case cases[] = {
      {false, 3, 2, 3},      // entry 3 in zone 3
      {true, 0, 1, 0x8000},  // list 0: a vote list (0x11002 = 1)
      {true, 1, 2, 0x8001},  // list 1: kind 0
      {true, 2, 0xFFFF, 0},  // list 2: neither
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.list << " " << c.value);
    cp_ZoneMemoryTestReset();
    Plug(3, 1);
    Store(0);  // no table yet
    OnCp([=] { c.list ? cp_ZoneMemoryStoreList(c.value) : cp_ZoneMemoryStoreEntry(c.value); });
    EXPECT_EQ(Stored()[0], 0u);  // nothing written before activation
    Activate();
    Table want = Empty(3);
    if (c.zone != 0xFFFF) want[1 + c.zone] = c.stored;
    EXPECT_EQ(Stored(), want);
    if (c.zone != 0xFFFF) {
      EXPECT_EQ(Get(c.zone), (std::array<uint32_t, 3>{1, c.value, c.list ? 1u : 0u}));
    }
  }
}

TEST_F(ZoneMemoryTest, StoreStepWritesOnlyChangesInRange) {
  Plug(3, 1);
  Activate();
  OnCp([] { cp_ZoneMemoryStoreEntry(0); });
  EXPECT_EQ(Get(0), (std::array<uint32_t, 3>{1, 0, 0}));
  // The same value again writes nothing: the table replaced on flash stays.
  Store(5);
  OnCp([] { cp_ZoneMemoryStoreEntry(0); });
  EXPECT_EQ(Stored(), Empty(5));
  // Entry 1 shares zone 1: a change is written with the whole table.
  OnCp([] { cp_ZoneMemoryStoreEntry(1); });
  Table want = Empty(3);
  want[1] = 1;
  EXPECT_EQ(Stored(), want);

  // Zone keys 0 and 101 fall outside the table: logged, nothing changes.
  tk::ClearLogs();
  OnCp([] { cp_ZoneMemoryStoreEntry(4); });
  EXPECT_TRUE(tk::Logged(CP_LOG_ZONE_INDEX));
  tk::ClearLogs();
  OnCp([] { cp_ZoneMemoryStoreEntry(5); });
  EXPECT_TRUE(tk::Logged(CP_LOG_ZONE_INDEX));
  EXPECT_EQ(Stored(), want);

  EXPECT_EQ(Get(99)[0], 0u);
  EXPECT_FALSE(tk::Logged(CP_LOG_ZONE_GET_INDEX));
  EXPECT_EQ(Get(100)[0], 0u);
  EXPECT_TRUE(tk::Logged(CP_LOG_ZONE_GET_INDEX));
}

uint16_t g_p1_value;
bool g_p1_supplies;
uint16_t g_p2_value;
bool Provider1(uint16_t* channel) {
  *channel = g_p1_value;
  return g_p1_supplies;
}
uint16_t Provider2() { return g_p2_value; }

TEST(SelectedChannelTest, ProvidersBeforeTheDefault) {
  cp_SelectedChannelInit();
  cp_SelectedChannelSet(CP_SELECTED_NONE);
  EXPECT_EQ(cp_SelectedChannelGet(), CP_SELECTED_NONE);
  cp_SelectedChannelSet(7);
  EXPECT_EQ(cp_SelectedChannelGet(), 7);

  struct Case {
    bool p1, supplies, p2;
    uint16_t p2_value;
    uint16_t want;
  };
  const Case cases[] = {
      {true, true, true, 9, 5},                                  // provider 1 supplies
      {true, false, true, 9, 9},                                 // provider 1 has none: provider 2
      {true, false, false, 9, 7},                                // neither: the default
      {false, false, true, CP_SELECTED_NONE, CP_SELECTED_NONE},  // provider 2's none hides the default
  };
  for (const Case& c : cases) {
    cp_SelectedChannelInit();
    g_p1_value = 5;
    g_p1_supplies = c.supplies;
    g_p2_value = c.p2_value;
    if (c.p1) cp_SelectedChannelProvider1Set(&Provider1);
    if (c.p2) cp_SelectedChannelProvider2Set(&Provider2);
    EXPECT_EQ(cp_SelectedChannelGet(), c.want);
  }
  cp_SelectedChannelProvider2Clear();
  EXPECT_EQ(cp_SelectedChannelGet(), 7);  // provider 1 still installed, not supplying
  cp_SelectedChannelInit();               // the PERS task's start clears both
  g_p1_supplies = true;
  EXPECT_EQ(cp_SelectedChannelGet(), 7);
}

}  // namespace

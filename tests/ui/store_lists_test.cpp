// Composite, level, pairing and store lists on the shared list codeplug:
// composite positions across the parts and without the channel ring and
// the selection it posts; where a level list opens and how its levels
// read; the pairing list's first item and opening entry and its messages,
// byte for byte; the store lists over the tracked units.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "pers/core/pers_routing.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "location/units/tracked_units.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/ui/list_kinds_fixture.h"
#include "ui/lists/list_kinds.h"
#include "ui/lists/zone_lists.h"

namespace store_lists_test {

class StoreListsTest : public ListKindsTest {
 protected:
  void TearDown() override {
    pers_MessageTap(nullptr);
    ListKindsTest::TearDown();
  }
  // A notice of the size given with 16-bit values at offsets.
  static void Notice(void (*fn)(TaskMessage*), uint16_t id, uint16_t size,
                     std::vector<std::pair<uint32_t, uint16_t>> halves) {
    alignas(8) static uint8_t b[32];
    static void (*f)(TaskMessage*);
    std::memset(b, 0, sizeof b);
    *reinterpret_cast<TaskMessage*>(b) = {size, id, 0};
    for (const auto& [at, v] : halves) sys_PutBe16(b + at, v);
    f = fn;
    OnPers([] { f(reinterpret_cast<TaskMessage*>(b)); });
  }
  // 0x2C0F as the data support sends it: the number is the byte at 8, a zero
  // byte after it.
  static void SetLevel(uint8_t value, uint16_t channel) {
    Notice([](TaskMessage* m) { ui_ChanViewSetLevel(m); }, 0x2C0F, 12,
           {{8, static_cast<uint16_t>(value << 8)}, {10, channel}});
  }
};

// Parts: the entry ring [L1], the channel ring [C1, C2], the key ring [K1].
TEST_F(StoreListsTest, CompositePositions) {
  const struct {
    const char* name;
    Rows rows;
    std::vector<uint32_t> positions;
  } cases[] = {
      {"three parts", {}, {0x00000030, 0x0100002D, 0x0100002E, 0x0200002F}},
      {"no channel ring", {{{0x1051C, 0}, 0}}, {0x00000030, 0x0100002F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Plug(c.rows);
    static std::vector<uint32_t> forward, back;
    OnPers([] {
      void* p = ui_CompositeListNew(0, 0);
      forward.clear();
      back.clear();
      kCompositeOps.First(p);
      do forward.push_back(kCompositeOps.GetPos(p));
      while (kCompositeOps.Next(p) != 0);
      do back.insert(back.begin(), kCompositeOps.GetPos(p));
      while (kCompositeOps.Prev(p) != 0);
      kCompositeOps.Destroy(p);
    });
    EXPECT_EQ(forward, c.positions);
    EXPECT_EQ(back, c.positions);
  }
}

// The key ring's entry (type 14) is shown only when its talkgroup belongs
// to the channel: entry 0's channel 0 has talkgroup record 0 as its own.
TEST_F(StoreListsTest, CompositeShowsTheChannelsTalkgroups) {
  const struct {
    const char* name;
    Rows rows;
    Strings items;
  } cases[] = {
      {"K1 names the channel's own talkgroup", {{{0x14904, 47}, 0}}, {"L1", "C1", "C2", "K1"}},
      {"K1 names a talkgroup beyond the table", {}, {"L1", "C1", "C2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Plug(c.rows);
    ListClient client(kListNode, kListPort);
    const uint8_t slot = client.Open(6, 0);
    EXPECT_EQ(client.Items(slot, 5), c.items);
    client.Close(slot);
  }
}

// The selection reaches the list's client as the call services' record
// 0x1C29 (bytes 12..35 after the client's node and port): the slot's
// parameter, the slot, the class, the number, the level (100 for none) and
// the request (bit 31: a level was taken).
TEST_F(StoreListsTest, CompositeSelection) {
  static uint8_t slot;
  static uint32_t position;
  static std::vector<std::string> heard;
  const std::pair<uint32_t, std::string> cases[] = {
      // C1, type 3: class 0, its index 0, level taken
      {0x0100002D, "05 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 00 00 00 00 00 00 00"},
      // C2, type 5: class 0, index 1, no level
      {0x0100002E, "05 03 00 00 00 00 00 00 00 00 00 00 00 01 00 64 00 00 00 00 00 00 00 00 00 00"},
      // L1, type 4: class 1, index 0, the entry's level
      {0x00000030, "05 03 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      // K1, type 14: class 2, its value 3
      {0x0200002F, "05 03 00 00 00 00 00 00 00 02 00 00 00 03 00 64 00 00 00 00 00 00 00 00 00 00"},
  };
  pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
    if (id != 0x1C29 || n != 28) return;
    std::string s;
    char hex[4];
    for (uint32_t i = 0; i < n; i++) {
      if (i == 2 || i == 3) continue;  // the local node and port
      snprintf(hex, sizeof hex, " %02X", b[i]);
      s += hex;
    }
    heard.push_back(s.substr(1));
  });
  for (const auto& [p, bytes] : cases) {
    SCOPED_TRACE(bytes);
    heard.clear();
    position = p;
    OnPers([] {
      ui_ListSlotsTestReset();
      ui_ListSlotAllocate(0, 6, kListNode, kListPort, &slot);
      ASSERT_TRUE(ui_ListKindOpen({slot, 0, slot, 0, kListNode, kListPort}, 6));
      ui_ListSlotSetPosition(slot, kListNode, kListPort, position);
      ui_ListKindInform(slot, kListNode, kListPort);
    });
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(heard, (Strings{bytes}));
  }
}

// The level ring holds 0, 50 and 100. The level records (0x11D, networks 0
// and 1) carry a two-digit layout and admit codes without an alias, so the
// network code filter of a kind 12 list offers all three levels.
TEST_F(StoreListsTest, LevelListOpening) {
  const struct {
    const char* name;
    uint16_t value, channel;
    std::string current;
    bool logged;
  } cases[] = {
      {"the view's level", 50, 0, "50", false},
      {"another network's level: 100", 50, 1, "100", false},
      {"a value not in the ring: the first", 70, 0, "0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Plug({{{0x11D11, 0}, 1}, {{0x11D11, 1}, 1}}, 2, {{{0x11D01, 0}, {2, 2}}, {{0x11D01, 1}, {2, 2}}});
    SetLevel(c.value, c.channel);
    tk::ClearLogs();
    ListClient client(kListNode, kListPort);
    const uint8_t slot = client.Open(12, 0);
    EXPECT_EQ(client.Items(slot, 1, 0), (Strings{c.current}));
    EXPECT_EQ(tk::Logged(UI_LOG_LEVEL_START), c.logged);
    std::vector<uint8_t> flags;
    EXPECT_EQ(client.Items(slot, 5, 1, 0, &flags), (Strings{"0", "50", "100"}));
    EXPECT_EQ(flags[1] & LIST_ITEM_CURRENT, c.value == 50 ? LIST_ITEM_CURRENT : 0);
  }
}

// The levels a list offers follow the network code filter under its option
// flags: without a layout for the level record only "no code" (100) is
// offered.
TEST_F(StoreListsTest, LevelListOffersWhatTheFilterAdmits) {
  const struct {
    const char* name;
    bool layout;
    uint32_t kind;
    Strings offered;
  } cases[] = {
      {"no layout: no code alone", false, 12, {"100"}},
      {"two-digit layout, kind 12", true, 12, {"0", "50", "100"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.layout)
      Plug({{{0x11D11, 0}, 1}, {{0x11D11, 1}, 1}}, 2, {{{0x11D01, 0}, {2, 2}}, {{0x11D01, 1}, {2, 2}}});
    else
      Plug({});
    SetLevel(0, 0);
    ListClient client(kListNode, kListPort);
    const uint8_t slot = client.Open(c.kind, 0);
    EXPECT_EQ(client.Items(slot, 5, 1, 0), c.offered);
  }
}

// The network code lookup: the alias of the code (table 0x14D) when asked
// for, the kind 13 without a network code row and 14 for code 100, nothing
// present without a network; a code above 100 is logged.
TEST_F(StoreListsTest, NetworkCodeLookup) {
  struct Case {
    NetworkCodeRef ref;
    uint8_t code;
    NetworkCodeEntry want;
    bool logged;
  };
  const Case cases[] = {
      {{1, 0xFFFF}, 5, {5, 41, 13, 0, 0, 0}, false},
      {{0, 0xFFFF}, 5, {5, 0xFFFF, 13, 0, 0, 0}, false},
      {{1, 0xFFFF}, 7, {7, 0xFFFF, 13, 0, 0, 0}, false},
      {{0, 0xFFFF}, 100, {100, 0xFFFF, 14, 0, 0, 0}, false},
      {{0, 0xFFFF}, 101, {101, 0xFFFF, 13, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.code});
    static const Case* now;
    static NetworkCodeEntry got;
    now = &c;
    tk::ClearLogs();
    OnPers([] { ui_NetworkCodeLookup(&now->ref, now->code, 0, &got); });
    EXPECT_EQ(got.code, c.want.code);
    EXPECT_EQ(got.alias, c.want.alias);
    EXPECT_EQ(got.kind, c.want.kind);
    EXPECT_EQ(got.present, c.want.present);
    EXPECT_EQ(tk::Logged(UI_LOG_LEVEL_CODE), c.logged);
  }
}

// Pairing record 1 of table 0x128 holds keys 1, 2, 3, 4.
TEST_F(StoreListsTest, Pairing) {
  const auto set = [](uint8_t label, uint16_t k1) {
    static uint8_t l;
    static uint16_t k;
    l = label;
    k = k1;
    alignas(8) static uint8_t b[24];
    std::memset(b, 0, sizeof b);
    *reinterpret_cast<TaskMessage*>(b) = {22, 0x2C35, 0};
    b[8] = kListNode;
    b[9] = kListPort;
    b[10] = l;
    sys_PutBe16(b + 12, 7);
    sys_PutBe16(b + 14, k);
    sys_PutBe16(b + 16, 2);
    sys_PutBe16(b + 18, 3);
    sys_PutBe16(b + 20, 4);
    OnPers([] { ui_PairingSet(reinterpret_cast<TaskMessage*>(b)); });
  };
  set(0, 1);
  EXPECT_EQ(Sent(), G({"00 14 1C EC 00 00 00 7E 05 03 LL 00 00 00 00 03 00 00 00 07"}));
  ListClient client(kListNode, kListPort);
  uint8_t slot = client.Open(17);
  EXPECT_EQ(client.Items(slot, 1, 0), (Strings{"P1"})) << "opened on the matched record";
  EXPECT_EQ(client.Items(slot, 5), (Strings{"P1", "P2"})) << "Unknown Pair is not reachable";
  client.Close(slot);
  set(1, 9);
  Sent();
  slot = client.Open(17);
  std::vector<uint8_t> flags;
  EXPECT_EQ(client.Items(slot, 5, 1, 0, &flags), (Strings{"Original", "P1", "P2"}));
  EXPECT_EQ(client.Items(slot, 1, 0), (Strings{"Original"})) << "no match: the first entry";
  set(0, 9);
  EXPECT_EQ(client.Items(slot, 5), (Strings{"Unknown Pair", "P1", "P2"}));
  Sent();
  client.Select(slot, 2);
  EXPECT_EQ(Sent(), G({"00 0C 28 15 00 00 00 7E 05 03 00 16"}));
  // The list service's update request reports the entry with its value.
  client.Update(slot, 2, 9);
  EXPECT_EQ(Sent(), G({"00 14 1C EC 00 00 00 7E 05 03 LL 00 00 00 00 02 00 00 00 09"}));
  static uint8_t s;
  s = slot;
  static uint16_t current;
  OnPers([] { current = ui_ChanViewCurrent(); });
  char value[8];
  snprintf(value, sizeof value, "%02X %02X", current >> 8, current & 0xFF);
  Notice(ui_PairingRequestCurrent, 0x1CED, 16, {{8, 0x0604}});
  EXPECT_EQ(Sent(), G({"00 0C 28 15 00 00 00 7E 06 04 " + std::string(value)}));
  OnPers([] { ui_PairingSelect(ui_ListSlotProvider(s, kListNode, kListPort), kListNode, kListPort, 9); });
  EXPECT_EQ(Sent(), G({"00 14 1C EC 00 00 00 7E 05 03 LL 00 00 00 00 02 00 00 " + std::string(value)}))
      << "pending: the current channel";
}

// The three store lists over the tracked units: 40 the watch list (at least
// one item), 53 the whole table, 54 the units not watched. An item's value
// is the unit's id, its second value the unit's table entry (255 none),
// which the requests naming an entry take.
TEST_F(StoreListsTest, StoreLists) {
  struct Shown {
    uint32_t kind;
    Strings texts;
    std::vector<uint32_t> values, entries;
  };
  ListClient client(kListNode, kListPort);
  uint8_t slot[55] = {};
  for (uint32_t kind : {40u, 53u, 54u}) slot[kind] = client.Open(kind);
  const auto expect = [&](const char* stage, std::initializer_list<Shown> cases) {
    for (const Shown& c : cases) {
      SCOPED_TRACE(std::string(stage) + ", kind " + std::to_string(c.kind));
      std::vector<uint32_t> values, entries;
      EXPECT_EQ(client.Items(slot[c.kind], 5, 1, 0, nullptr, &values, &entries), c.texts);
      EXPECT_EQ(values, c.values);
      EXPECT_EQ(entries, c.entries);
    }
  };
  expect("empty", {{40, {""}, {0}, {LOC_NO_ENTRY}}, {53, {}, {}, {}}, {54, {}, {}, {}}});

  // Unit 1011 watched (its entry the first), unit 1012 heard from (the second).
  static uint32_t unit;
  const auto watch = [](uint32_t id) {
    unit = id;
    OnPers([] {
      alignas(8) uint8_t add[32] = {};
      *reinterpret_cast<TaskMessage*>(add) = {32, 0x1CFD, 0};
      sys_PutBe32(add + 16, unit);
      loc_UnitsRequest(reinterpret_cast<TaskMessage*>(add));
    });
  };
  const auto changed = [] {
    Notice([](TaskMessage* m) { ui_ListSlotsOnEvent(m); }, 0x2C4C, 12, {});
    Notice([](TaskMessage* m) { ui_ListSlotsOnEvent(m); }, 0x2C4D, 12, {});
  };
  watch(1011);
  OnPers([] {
    alignas(8) uint8_t heard[60] = {};
    *reinterpret_cast<TaskMessage*>(heard) = {60, 0x2C41, 0};
    sys_PutBe32(heard + 8, 1012);
    sys_PutBe32(heard + 44, LOC_UNIT_OTHER);
    std::memcpy(heard + 50, "$PP25", 5);
    loc_UnitTextNotice(reinterpret_cast<TaskMessage*>(heard));
  });
  changed();
  expect("one watched, one heard", {{40, {"1011"}, {1011}, {0}},
                                    {53, {"1011", "1012"}, {1011, 1012}, {0, 1}},
                                    {54, {"1012"}, {1012}, {1}}});

  // Unit 1013 watched too: the watch list newest first, its entry the third.
  watch(1013);
  changed();
  expect("two watched", {{40, {"1013", "1011"}, {1013, 1011}, {2, 0}},
                         {53, {"1011", "1012", "1013"}, {1011, 1012, 1013}, {0, 1, 2}},
                         {54, {"1012"}, {1012}, {1}}});
}

}  // namespace store_lists_test

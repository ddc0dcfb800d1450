// Zone and channel lists on a fixture codeplug of three zones: zone steps
// (up, down, wrap by either option), the remembered channel of a zone, the
// special mode 2 member, the channel view from its notices, the lists of
// kinds 0, 1, 2, 18, 26 and 39 with their items and activations (the 0x2800
// and 0x1CA9 they send, byte for byte), and the rebuild on 0x284C.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calls/slots/channel_requests.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "cp/network/zone_memory.h"
#include "pers/core/pers_routing.h"
#include "tests/cp/network_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "trunking/identity_texts.h"
#include "ui/lists/list_kinds.h"
#include "ui/lists/list_slots.h"
#include "ui/lists/zone_lists.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;
constexpr uint8_t kClient = 5, kClientPort = 3;

struct Heard {
  uint16_t id;
  Bytes body;  // from byte 8
};
std::vector<Heard> g_heard;

struct ZoneNode {
  uint16_t record;
  const char* text;
  uint8_t type;
  uint16_t next, prev, value;
};

class ZoneListsTest : public NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    cp_ZoneMemoryTestReset();
    g_heard.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id == 0x2800 || id == 0x1CA9 || id == LIST_MSG_CHANGED) g_heard.push_back({id, {b, b + n}});
    });
    Plug({});
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    OnPers([] {
      ui_ListSlotsTestReset();
      ui_ChanViewReset();
    });
    NetworkFixture::TearDown();
  }
  // Zones 1, 2, 3 on nodes 1..3 (types 9, 2, 9); zone 1's channels "CH A"
  // (entry 0) and "CH B" (entry 1, whose channel has 0x1052A set); zone 2's
  // ring "LIST" (zone-list record 0, in zone 2, number 7) and "CH C" (entry
  // 0); zone 3's only entry of type 5; node 9 the phone book ring head of
  // network 0 whose only entry "PB" names phone book record 0 ("5551234").
  void Plug(Rows more, Tables tables = {}) {
    const ZoneNode nodes[] = {{1, "ZONE 1", 9, 2, 3, 4}, {2, "ZONE 2", 2, 3, 1, 6}, {3, "ZONE 3", 9, 1, 2, 7},
                          {4, "CH A", 2, 5, 5, 0},   {5, "CH B", 2, 4, 4, 1},   {6, "LIST", 9, 8, 8, 0},
                          {7, "ODD", 5, 7, 7, 0},    {8, "CH C", 2, 6, 6, 0},   {9, "HEAD", 0, 9, 9, 10},
                          {10, "PB", 0, 10, 10, 0}};
    Rows rows = {{{0x14F00, 1}, 1},   {{0x1052A, 1}, 1},  {{0x11021, 0}, 2}, {{0x11020, 0}, 7},
                 {{0x1101F, 0}, 6},   {{0x11002, 0}, 0},  {{0x11006, 0}, 0}, {{0x11021, 1}, 1},
                 {{0x11002, 1}, 0},   {{0x11006, 1}, 2},  {{0x11575, 0}, 0}, {{0x1EA01, 0}, 9}};
    Arrays texts = {{{0x1EB00, 0}, {'5', '5', '5', '1', '2', '3', '4'}}};
    for (const ZoneNode& n : nodes) {
      rows[{0x14901, n.record}] = n.type;
      rows[{0x14902, n.record}] = n.next;
      rows[{0x14903, n.record}] = n.prev;
      rows[{0x14904, n.record}] = n.value;
      texts[{0x14900, n.record}] = std::vector<uint32_t>(n.text, n.text + strlen(n.text));
    }
    for (const auto& [k, v] : more) rows[k] = v;
    tables[0x49] = 12;
    if (tables.count(0x10) == 0) tables[0x10] = 2;
    Build(rows, tables, texts);
    OnPers([] {
      ui_ListSlotsTestReset();
      ui_ChanViewReset();
    });
    g_heard.clear();
  }
  // What the selections sent: "2800 entry" or "1CA9 record".
  static Strings Sent() {
    Strings out;
    for (const Heard& h : g_heard)
      out.push_back(h.id == 0x2800 ? "2800 " + std::to_string(sys_GetBe32(&h.body[4]))
                                   : "1CA9 " + std::to_string(sys_GetBe16(&h.body[4])));
    g_heard.clear();
    return out;
  }
  static void Notice(uint16_t id, std::vector<std::pair<uint32_t, uint16_t>> halves, uint16_t size = 20,
                     void (*fn)(const TaskMessage*) = nullptr) {
    alignas(8) static uint8_t b[32];
    static void (*f)(const TaskMessage*);
    std::memset(b, 0, sizeof b);
    *reinterpret_cast<TaskMessage*>(b) = {size, id, 0};
    for (const auto& [at, v] : halves) sys_PutBe16(b + at, v);
    f = fn;
    OnPers([] { f(reinterpret_cast<TaskMessage*>(b)); });
  }
  static void Override(uint16_t zone) {
    static uint16_t z;
    z = zone;
    OnPers([] { ui_ZoneOverrideSet(z); });
  }

  // The open request 0x1C50 of (5, 3), size bytes of it.
  static const TaskMessage* OpenRequest(uint32_t kind, uint16_t parameter, uint32_t argument, uint8_t wrap,
                                        uint16_t size = 28) {
    alignas(8) static uint8_t b[28];
    std::memset(b, 0, sizeof b);
    *reinterpret_cast<TaskMessage*>(b) = {size, 0x1C50, 0};
    b[8] = kClient;
    b[9] = kClientPort;
    sys_PutBe32(b + 12, kind);
    b[16] = wrap;
    sys_PutBe32(b + 20, argument);
    sys_PutBe16(b + 24, parameter);
    return reinterpret_cast<const TaskMessage*>(b);
  }
  // A list of the kind opened for (5, 3) (by its own open when it has one)
  // and rescanned: its slot.
  static uint8_t OpenKind(uint32_t kind, uint16_t parameter = 0, uint32_t argument = 0) {
    static uint8_t slot;
    static ListKindOpen o;
    static uint32_t k;
    k = kind;
    o = {0, parameter, argument, 0, kClient, kClientPort};
    OnPers([] {
      ui_ListSlotAllocate(o.parameter, k, kClient, kClientPort, &slot);
      o.slot = slot;
      if (ui_ListKindFind(k)->bind != nullptr) {
        ASSERT_TRUE(ui_ListKindOpenDirect(slot, OpenRequest(k, o.parameter, o.argument, o.wrap)));
      } else {
        ASSERT_TRUE(ui_ListKindOpen(o, k));
      }
      static ListRef ref;
      ref = {slot, k, kClient, kClientPort};
      ui_ListKindAttachFilters(&ref);
      ui_ListSlotRescanAll(&ref, nullptr, nullptr);
    });
    return slot;
  }
  // Its items from the first on ("text" and a "*" for the current one),
  // the position kept.
  static Strings Items(uint8_t slot) {
    static ListPageItem items[6];
    static ListPageRequest r;
    static uint16_t filled;
    static uint32_t kept;
    static uint8_t s;
    s = slot;
    OnPers([] {
      kept = ui_ListSlotPosition(s, kClient, kClientPort);
      ui_ListSlotMove(s, kClient, kClientPort, 1, 0, 0);
      r = {{s, ui_ListSlotKind(s), kClient, kClientPort}, 6, 0, items, [](ListPageRequest*, uint16_t n) { filled = n; }, nullptr};
      ui_ListSlotFillPage(&r);
    });
    OnPers([] { ui_ListSlotSetPosition(s, kClient, kClientPort, kept); });
    Strings out;
    for (uint16_t i = 0; i < filled; i++)
      out.push_back(std::string(items[i].text) + ((items[i].flags & LIST_ITEM_CURRENT) != 0 ? "*" : ""));
    return out;
  }
  // The current item's text.
  static std::string Current(uint8_t slot) {
    static char text[16];
    static uint8_t s;
    s = slot;
    OnPers([] { ui_ListItemText(s, text, sizeof text); });
    return text;
  }
  // Moves the list to item n from the first and activates it.
  static uint32_t Activate(uint8_t slot, int16_t n) {
    static uint8_t s;
    static int16_t count;
    static uint32_t result;
    s = slot;
    count = n;
    OnPers([] {
      ui_ListSlotMove(s, kClient, kClientPort, 1, count, 0);
      result = ui_ListKindActivate(s, kClient, kClientPort);
    });
    return result;
  }
};

TEST_F(ZoneListsTest, ZoneSteps) {
  struct Case {
    const char* name;
    uint16_t from;
    uint8_t up;
    uint32_t wrap_option, global_12215;
    uint32_t result;
    uint16_t zone;  // the override after
    Strings sent;
    bool logged;
  };
  const Case cases[] = {
      {"1 up: zone 2's record", 1, 1, 0, 0, 0, 2, {"1CA9 0"}, false},
      {"3 up without wrap", 3, 1, 0, 0, 1, 3, {}, false},
      {"3 up wrapping by 0x12600", 3, 1, 1, 0, 0, 1, {"2800 0"}, false},
      {"3 up wrapping by 0x12215", 3, 1, 0, 1, 0, 1, {"2800 0"}, false},
      {"2 down", 2, 0, 0, 0, 0, 1, {"2800 0"}, false},
      {"1 down to the last: an entry of type 5", 1, 0, 0, 0, 0, 3, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plug({{{0x12600, 0}, c.wrap_option}, {{0x12215, 0}, c.global_12215}});
    Override(c.from);
    tk::ClearLogs();
    static uint32_t result;
    static uint8_t up;
    up = c.up;
    OnPers([] { result = ui_ZoneStep(kClient, kClientPort, up); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(ui_CurrentZone(), c.zone);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(tk::Logged(UI_LOG_ZONE_ENTRY_TYPE), c.logged);
  }
}

// A zone's remembered channel wins over its ring: a conventional entry is
// selected directly, a remembered record is selected as a record.
TEST_F(ZoneListsTest, RememberedChannel) {
  Plug({{{0x12628, 0}, 1}}, {{0x08, 3}});
  OnCp([] {
    cp_ZoneMemoryActivate(0, 1);
    cp_ZoneMemoryStoreEntry(1);  // zone 1
    cp_ZoneMemoryStoreList(0);   // zone 2, a list of kind 0
  });
  OnPers([] { ui_ZoneSelect(1, kClient, kClientPort); });
  EXPECT_EQ(Sent(), Strings{"2800 1"});
  OnPers([] { ui_ZoneSelect(2, kClient, kClientPort); });
  EXPECT_EQ(Sent(), Strings{"1CA9 0"});
  tk::ClearLogs();
  static uint16_t channel;
  static uint8_t flag;
  static uint32_t found;
  OnPers([] { found = cp_ZoneRememberedChannel(100, &channel, &flag); });
  EXPECT_EQ(found, 0u);
  EXPECT_TRUE(tk::Logged(CP_LOG_ZONE_GET_INDEX));
}

// The channel view from its notices, and special mode 2's zone selection
// of the first member not on a trunked network.
TEST_F(ZoneListsTest, ChannelView) {
  const ChannelViewState& v = ui_ChanView();
  EXPECT_EQ(v.current_channel, 0xFFFF);
  EXPECT_EQ(v.special_record, 0xFFFF);
  EXPECT_EQ(v.selected_group, 0xFFFF);
  EXPECT_EQ(v.zone_override, 0xFFFF);
  EXPECT_EQ(v.mode, 2);
  EXPECT_EQ(v.level_value, 100);
  EXPECT_EQ(v.level_channel, 0xFFFF);
  Notice(0x2C00, {{14, 2}}, 20, ui_ChanViewSetCurrent);
  EXPECT_EQ(v.current_channel, 2);
  EXPECT_EQ(ui_CurrentZone(), 1) << "entry 2's zone";
  Notice(0x2C00, {{12, 0}, {14, 0xFFFF}}, 20, ui_ChanViewSetCurrent);
  EXPECT_EQ(v.current_channel, 2) << "none";
  Notice(0x2C0F, {{8, 55 << 8}, {10, 3}}, 12, ui_ChanViewSetLevel);  // the number is the byte at 8
  EXPECT_EQ(v.level_value, 55);
  EXPECT_EQ(v.level_channel, 3);
  Notice(0x2C19, {{12, 9}}, 16, ui_ChanViewSetPending);
  EXPECT_EQ(v.pending, 1);
  EXPECT_EQ(v.pending_value, 9);
  Notice(0x2C1D, {{12, 4}}, 16, ui_ChanViewSetListStart);
  EXPECT_EQ(ui_ChanViewListStart(), 4);
  Notice(0x2C1D, {{12, 5}}, 13, ui_ChanViewSetListStart);
  EXPECT_EQ(ui_ChanViewListStart(), 4) << "short: ignored";
  // Record 0 has no special mode: the zone becomes the record's.
  Notice(0x2C16, {{12, 0}, {14, 0x77}, {16, 1}}, 20, ui_ChanViewEnterSpecial);
  EXPECT_EQ(ui_ChanViewSpecialRecord(), 0);
  EXPECT_EQ(v.special_extra, 0x77);
  EXPECT_EQ(v.current_channel, 2);
  EXPECT_EQ(ui_CurrentZone(), 2);
  // Record 1 is special mode 2: the channel at 16 becomes current.
  Notice(0x2C16, {{12, 1}, {16, 1}}, 20, ui_ChanViewEnterSpecial);
  EXPECT_TRUE(ui_ChanViewSpecialMode(2));
  EXPECT_EQ(v.current_channel, 1);
  EXPECT_EQ(ui_CurrentZone(), 1);
  OnPers([] { ui_ZoneSelect(2, kClient, kClientPort); });
  EXPECT_EQ(Sent(), Strings{"2800 0"}) << "zone 2's member CH C";
  Notice(0x2C16, {{12, 0x7777}}, 20, ui_ChanViewEnterSpecial);
  EXPECT_EQ(ui_ChanViewSpecialRecord(), 1) << "no such record: ignored";
  OnPers([] {
    ui_ChanViewLeaveSpecial();
    ui_ChanViewClearPending();
  });
  EXPECT_EQ(ui_ChanViewSpecialRecord(), 0xFFFF);
  EXPECT_EQ(v.pending, 0);
}

// The lists' items, current marks and numbers.
TEST_F(ZoneListsTest, ListItems) {
  Override(2);
  const uint8_t zones = OpenKind(0);
  EXPECT_EQ(Items(zones), (Strings{"ZONE 1", "ZONE 2*", "ZONE 3"}));
  EXPECT_EQ(Current(zones), "ZONE 2") << "opens on the zone shown";
  Override(1);
  Notice(0x2C00, {{14, 1}}, 20, ui_ChanViewSetCurrent);
  const uint8_t channels = OpenKind(1);
  EXPECT_EQ(Items(channels), (Strings{"CH A", "CH B*"}));
  EXPECT_EQ(Current(channels), "CH A") << "entry 1 has no list entry (0x10703 0): the ring's first";
  EXPECT_EQ(Items(OpenKind(2)), (Strings{"1", "2*"}));
  EXPECT_EQ(Items(OpenKind(18)), (Strings{"CH B*"}));
  // 0x284C rebuilds the channel lists (their clients are told); other
  // events change nothing.
  alignas(8) static TaskMessage change[2];
  const auto notices = [] {
    std::vector<uint8_t> slots;
    for (const Heard& h : g_heard)
      if (h.id == LIST_MSG_CHANGED) slots.push_back(h.body[4]);
    g_heard.clear();
    return slots;
  };
  g_heard.clear();
  change[0] = {12, 0x284B, 0};
  OnPers([] { ui_ListSlotsOnEvent(change); });
  EXPECT_TRUE(notices().empty());
  change[0] = {12, LIST_EVENT_CHANNEL_CHANGE, 0};
  OnPers([] { ui_ListSlotsOnEvent(change); });
  // The channel lists of kinds 1, 2 and 18 (slots 1..3), not the zone list.
  EXPECT_EQ(notices(), (std::vector<uint8_t>{channels, 2, 3}));
  EXPECT_EQ(Items(channels), (Strings{"CH A", "CH B*"}));
}

// Activations: a channel entry sends 0x2800 and becomes the selected
// channel; a record entry sends 0x1CA9 and becomes the selected group; the
// zone chooser keeps the chosen zone; the network ring hands its number on.
TEST_F(ZoneListsTest, Activations) {
  Override(1);
  const uint8_t channels = OpenKind(1);
  EXPECT_EQ(Activate(channels, 1), 2u);
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_EQ(g_heard[0].body, (Bytes{kClient, kClientPort, 0, 0, 0, 0, 0, 1, 1, 0, 0xFF, 0xFF}));
  g_heard.clear();
  EXPECT_EQ(ui_ChanViewSelectedChannel(), 1);
  Override(2);
  const uint8_t records = OpenKind(1);
  EXPECT_EQ(Activate(records, 0), 9u);
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_EQ(g_heard[0].id, 0x1CA9);
  EXPECT_EQ(g_heard[0].body, (Bytes{kClient, kClientPort, sys_LocalNodeId(), sys_LocalPortId(), 0, 0, 0, 0, 0, 0, 0, 1}));
  g_heard.clear();
  EXPECT_EQ(ui_ChanViewSelectedGroup(), 0);
  EXPECT_EQ(ui_ChanViewGroupFlag(), 1);
  // The zone list selects the zone: zone 1's first entry is a channel.
  const uint8_t zones = OpenKind(0);
  EXPECT_EQ(Activate(zones, 0), 9u);
  EXPECT_EQ(Sent(), Strings{"2800 0"});
  EXPECT_EQ(ui_CurrentZone(), 1);

  // The chooser of record 0 opens on its zone 2; choosing zone 3 keeps it.
  const uint8_t chooser = OpenKind(26, 0, 0);
  EXPECT_EQ(Items(chooser), (Strings{"ZONE 1", "ZONE 2*", "ZONE 3"}));
  Activate(chooser, 2);
  EXPECT_EQ(Items(chooser), (Strings{"ZONE 1", "ZONE 2", "ZONE 3*"}));
  tk::ClearLogs();
  const uint8_t far = OpenKind(26, 0, 300);
  EXPECT_TRUE(tk::Logged(UI_LOG_ZONE_CHOOSER));
  EXPECT_EQ(Items(far).size(), 3u) << "still built";

  // The network ring of channel 0 with its extra item: the number goes to
  // the trunking services with the list's parameter.
  static char number[TRK_CHOSEN_NUMBER_CHARS + 1];
  OnPers([] { trk_IdentityTextsTestReset(); });
  const uint8_t ring = OpenKind(39, 0, 1);
  EXPECT_EQ(Items(ring), (Strings{"", "PB"}));
  EXPECT_EQ(Activate(ring, 0), 0u) << "the extra item names no record";
  EXPECT_EQ(Activate(ring, 1), 1u);
  OnPers([] { (void)trk_ChosenNumber(0, number, sizeof number); });
  EXPECT_STREQ(number, "5551234");
  OnPers([] { (void)trk_ChosenNumber(1, number, sizeof number); });
  EXPECT_STREQ(number, "") << "kept for the list's parameter only";
}

// A key request made before (a channel knob's position: 0x1C7E type 2) is
// made again when the user changes the zone: stepping to zone 1 or choosing
// it in the zone list selects the key's number there (table 0x1DA: zone 1,
// key 4 -> number 2) instead of the zone's first entry; a key the zone's
// table lacks is refused (0x1C80 to the requester) and selects nothing.
TEST_F(ZoneListsTest, ZoneChangeRepeatsTheLastKey) {
  struct Case {
    const char* name;
    uint16_t key;  // 0: no key request made
    Strings sent;
  };
  const Case cases[] = {
      {"no key: the zone's first entry", 0, {"2800 0"}},
      {"key 4: its number 2 in zone 1", 4, {"2800 1"}},
      {"key 5: no row in zone 1", 5, {}},
  };
  static uint16_t key;
  for (const Case& c : cases) {
    for (const bool by_list : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (by_list ? ", chosen in the zone list" : ", stepped down"));
      Plug({{{0x1DA00, 0}, 0}, {{0x1DA03, 0}, 1}, {{0x1DA01, 0}, 4}, {{0x1DA02, 0}, 2}}, {{0xDA, 1}});
      Override(2);
      key = c.key;
      OnPers([] {
        call_ChannelRequestsTestReset();
        if (key == 0) return;
        alignas(8) uint8_t m[20] = {};
        *reinterpret_cast<TaskMessage*>(m) = {20, 0x1C7E, MSG_KIND_PLAIN};
        m[8] = kClient;
        m[9] = kClientPort;
        sys_PutBe32(m + 12, 2);
        sys_PutBe16(m + 16, key);
        call_OnTable1DARequest(reinterpret_cast<TaskMessage*>(m), 2);
      });
      g_heard.clear();
      if (by_list) {
        Activate(OpenKind(0), 0);
      } else {
        OnPers([] { (void)ui_ZoneStep(kClient, kClientPort, 0); });
      }
      EXPECT_EQ(Sent(), c.sent);
      EXPECT_EQ(ui_CurrentZone(), 1);
    }
  }
  OnPers([] { call_ChannelRequestsTestReset(); });
}

// A kind that binds itself opens only by its own open, from the request's
// fields; a kind built from the table opens only through the table.
TEST_F(ZoneListsTest, OwnOpenTakesTheRequestsFields) {
  struct Case {
    const char* what;
    uint32_t kind;
    uint16_t size;
    bool direct, opened;
  };
  const Case cases[] = {
      {"39 by its own open", 39, 28, true, true},
      {"39 from a request cut before its value", 39, 25, true, false},
      {"39 through the table", 39, 28, false, false},
      {"0 by an own open it does not have", 0, 28, true, false},
      {"0 through the table", 0, 28, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    static const Case* now;
    static bool opened;
    static uint8_t slot, wrap;
    now = &c;
    OnPers([] {
      ui_ListSlotsTestReset();
      ui_ListSlotAllocate(0, now->kind, kClient, kClientPort, &slot);
      opened = now->direct ? ui_ListKindOpenDirect(slot, OpenRequest(now->kind, 0, 1, 1, now->size))
                           : ui_ListKindOpen({slot, 0, 1, 1, kClient, kClientPort}, now->kind);
      wrap = ui_ListSlotAt(slot)->wrap;
    });
    EXPECT_EQ(opened, c.opened);
    if (c.opened) {
      EXPECT_EQ(wrap, 1) << "the request's option";
    }
  }
}

}  // namespace

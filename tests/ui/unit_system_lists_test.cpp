// Unit-service, id-history, group, key-set, system, suid, record-ring, unit,
// id-ring and text lists on the shared list codeplug, through the list
// service: their items, values, current item and opening item, and what
// selecting an item sends, byte for byte; the alias lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp/core/shared_state.h"
#include "keymgmt/kmm_key_refs.h"
#include "pers/status/clock_messages.h"
#include "tests/ui/list_kinds_fixture.h"
#include "trunking/trk_channel_context.h"
#include "trunking/site_list.h"

namespace unit_system_lists_test {

class UnitSystemListsTest : public ListKindsTest {
 protected:
  void TearDown() override {
    OnPers([] {
      ui_SystemListsTestReset();
    });
    ListKindsTest::TearDown();
  }
  static uint64_t Suid(uint32_t wacn, uint32_t system, uint32_t unit) {
    return uint64_t{wacn} << 36 | uint64_t{system} << 24 | unit;
  }
  // Records callers with the units given, oldest first.
  static void Callers(std::vector<uint32_t> units) {
    static std::vector<uint32_t> u;
    u = units;
    OnPers([] {
      for (uint32_t unit : u) trk_RecordCaller(7, Suid(0xABCDE, 0x123, unit), 1);
    });
  }
  // Opens the kind for the client, selects item index and returns what was sent.
  static Strings SelectSent(ListClient& client, uint32_t kind, uint16_t index, uint16_t parameter = 0,
                            uint32_t argument = 0) {
    const uint8_t slot = client.Open(kind, parameter, argument);
    EXPECT_LT(slot, 20);
    Sent();
    client.Select(slot, index);
    client.Close(slot);
    return Sent();
  }
};

TEST_F(UnitSystemListsTest, UnitServices) {
  ListClient client(kListNode, kListPort);
  const uint8_t slot = client.Open(33);
  std::vector<uint32_t> values;
  EXPECT_EQ(client.Items(slot, 5, 1, 0, nullptr, &values), (Strings{"U1", "U2"}));
  EXPECT_EQ(values, (std::vector<uint32_t>{1, 2})) << "categories of 2 and 5";
  client.Close(slot);
  EXPECT_EQ(SelectSent(client, 33, 0), G({"00 10 28 07 00 00 00 7E 05 03 LL 03 00 00 FF FF"}));
  EXPECT_EQ(SelectSent(client, 33, 1), Strings{}) << "type 36 is not activated";
}

TEST_F(UnitSystemListsTest, IdHistoryNewestFirst) {
  std::vector<uint32_t> units;
  for (uint32_t u = 2; u <= 22; u++) units.push_back(u);
  Callers(units);  // 21 callers: unit 2 is gone
  ListClient client(kListNode, kListPort);
  const uint8_t slot = client.Open(34);
  EXPECT_EQ(client.Items(slot, 5), (Strings{"ID: 22", "ID: 21", "ID: 20", "ID: 19", "ID: 18"}));
  EXPECT_EQ(client.Items(slot, 5, 1, 15), (Strings{"ID: 7", "ID: 6", "ID: 5", "ID: 4", "ID: 3"}));
  EXPECT_EQ(client.Items(slot, 5, 1, 19), (Strings{"ID: 3"})) << "ends at the oldest";
  EXPECT_EQ(client.Items(slot, 5, 2, 1), (Strings{"ID: 3"})) << "no move past it";
}

TEST_F(UnitSystemListsTest, IdHistoryAliasAndActivation) {
  const std::pair<uint32_t, const char*> cases[] = {{33, "BOSS"}, {54, "BOSS"}, {9, "ID: 1"}};
  for (const auto& [type, text] : cases) {
    SCOPED_TRACE(type);
    Plug({{{0x14901, 41}, type}});
    OnPers([] { trk_ClearCallerHistory(); });
    Callers({1});
    ListClient client(kListNode, kListPort);
    const uint8_t slot = client.Open(34, 7);
    EXPECT_EQ(client.Items(slot, 5), (Strings{text}));
    client.Close(slot);
  }
  ListClient client(kListNode, kListPort);
  EXPECT_EQ(SelectSent(client, 34, 0, 7),
            G({"00 24 28 04 00 00 00 00 05 03 LL 00 00 00 00 00 00 00 00 01 01 23 00 00 00 0A BC DE 00 07 00 00 "
                     "00 00 00 00"}));
}

TEST_F(UnitSystemListsTest, GroupRings) {
  ListClient client(kListNode, kListPort);
  for (uint32_t kind : {35u, 36u, 37u}) {
    const uint8_t slot = client.Open(kind);
    EXPECT_EQ(client.Items(slot, 5), (Strings{"G1", "G2"})) << kind;
    client.Close(slot);
  }
  EXPECT_EQ(SelectSent(client, 35, 0), G({"00 10 28 08 00 00 00 7E 05 03 LL 00 00 05 00 00"}));
  EXPECT_EQ(SelectSent(client, 37, 0), G({"00 10 28 09 00 00 00 7E 05 03 LL 00 00 05 00 00"}));
  EXPECT_EQ(SelectSent(client, 36, 1), Strings{}) << "type 40 is not activated";
}

TEST_F(UnitSystemListsTest, KeySets) {
  OnPers([] { kmm_KeysetActivate(0x02); });
  ListClient client(kListNode, kListPort);
  const uint8_t slot = client.Open(38);
  std::vector<uint8_t> flags;
  EXPECT_EQ(client.Items(slot, 1, 0), (Strings{"02"})) << "opened on the key set in use";
  EXPECT_EQ(client.Items(slot, 5, 1, 0, &flags), (Strings{"01", "02"}));
  EXPECT_EQ(flags, (std::vector<uint8_t>{LIST_ITEM_FIRST, LIST_ITEM_LAST | LIST_ITEM_CURRENT}));
  client.Close(slot);
  EXPECT_EQ(SelectSent(client, 38, 0),
            G({"00 0C 28 1A 00 00 00 7E 05 03 LL 00",
                     "00 20 1C BD 00 00 00 7E 04 02 LL 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 06"}));
  static uint32_t state;
  OnPers([] { state = kmm_KeysetState(0x01); });
  EXPECT_EQ(state, KEYSET_ACTIVE);
}

TEST_F(UnitSystemListsTest, SystemsAndSuids) {
  ListClient client(kListNode, kListPort);
  RunOnTask(TASK_CP, [] { trk_SiteListTestSetVariable(SiteListVariable{0xFFFF, {}}); });
  const uint8_t systems = client.Open(44);
  EXPECT_EQ(client.Items(systems, 5), (Strings{"S1"})) << "S2's class is not 2";
  client.Select(systems, 0);
  tk::RunFor(50);
  static uint16_t chosen;
  RunOnTask(TASK_CP, [] { chosen = trk_SiteListTestView().variable.chosen; });
  EXPECT_EQ(chosen, 0u) << "the site list chose the system's record";
  client.Close(systems);
  OnPers([] {
    trk_AddRecentClient(4294967294u);
    trk_AddRecentClient(12);
  });
  const uint8_t suids = client.Open(48);
  std::vector<uint8_t> flags;
  EXPECT_EQ(client.Items(suids, 5), (Strings{"SUID: 12", "SUID: 4294967294"}));
  OnPers([] { trk_AddRecentClient(13); });  // 0x2C47 rebuilds the list
  EXPECT_EQ(client.Items(suids, 5), (Strings{"SUID: 13", "SUID: 12", "SUID: 4294967294"}));
}

// The site list's evaluation tells the systems list its chosen record: an
// open list gets the change notice, and the next one opens at that record.
TEST_F(UnitSystemListsTest, SiteListChoiceReachesTheSystemsList) {
  Plug({{{0x1E803, 1}, 2}, {{0x1E804, 0}, 29}, {{0x1E804, 1}, 30}});  // both systems usable
  ListClient client(kListNode, kListPort);
  // An idle site list on a trunked network evaluates a new choice at once.
  RunOnTask(TASK_CP, [] {
    cp_SharedStateModify()->NetworkType = 3;
    if (trk_SiteListTestView().state == TRK_SL_NOT_STARTED) trk_SiteListStart();
    trk_SiteListTestSetState(TRK_SL_IDLE, TRK_SL_SUB_NONE);
    trk_SiteListTestDropCache();
    trk_SiteListTestSetVariable(SiteListVariable{0xFFFF, {}});
  });
  const uint8_t systems = client.Open(44);
  EXPECT_EQ(client.Items(systems, 5), (Strings{"S1", "S2"}));
  EXPECT_EQ(client.Items(systems, 1, 0), (Strings{"S1"}));
  (void)client.Notices();
  client.Select(systems, 1);
  tk::RunFor(50);
  EXPECT_EQ(client.Notices(), std::vector<uint8_t>{systems});
  client.Close(systems);
  const uint8_t again = client.Open(44);
  EXPECT_EQ(client.Items(again, 1, 0), (Strings{"S2"}));
  client.Close(again);
}

TEST_F(UnitSystemListsTest, RecordAndIdRings) {
  ListClient client(kListNode, kListPort);
  OnPers([] {
    ui_RecordSourceSet([](uint16_t) -> uint16_t { return 0; }, [](uint16_t) -> uint16_t { return 0; });
    ui_IdSourceSet([](uint16_t) -> uint16_t { return 0; }, [](uint16_t) -> uint16_t { return 0; });
  });
  const uint8_t records = client.Open(30, 4);
  EXPECT_EQ(client.Items(records, 1, 0), (Strings{"T2"})) << "opened at 0x1CA04";
  EXPECT_EQ(client.Items(records, 5), (Strings{"T1", "T2"}));
  client.Close(records);
  const uint8_t ids = client.Open(32, 4);
  std::vector<uint32_t> values;
  EXPECT_EQ(client.Items(ids, 1, 0), (Strings{"I2"})) << "opened at 0x1D002";
  EXPECT_EQ(client.Items(ids, 5, 1, 0, nullptr, &values), (Strings{"I1", "I2"}));
  EXPECT_EQ(values, (std::vector<uint32_t>{7, 7}));
  client.Close(ids);
  EXPECT_EQ(SelectSent(client, 30, 0, 4), G({"00 10 28 01 00 00 00 7E 05 03 LL 00 00 09 00 04"}));
  EXPECT_EQ(SelectSent(client, 32, 0, 4), G({"00 10 28 06 00 00 00 7E 05 03 LL 03 00 0B 00 04"}));
  EXPECT_EQ(SelectSent(client, 32, 1, 4), Strings{}) << "type 36 is not activated";
}

// Units of channel 0's network: argument 6 adds the own-unit item and hides
// the entry of the radio's own identity.
TEST_F(UnitSystemListsTest, Units) {
  // Unit record 1 names the radio's own identity.
  static OwnSuid self;
  OnPers([] { self = trk_GetOwnSuid(); });
  Plug({{{0x1CC02, 1}, self.unitId}, {{0x1CC01, 1}, self.systemId}, {{0x1CC00, 1}, self.wacnId}});
  ListClient client(kListNode, kListPort);
  const uint8_t plain = client.Open(31, 0);
  EXPECT_EQ(client.Items(plain, 5), (Strings{"UNIT A"}));
  client.Close(plain);
  const uint8_t own = client.Open(31, 0, 6);
  EXPECT_EQ(client.Items(own, 5), (Strings{"", "UNIT A"}));
  client.Close(own);
  char identity[64];
  snprintf(identity, sizeof identity, "%02X %02X 00 00 %02X %02X %02X %02X", self.systemId >> 8, self.systemId & 0xFF,
           self.wacnId >> 24, self.wacnId >> 16 & 0xFF, self.wacnId >> 8 & 0xFF, self.wacnId & 0xFF);
  EXPECT_EQ(SelectSent(client, 31, 1, 0, 6),
            G({"00 24 28 02 00 00 00 00 05 03 LL 00 00 00 00 00 00 00 00 64 " + std::string(identity) +
                     " 00 00 00 00 00 00 00 00"}));
  EXPECT_EQ(SelectSent(client, 31, 0, 0, 6),
            G({"00 24 28 02 00 00 00 00 05 03 LL 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                     "00 00 00 00"}));
  static uint8_t slot;
  OnPers([] {
    ui_ListSlotAllocate(0, 31, kListNode, kListPort, &slot);
    ASSERT_TRUE(ui_UnitListBind(slot, 0, kListNode, kListPort, 0, 0));
    ui_ListKindInform(slot, kListNode, kListPort);
  });
  EXPECT_EQ(Sent(), G({"00 14 1D 56 00 00 00 7E 05 03 LL 00 00 00 00 00 00 00 00 64"}))
      << "opened at the unit last chosen";
}

TEST_F(UnitSystemListsTest, Texts) {
  OnPers([] { pers_SetSelection(5); });
  ListClient client(kListNode, kListPort);
  const uint8_t slot = client.Open(56);
  EXPECT_EQ(client.Items(slot, 1, 0), (Strings{"TX0"})) << "text 5 is not a record: the first";
  EXPECT_EQ(client.Items(slot, 5), (Strings{"TX0", "TX1", "TX2"}));
  client.Select(slot, 2);
  static int16_t selection;
  OnPers([] { selection = pers_GetSelection(); });
  EXPECT_EQ(selection, 2);
  client.Close(slot);
  const uint8_t again = client.Open(56);
  EXPECT_EQ(client.Items(again, 1, 0), (Strings{"TX2"})) << "opened at the current text";
}

TEST_F(UnitSystemListsTest, AliasLookups) {
  struct Case {
    const char* name;
    uint32_t id;
    uint16_t network;
    uint32_t size;
    uint32_t found;
    std::string text;
    uint32_t record;
  };
  const Case cases[] = {
      {"group alias", 100, 0, 16, 1, "ALPHA", 37},
      {"cut to the room", 100, 0, 4, 1, "ALP", 37},
      {"another id", 101, 0, 16, 0, "", 0},
      {"no network", 100, 0xFFFF, 16, 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static const Case* now;
    static char text[16];
    static uint32_t found, len, record;
    now = &c;
    OnPers([] {
      std::memset(text, 'x', sizeof text);
      found = ui_GroupAliasLookup(now->id, now->network, text, now->size, &len, &record);
    });
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(std::string(text), c.text);
    EXPECT_EQ(record, c.record);
  }
  static char unit[8];
  static uint32_t found;
  OnPers([] { found = ui_UnitAliasLookup(1, 0, unit, 4, nullptr); });
  EXPECT_EQ(found, 1u);
  EXPECT_EQ(std::string(unit), "BO") << "size - 2 characters";
}

}  // namespace unit_system_lists_test

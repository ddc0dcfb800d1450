// Identity texts on a fixture codeplug: a unit's text (alias, home unit,
// number and system, every buffer size), talkgroup aliases with the
// fallback, key and phone book names, and the talker alias: the seven-bit
// packing, its states through the reports and a received alias, and the
// transmit-data provider's answer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cp/core/tx_data_providers.h"
#include "tests/trunking/context_fixture.h"
#include "trunking/identity_texts.h"
#include "trunking/report_hooks.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_pers_services.h"

namespace {

constexpr uint8_t kTextTable = 0x49;
constexpr uint32_t kUnitWacn = 0xBEE00;
constexpr uint16_t kUnitSystem = 0x2A1;
// Channel and entry 0 lie on network 0, 1 on the P25 conventional network 1.
constexpr uint16_t kNetwork = 0;

class IdentityTextsTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    OnPers([] { trk_IdentityTextsTestReset(); });
    cp_TxDataProvidersTestReset();
  }
  static std::vector<uint32_t> Text(const char* s) { return {s, s + strlen(s)}; }
  // The node texts 3..7 and the rows given.
  void Plug(const Rows& rows, const Tables& tables = {}, Arrays arrays = {}) {
    arrays[{0x14900, 3}] = Text("ENGINE 7");
    arrays[{0x14900, 4}] = Text("FIRE");
    arrays[{0x14900, 5}] = Text("MUTUAL");
    arrays[{0x14900, 6}] = Text("name");
    arrays[{0x14900, 7}] = Text("DISPATCH");
    Tables t = tables;
    t[kTextTable] = 8;
    Build(rows, t, arrays);
    Load(0);
  }
  struct Formatted {
    bool ok;
    std::string text;
    uint32_t length;
    uint16_t number;
  };
  Formatted Format(Suid who, uint32_t maxLen = 64) {
    Formatted f{};
    char out[64];
    uint8_t length = 0xEE;
    OnPers([&] { f.ok = trk_FormatSuid(&who, 0, maxLen, out, &length, &f.number); });
    f.text = out;
    f.length = length;
    return f;
  }
};

TEST_F(IdentityTextsTest, UnitTexts) {
  // Unit alias records of the network's list 9: unit 1234 of the home
  // system with text 3, unit 77 (a grown record: every field set) with text
  // number 0.
  const Rows aliases = {{{0x11551, kNetwork}, 9}, {{0x1CC02, 0}, 1234}, {{0x1CC03, 0}, 9}, {{0x1CC04, 0}, 3},
                        {{0x1CC00, 1}, 0},        {{0x1CC01, 1}, 0},    {{0x1CC02, 1}, 77},
                        {{0x1CC03, 1}, 9},        {{0x1CC04, 1}, 0}};
  // The network's roaming list names system {0xBEE00, 0x2A1} "NORTH".
  const Rows named = {{{0x1E62C, kNetwork}, 1}, {{0x11526, kNetwork}, 5}, {{0x1E200, 0}, 5},
                      {{0x1E201, 0}, 0},        {{0x1E302, 0}, kUnitWacn},    {{0x1E303, 0}, kUnitSystem}};
  struct Case {
    const char* what;
    Rows rows;
    Arrays arrays;
    Suid who;
    Formatted want;
  };
  const Case cases[] = {
      {"number and system", {}, {}, {1234, kUnitSystem, kUnitWacn}, {true, "ID: 1234...\nSys: BEE00:2A1", 26, 0}},
      {"home unit without alias", {}, {}, {1234, 0, 0}, {true, "", 0, 0}},
      {"home WACN only", {}, {}, {1234, kUnitSystem, 0}, {true, "", 0, 0}},
      {"alias", aliases, {}, {1234, 0, 0}, {true, "ENGINE 7", 8, 3}},
      {"alias text number 0", aliases, {}, {77, 0, 0}, {false, "", 0, 0}},
      {"system name", named, {{{0x1E301, 0}, Text("NORTH")}}, {1234, kUnitSystem, kUnitWacn}, {true, "ID: 1234...\nNORTH", 17, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug(c.rows, {{0xCC, 2}}, c.arrays);
    const Formatted f = Format(c.who);
    EXPECT_EQ(f.ok, c.want.ok);
    EXPECT_EQ(f.text, c.want.text);
    EXPECT_EQ(f.length, c.want.length);
    EXPECT_EQ(f.number, c.want.number);
  }
  // Without a text buffer an unknown unit gives false.
  Suid who{1234, kUnitSystem, kUnitWacn};
  EXPECT_FALSE(On([&] { return trk_FormatSuid(&who, 0, 64, nullptr, nullptr, nullptr); }));
}

// A short buffer once reported 4 for "...\n" whatever was written: callers
// copying the reported length sent stale bytes beyond the terminator.
// A stored message's party as the lists show it: a group message with alias
// set shows the group's alias in the list of the channel's network (5), a
// unit its alias record; a party without a text its number.
TEST_F(IdentityTextsTest, MessageParty) {
  const Rows rows = {{{0x11550, kNetwork}, 5}, {{0x1CA02, 0}, 10}, {{0x1CA03, 0}, 5},  {{0x1CA04, 0}, 4},
                     {{0x11551, kNetwork}, 9}, {{0x1CC02, 0}, 1234}, {{0x1CC03, 0}, 9}, {{0x1CC04, 0}, 3}};
  Plug(rows, {{0xCA, 1}, {0xCC, 1}});
  struct Case {
    uint32_t party;
    uint8_t group, alias;
    const char* text;
  };
  for (const Case& c : {Case{10, 1, 1, "FIRE"}, Case{1234, 0, 0, "ENGINE 7"}, Case{11, 1, 1, "11"},
                        Case{4321, 0, 0, "4321"}}) {
    SCOPED_TRACE(c.party);
    TrkMessageParty p{};
    OnPers([&] { trk_FormatMessageParty(c.party, 0, c.group, c.alias, &p); });
    EXPECT_STREQ(p.text, c.text);
    EXPECT_EQ(p.groupList, 5);
  }
}

TEST_F(IdentityTextsTest, ReportedLengthIsWhatWasWritten) {
  Plug({});
  const std::string full = "ID: 1234...\nSys: BEE00:2A1";
  for (uint32_t maxLen = 1; maxLen <= 40; ++maxLen) {
    SCOPED_TRACE(maxLen);
    char out[48];
    memset(out, 'x', sizeof out);
    uint8_t length = 0xEE;
    const Suid who{1234, kUnitSystem, kUnitWacn};
    ASSERT_TRUE(On([&] { return trk_FormatSuid(&who, 0, maxLen, out, &length, nullptr); }));
    const size_t want = std::min<size_t>(maxLen - 1, full.size());
    EXPECT_EQ(length, want);
    EXPECT_EQ(std::string(out), full.substr(0, want));
    EXPECT_EQ(out[maxLen], 'x') << "written beyond maxLen";
  }
}

TEST_F(IdentityTextsTest, GroupAliases) {
  // List 5: group 10 of the own system (text 4), group 10 of another system
  // (text 5), group 11 without text; list 6: group 10 (text 5).
  const Rows rows = {
      {{0x1CA02, 0}, 10}, {{0x1CA03, 0}, 5}, {{0x1CA04, 0}, 4},
      {{0x1CA02, 1}, 10}, {{0x1CA03, 1}, 5}, {{0x1CA04, 1}, 5}, {{0x1CA00, 1}, kUnitWacn}, {{0x1CA01, 1}, kUnitSystem},
      {{0x1CA02, 2}, 11}, {{0x1CA03, 2}, 5}, {{0x1CA04, 2}, 0}, {{0x1CA00, 2}, 0},     {{0x1CA01, 2}, 0},
      {{0x1CA02, 3}, 10}, {{0x1CA03, 3}, 6}, {{0x1CA04, 3}, 5}, {{0x1CA00, 3}, 0},     {{0x1CA01, 3}, 0},
  };
  Plug(rows, {{0xCA, 4}});
  struct Case {
    Sgid sgid;
    uint16_t list;
    uint8_t own;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {{10, 0, 0}, 5, 1, true, "FIRE"},
      {{10, kUnitSystem, kUnitWacn}, 5, 1, true, "MUTUAL"},
      {{10, kUnitSystem, kUnitWacn}, 5, 0, true, "MUTUAL"},  // the first record's text read as fallback, then the match
      {{10, 0x999, kUnitWacn}, 5, 0, true, "FIRE"},      // no exact match: the fallback
      {{10, 0x999, kUnitWacn}, 5, 1, false, ""},
      {{10, 0, 0}, 6, 1, true, "MUTUAL"},
      {{10, 0, 0}, 6, 0, true, "MUTUAL"},
      {{11, 0, 0}, 5, 1, false, ""},
      {{12, 0, 0}, 5, 1, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sgid.group << "/" << c.sgid.systemId << " list " << c.list << " own "
                                    << int{c.own});
    char out[8];
    uint8_t length = 0xEE;
    EXPECT_EQ(On([&] { return trk_FindGroupAlias(&c.sgid, c.list, c.own, out, sizeof out, &length); }), c.ok);
    if (c.ok) {
      EXPECT_STREQ(out, c.text);
      EXPECT_EQ(length, strlen(c.text));
    }
  }
}

TEST_F(IdentityTextsTest, KeyAndPhoneNames) {
  // Keys 7 (no name) and 42 ("name"), sorted; the phone book of list 3
  // (network 0's 0x11574) has 5551234 "DISPATCH", list 4 has 5550000.
  const Rows rows = {{{0x1DE01, 0}, 7},         {{0x1DE00, 0}, 0}, {{0x1DE01, 1}, 42}, {{0x1DE00, 1}, 6},
                     {{0x11574, kNetwork}, 3},  {{0x1EB02, 0}, 3}, {{0x1EB03, 0}, 7},  {{0x1EB02, 1}, 4},
                     {{0x1EB03, 1}, 7}};
  Plug(rows, {{0xDE, 2}, {0xEB, 2}}, {{{0x1EB00, 0}, Text("5551234")}, {{0x1EB00, 1}, Text("5550000")}});
  char alias[TRK_KEY_ALIAS_BYTES];
  uint8_t length = 0;
  OnPers([&] { trk_GetKeyAlias(42, alias, &length); });
  EXPECT_STREQ(alias, "00042name");
  EXPECT_EQ(length, 9);
  OnPers([&] { trk_GetKeyAlias(7, alias, &length); });
  EXPECT_STREQ(alias, "00007");
  memset(alias, 'x', sizeof alias);
  OnPers([&] { trk_GetKeyAlias(99, alias, &length); });
  EXPECT_EQ(alias[0], 'x') << "an unknown key writes nothing";

  char name[16];
  EXPECT_TRUE(On([&] { return trk_GetKeyName(42, name, sizeof name, &length); }));
  EXPECT_STREQ(name, "name");
  EXPECT_TRUE(On([&] { return trk_GetKeyName(42, name, 3, &length); }));
  EXPECT_STREQ(name, "na");
  for (uint16_t key : {0, 7, 99}) EXPECT_FALSE(On([&] { return trk_GetKeyName(key, name, sizeof name, &length); }));

  EXPECT_TRUE(On([&] { return trk_FindPhoneAlias("5551234", 0, name, sizeof name, &length); }));
  EXPECT_STREQ(name, "DISPATCH");
  EXPECT_EQ(length, 8);
  for (const char* other : {"555123", "55512345", "5550000"})
    EXPECT_FALSE(On([&] { return trk_FindPhoneAlias(other, 0, name, sizeof name, &length); })) << other;

  // A number chosen from a phone book list is kept for its channel, cut to
  // 34 characters; an empty choice keeps the earlier one.
  const std::string longer(40, '7');
  char chosen[TRK_CHOSEN_NUMBER_CHARS + 8];
  EXPECT_EQ(On([&] { return trk_SetNetworkText(2, longer.c_str(), 40); }), 1u);
  EXPECT_EQ(On([&] { return trk_SetNetworkText(2, "", 0); }), 0u);
  EXPECT_EQ(On([&] { return trk_ChosenNumber(2, chosen, sizeof chosen); }), TRK_CHOSEN_NUMBER_CHARS);
  EXPECT_EQ(std::string(chosen), longer.substr(0, TRK_CHOSEN_NUMBER_CHARS));
  EXPECT_EQ(On([&] { return trk_ChosenNumber(3, chosen, sizeof chosen); }), 0u);
  EXPECT_EQ(On([&] { return trk_ChosenNumber(2, chosen, 5); }), 4u);
  EXPECT_STREQ(chosen, "7777");
}

TEST_F(IdentityTextsTest, SevenBitPacking) {
  struct Case {
    const char* text;
    std::vector<uint8_t> packed;
  };
  const Case cases[] = {
      {"ABCDEFGH", {0x83, 0x0A, 0x1C, 0x48, 0xB1, 0xA3, 0xC8}},
      {"A", {0x82, 0, 0, 0, 0, 0, 0}},
      {"", {0, 0, 0, 0, 0, 0, 0}},
      {"\x7F\x7F\x7F\x7F\x7F\x7F\x7F\x7F", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    uint8_t out[7];
    trk_PackAlias(c.text, static_cast<uint32_t>(strlen(c.text)), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 7), c.packed) << c.text;
  }
}

class TalkerAliasTest : public IdentityTextsTest {
 protected:
  // Network 1 (P25 conventional) sends the alias "ABCDEFGH" when enabled.
  void Configure(uint32_t enabled) {
    Build({{{0x1C83D, 1}, enabled}}, {}, {{{0x1C83C, 1}, Text("ABCDEFGH")}});
    Load(1);
  }
  static const TrkTalkerAliasView& V() { return trk_TalkerAliasTestView(); }
  bool Ask(uint32_t request, std::vector<uint8_t>* bytes) {
    CpTxDataProviderFn p = cp_TxDataProviderGet(TRK_TX_PROVIDER_ALIAS);
    if (p == nullptr) return false;
    CpTxDataFetchFn fetch = nullptr;
    const bool ok = On([&] { return p(&request, &fetch); });
    if (ok && bytes != nullptr) {
      const CpTxData d = fetch();
      bytes->assign(d.bytes, d.bytes + d.length);
    }
    return ok;
  }
  void Report(uint32_t code) {
    OnPers([code] { trk_PostReport(code); });
    tk::RunFor(10);
  }
  void HearAlias(const char* text) {
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, TRK_EVENT_TALKER_ALIAS);
    trk_EventWrite(&e, TRK_EV_TARGET, 4, 0xFFFFFF);
    memcpy(e.bytes + TRK_EV_ALIAS_TEXT, text, strlen(text));
    OnCp([&e] { trk_EventDispatch(&e); });
    tk::RunFor(10);
  }
};

TEST_F(TalkerAliasTest, OfferedRecordAndStates) {
  Configure(1);
  ASSERT_EQ(V().state, TRK_ALIAS_OFFERED);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(Ask(1, &bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x01, 0x00, 0x00, 0xD8, 0x07, 0x83, 0x0A, 0x1C, 0x48, 0xB1, 0xA3, 0xC8, 0,
                                         0, 0, 0}));
  EXPECT_FALSE(Ask(2, nullptr)) << "only request 1 is answered";

  // Report 0 pauses the offer (asked then: an error, still answered),
  // report 1 resumes it.
  Report(0);
  EXPECT_EQ(V().state, TRK_ALIAS_PAUSED);
  tk::ClearLogs();
  EXPECT_TRUE(Ask(1, nullptr));
  EXPECT_TRUE(tk::Logged(TRK_LOG_ALIAS_PROVIDER));
  Report(1);
  EXPECT_EQ(V().state, TRK_ALIAS_OFFERED);

  // A received alias: up to its terminator, then shown as the own identity.
  HearAlias("CAR 54");
  EXPECT_EQ(V().state, TRK_ALIAS_RECEIVED);
  EXPECT_STREQ(V().received, "CAR 54");
  char out[16];
  uint8_t length = 0;
  uint16_t number = 0;
  const Suid own{1, 0, 0};
  EXPECT_TRUE(On([&] { return trk_FormatOwnIdentity(&own, out, sizeof out, 1, &length, &number); }));
  EXPECT_STREQ(out, "CAR 54");
  EXPECT_EQ(length, 6);
  EXPECT_EQ(number, 0xFFFF);
  // A network change offers the own alias again.
  Load(1);
  EXPECT_EQ(V().state, TRK_ALIAS_OFFERED);

  // Disabled: state 1; reports and received aliases leave it there.
  Configure(0);
  EXPECT_EQ(V().state, TRK_ALIAS_DISABLED);
  Report(1);
  HearAlias("OTHER");
  EXPECT_EQ(V().state, TRK_ALIAS_DISABLED);
  EXPECT_FALSE(Ask(1, nullptr));
}

TEST_F(TalkerAliasTest, OwnAliasText) {
  struct Case {
    uint32_t enabled;
    uint8_t want_enabled;
    const char* text;
    uint16_t length;
  };
  for (const Case& c : {Case{1, 1, "ABCDEFGH", 8}, Case{0, 0, "", 8}}) {
    Configure(c.enabled);
    uint8_t enabled = 9;
    char out[TRK_ALIAS_CHARS + 1];
    memset(out, 'x', sizeof out);
    uint16_t length = 0;
    OnPers([&] { trk_GetOwnAliasText(&enabled, out, &length); });
    EXPECT_EQ(enabled, c.want_enabled);
    EXPECT_STREQ(out, c.text);
    EXPECT_EQ(length, c.length);
    // The unit alias text: only an enabled alias, unterminated, never more
    // than its eight characters.
    bool ok = !c.want_enabled;
    uint8_t n = 99;
    char unit[TRK_ALIAS_CHARS + 2];
    memset(unit, 'x', sizeof unit);
    OnPers([&] { trk_GetUnitAliasText(&ok, unit, &n); });
    EXPECT_EQ(ok, c.want_enabled != 0);
    EXPECT_EQ(std::string(unit, n), c.want_enabled ? c.text : "");
    EXPECT_EQ(unit[TRK_ALIAS_CHARS], 'x') << "nothing written past the text";
  }
}

}  // namespace

// Site list selection on a booted radio with a small site list: the stored
// variable's bytes, which entries are chosen (kind, list key, entries beyond
// the table, a roaming system's list), the history rule, the name message,
// the grant filter and the tune retries.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "pers/core/pers_routing.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/doubles/trunking/hunt_taps.h"
#include "tests/storage/codeplug_build.h"
#include "tests/trunking/hunt_tap.h"
#include "tests/trunking/roaming_kit.h"
#include "trunking/operation_state.h"
#include "trunking/roaming_list.h"
#include "trunking/site_list.h"
#include "trunking/trk_config.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_network_setup.h"

namespace site_list_test {

constexpr uint32_t kWacn = 0xABCDE;
constexpr uint16_t kSys = 0x123;
constexpr uint16_t kOtherSys = 0x456;
constexpr uint16_t kKey = 4;
constexpr uint16_t kOtherKey = 7;
constexpr uint16_t kNone = TRK_SITE_LIST_NONE;
constexpr uint32_t kRx[] = {451'012'500, 451'025'000, 451'037'500, 451'050'000, 451'062'500, 451'075'000};
constexpr uint32_t kTxOffset = 5'000'000;

// Records of table 0x1E8: {list key, kind}; record i uses kRx[i].
struct ListRow {
  uint16_t key;
  uint8_t kind;
};
// 0-2 usable for the network; 3 another network's (the roaming system's);
// 4 the network's key with kind 1; 5 a third key.
constexpr ListRow kListRows[] = {{kKey, 2}, {kKey, 2}, {kKey, 2}, {kOtherKey, 2}, {kKey, 1}, {9, 2}};
constexpr uint16_t kRecords = std::size(kListRows);
constexpr uint16_t kNameNode = 5;  // the first node past the factory's

struct Name {
  uint8_t flag;
  std::string text;
  uint8_t length;
  std::vector<uint8_t> body;
};
std::vector<Name> g_names;

struct Calls {
  std::vector<std::string> calls;
  std::vector<std::string>* log = nullptr;
};
Calls g_hunt;

const FcInstance& SiteListInstance(uint16_t own, uint16_t other) {
  std::vector<FcValue> rows = {
      {0x1E625, own, kKey, nullptr, nullptr, 0},
      {0x1E625, other, kOtherKey, nullptr, nullptr, 0},
      {0x1E600, other, kOtherSys, nullptr, nullptr, 0},
      // Fourteen characters: the message keeps thirteen.
      {0x14900, kNameNode, 0, "NORTH RIDGE 12", nullptr, 0},
  };
  for (uint16_t i = 0; i < kRecords; ++i) {
    rows.push_back({0x1E800, i, kListRows[i].key, nullptr, nullptr, 0});
    rows.push_back({0x1E801, i, kRx[i], nullptr, nullptr, 0});
    rows.push_back({0x1E802, i, kRx[i] + kTxOffset, nullptr, nullptr, 0});
    rows.push_back({0x1E803, i, kListRows[i].kind, nullptr, nullptr, 0});
    rows.push_back({0x1E804, i, i == 0 ? kNameNode : 0u, nullptr, nullptr, 0});
  }
  return RoamingKitInstanceWith({{0xE8, kRecords}, {0x49, kNameNode + 1}}, rows);
}

SiteListVariable Variable(uint16_t chosen, std::vector<uint16_t> history) {
  SiteListVariable v{chosen, {}};
  history.resize(TRK_SITE_LIST_HISTORY, kNone);
  for (uint32_t i = 0; i < TRK_SITE_LIST_HISTORY; ++i) v.history[i] = history[i];
  return v;
}

class SiteListTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    uint16_t own = 0;
    Cp([&own] { own = trk_GetConfigNetworkIndex(); });
    ASSERT_LT(own, 3u);
    ASSERT_EQ(BuildCodeplugInstance(1, SiteListInstance(own, static_cast<uint16_t>((own + 1) % 3))), 0u);
    g_names.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id != TRK_MSG_SITE_LIST_NAME || n != TRK_SITE_LIST_NAME_BYTES - 8) return;
      // The body after the 8-byte head: flag at +0, text at +1, length at +19.
      g_names.push_back({b[0], std::string(reinterpret_cast<const char*>(b + 1)), b[19], {b, b + n}});
    });
    g_hunt.calls.clear();
    HuntTapInto(g_hunt);
    Cp([] {
      cp_SharedStateModify()->NetworkType = 3;
      trk_NetworkSetupTestSetHome({kWacn, kSys, 1, 0});
      trk_ClearSystemList();
      if (trk_SiteListTestView().state == TRK_SL_NOT_STARTED) trk_SiteListStart();
      trk_SiteListTestDropCache();
      Idle(Variable(kNone, {}));
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    trk_HuntTestSetInputTap(nullptr);
    BootedTest::TearDown();
  }
  static void Cp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
  static void Idle(const SiteListVariable& v) {
    trk_SiteListTestSetState(TRK_SL_IDLE, TRK_SL_SUB_NONE);
    trk_SiteListTestSetVariable(v);
  }
  static SiteListView View() {
    SiteListView v{};
    Cp([&v] { v = trk_SiteListTestView(); });
    return v;
  }
  static bool HuntLost() {
    for (const std::string& c : g_hunt.calls)
      if (c == "trk_HuntControlChannelLost") return true;
    return false;
  }
};

// Variable 30: the golden bytes, the unread variable and a reload at start.
TEST_F(SiteListTest, VariableBytesAndReload) {
  const SiteListVariable v = Variable(3, {3, 1});
  uint8_t b[TRK_SITE_LIST_VARIABLE_BYTES];
  trk_SiteListEncode(v, b);
  const std::vector<uint8_t> golden = {0x00, 0x03, 0x00, 0x03, 0x00, 0x01, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<uint8_t>(b, b + sizeof b), golden);
  EXPECT_EQ(trk_SiteListDecode(b), v);
  uint8_t unread[TRK_SITE_LIST_VARIABLE_BYTES];
  std::memset(unread, 0xFF, sizeof unread);
  EXPECT_EQ(trk_SiteListDecode(unread), Variable(kNone, {}));
  EXPECT_EQ(nv_RecordSize(TRK_NV_SITE_LIST), TRK_SITE_LIST_VARIABLE_BYTES);

  // An evaluation writes the variable; a fresh start reads it back.
  Cp([] {
    Idle(Variable(1, {}));
    trk_SiteListEvaluate();
    trk_SiteListTestSetState(TRK_SL_IDLE, TRK_SL_SUB_NONE);  // the posted switch is dropped
    uint8_t stored[TRK_SITE_LIST_VARIABLE_BYTES];
    ASSERT_TRUE(nv_Read(TRK_NV_SITE_LIST, stored, sizeof stored));
    EXPECT_EQ(trk_SiteListDecode(stored), Variable(1, {1}));
    trk_SiteListTestSetState(TRK_SL_NOT_STARTED, TRK_SL_SUB_NONE);
    trk_SiteListTestSetVariable(Variable(kNone, {}));
    trk_SiteListStart();
    EXPECT_EQ(trk_SiteListTestView().variable, Variable(1, {1}));
    EXPECT_EQ(trk_SiteListTestView().state, TRK_SL_IDLE);
  });
}

// Which entry an evaluation settles on, by the stored entry: only kind 2 of
// the network's own key is taken as stored; otherwise the candidate walk
// picks one (the wanted frequency's entry, then the history's, then the
// first). Entries at or beyond the record count are never read.
TEST_F(SiteListTest, UsableEntries) {
  struct Case {
    const char* what;
    uint16_t stored;
    std::vector<uint16_t> history;
    uint32_t wantedBefore;
    uint16_t chosen;
  };
  const Case cases[] = {
      {"usable", 2, {}, 0, 2},
      {"kind 1 never chosen", 4, {}, 0, 0},
      {"another list key", 5, {}, 0, 0},
      {"the wanted frequency's entry", 5, {}, kRx[1], 1},
      {"the history's usable entry", kNone, {3, 2}, 0, 2},
      {"beyond the table", kRecords, {kRecords + 5}, 0, 0},
      {"none", kNone, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c] {
      Idle(Variable(c.stored, c.history));
      trk_SiteListTestSetWanted(c.wantedBefore, 0);
      trk_SiteListEvaluate();
      const SiteListView v = trk_SiteListTestView();
      EXPECT_EQ(v.variable.chosen, c.chosen);
      EXPECT_EQ(v.wantedRx, kRx[c.chosen]);
      EXPECT_EQ(v.wantedTx, kRx[c.chosen] + kTxOffset);
      EXPECT_EQ(v.state, TRK_SL_EVALUATING);
      trk_SiteListTestSetState(TRK_SL_IDLE, TRK_SL_SUB_NONE);
    });
    tk::RunFor(10);
  }
}

// The history keeps one entry usable for the network: the chosen one takes
// the first such slot and empties the later ones, or enters first with the
// others moved down (the last dropping out).
TEST_F(SiteListTest, HistoryReplacement) {
  struct Case {
    const char* what;
    std::vector<uint16_t> before;
    std::vector<uint16_t> after;
  };
  const Case cases[] = {
      {"replaces the first usable slot", {3, 0, 5, 1}, {3, 2, 5, kNone}},
      {"no usable slot: moves down", {3, 5, 4, 40, 3, 5, 4, 9}, {2, 3, 5, 4, 40, 3, 5, 4}},
      {"empty", {}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c] {
      Idle(Variable(2, c.before));
      trk_SiteListEvaluate();
      EXPECT_EQ(trk_SiteListTestView().variable, Variable(2, c.after));
      trk_SiteListTestSetState(TRK_SL_IDLE, TRK_SL_SUB_NONE);
    });
    tk::RunFor(10);
  }
}

// Off a trunked network the evaluation ends in state 6 without a choice.
TEST_F(SiteListTest, OffTrunkedNetworkEvaluatesWithoutSwitching) {
  Cp([] {
    cp_SharedStateModify()->NetworkType = 2;
    Idle(Variable(1, {}));
    trk_SiteListEvaluate();
    EXPECT_EQ(trk_SiteListTestView().wantedRx, 0u);
  });
  tk::RunFor(10);
  EXPECT_EQ(View().state, TRK_SL_EVALUATED);
}

// A roaming system's list: its entry is chosen once and the evaluation
// ends (it used to run the evaluation again for ever, since the stored
// entry is not usable for the network's own key).
TEST_F(SiteListTest, RoamingListEntryEndsTheEvaluation) {
  uint16_t own = 0;
  Cp([&own] { own = trk_GetConfigNetworkIndex(); });
  // No entry carries the network's own key; the roaming system's network
  // lists record 3.
  const FcInstance& base = SiteListInstance(own, static_cast<uint16_t>((own + 1) % 3));
  std::vector<FcValue> values(base.values, base.values + base.valueCount);
  for (FcValue& v : values)
    if (v.id == 0x1E625 && v.record == own) v.number = 11;
  FcInstance inst = base;
  inst.values = values.data();
  ASSERT_EQ(BuildCodeplugInstance(1, inst), 0u);
  Cp([] {
    const RoamingSystem other{kWacn, kOtherSys, 1, 0, 0, 0, 0, 0};
    trk_RoamingListTestLoad(&other, 1);
    trk_SiteListTestDropCache();
    trk_SiteListEvaluate();
    const SiteListView v = trk_SiteListTestView();
    EXPECT_EQ(v.variable.chosen, 3u);
    EXPECT_EQ(v.wantedRx, kRx[3]);
    EXPECT_EQ(v.state, TRK_SL_EVALUATING);
    trk_SiteListTestSetState(TRK_SL_IDLE, TRK_SL_SUB_NONE);
  });
}

// Choosing the entry already chosen resends the name and changes nothing;
// the message carries at most 13 characters, a NUL and the length; flag 0
// carries no text.
TEST_F(SiteListTest, SameEntryResendsNameOnly) {
  Cp([] {
    trk_SiteListTestSetState(TRK_SL_LOCKED, TRK_SL_SUB_EVALUATING);
    trk_SiteListTestSetVariable(Variable(0, {0}));
    trk_SiteListChooseEntry(0);
    EXPECT_EQ(trk_SiteListTestView().state, TRK_SL_LOCKED);
    trk_SiteListSendName(0);
  });
  tk::RunFor(10);
  ASSERT_EQ(g_names.size(), 2u);
  EXPECT_EQ(g_names[0].flag, 1);
  EXPECT_EQ(g_names[0].text, "NORTH RIDGE 1");
  EXPECT_EQ(g_names[0].length, 13);
  EXPECT_EQ(g_names[0].body[14], 0) << "the NUL after 13 characters";
  EXPECT_EQ(g_names[1].flag, 0);
  EXPECT_EQ(g_names[1].body, std::vector<uint8_t>(TRK_SITE_LIST_NAME_BYTES - 8, 0));
  EXPECT_EQ(View().variable, Variable(0, {0}));
}

// The grant filter by state and by the grant's frequencies; flag bytes once
// seen set stay set in every later accepted grant.
TEST_F(SiteListTest, GrantFilter) {
  constexpr uint16_t kWanted = TRK_SITE_LIST_IDENTIFIER << 12 | 0;
  constexpr uint16_t kElsewhere = TRK_SITE_LIST_IDENTIFIER << 12 | 8;
  struct Case {
    const char* what;
    uint32_t state;
    uint32_t wanted;
    uint16_t channel;
    uint8_t flagBytes[2];
    bool accepted;
    bool lost;
    uint8_t bytesAfter[2];
  };
  const Case cases[] = {
      {"inactive accepts", TRK_SL_IDLE, 0, kElsewhere, {0, 0}, true, false, {0, 0}},
      {"switching refuses", TRK_SL_SWITCHING, kRx[0], kWanted, {0, 0}, false, false, {0, 0}},
      {"no wanted channel", TRK_SL_LOCKED, 0, kWanted, {0, 0}, false, true, {0, 0}},
      {"unknown channel", TRK_SL_LOCKED, kRx[0], 3 << 12, {0, 0}, false, false, {0, 0}},
      {"another channel", TRK_SL_LOCKED, kRx[0], kElsewhere, {0, 0}, false, true, {0, 0}},
      {"the wanted channel", TRK_SL_LOCKED, kRx[0], kWanted, {0x3, 0}, true, false, {1, 0}},
      {"sticky", TRK_SL_LOCKED, kRx[0], kWanted, {0, 0xFE}, true, false, {1, 0}},
      {"sticky, second byte", TRK_SL_LOCKED, kRx[0], kWanted, {0, 1}, true, false, {1, 1}},
  };
  Cp([] { trk_IdenStoreHome({kRx[0], kRx[0] + kTxOffset, 12'500, 1}, TRK_SITE_LIST_IDENTIFIER); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_hunt.calls.clear();
    Cp([&c] {
      trk_SiteListTestSetState(c.state, TRK_SL_SUB_EVALUATING);
      trk_SiteListTestSetWanted(c.wanted, c.wanted == 0 ? 0 : c.wanted + kTxOffset);
      SiteListGrant grant{c.channel, c.channel, {0x1, 0x2}, {c.flagBytes[0], c.flagBytes[1]}};
      EXPECT_EQ(trk_SiteListFilterGrant(&grant), c.accepted);
      if (c.accepted && c.state == TRK_SL_LOCKED) {
        EXPECT_EQ(grant.flagWords[0], 0x101);
        EXPECT_EQ(grant.flagWords[1], 0x102);
        EXPECT_EQ(grant.flagBytes[0], c.bytesAfter[0]);
        EXPECT_EQ(grant.flagBytes[1], c.bytesAfter[1]);
      }
      trk_SiteListTestSetState(TRK_SL_IDLE, TRK_SL_SUB_NONE);
    });
    EXPECT_EQ(HuntLost(), c.lost);
  }
}

// Tune failures in a row are retried every 100 ms instead of stopping the
// radio: the retry runs the switching step again (the operation locked).
TEST_F(SiteListTest, RepeatedTuneFailureRetries) {
  Cp([] {
    trk_SetTrunkingOperation(TRK_OP_STOPPED);
    trk_SiteListTestSetState(TRK_SL_SWITCHING, TRK_SL_SUB_EVALUATING);
    trk_SiteListTestSetWanted(kRx[0], kRx[0] + kTxOffset);
    trk_SiteListTuneDone(1);
    trk_SiteListTuneDone(1);
    EXPECT_TRUE(trk_SiteListTestView().retryGuard);
    EXPECT_NE(trk_GetTrunkingOperation(), TRK_OP_LOCKED);
  });
  tk::RunFor(150);
  Cp([] {
    EXPECT_EQ(trk_GetTrunkingOperation(), TRK_OP_LOCKED) << "the switching step ran again";
    EXPECT_TRUE(trk_SiteListIsActive());
  });
}

// A re-acquisition whose tune cannot start (here the kit's default frequency
// 0, which the tuning service refuses) gives the selection up instead of
// stopping the radio.
TEST_F(SiteListTest, ReacquisitionThatCannotTuneStopsTheSelection) {
  Cp([] {
    cp_SetRxFrequency(kRx[0]);  // away from the default frequency
    trk_SetTrunkingOperation(TRK_OP_LOCKED);
    trk_SiteListTestSetState(TRK_SL_SWITCHING, TRK_SL_SUB_NONE);
    trk_SiteListTuneDone(0);
  });
  tk::RunFor(10);
  Cp([] {
    EXPECT_EQ(trk_SiteListTestView().state, TRK_SL_IDLE);
    EXPECT_FALSE(trk_SiteListIsActive());
    EXPECT_NE(trk_GetTrunkingOperation(), TRK_OP_LOCKED);
  });
}

}  // namespace site_list_test

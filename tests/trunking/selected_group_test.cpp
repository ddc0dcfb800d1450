// The selected talkgroup on a fixture codeplug: the choice remembered per
// channel in variable 55 (forgotten on another channel, a stale record
// ignored), 0x2801 with good and bad records, the inhibited identity, the
// guard time replaced by a newer selection, and the call-target modes as the
// shared radio state's talkgroup fields show them.
#include <gtest/gtest.h>

#include <string>

#include "core/bitfield.h"
#include "drivers/radio_inhibit.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "storage/nv_store.h"
#include "tests/trunking/context_fixture.h"
#include "trunking/site_events.h"
#include "trunking/selected_group.h"
#include "tests/trunking/crypto_tap.h"
#include "trunking/unit_monitor.h"
#include "ui/lists/system_lists.h"

namespace {

constexpr uint32_t kWacn = 0xBEE00;
constexpr uint16_t kSystem = 0x2A1;

class SelectedGroupTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    CryptoSelectionRecord() = {};
    ui_SystemListsTestReset();
    CryptoTapIntoStandins();
    // Talkgroup records 0..3: groups 10, 20, 30, 40; channel 0 defaults to
    // record 1, channel 1 to record 2; network 2's own system.
    // Grown records read all ones where not set: the talkgroups' System ID
    // and WACN are set to 0 (the own system).
    Rows rows = {{{0x1CA02, 0}, 10},
           {{0x1CA02, 1}, 20},
           {{0x1CA02, 2}, 30},
           {{0x1CA02, 3}, 40},
           {{0x10525, 0}, 1},
           {{0x10525, 1}, 2},
           {{0x1E600, 2}, kSystem},
           {{0x1E601, 2}, kWacn},
           {{0x1E604, 0}, 0x1234}};
    for (uint16_t r = 0; r < 4; ++r) rows[{0x1CA00, r}] = rows[{0x1CA01, r}] = 0;
    Build(rows, {{0xCA, 4}});
    OnPers([] {
      trk_SelectedGroupTestReset();
      trk_SelectedGroupInit(0);
    });
    L().clear();
  }
  void TearDown() override {
    CryptoTapOff();
    OnPers([] { (void)io_SetInhibitState(IO_INHIBIT_NORMAL, 0); });
    ContextTest::TearDown();
  }
 public:
  static std::vector<uint8_t> Variable55() {
    std::vector<uint8_t> b(4);
    (void)nv_Read(TRK_NV_SELECTED_GROUP, b.data(), 4);
    return b;
  }
  void Remember(uint16_t channel, uint16_t record) {
    OnPers([=] {
      uint8_t b[4];
      trk_EncodeRememberedGroup({channel, record}, b);
      ASSERT_TRUE(nv_BeginUpdate());
      nv_Write(TRK_NV_SELECTED_GROUP, b, 4);
      nv_EndUpdate(nullptr);
      trk_SelectedGroupInit(0);
    });
  }
  void LoadGroup(uint16_t channel) {
    OnPers([channel] { trk_LoadChannelGroup(channel); });
    tk::RunFor(10);
  }
  // As its senders build it: the address, the record as a half-word at +12
  // and the sender's half-word after it (the serial port's UB: 0xFFFF).
  void Message2801(uint16_t record, uint16_t size = 16) {
    struct {
      TaskMessage head;
      uint8_t body[8];
    } m{{size, TRK_MSG_SELECT_GROUP_RECORD, 0}, {3, 1, 1, 0}};
    sys_PutBe16(m.body + 4, record);
    sys_PutBe16(m.body + 6, 0xFFFF);
    OnPers([&m] { trk_SelectGroupRecord(&m.head); });
    tk::RunFor(10);
  }
  static Strings Announced() { return Only({"trk_HuntIdentityChanged"}); }
};

TEST_F(SelectedGroupTest, ChoiceRememberedPerChannel) {
  Load(0);
  struct Step {
    const char* what;
    std::function<void(SelectedGroupTest*)> act;
    uint16_t record, group;
    std::vector<uint8_t> var55;
  };
  const Step steps[] = {
      {"no choice: the channel's default", [](auto* t) { t->LoadGroup(0); }, 1, 20, {0xFF, 0xFF, 0, 0}},
      {"0x2801 record 3 on channel 0", [](auto* t) { t->Message2801(3); }, 3, 40, {0, 0, 0, 3}},
      {"back on channel 0: the choice", [](auto* t) { t->LoadGroup(0); }, 3, 40, {0, 0, 0, 3}},
      {"another channel forgets it", [](auto* t) { t->LoadGroup(1); }, 2, 30, {0xFF, 0xFF, 0, 0}},
      {"0x2801 beyond the table: ignored", [](auto* t) { t->Message2801(4); }, 2, 30, {0xFF, 0xFF, 0, 0}},
      {"0x2801 too short: ignored", [](auto* t) { t->Message2801(0, 13); }, 2, 30, {0xFF, 0xFF, 0, 0}},
      {"a stale record counts as no choice",
       [](auto* t) {
         t->Remember(0, 9);
         t->LoadGroup(0);
       },
       1, 20, {0, 0, 0, 9}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    tk::ClearLogs();
    s.act(this);
    EXPECT_EQ(On([] { return trk_GetSelectedGroupRecord(); }), s.record);
    EXPECT_EQ(On([] { return trk_GetSelectedGroupId(); }), s.group);
    EXPECT_EQ(Variable55(), s.var55);
  }
  EXPECT_EQ(Announced().back(), "trk_HuntIdentityChanged 20 0 0");
  Message2801(4);
  EXPECT_TRUE(tk::Logged(TRK_LOG_GROUP_RECORD_RANGE));
  tk::RunFor(10);
  EXPECT_EQ(trk_SiteEventsTestEdit()->talkgroupHint, 4660) << "the site events' talkgroup hint";
}

TEST_F(SelectedGroupTest, TrunkedChannelTakesTheSiteEventsIdentity) {
  Load(2);
  LoadGroup(2);
  // The factory trunked channel's group record 0 (group 10, the own system).
  EXPECT_EQ(On([] { return trk_GetSelectedSgid(); }), (Sgid{10, 0, 0}));
  EXPECT_EQ(Announced().back(), "trk_HuntIdentityChanged 10 0 0");
}

TEST_F(SelectedGroupTest, InhibitedSelectionAnnouncesGroupZero) {
  Load(2);
  OnPers([] { (void)io_SetInhibitState(IO_INHIBIT_STUNNED, 0); });
  const Sgid wanted{40, 0x111, 0x22222};
  OnPers([&] { trk_SelectGroupNow(&wanted); });
  tk::RunFor(10);
  EXPECT_EQ(Announced(), Strings{"trk_HuntIdentityChanged 0 " + std::to_string(kSystem) + " " + std::to_string(kWacn)});
  EXPECT_EQ(On([] { return trk_GetSelectedSgid(); }), (Sgid{0, kSystem, kWacn}));
}

TEST_F(SelectedGroupTest, GuardTimeReplacedAnnouncesOnlyTheLast) {
  const Sgid first{10, 0, 0};
  const Sgid second{30, 0, 0};
  OnPers([&] { trk_SelectGroup(&first, 500); });
  tk::RunFor(200);
  OnPers([&] { trk_SelectGroup(&second, 500); });
  tk::RunFor(450);
  EXPECT_TRUE(Announced().empty()) << "the guard time is restarted";
  EXPECT_EQ(On([] { return trk_GetSelectedGroupId(); }), 30);
  tk::RunFor(1000);
  EXPECT_EQ(Announced(), Strings{"trk_HuntIdentityChanged 30 0 0"});
}

TEST_F(SelectedGroupTest, CallTargetModes) {
  Load(1);
  const Sgid group{20, 0, 0};
  OnPers([&] { trk_SelectGroupNow(&group); });
  const Suid party{0x123, kSystem, kWacn};
  struct Step {
    const char* what;
    std::function<void()> act;
    uint8_t mode;
    uint32_t kind, unit, system, wacn, target, talkgroup;
  };
  const Step steps[] = {
      {"start", [] { trk_CallTargetStart(); }, 0, 1, 0, 0, 0, 0, 20},
      {"unit", [&] { trk_CallTargetUnit(&party, 0x456); }, 1, 2, 0x123, kSystem, kWacn, 0x456, 0},
      {"a selection leaves a unit target",
       [] {
         const Sgid g{30, 0, 0};
         trk_SelectGroupNow(&g);
       },
       1, 2, 0x123, kSystem, kWacn, 0x456, 0},
      {"group", [] { trk_CallTargetGroup(); }, 0, 1, 0, 0, 0, 0, 30},
      {"a selection is the group target",
       [] {
         const Sgid g{40, 0, 0};
         trk_SelectGroupNow(&g);
       },
       0, 1, 0, 0, 0, 0, 40},
      {"a delayed selection when announced",
       [] {
         const Sgid g{10, 0, 0};
         trk_SelectGroup(&g, 500);
       },
       0, 1, 0, 0, 0, 0, 40},
      {"... 500 ms later", nullptr, 0, 1, 0, 0, 0, 0, 10},
      {"other (mode kept)", [&] { trk_CallTargetOther(&party, 0x789); }, 0, 2, 0x123, kSystem, kWacn, 0x789, 0},
      {"phone", [] { trk_CallTargetPhone(); }, 2, 8, 0, 0, 0, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.act != nullptr) OnPers(s.act);
    tk::RunFor(s.act == nullptr ? 500 : 10);
    EXPECT_EQ(On([] { return trk_GetCallTargetMode(); }), s.mode);
    EXPECT_EQ(On([] { return trk_IsCallTargetPhone(); }), s.mode == TRK_TARGET_PHONE);
    const RadioSharedState& st = *cp_SharedStateGet();
    EXPECT_EQ(st.TxCallType, s.kind);
    EXPECT_EQ(st.SuidUnit, s.unit);
    EXPECT_EQ(st.SuidSystem, s.system);
    EXPECT_EQ(st.SuidWacn, s.wacn);
    EXPECT_EQ(st.TxTargetUnit, s.target);
    EXPECT_EQ(st.TxTalkgroup, s.talkgroup);
  }
  // The unit call's key: network 1's 0x1C822 without the group rule
  // (0x1C80A); the phone clears the selection on P25 digital operation.
  EXPECT_EQ(CryptoSelectionRecord().calls,
            (Strings{"trk_SetUnitCallKeySelection 0", "trk_ClearKeySelection 0"}));
}

TEST_F(SelectedGroupTest, UnitCallKeySelection) {
  struct Case {
    uint32_t group_rule, key;
    uint8_t monitor;
    const char* call;
  };
  const Case cases[] = {
      {0, 0x77, 0, "trk_SetUnitCallKeySelection 119"},
      {0, 0x77, 1, "trk_SetUnitCallKeySelection 5"},  // the individual monitor's key
      {1, 0x77, 0, nullptr},                          // the selected talkgroup's settings
  };
  for (const Case& c : cases) {
    Build({{{0x1C80A, 1}, c.group_rule}, {{0x1C822, 1}, c.key}});
    Load(1);
    CryptoSelectionRecord() = {};
    // An individual monitor waiting for its transmitter, of variant 1 and key 5.
    trk_RadioUnitMonitorTestSet({c.monitor != 0 ? RUM_TX_REQUESTED : RUM_IDLE, c.monitor, 0, 0, 5});
    CryptoGroupRecord().calls.clear();
    const Suid party{0x123, 0, 0};
    OnPers([&] { trk_CallTargetUnit(&party, 0x123); });
    if (c.call != nullptr) {
      EXPECT_EQ(CryptoSelectionRecord().calls, Strings{c.call});
    } else {
      EXPECT_TRUE(CryptoSelectionRecord().calls.empty());
      ASSERT_FALSE(CryptoGroupRecord().calls.empty());
      EXPECT_EQ(CryptoGroupRecord().calls.back(), "trk_ApplySelectedGroup 0");
    }
  }
}

TEST_F(SelectedGroupTest, PathOwnerWatch) {
  OnPers([] { trk_PathOwnerRegister(); });
  tk::RunFor(10);
  for (uint32_t on : {1u, 0u}) {
    OnCp([on] { on != 0 ? path_SwitchOn(0) : path_SwitchOff(0); });
    tk::RunFor(10);
    EXPECT_EQ(On([] { return trk_IsPathHeld(); }), on == 1);
  }
}

}  // namespace

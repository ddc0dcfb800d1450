// The activity links and dialling on a booted radio whose trunked network 2
// allows unit calls (own unit ID 0x4455): the links opened after a reset
// make the rows once; the unit call and dial records reach the activities'
// start (test operations stand in for the unit call and the interconnect);
// the digit conversion; the text too long for the record refused; the
// dialled unit IDs; the call target phone takes the overdial; the pending
// mode's reset and cancel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pers/trunked/activity_rows.h"
#include "pers/trunked/interconnect_call.h"
#include "tests/trunking/context_fixture.h"
#include "trunking/activity_links.h"
#include "trunking/isp_builders.h"
#include "trunking/selected_group.h"

namespace {

constexpr uint16_t kLinkNetwork = 2;
constexpr uint16_t kLinkChannel = 2;  // on network 2
constexpr uint32_t kLinkOwnUnit = 0x4455;

// What the test operations' start was given, per kind; the rows' ended
// call-back each kind was given (its stop ends the activity at once).
std::vector<ActivityRequest> g_link_starts[ACTIVITY_KINDS];
ActivityCallbackFn g_link_ended[ACTIVITY_KINDS];
uint32_t g_link_last_abort[ACTIVITY_KINDS];

template <uint32_t Kind>
uint32_t LinkInit(ActivityCallbackFn ended, ActivityCallbackFn, ActivityCallbackFn, uint32_t kind) {
  g_link_ended[Kind] = ended;
  return kind;
}
template <uint32_t Kind>
uint32_t LinkStart(const ActivityRequest* request) {
  g_link_starts[Kind].push_back(*request);
  return 1;
}
template <uint32_t Kind>
void LinkStop(uint32_t abort) {
  g_link_last_abort[Kind] = abort;
  g_link_ended[Kind](Kind, nullptr);
}
void LinkSlot(const ServiceSlot*, uint32_t) {}
constexpr ActivityOps kUnitOps = {LinkInit<1>, LinkStart<1>, LinkStop<1>, nullptr, LinkSlot, nullptr};
constexpr ActivityOps kDialOps = {LinkInit<2>, LinkStart<2>, LinkStop<2>, nullptr, LinkSlot, nullptr};

class ActivityLinksTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    Build({{{0x1154B, kLinkNetwork}, 1}, {{0x1C801, kLinkNetwork}, kLinkOwnUnit}});
    for (auto& v : g_link_starts) v.clear();
    OnPers([] {
      trk_ChannelContextTestEdit()->networkIndex = kLinkNetwork;
      trk_ChannelContextTestEdit()->channelIndex = kLinkChannel;
      trk_ChannelContextTestEdit()->networkType = 3;
      pers_ActivityRowsTestOps(ACTIVITY_KIND_UNIT_CALL, &kUnitOps);
      pers_ActivityRowsTestOps(ACTIVITY_KIND_INTERCONNECT, &kDialOps);
      trk_ResetActivityLinks();
      trk_OpenActivityLinks();
    });
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr) {
      OnPers([] {
        pers_ActivityRowsTestOps(ACTIVITY_KIND_UNIT_CALL, nullptr);
        pers_ActivityRowsTestOps(ACTIVITY_KIND_INTERCONNECT, nullptr);
      });
    }
    ContextTest::TearDown();
  }
  static DialRecord LastDial() {
    DialRecord d{};
    if (!g_link_starts[2].empty()) std::memcpy(&d, &g_link_starts[2].back(), sizeof d);
    return d;
  }
  uint32_t Dial(const char* text) {
    uint32_t result = 0;
    OnPers([&] { result = trk_DialDigitString(0, text); });
    tk::RunFor(50);  // the grant and the start
    OnPers([] { pers_ActivityStop(ACTIVITY_KIND_INTERCONNECT, 0); });
    tk::RunFor(50);
    return result;
  }
  uint32_t DialUnit(const char* text) {
    uint32_t result = 0;
    OnPers([&] { result = trk_DialUnitId(kLinkChannel, text); });
    tk::RunFor(50);
    OnPers([] { pers_ActivityStop(ACTIVITY_KIND_UNIT_CALL, 0); });
    tk::RunFor(50);
    return result;
  }
};

TEST_F(ActivityLinksTest, OpenMakesTheRowsOnceAfterEachReset) {
  const ActivityLinksView v = trk_ActivityLinksTestView();
  EXPECT_EQ(v.unitCallLink, ACTIVITY_KIND_UNIT_CALL);
  EXPECT_EQ(v.dialLink, ACTIVITY_KIND_INTERCONNECT);
  EXPECT_EQ(v.linksOpen, 1);
  EXPECT_NE(v.pendingLinkHook, nullptr);
  EXPECT_NE(pers_ActivityHookGet(), nullptr);
  const uint32_t made = v.rowCreations;
  OnPers([] { trk_OpenActivityLinks(); });
  EXPECT_EQ(trk_ActivityLinksTestView().rowCreations, made) << "an open while open makes no rows";
  OnPers([] { trk_ResetActivityLinks(); });
  EXPECT_EQ(trk_ActivityLinksTestView().linksOpen, 0);
  EXPECT_EQ(pers_ActivityHookGet(), nullptr) << "the service shut down";
  OnPers([] { trk_OpenActivityLinks(); });
  EXPECT_EQ(trk_ActivityLinksTestView().rowCreations, made + 1);
}

TEST_F(ActivityLinksTest, DigitStringBecomesTheDialRecord) {
  EXPECT_EQ(Dial("12*#P9"), TRK_DIAL_ACCEPTED);
  ASSERT_EQ(g_link_starts[2].size(), 1u);
  const DialRecord d = LastDial();
  EXPECT_EQ(d.count, 6);
  const uint8_t want[] = {1, 2, 10, 11, 14, 9};
  for (uint32_t i = 0; i < TRK_DIAL_CODES; ++i) EXPECT_EQ(d.digits[i], i < 6 ? want[i] : TRK_DIAL_EMPTY) << i;
  EXPECT_EQ(Dial("p0x"), TRK_DIAL_ACCEPTED);
  EXPECT_EQ(LastDial().digits[0], 14) << "a lower-case pause";
  EXPECT_EQ(LastDial().digits[2], TRK_DIAL_EMPTY) << "any other character";
}

// The record holds 34 codes: 34 characters are dialled whole, 35 refused
// with nothing sent (a cut number would call someone else).
TEST_F(ActivityLinksTest, TextLongerThanTheRecordIsRefusedAndNothingSent) {
  const std::string full(TRK_DIAL_CODES, '7');
  EXPECT_EQ(Dial(full.c_str()), TRK_DIAL_ACCEPTED);
  ASSERT_EQ(g_link_starts[2].size(), 1u);
  EXPECT_EQ(LastDial().count, TRK_DIAL_CODES);
  EXPECT_EQ(LastDial().digits[TRK_DIAL_CODES - 1], 7);
  const std::string longer(TRK_DIAL_CODES + 1, '7');
  EXPECT_EQ(Dial(longer.c_str()), TRK_DIAL_REJECTED);
  EXPECT_EQ(g_link_starts[2].size(), 1u) << "nothing sent";
  EXPECT_EQ(Dial(""), TRK_DIAL_ACCEPTED);
  EXPECT_EQ(LastDial().count, 0);
}

// With the call target on the telephone the record is an overdial of the
// running call, not a new dial.
TEST_F(ActivityLinksTest, PhoneTargetTakesTheRecordAsOverdial) {
  OnPers([] { trk_CallTargetPhone(); });
  EXPECT_EQ(Dial("55"), TRK_DIAL_ACCEPTED);
  EXPECT_TRUE(g_link_starts[2].empty());
  EXPECT_EQ(pers_ActivityRowTestView(ACTIVITY_KIND_INTERCONNECT).state, ACTIVITY_IDLE);
}

TEST_F(ActivityLinksTest, DialledUnitIds) {
  struct Case {
    const char* text;
    uint32_t want;
    bool sent;
  };
  const std::string own = std::to_string(kLinkOwnUnit);
  const Case cases[] = {
      {"1234", TRK_DIAL_ACCEPTED, true},
      {"0", TRK_DIAL_REJECTED, false},
      {"x1", TRK_DIAL_REJECTED, false},
      {own.c_str(), TRK_DIAL_OWN_UNIT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const size_t before = g_link_starts[1].size();
    EXPECT_EQ(DialUnit(c.text), c.want);
    ASSERT_EQ(g_link_starts[1].size(), before + (c.sent ? 1 : 0));
    if (!c.sent) continue;
    Suid party{};
    std::memcpy(&party, &g_link_starts[1].back(), sizeof party);
    EXPECT_EQ(party.unitId, 1234u);
    EXPECT_EQ(trk_GetCallTargetMode(), TRK_TARGET_UNIT) << "the unit noted as the call target";
  }
  // Unit calls not allowed on the network: refused, nothing sent.
  Build({{{0x1154B, kLinkNetwork}, 0}, {{0x1C801, kLinkNetwork}, kLinkOwnUnit}});
  const size_t before = g_link_starts[1].size();
  EXPECT_EQ(DialUnit("1234"), TRK_DIAL_REJECTED);
  EXPECT_EQ(g_link_starts[1].size(), before);
}

TEST_F(ActivityLinksTest, UnitCallNeedsTheOpenLink) {
  OnPers([] { trk_SendUnitCall(77, 0x2A1, 0xBEE00, 0); });
  tk::RunFor(50);
  ASSERT_EQ(g_link_starts[1].size(), 1u);
  Suid party{};
  std::memcpy(&party, &g_link_starts[1].back(), sizeof party);
  EXPECT_EQ(party.unitId, 77u);
  EXPECT_EQ(party.systemId, 0x2A1);
  EXPECT_EQ(party.wacnId, 0xBEE00u);
  OnPers([] {
    pers_ActivityStop(ACTIVITY_KIND_UNIT_CALL, 0);
    trk_ActivityLinksTestPowerUp();  // the links never opened
    trk_SendUnitCall(78, 0, 0, 0);
  });
  tk::RunFor(50);
  EXPECT_EQ(g_link_starts[1].size(), 1u);
}

// The pending mode follows the activity the rows report; its reset releases
// it at the rows and clears the hook; with mode 4 the reset only clears it.
TEST_F(ActivityLinksTest, PendingModeResetAndCancel) {
  OnPers([] {
    trk_ResetPendingMode();
    trk_ActivityLinksTestArmHook();
    trk_ResetPendingMode();
  });
  EXPECT_EQ(trk_ActivityLinksTestView().pendingMode, TRK_LINK_NONE);
  EXPECT_EQ(trk_ActivityLinksTestView().pendingLinkHook, nullptr) << "mode 4: only the hook cleared";

  OnPers([] { trk_SendUnitCall(77, 0, 0, 0); });
  tk::RunFor(50);
  EXPECT_EQ(trk_ActivityLinksTestView().pendingMode, ACTIVITY_KIND_UNIT_CALL) << "told at the grant";
  EXPECT_NE(pers_ActivityRowTestView(ACTIVITY_KIND_UNIT_CALL).state, ACTIVITY_IDLE);
  OnPers([] { trk_CancelPendingMode(); });
  EXPECT_EQ(g_link_last_abort[ACTIVITY_KIND_UNIT_CALL], 1u) << "cancelled with abort";
  EXPECT_EQ(pers_ActivityRowTestView(ACTIVITY_KIND_UNIT_CALL).state, ACTIVITY_IDLE);
  EXPECT_EQ(trk_ActivityLinksTestView().pendingMode, ACTIVITY_KIND_UNIT_CALL) << "the cancel keeps the mode";
  OnPers([] { trk_ResetPendingMode(); });
  EXPECT_EQ(trk_ActivityLinksTestView().pendingMode, TRK_LINK_NONE);
  EXPECT_EQ(pers_ActivityRowTestView(ACTIVITY_KIND_UNIT_CALL).state, ACTIVITY_IDLE) << "released";
}

}  // namespace

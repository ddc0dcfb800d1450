// The network status resource in a booted radio: the field rules of each
// slot from the PERS messages that feed them, which changes notify
// "network/v0" (only the current slot's, none while suspended), a slot
// index from a peer that is logged instead of stopping the radio, and the
// once-per-second build of GETs served through the engine.
#include <gtest/gtest.h>

#include <functional>

#include "calls/channel_selection.h"
#include "core/task.h"
#include "device_api/resources/network_status.h"
#include "tests/device_api/messaging_fixture.h"

namespace network_status_test {

using namespace msgtest;

struct Fields {
  uint32_t channel, trunking, detail, kind;
  bool operator==(const Fields&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Fields& f) {
  return o << "{" << f.channel << "," << f.trunking << "," << f.detail << "," << f.kind << "}";
}

class NetworkStatusTest : public MessagingTest {
 protected:
  static Fields Slot(uint32_t slot) {
    Fields f{};
    RunOnTask(TASK_PERS, [&] {
      pb_RadioNetworkStatus s;
      api_FillNetworkStatus(&s, slot, true);
      f = {s.channelState, s.trunkingState, s.trunkingDetail, s.bearerKind};
    });
    return f;
  }
  static uint32_t Reports() { return api_NetworkView().reports; }
  static void ChannelStatus(uint16_t channel, uint32_t mode, uint8_t flag) {
    Inject(0x1C84, 32, {{16, mode}}, {}, 6, {{12, channel}}, {{29, flag}});
  }
  static void TrunkingState(uint32_t slot, uint32_t state) { Inject(0x1C86, 24, {{12, slot}, {20, state}}); }
  static void TrunkingStatus(uint32_t slot, uint32_t word, uint8_t byte, const std::string& text = "") {
    Inject(0x1C82, 184, {{12, slot}, {120, word}}, {{128, text}}, 6, {},
           {{124, byte}, {127, static_cast<uint8_t>(text.size())}});
  }
  static void BearerEvent(uint32_t kind, uint32_t index, uint32_t bearer_kind = 0, const std::string& text = "",
                          uint8_t port = 6) {
    Inject(0x1D5F, 84, {{12, kind}, {20, index}, {80, bearer_kind}}, {{28, text}}, port);
  }
};

TEST_F(NetworkStatusTest, FieldRules) {
  struct Step {
    const char* what;
    std::function<void()> feed;
    Fields slot0;
  };
  const Step steps[] = {
      {"no channel", [] { ChannelStatus(0xFFFF, 2, 0); }, {0, 0, 0, 0}},
      {"channel, flag set", [] { ChannelStatus(5, 1, 1); }, {1, 6, 0, 0}},
      {"channel, flag clear", [] { ChannelStatus(5, 1, 0); }, {2, 6, 0, 0}},
      {"mode 2, start state 4", [] { ChannelStatus(5, 2, 0); }, {5, 5, 0, 0}},
      {"state 3, byte 0", [] { TrunkingState(0, 3); }, {5, 1, 1, 0}},
      {"state 7 ignored", [] { TrunkingState(0, 7); }, {5, 1, 1, 0}},
      {"state 3, byte 1", [] { TrunkingStatus(0, 0, 1); }, {5, 1, 2, 0}},
      {"state 9, byte 1", [] { TrunkingState(0, 9); }, {5, 7, 2, 0}},
      {"state 9, byte 0", [] { TrunkingStatus(0, 0, 0); }, {5, 7, 1, 0}},
      {"state 10", [] { TrunkingState(0, 10); }, {5, 7, 2, 0}},
      {"state 5", [] { TrunkingState(0, 5); }, {5, 1, 2, 0}},
      {"state 4", [] { TrunkingState(0, 4); }, {5, 5, 0, 0}},
      {"trunking flag", [] { TrunkingStatus(0, 1, 0); }, {5, 6, 3, 0}},
      {"bearer kind 1", [] { BearerEvent(1, 0, 1); }, {5, 6, 3, 2}},
      {"bearer kind 2", [] { BearerEvent(1, 0, 2); }, {5, 6, 3, 1}},
      {"bearer kind 3", [] { BearerEvent(1, 0, 3); }, {5, 6, 3, 4}},
      {"bearer kind 4", [] { BearerEvent(1, 0, 4); }, {5, 6, 3, 3}},
      {"bearer kind 5", [] { BearerEvent(9, 0, 5); }, {5, 6, 3, 5}},
      {"bearer kind 6", [] { BearerEvent(1, 0, 6); }, {5, 6, 3, 0}},
      {"flag clear again, no channel",
       [] {
         TrunkingStatus(0, 0, 0);
         ChannelStatus(0xFFFF, 0, 0);
       },
       {0, 0, 0, 0}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.feed();
    EXPECT_EQ(Slot(0), s.slot0);
  }

  // A held selection: 3 while the held channel is not in use, 4 with the
  // hold flag; the own bearer's slot is 5 whatever the rest says.
  ChannelSelection* sel = call_SelectionTestRecord();
  RunOnTask(TASK_PERS, [sel] { sel->trunkedActive = 1; });
  EXPECT_EQ(Slot(0).channel, 3u);
  RunOnTask(TASK_PERS, [sel] { sel->holdFlag = 1; });
  EXPECT_EQ(Slot(0), (Fields{4, 6, 0, 0}));
  RunOnTask(TASK_PERS, [sel] { sel->trunkedActive = 0, sel->holdFlag = 0; });
  Select(0xFFFE);
  TrunkingStatus(1, 0, 0, "site 7");
  EXPECT_EQ(Slot(1), (Fields{5, 5, 0, 0}));
  EXPECT_STREQ(api_NetworkView().slots[1].trunking_text, "site 7");
}

TEST_F(NetworkStatusTest, OnlyTheCurrentSlotNotifiesAndNotWhileSuspended) {
  ChannelStatus(5, 2, 0);
  uint32_t before = Reports();
  TrunkingState(0, 3);
  EXPECT_EQ(Reports(), before + 1) << "a change of the current slot";
  TrunkingState(0, 3);
  EXPECT_EQ(Reports(), before + 1) << "the same values again";

  before = Reports();
  TrunkingState(1, 9);
  TrunkingStatus(2, 1, 0, "elsewhere");
  EXPECT_EQ(Reports(), before) << "changes on other slots";

  BearerEvent(5, 0);
  TrunkingState(0, 10);
  TrunkingStatus(0, 0, 1, "held back");
  EXPECT_EQ(Reports(), before) << "suspended";
  BearerEvent(3, 0, 1, "bearer A");
  EXPECT_EQ(Reports(), before + 1) << "kind 3 reports what accumulated";
  ApiNetworkView v = api_NetworkView();
  EXPECT_EQ(v.reported.trunkingState, 7u);
  EXPECT_EQ(v.reported.bearerKind, 2u);
  EXPECT_STREQ(v.slots[0].bearer_text, "bearer A");

  BearerEvent(3, 1);  // slot 1 becomes current, its state 9 reported
  v = api_NetworkView();
  EXPECT_EQ(v.current_slot, 1u);
  EXPECT_EQ(v.reported_slot, 1u);
  EXPECT_EQ(v.reported.trunkingState, 7u);
  EXPECT_EQ(Reports(), before + 2);
  BearerEvent(3, 4);  // an index above 3 is ignored
  EXPECT_EQ(api_NetworkView().current_slot, 1u);
}

// A slot index above 3 came from another node: logged and ignored, where it
// once stopped the radio.
TEST_F(NetworkStatusTest, SlotIndexFromAPeerDoesNotStopTheRadio) {
  TrunkingState(4, 3);
  TrunkingStatus(0xFFFFFFFF, 1, 1, "x");
  EXPECT_TRUE(tk::Logged(API_LOG_NETWORK_SLOT));
  const ApiNetworkView v = api_NetworkView();
  for (const ApiNetworkSlotView& s : v.slots) {
    EXPECT_EQ(s.state_value, 4u);
    EXPECT_FALSE(s.trunking_flag);
  }
}

// Texts are taken up to their field's width whatever the length byte says.
TEST_F(NetworkStatusTest, TextsBoundedByTheirFields) {
  const std::string long_text(56, 'x');  // to the message's end
  TrunkingStatus(0, 0, 0, long_text);
  BearerEvent(1, 0, 1, std::string(51, 'b'));
  const ApiNetworkView v = api_NetworkView();
  EXPECT_EQ(std::string(v.slots[0].trunking_text), std::string(50, 'x'));
  EXPECT_EQ(std::string(v.slots[0].bearer_text), std::string(50, 'b'));
}

TEST_F(NetworkStatusTest, GetSoonerThanASecondWaitsForTheNextBuild) {
  tk::RunFor(1500);
  FromPeer(apitest::ApiTest::Get(1, "network/v0"));
  tk::RunFor(200);
  ASSERT_EQ(apitest::Answers().size(), 1u);
  EXPECT_EQ(apitest::Answers()[0].code, COAP_CODE_CONTENT);
  FromPeer(apitest::ApiTest::Get(2, "network/v0"));
  tk::RunFor(100);
  uint32_t waited = 100;
  auto content = [] {
    uint32_t n = 0;
    for (const coapt::Parsed& p : apitest::Answers()) n += p.code == COAP_CODE_CONTENT;
    return n;
  };
  EXPECT_EQ(content(), 1u) << "answered at once";
  while (content() < 2 && waited < 3000) {
    tk::RunFor(100);
    waited += 100;
  }
  EXPECT_EQ(content(), 2u);
  // Built again once a second has passed: at the first engine run that
  // reaches the postponed request after it (the engine serves one
  // interaction per work step, so a lingering one can cost a period).
  EXPECT_GE(waited, 700u);
  EXPECT_LE(waited, 2200u);
}

}  // namespace network_status_test

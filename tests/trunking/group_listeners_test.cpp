// The conventional group listeners: the first notice by the head session's
// kind, the notices to every client, the prepare step with and without
// onPrepare, the network change fed after the last answer, and the fatal
// misuses.
#include <gtest/gtest.h>

#include "calls/call_requests.h"
#include "tests/trunking/context_fixture.h"
#include "trunking/group_listeners.h"

namespace group_listeners_test {

using Strings = std::vector<std::string>;
Strings g_listener_heard;

// Three clients that record what they hear as "<name> <what>".
template <char Name>
struct Client {
  static void Network(uint16_t* n) { g_listener_heard.push_back(std::string(1, Name) + " network " + std::to_string(*n)); }
  static void Other(uint32_t) { g_listener_heard.push_back(std::string(1, Name) + " other"); }
  static void Prepare() { g_listener_heard.push_back(std::string(1, Name) + " prepare"); }
};
const GroupListenerOps kA = {Client<'A'>::Network, Client<'A'>::Other, Client<'A'>::Prepare};
const GroupListenerOps kB = {Client<'B'>::Network, Client<'B'>::Other, nullptr};
const GroupListenerOps kC = {Client<'C'>::Network, Client<'C'>::Other, Client<'C'>::Prepare};

// Factory networks: channel n on network n; 0 type 1, 1 type 0, 2 trunked.
constexpr uint16_t kAnalog = 0;
constexpr uint16_t kP25Conv = 1;

class GroupListenersTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    Build({});
    OnPers([] {
      call_RequestsTestReset();
      trk_GroupListenersInit();
    });
    g_listener_heard.clear();
  }
  uint32_t Add(const GroupListenerOps* ops) {
    uint32_t slot = 0;
    OnPers([&] { slot = trk_AddGroupListener(ops); });
    tk::RunFor(5);
    return slot;
  }
};

TEST_F(GroupListenersTest, FirstNoticeByTheHeadSession) {
  enum Kind { kNoSession, kConventional, kTrunked };
  struct Case {
    const char* name;
    Kind kind;
    uint16_t channel;  // the conventional session's channel; the trunked session's current channel
    uint8_t holdFlag;
    Strings want;
  };
  const Case cases[] = {
      {"no session: nothing", kNoSession, 0, 0, {}},
      {"conventional on a P25 conventional network", kConventional, kP25Conv, 0, {"A network 1"}},
      {"conventional on an analog network", kConventional, kAnalog, 0, {"A other"}},
      {"conventional without a channel", kConventional, CALL_NO_CHANNEL, 0, {"A other"}},
      {"trunked, secondary flag, on a P25 conventional channel", kTrunked, kP25Conv, 1, {"A network 1"}},
      {"trunked without the secondary flag", kTrunked, kP25Conv, 0, {"A other"}},
      {"trunked, secondary flag, no current channel", kTrunked, CALL_NO_CHANNEL, 1, {"A other"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([&c] {
      call_RequestsTestReset();
      trk_GroupListenersInit();
      uint32_t h = CALL_NO_SESSION;
      Sel().holdFlag = c.holdFlag;
      Sel().currentChannel = c.channel;
      if (c.kind == kConventional) (void)call_OpenSession(8, 4, 2, 1, &h, nullptr, c.channel, 0, 0);
      if (c.kind == kTrunked) (void)call_OpenTrunkedSession(4, 2, 2, 0, 1, 0, &h, nullptr);
    });
    g_listener_heard.clear();
    EXPECT_EQ(Add(&kA), 0u);
    EXPECT_EQ(g_listener_heard, c.want);
  }
  // Slots cleared before the notice ran: nobody is told.
  g_listener_heard.clear();
  OnPers([] {
    (void)trk_AddGroupListener(&kA);
    trk_GroupListenersInit();
  });
  tk::RunFor(5);
  EXPECT_EQ(g_listener_heard, Strings{});
}

TEST_F(GroupListenersTest, NoticesPrepareAndTheLastAnswer) {
  EXPECT_EQ(Add(&kA), 0u);
  EXPECT_EQ(Add(&kB), 1u);
  EXPECT_EQ(Add(&kC), 2u);
  g_listener_heard.clear();
  OnPers([] { trk_NotifyGroupChannel(7); });
  OnPers([] { trk_NotifyGroupComplete(); });
  EXPECT_EQ(g_listener_heard, (Strings{"A network 7", "B network 7", "C network 7", "A other", "B other", "C other"}));

  // Prepare asks the clients with onPrepare; the change waits for both.
  g_listener_heard.clear();
  OnPers([] { trk_NetworkChangeTestSetState(TRK_NC_PREPARE, 0); });
  bool asked = false;
  OnPers([&asked] { asked = trk_PrepareGroupListeners(); });
  EXPECT_TRUE(asked);
  EXPECT_EQ(g_listener_heard, (Strings{"A prepare", "C prepare"}));
  EXPECT_EQ(trk_GroupListenersView().awaiting[1], 0);
  OnPers([] { trk_PostGroupEvent(2); });
  tk::RunFor(5);
  EXPECT_EQ(trk_NetworkChangeState(), TRK_NC_PREPARE) << "slot 0 still awaited";
  OnPers([] { trk_PostGroupEvent(0); });
  tk::RunFor(5);
  EXPECT_NE(trk_NetworkChangeState(), TRK_NC_PREPARE) << "the last answer feeds the change";

  // A fourth registration stops the radio.
  EXPECT_FATAL(OnPers([] { (void)trk_AddGroupListener(&kB); }), 0u, 0u);
}

TEST_F(GroupListenersTest, WithoutOnPrepareTheChangeDoesNotWaitAndABadSlotIsFatal) {
  Add(&kB);
  g_listener_heard.clear();
  bool asked = true;
  OnPers([&asked] { asked = trk_PrepareGroupListeners(); });
  EXPECT_FALSE(asked);
  EXPECT_EQ(g_listener_heard, Strings{});
  EXPECT_EQ(trk_GroupListenersView().awaiting[0], 0);
  EXPECT_FATAL(
      {
        OnPers([] { trk_PostGroupEvent(3); });
        tk::RunFor(5);
      },
      3u, 0u);
}

}  // namespace group_listeners_test

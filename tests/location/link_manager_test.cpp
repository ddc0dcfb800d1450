// The conventional data link manager on a booted radio: the test plays the
// packet-data call feature (its client API recorded, its events injected
// through the operations the manager registered) and watches what reaches
// the data service registry: sends (0x1065) and confirmations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/network/data_service.h"
#include "location/datalink/link_manager.h"
#include "p25/upcalls.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/cp/data_service_tap.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/trk_channel_context.h"

namespace link_manager_test {

using Strings = std::vector<std::string>;

Strings g_linkCalls;                 // the client API calls and the registry's traffic, in order
const DataClientOps* g_linkOps;      // what the manager registered
uint8_t g_open_answer = 1;

uint8_t LinkOpen(const DataClientOps* ops, uint8_t* slot) {
  g_linkCalls.push_back("open");
  if (g_open_answer == 0) return 0;
  g_linkOps = ops;
  *slot = 0;
  return 1;
}
void LinkClose(uint8_t slot) { g_linkCalls.push_back("close " + std::to_string(slot)); }
void LinkAttach(const DataAttachRequest* q) {
  g_linkCalls.push_back("attach " + std::to_string(q->slot) + " " + std::to_string(q->token) + " " +
                    std::to_string(q->mode) + " " + std::to_string(q->options) + " " + std::to_string(q->extra));
}
void LinkRelease(const DataReleaseRequest* q) {
  g_linkCalls.push_back("release " + std::to_string(q->slot) + " " + std::to_string(q->value));
}
void LinkHoldSet(const DataHoldRequest* q) {
  g_linkCalls.push_back("hold " + std::to_string(q->slot) + " " + std::to_string(q->flag));
}
constexpr LinkClientApi kLinkApi = {LinkOpen, LinkClose, LinkAttach, LinkRelease, LinkHoldSet};

void LinkTap(uint32_t, uint16_t id, const void* body, uint32_t) {
  if (id == PD_MSG_SEND) {
    const auto* e = static_cast<const PdSendEntry*>(body);
    g_linkCalls.push_back("send " + std::to_string(e->sap) + " mode " + std::to_string(e->mode) + " to " +
                      std::to_string(e->dest_llid) + " extra " + std::to_string(e->key_ref));
    // The registry's CP side would confirm it; the test frees it here.
    sys_StreamFree(e->datagram);
  } else if (id == PD_MSG_CP_CONFIRM) {
    const auto* c = static_cast<const CpConfirmation*>(body);
    g_linkCalls.push_back("confirm " + std::to_string(c->sap) + " " + std::to_string(c->status));
  }
}

void LinkFreeConfirmed(ByteStream* datagram, uint32_t) { sys_StreamFree(datagram); }

class LinkManagerTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootProgrammed(BOOTLDR_POWER_UP, 0, false);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    g_linkCalls.clear();
    g_linkOps = nullptr;
    g_open_answer = 1;
    loc_LinkClientApiTestSet(&kLinkApi);
    RunOnTask(TASK_CP, [] {
      for (uint32_t sap : {4u, 5u, 30u})
        ASSERT_EQ(pd_ServiceRegister(sap, 0, TASK_CP, LinkFreeConfirmed, nullptr), 1u);
    });
    Conventional(true);
    pd_ServiceTap(LinkTap);
  }
  void TearDown() override {
    pd_ServiceTap(nullptr);
    loc_LinkClientApiTestSet(nullptr);
    tk::MachineTest::TearDown();
  }
  // A loaded conventional context, P25 digital or not; trunked: type 3. The
  // factory's network 2 carries packet data (field 0x1C82A), 0 and 1 do not.
  static void Conventional(bool digital, uint32_t type = 0, uint16_t network = kDataNetwork) {
    static bool d;
    static uint32_t t;
    static uint16_t n;
    d = digital;
    t = type;
    n = network;
    RunOnTask(TASK_PERS, [] {
      ChannelContext* c = trk_ChannelContextTestEdit();
      c->contextLoaded = 1;
      c->p25Digital = d ? 1 : 0;
      c->networkType = t;
      c->networkIndex = n;
    });
  }
  static constexpr uint16_t kDataNetwork = 2;
  static constexpr uint16_t kNoDataNetwork = 1;
  static void Post(uint32_t sap, uint8_t needsLink = 0, uint32_t mode = 0, uint32_t extra = 0) {
    static const uint8_t kBytes[4] = {1, 2, 3, 4};
    ByteStream* s = sys_StreamNewZeroed(sizeof kBytes);
    sys_StreamWrite(s, kBytes, sizeof kBytes);
    loc_PostLinkRequest(sap, 0, s, mode, 0x123, extra, needsLink);
    tk::RunFor(1);
  }
  static void Enable() {
    loc_LinkEnable();
    tk::RunFor(1);
  }
  static void Grant(uint32_t failed, uint8_t sap4Mode = 0, uint8_t refuse = 0, uint32_t channel = 0) {
    ASSERT_NE(g_linkOps, nullptr);
    const DataAccessResult r{0, failed, 0, sap4Mode, refuse, channel, 0};
    g_linkOps->accessDone(&r);
    tk::RunFor(1);
  }
  static void Hold(uint32_t code) {
    g_linkOps->linkStatus(code);
    tk::RunFor(1);
  }
  static Strings Take() {
    Strings out;
    out.swap(g_linkCalls);
    return out;
  }
  static uint32_t State() { return loc_LinkView().state; }
};

TEST_F(LinkManagerTest, OffRefusesAndEnableQueuesUntilTheGrant) {
  Post(30);
  EXPECT_EQ(Take(), (Strings{"confirm 30 2"}));

  Enable();
  EXPECT_EQ(State(), LOC_LINK_IDLE);
  Post(30);
  EXPECT_EQ(Take(), (Strings{"open", "attach 0 0 1 0 0"}));
  EXPECT_EQ(State(), LOC_LINK_REQUESTING);
  Post(5);
  EXPECT_EQ(Take(), Strings{}) << "the link is asked for once";
  EXPECT_EQ(loc_LinkView().queued, 2u);

  g_linkOps->bearerUp();
  tk::RunFor(1);
  EXPECT_EQ(Take(), (Strings{"hold 0 1"}));

  Grant(0, 1, 0, 0x55);
  EXPECT_EQ(Take(), (Strings{"send 30 mode 0 to 291 extra 0", "send 5 mode 0 to 291 extra 0"}));
  EXPECT_EQ(State(), LOC_LINK_GRANTED);
  // Granted: a request goes out at once.
  Post(4, 1, 7, 9);
  EXPECT_EQ(Take(), (Strings{"send 4 mode 3 to 291 extra 85"})) << "the grant's channel word and SAP 4 mode";
  // A second after the last send the channel is given up.
  tk::RunFor(990);
  EXPECT_EQ(Take(), Strings{});
  tk::RunFor(20);
  EXPECT_EQ(Take(), (Strings{"release 0 0"}));
  EXPECT_EQ(State(), LOC_LINK_RELEASING);
  // Ended while nothing waits: idle; a later request asks again.
  g_linkOps->tornDown(0);
  tk::RunFor(1);
  EXPECT_EQ(State(), LOC_LINK_IDLE);
  Post(30);
  EXPECT_EQ(Take(), (Strings{"attach 0 0 1 0 0"})) << "the client is kept while the link lives";
}

// A request still waiting for the grant is withdrawn (a cancelled transfer):
// taken out of the queue unconfirmed, never sent; the others keep their
// order. One already sent, one withdrawn before, or none: false.
TEST_F(LinkManagerTest, AWaitingRequestIsWithdrawnAndNeverSent) {
  static ByteStream* datagrams[3];
  Enable();
  for (ByteStream*& d : datagrams) {
    static const uint8_t kBytes[2] = {7, 8};
    d = sys_StreamNewZeroed(sizeof kBytes);
    sys_StreamWrite(d, kBytes, sizeof kBytes);
  }
  loc_PostLinkRequest(30, 0, datagrams[0], 0, 1, 0, 0);
  loc_PostLinkRequest(5, 0, datagrams[1], 0, 2, 0, 0);
  loc_PostLinkRequest(4, 0, datagrams[2], 0, 3, 0, 0);
  tk::RunFor(1);
  Take();
  EXPECT_EQ(loc_LinkView().queued, 3u);
  bool got[3] = {};
  RunOnTask(TASK_CP, [&got] {
    got[0] = loc_LinkWithdraw(datagrams[1]);
    got[1] = loc_LinkWithdraw(datagrams[1]);
    got[2] = loc_LinkWithdraw(nullptr);
  });
  EXPECT_TRUE(got[0]);
  EXPECT_FALSE(got[1]) << "withdrawn before";
  EXPECT_FALSE(got[2]);
  EXPECT_EQ(loc_LinkView().queued, 2u);
  EXPECT_EQ(Take(), Strings{}) << "not confirmed";
  Grant(0);
  EXPECT_EQ(Take(), (Strings{"send 30 mode 0 to 1 extra 0", "send 4 mode 0 to 3 extra 0"}));
  RunOnTask(TASK_CP, [&got] { got[0] = loc_LinkWithdraw(datagrams[0]); });
  EXPECT_FALSE(got[0]) << "already handed to the data service";
  sys_StreamFree(datagrams[1]);
}

TEST_F(LinkManagerTest, GrantRulesForTheBearersDatagrams) {
  struct Case {
    uint8_t sap4Mode, refuse;
    uint32_t channel, sap;
    uint8_t needsLink;
    const char* want;
  } cases[] = {
      {0, 0, 7, 4, 1, "send 4 mode 0 to 291 extra 7"},
      {1, 0, 7, 4, 0, "send 4 mode 2 to 291 extra 9"},  // not the bearer's: as given
      {0, 1, 0, 4, 1, "confirm 4 2"},                   // refuse without a channel
      {0, 1, 0, 30, 0, "send 30 mode 2 to 291 extra 9"},
      {1, 1, 3, 5, 1, "send 5 mode 2 to 291 extra 3"},  // SAP 5 keeps its mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    RunOnTask(TASK_CP, [] { loc_LinkClose(); });
    Enable();
    Post(c.sap, c.needsLink, 2, 9);
    Grant(0, c.sap4Mode, c.refuse, c.channel);
    const Strings got = Take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), c.want);
  }
}

TEST_F(LinkManagerTest, RefusalRetriesEveryHalfSecondUntilDisabled) {
  Enable();
  Post(30);
  Take();
  Grant(1);
  EXPECT_EQ(State(), LOC_LINK_IDLE);
  tk::RunFor(495);
  EXPECT_EQ(Take(), Strings{});
  tk::RunFor(20);  // a timer fires within one 10 ms tick after its time
  EXPECT_EQ(Take(), (Strings{"attach 0 0 1 0 0"}));
  Grant(1);
  tk::RunFor(520);
  EXPECT_EQ(Take(), (Strings{"attach 0 0 1 0 0"}));
  // Disabled while requesting: closing; the access result closes, the queued
  // request is confirmed closed and later ones refused.
  loc_LinkDisable();
  tk::RunFor(1);
  EXPECT_EQ(State(), LOC_LINK_CLOSING);
  Post(30);
  Grant(0);
  EXPECT_EQ(Take(), (Strings{"confirm 30 2", "close 0", "confirm 30 1"}));
  EXPECT_EQ(State(), LOC_LINK_OFF);
  tk::RunFor(2000);
  EXPECT_EQ(Take(), Strings{});
}

// A network without packet data: the feature's refusal cannot end there, so
// every waiting sender is refused at once instead of waiting behind retries
// for ever; the manager stays enabled and a later request asks again.
TEST_F(LinkManagerTest, RefusalOnANetworkWithoutPacketDataRefusesTheWaitingRequests) {
  Conventional(true, 0, kNoDataNetwork);
  Enable();
  Post(30);
  Post(5);
  EXPECT_EQ(Take(), (Strings{"open", "attach 0 0 1 0 0"}));
  Grant(1);
  EXPECT_EQ(Take(), (Strings{"confirm 30 2", "confirm 5 2"}));
  EXPECT_EQ(State(), LOC_LINK_IDLE);
  EXPECT_EQ(loc_LinkView().queued, 0u);
  tk::RunFor(2000);
  EXPECT_EQ(Take(), Strings{}) << "no retry";
  Post(30);
  EXPECT_EQ(Take(), (Strings{"attach 0 0 1 0 0"}));
  // A grant there (a client with its own data byte) still sends.
  Grant(0);
  EXPECT_EQ(Take(), (Strings{"send 30 mode 0 to 291 extra 0"}));
}

TEST_F(LinkManagerTest, HoldFlagsKeepTheLink) {
  Enable();
  Post(30);
  Grant(0);
  Take();
  Hold(1);  // A set: the idle release stops
  tk::RunFor(3000);
  EXPECT_EQ(Take(), Strings{});
  Hold(3);  // B set
  Hold(2);  // A cleared, B still holds
  tk::RunFor(3000);
  EXPECT_EQ(Take(), Strings{});
  Hold(4);  // both clear: a second later the link goes
  tk::RunFor(1010);
  EXPECT_EQ(Take(), (Strings{"release 0 0"}));
  // Ended with requests waiting from the release: asked again.
  Post(30);
  g_linkOps->tornDown(0);
  tk::RunFor(1);
  EXPECT_EQ(Take(), (Strings{"attach 0 0 1 0 0"}));
  // Ended while requesting with code 5: idle, no retry; hold event 0 asks.
  g_linkOps->tornDown(5);
  tk::RunFor(1000);
  EXPECT_EQ(Take(), Strings{});
  EXPECT_EQ(State(), LOC_LINK_IDLE);
  Hold(0);
  EXPECT_EQ(Take(), (Strings{"attach 0 0 1 0 0"}));
}

TEST_F(LinkManagerTest, NeverAskedForInTrunkedScopeOrWithoutP25Digital) {
  for (int trunked = 0; trunked < 2; ++trunked) {
    SCOPED_TRACE(trunked);
    Conventional(trunked == 0 ? false : true, trunked == 0 ? 0 : 3);
    Enable();
    Post(30);
    EXPECT_EQ(Take(), (Strings{"confirm 30 1"})) << "queued, then confirmed closed";
    EXPECT_EQ(State(), LOC_LINK_OFF);
    Post(30);
    EXPECT_EQ(Take(), (Strings{"confirm 30 2"}));
  }
  // A failed registration closes the same way.
  Conventional(true);
  g_open_answer = 0;
  Enable();
  Post(30);
  EXPECT_EQ(Take(), (Strings{"open", "confirm 30 1"}));
}

}  // namespace link_manager_test

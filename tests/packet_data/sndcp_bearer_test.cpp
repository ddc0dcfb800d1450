// The IP bearer over SNDCP against a recording SN user interface,
// interface layer and codeplug reader: create and destroy, the connect's
// codeplug reads and EstReq, the EstCnf outcomes, the link configuration,
// context indications, disconnect, and the inspection of every confirmed
// packet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/otap/otap_bearers.h"
#include "tests/packet_data/bearer_fixture.h"

namespace sndcp_bearer_test {

using namespace bearer_fixture;

void Result(uint32_t b, uint32_t s, uint32_t a) { Add("result " + D(b) + " " + D(s) + " " + D(a)); }
void Down(uint32_t b) { Add("cb down " + D(b)); }
void Connected(uint32_t b, uint32_t a) { Add("cb connected " + D(b) + " " + D(a)); }
void Lost(uint32_t b) { Add("cb lost " + D(b)); }
const BearerCallbacks kCallbacks = {Result, Down, Connected, Lost};

constexpr uint32_t kContextAddress = 0x0A010203;

class SndcpBearerTest : public BearerTest {
 protected:
  static uint32_t Create(uint32_t slot = 1, uint16_t record = 2) {
    uint32_t r = 0;
    RunOnTask(TASK_PERS, [&] { r = pd_SnBearerCreate(slot, &kCallbacks, record); });
    tk::RunFor(20);
    return r;
  }
  static void Op(void (*op)(uint32_t)) {
    RunOnTask(TASK_PERS, [&] { op(1); });
    tk::RunFor(20);
  }
  // Created and connected: the EstReq sent, every call before it dropped.
  static void Connect() {
    ASSERT_EQ(Create(), 1u);
    Op(pd_SnBearerConnect);
    Take();
  }
  static void AcceptContext(uint16_t mtu = 1500) {
    SndcpEstCnf cnf{};
    cnf.IpAddr = kContextAddress;
    cnf.MTU = mtu;
    Sn(&SnUserOps::estCnf, cnf);
  }
};

TEST_F(SndcpBearerTest, CreateRegistersOneUserAndAddsOneInterfaceDestroyUndoesBoth) {
  ASSERT_EQ(Create(), 1u);
  EXPECT_EQ(Take(), (std::vector<std::string>{"ConReq", "add"}));
  ASSERT_NE(pd_SnBearerRecord(), nullptr);
  EXPECT_EQ(pd_SnBearerRecord()->otapProfile, PD_SN_OTAP_NONE);
  // A second create only reinitialises the record.
  EXPECT_EQ(Create(0, 5), 1u);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(pd_SnBearerRecord()->index, 0u);
  EXPECT_EQ(pd_SnBearerRecord()->record, 5u);
  Op(pd_SnBearerSetDefault);
  Op(pd_SnBearerDestroy);
  EXPECT_EQ(Take(), (std::vector<std::string>{"default 0", "remove 0", "DisReq 1"}));
  EXPECT_EQ(pd_SnBearerRecord(), nullptr);
  Op(pd_SnBearerDestroy);  // nothing without a record
  EXPECT_TRUE(Take().empty());
  EXPECT_FATAL(Op(pd_SnBearerConnect), PD_SN_FATAL_NO_RECORD, 0);
}

TEST_F(SndcpBearerTest, FailedUserRegistrationCreatesNothing) {
  g_conreq_fails = true;
  EXPECT_EQ(Create(), 0u);
  EXPECT_EQ(Take(), std::vector<std::string>{"ConReq"});
  EXPECT_EQ(pd_SnBearerRecord(), nullptr);
  EXPECT_FATAL(Op(pd_SnBearerSetDefault), PD_SN_FATAL_NO_RECORD, 2);
}

TEST_F(SndcpBearerTest, ConnectReadsTheRecordInOrderAndSendsOneEstReq) {
  g_fields[PD_SN_FIELD_ADDR_TYPE] = 0;
  g_fields[PD_SN_FIELD_ADDRESS] = kContextAddress;
  g_fields[PD_SN_FIELD_OTAP_ENABLE] = 1;
  g_fields[PD_SN_FIELD_OTAP_PROFILE] = 7;
  g_fields[PD_SN_FIELD_VERSION] = 0;
  g_fields[PD_SN_FIELD_GUARD] = 30;
  ASSERT_EQ(Create(), 1u);
  Take();
  Op(pd_SnBearerConnect);
  EXPECT_EQ(Take(), (std::vector<std::string>{
                        "read 116779 2 1",  // 0x1C82B
                        "read 116780 2 4",  // 0x1C82C
                        "read 116789 2 1",  // 0x1C835
                        "read 71009 2 1",   // 0x11561
                        "read 71010 2 1",   // 0x11562
                        "read 116792 2 1",  // 0x1C838
                        "read 116791 2 1",  // 0x1C837
                        "read 116781 2 1",  // 0x1C82D
                        "read 116782 2 1",  // 0x1C82E
                        "EstReq 1 0 0 167838211 1 0 30",
                    }));
  EXPECT_EQ(pd_SnBearerRecord()->otapProfile, 7u);
  EXPECT_EQ(pd_SnBearerRecord()->queueLimit, 4u);
  EXPECT_EQ(pd_SnBearerRecord()->queueLifetime, 10u);
  // A second connect while the first is under way sends nothing.
  Op(pd_SnBearerConnect);
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(tk::Logged(PD_SN_LOG_CONNECT_BUSY));
}

TEST_F(SndcpBearerTest, ClosedInstanceOrShortReadStops) {
  ASSERT_EQ(Create(), 1u);
  g_instance_open = false;
  EXPECT_FATAL(Op(pd_SnBearerConnect), PD_SN_FATAL_DATABASE, 1);
}

TEST_F(SndcpBearerTest, ShortReadStops) {
  ASSERT_EQ(Create(), 1u);
  g_fields[PD_SN_FIELD_QUEUE_LIMIT] = kShort;
  EXPECT_FATAL(Op(pd_SnBearerConnect), PD_SN_FATAL_DATABASE, PD_SN_FIELD_QUEUE_LIMIT);
}

TEST_F(SndcpBearerTest, EstCnfFailureReasonsMapToStatuses) {
  const uint32_t want[] = {1, 1, 1, 1, 2, 1, 1, 3};  // reasons 0..7
  for (uint32_t reason = 0; reason < 8; ++reason) {
    pd_SnBearerTestReset();
    pd_SnBearerLowerSet(&kLower);
    Connect();
    SndcpEstCnf cnf{};
    cnf.Result = 1;
    cnf.Reason = reason;
    Sn(&SnUserOps::estCnf, cnf);
    EXPECT_EQ(Take(), std::vector<std::string>{"result 1 " + D(want[reason]) + " 0"}) << reason;
  }
  // Not connecting: nothing reported; a non-zero clHdl is logged.
  SndcpEstCnf cnf{};
  cnf.clHdl = 3;
  cnf.Result = 1;
  Sn(&SnUserOps::estCnf, cnf);
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(tk::Logged(PD_SN_LOG_EST_HANDLE));
}

TEST_F(SndcpBearerTest, AcceptConfiguresTheInterfaceInOrderWithNatAndOtapWhenSet) {
  struct Case {
    uint32_t nat;
    uint32_t otap;
    std::vector<std::string> extra;
    std::vector<std::string> bearers;  // the OTAP entity's list afterwards
  } cases[] = {
      {0, 0, {}, {}},
      {3, 0, {"nat 0", "static 0 3"}, {}},
      {0, 1, {}, {"a010203 1 1500 4800 4 9"}},
  };
  for (const Case& c : cases) {
    pd_SnBearerTestReset();
    pd_SnBearerLowerSet(&kLower);
    otap_bearers::Fresh();
    g_fields[PD_SN_FIELD_NAT_GROUP] = c.nat;
    g_fields[PD_SN_FIELD_OTAP_ENABLE] = c.otap;
    g_fields[PD_SN_FIELD_OTAP_PROFILE] = 9;
    Connect();
    AcceptContext();
    std::vector<std::string> want = {"address 0 167838211", "gateway 0 0", "netmask 0 0", "mtu 0 1500",
                                     "up 0", "queue 0 4 10"};
    want.insert(want.end(), c.extra.begin(), c.extra.end());
    want.push_back("result 1 0 167838211");
    EXPECT_EQ(Take(), want) << c.nat << " " << c.otap;
    EXPECT_EQ(otap_bearers::Listed(), c.bearers) << c.nat << " " << c.otap;
  }
}

TEST_F(SndcpBearerTest, ContextIndicationsUpAndDown) {
  g_fields[PD_SN_FIELD_OTAP_ENABLE] = 1;
  otap_bearers::Fresh();
  Connect();
  AcceptContext();
  Take();
  ASSERT_EQ(otap_bearers::Listed(), std::vector<std::string>{"a010203 1 1500 4800 4 0"});
  // Down: the interface goes down, the loss is reported, the engine answered
  // and the context asked for again at once.
  Sn(&SnUserOps::conInd, SndcpConInd{4, 0, 0, 0});
  const std::vector<std::string> calls = Take();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
            (std::vector<std::string>{"down 0", "cb lost 1", "ConRsp 1 4"}));
  EXPECT_EQ(calls.back(), "EstReq 1 0 1 0 1 1 10");
  EXPECT_TRUE(otap_bearers::Listed().empty()) << "the bearer went down";
  // Up from the infrastructure: configured with the indication's MTU.
  Sn(&SnUserOps::conInd, SndcpConInd{5, 1, 0x0A000009, 576});
  EXPECT_EQ(Take(), (std::vector<std::string>{"address 0 167772169", "gateway 0 0", "netmask 0 0", "mtu 0 576",
                                               "up 0", "queue 0 4 10", "cb connected 1 167772169",
                                               "ConRsp 1 5"}));
}

TEST_F(SndcpBearerTest, DisconnectReleasesOnceAndRelCnfReportsDown) {
  Connect();
  AcceptContext();
  Take();
  Op(pd_SnBearerDisconnect);
  EXPECT_EQ(Take(), (std::vector<std::string>{"down 0", "RelReq 1 0"}));
  EXPECT_FATAL(Op(pd_SnBearerDisconnect), PD_SN_FATAL_DISCONNECTING, PD_SN_DISCONNECT_REL_SENT);
}

TEST_F(SndcpBearerTest, RelCnfEndsTheDisconnect) {
  Connect();
  Op(pd_SnBearerDisconnect);
  Take();
  Sn(&SnUserOps::relCnf, SndcpRelCnf{2});
  EXPECT_EQ(Take(), std::vector<std::string>{"cb down 1"});
  EXPECT_TRUE(tk::Logged(PD_SN_LOG_REL_HANDLE));
  EXPECT_TRUE(tk::Logged(PD_SN_LOG_REL_HANDLE_AGAIN));
  Sn(&SnUserOps::relCnf, SndcpRelCnf{0});  // no disconnect under way
  EXPECT_TRUE(Take().empty());
}

TEST_F(SndcpBearerTest, ReceivedDataGoesToTheStackAndBackToTheEngine) {
  ASSERT_EQ(Create(), 1u);
  Take();
  Bytes packet(20, 0);
  packet[0] = 0x45;
  Sn(&SnUserOps::rxDataInd, SndcpRxDataInd{StreamOf(packet)});
  EXPECT_EQ(Take(), (std::vector<std::string>{"input 0 20", "RxDataRsp 1"}));
}

// IPv4 header (20 bytes) with the protocol, the fragment word and a source
// port of 4001 where a UDP header would start.
Bytes BearerPacket(uint8_t protocol, uint16_t fragment, size_t length = 28) {
  Bytes b(length, 0);
  b[0] = 0x45;
  b[6] = static_cast<uint8_t>(fragment >> 8);
  b[7] = static_cast<uint8_t>(fragment);
  b[9] = protocol;
  const uint8_t port[2] = {0x0F, 0xA1};
  for (size_t i = 20; i < 22 && i < length; ++i) b[i] = port[i - 20];
  return b;
}

TEST_F(SndcpBearerTest, ConfirmedPacketsAreInspectedAndFailuresRejected) {
  struct Case {
    const char* what;
    Bytes packet;
    uint32_t result;
    std::vector<std::string> want;
    uint32_t logged;
  } cases[] = {
      {"udp failed", BearerPacket(17, 0), 1, {"confirm 4001 12", "reject 0 1 28", "next 0"}, 0},
      {"udp sent", BearerPacket(17, 0x4000), 0, {"confirm 4001 0", "next 0"}, 0},
      {"second fragment", BearerPacket(17, 0x00B9), 1, {"reject 0 1 28", "next 0"}, 0},
      {"tcp failed", BearerPacket(6, 0), 1, {"reject 0 1 28", "next 0"}, 0},
      {"not ipv4", Bytes{0x60, 0, 0}, 0, {"next 0"}, PD_SN_LOG_TX_NOT_IPV4},
      {"three bytes", Bytes{0x45, 0, 0}, 1, {"reject 0 1 3", "next 0"}, PD_SN_LOG_TX_NO_PROTOCOL},
      {"no udp port", BearerPacket(17, 0, 21), 1, {"reject 0 1 21", "next 0"}, PD_SN_LOG_TX_NO_PORT},
      {"empty", Bytes{}, 0, {"next 0"}, PD_SN_LOG_TX_NO_VERSION},
  };
  ASSERT_EQ(Create(), 1u);
  Take();
  for (const Case& c : cases) {
    tk::ClearLogs();
    g_rejected.clear();
    Sn(&SnUserOps::txDataCnf, SndcpTxDataCnf{StreamOf(c.packet), c.result});
    EXPECT_EQ(Take(), c.want) << c.what;
    if (c.result != 0) {
      ASSERT_EQ(g_rejected.size(), 1u) << c.what;
      EXPECT_EQ(g_rejected[0], c.packet) << c.what;  // the packet itself, for the ICMP error
    }
    if (c.logged != 0) {
      EXPECT_TRUE(tk::Logged(c.logged)) << c.what;
    }
  }
}

TEST_F(SndcpBearerTest, ConfirmAfterDestroyFreesTheStreamOnly) {
  ASSERT_EQ(Create(), 1u);
  Op(pd_SnBearerDestroy);
  Take();
  const Bytes p = BearerPacket(6, 0);
  Sn(&SnUserOps::txDataCnf, SndcpTxDataCnf{StreamOf(p), 1});
  EXPECT_TRUE(Take().empty());
}

}  // namespace sndcp_bearer_test

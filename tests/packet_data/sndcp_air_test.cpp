// The SNDCP engine on a whole radio registered at the P25 site model's
// factory site: a test user connects and establishes a context; the
// channel-access client asks the packet data bearer for a data channel, the
// site grants it (SNDCP accepts the offer), the ActivationReq leaves on the
// data channel through the packet data link and the DSP model, and the
// SNDCP FNE on the packet data peer acknowledges and answers as scripted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "calls/data_bearer.h"
#include "core/byte_stream.h"
#include "core/heap.h"
#include "cp/network/data_service.h"
#include "packet_data/sndcp/sndcp_access.h"
#include "packet_data/sndcp/sndcp_state.h"
#include "packet_data/sndcp/sndcp_test_view.h"
#include "packet_data/sndcp/sndcp_trace.h"
#include "packet_data/sndcp/sndcp_users.h"
#include "platform/testkit/ip_peer.h"
#include "platform/testkit/pd_peer.h"
#include "platform/testkit/sndcp_fne.h"
#include "trunking/site_events.h"
#include "tests/trunking/registered_radio_fixture.h"

namespace sndcp_air_test {

std::vector<std::string> g_fne_heard;
std::vector<std::string> g_fne_lines;

void Say(const std::string& s) { g_fne_heard.push_back(s); }
void EstCnf(const SndcpEstCnf* c) {
  Say("EstCnf " + std::to_string(c->Result) + " " + std::to_string(c->Reason) + " " + std::to_string(c->IpAddr) +
      " " + std::to_string(c->MTU));
}
void RelCnf(const SndcpRelCnf* c) { Say("RelCnf " + std::to_string(c->clHdl)); }
void ConInd(const SndcpConInd* i) { Say("ConInd " + std::to_string(i->connection)); }
void TxDataCnf(const SndcpTxDataCnf* c) { Say("TxDataCnf " + std::to_string(c->Result)); }
std::vector<uint8_t> g_fne_echo;  // the last datagram received
void RxDataInd(const SndcpRxDataInd* i) {
  Say("RxDataInd");
  g_fne_echo.assign(sys_StreamAvailable(i->dataHdl), 0);
  (void)sys_StreamPeek(i->dataHdl, g_fne_echo.data(), static_cast<uint32_t>(g_fne_echo.size()), i->dataHdl->readPos);
  sndcp_RxDataRsp(SndcpRxDataRsp{0, i->dataHdl});
}
constexpr SnUserOps kUser = {EstCnf, RelCnf, ConInd, TxDataCnf, RxDataInd};

template <int N>
void Sink(char* const* lines) {
  for (int i = 0; i < N; ++i) {
    if (lines[i] == nullptr) continue;
    g_fne_lines.emplace_back(lines[i]);
    sys_Free(lines[i]);
  }
}

class SndcpAirTest : public RegisteredRadioTest {
 protected:
  void SetUp() override {
    RegisteredRadioTest::SetUp();
    g_fne_heard.clear();
    g_fne_lines.clear();
    g_fne_echo.clear();
    RunOnTask(TASK_PERS, [] { trk_SiteEventsInit(); });
    Registered();
    board_P25SiteLogClear();
    board_P25SiteInboundClear();
    RunOnTask(TASK_PERS, [] {
      pd_DataServiceReset();
      sndcp_TraceTestReset();
      sndcp_StateTestReset();
      sndcp_Init();
      sndcp_TraceSubscribe(SNDCP_TRACE_CONTROL, SNDCP_TRACE_SET, Sink<3>);
      sndcp_TraceSubscribe(SNDCP_TRACE_STATE, SNDCP_TRACE_SET, Sink<1>);
    });
  }
  void TearDown() override {
    RunOnTask(TASK_PERS, [] { pd_DataServiceReset(); });
    RegisteredRadioTest::TearDown();
  }
  static std::vector<P25SiteInbound> Inbound(uint8_t opcode) {
    std::vector<P25SiteInbound> out;
    for (const P25SiteInbound& in : board_P25SiteInbound())
      if (in.opcode == opcode) out.push_back(in);
    return out;
  }
};

// Establish, one datagram out and its echo back, the channel given up after
// 10 s without traffic, then the release.
TEST_F(SndcpAirTest, EstablishSendEchoAndRelease) {
  tk::SndcpFne fne;
  fne.Reset(sndcpfne::Script{});  // Accept 10.1.2.3, MTU code 4, Ready code 6; echo
  auto run_until = [&fne](auto done, uint32_t ms) {
    return tk::RunUntil([&fne, &done] {
      fne.Poll();
      return done();
    }, ms);
  };
  uint8_t id = 0xFF;
  bool ok = false;
  RunOnTask(TASK_PERS, [&] { ok = sndcp_ConReq(&kUser, &id); });
  ASSERT_TRUE(ok);
  EXPECT_EQ(id, 0u);
  ASSERT_EQ(tk::RunUntil([] { return pd_DataAccessView().systemSeen != 0; }, 10'000), KERN_RUN_CONDITION);
  // The bearer manager's part: SNDCP to IDLE. Then EstReq: version
  // selector 1, dynamic, INTERNAL.
  RunOnTask(TASK_PERS, [] {
    sndcp_GoIdle();
    sndcp_EstReq(SndcpEstReq{0, 7, 1, 0, 1, 1, 10});
  });
  ASSERT_EQ(run_until([] { return !g_fne_heard.empty(); }, 10'000), KERN_RUN_CONDITION);
  EXPECT_EQ(g_fne_heard, (std::vector<std::string>{"EstCnf 0 0 167838211 1500"}));
  const std::vector<P25SiteInbound> requests = Inbound(0x12);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].octets[2], 0x10);
  ASSERT_GE(fne.Log().size(), 1u);
  EXPECT_EQ(fne.Log()[0].sap, 6u);
  EXPECT_TRUE(fne.Log()[0].confirmed);
  EXPECT_EQ(fne.Log()[0].pdu, (sndcpfne::Bytes{0x02, 0x11, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x01, 0x00, 0x00}));

  // A 40-byte IPv4 packet goes out behind a CUserData header in a confirmed
  // packet (the factory network sends data in the clear) and its echo comes
  // back to the user.
  const tk::IpBytes datagram = tk::UdpPacket(0x0A010203, 5000, 0x0A000001, 6000, tk::IpBytes(12, 0x5A));
  ASSERT_EQ(datagram.size(), 40u);
  RunOnTask(TASK_PERS, [&datagram] {
    auto* copy = static_cast<uint8_t*>(sys_Malloc(40));
    std::memcpy(copy, datagram.data(), 40);
    sndcp_TxDataReq(SndcpTxDataReq{0, sys_StreamNewReader(copy, 40, 0)});
  });
  ASSERT_EQ(run_until([] { return g_fne_heard.size() >= 3; }, 30'000), KERN_RUN_CONDITION);
  EXPECT_EQ(g_fne_heard[1], "TxDataCnf 0");
  EXPECT_EQ(g_fne_heard[2], "RxDataInd");
  ASSERT_GE(fne.Log().size(), 2u);
  sndcpfne::Bytes want = {0x51, 0x00};
  want.insert(want.end(), datagram.begin(), datagram.end());
  EXPECT_EQ(fne.Log()[1].sap, 0u);
  EXPECT_TRUE(fne.Log()[1].confirmed);
  EXPECT_EQ(fne.Log()[1].pdu, want);
  tk::IpBytes echo = datagram;
  for (int i = 0; i < 4; ++i) std::swap(echo[12 + i], echo[16 + i]);
  EXPECT_EQ(g_fne_echo, echo);

  // 10 s without traffic: the channel goes back (the withdrawal on the
  // control channel) and the engine is in STANDBY.
  g_fne_lines.clear();
  const size_t withdrawals = Inbound(0x23).size();
  ASSERT_EQ(run_until([] { return !g_fne_lines.empty() && g_fne_lines.back() == "State:STANDBY"; }, 15'000),
            KERN_RUN_CONDITION);
  EXPECT_EQ(Inbound(0x23).size(), withdrawals + 1);

  // The release: RelCnf, IDLE, and no DeactivationReq reaches the FNE.
  RunOnTask(TASK_PERS, [] { sndcp_RelReq(SndcpRelReq{0, 9}); });
  ASSERT_EQ(run_until([] { return g_fne_heard.back() == "RelCnf 9"; }, 15'000), KERN_RUN_CONDITION);
  EXPECT_EQ(g_fne_lines.back(), "State:IDLE");
  tk::RunFor(1000);
  fne.Poll();
  for (const sndcpfne::LogEntry& e : fne.Log()) EXPECT_NE(e.what, "DeactivationReq");
}

}  // namespace sndcp_air_test

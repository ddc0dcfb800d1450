// SNDCP receive end to end: a radio in the alternate state on the factory
// codeplug's P25 channel, the dispatcher registered with the data service
// registry on SAP 6 and SAP 0, a trace subscriber on the control, context
// and state categories; the packet data peer sends a DeactivationReq for all
// contexts on SAP 6 and an ActivationCmd for NSAPI 4 on SAP 0 as unconfirmed
// packets through the DSP model's receive script.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/heap.h"
#include "cp/core/shared_state.h"
#include "cp/network/data_service.h"
#include "packet_data/sndcp/sndcp_access.h"
#include "packet_data/sndcp/sndcp_users.h"
#include "packet_data/sndcp/sndcp_pdu.h"
#include "packet_data/sndcp/sndcp_test_view.h"
#include "packet_data/sndcp/sndcp_trace.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/testkit/pd_peer.h"
#include "tests/doubles/cp/data_service_tap.h"
#include "tests/p25/alternate_fixture.h"
#include "tests/packet_data/sndcp_fixture.h"

namespace sndcp_end_to_end_test {

constexpr uint32_t kOwn = 0x00ABCD;

std::vector<std::string> g_air_lines;
std::vector<PdReleaseBody> g_air_releases;

template <int N>
void AirSink(char* const* lines) {
  for (int i = 0; i < N; ++i) {
    if (lines[i] == nullptr) continue;
    g_air_lines.emplace_back(lines[i]);
    sys_Free(lines[i]);
  }
}

void AirTap(uint32_t, uint16_t id, const void* body, uint32_t) {
  if (id != PD_MSG_RELEASE) return;
  PdReleaseBody b;
  std::memcpy(&b, body, sizeof b);
  g_air_releases.push_back(b);
}

void Confirmed(ByteStream*, uint32_t) {}

class SndcpEndToEndTest : public AlternateStateTest {
 protected:
  void SetUp() override {
    AlternateStateTest::SetUp();
    sndcp_fixture::HoldBearer();
  }
  void TearDown() override {
    sndcp_fixture::ReleaseBearer();
    AlternateStateTest::TearDown();
  }
};

TEST_F(SndcpEndToEndTest, DeactivationAndActivationCommandFromTheAir) {
  SelectP25Channel();
  g_air_lines.clear();
  g_air_releases.clear();
  RunOnTask(TASK_CP, [] { cp_SharedStateModify()->OwnUnitId = kOwn; });
  RunOnTask(TASK_PERS, [] {
    sndcp_TraceTestReset();
    sndcp_StateTestReset();
    sndcp_Init();
    ASSERT_TRUE(sndcp_AccessRegister());
    *sndcp_RxCounts() = SndcpRxCounts{};
    for (uint32_t sap : {SNDCP_SAP_CONTROL, SNDCP_SAP_USER_DATA}) {
      pd_ServiceUnregister(sap, 0);
      ASSERT_EQ(pd_ServiceRegister(sap, 0, TASK_PERS, Confirmed, sndcp_PduReceiveHandler), 1u);
    }
    sndcp_TraceSubscribe(SNDCP_TRACE_CONTROL, SNDCP_TRACE_SET, AirSink<3>);
    sndcp_TraceSubscribe(SNDCP_TRACE_CONTEXTS, SNDCP_TRACE_SET, AirSink<1>);
    sndcp_TraceSubscribe(SNDCP_TRACE_STATE, SNDCP_TRACE_SET, AirSink<1>);
  });
  pd_ServiceTap(AirTap);
  tk::RunFor(50);

  auto packet = [](uint8_t sap, std::vector<uint8_t> payload) {
    tk::PdPeerPacket p;
    p.kind = tk::PdPeerPacket::kUnconfirmed;
    p.sap = sap;
    p.llid = kOwn;
    p.payload = std::move(payload);
    return tk::PdPeerRxFrame(tk::PdPeerBuild(p));
  };
  board_DspP25RxScript({packet(SNDCP_SAP_CONTROL, {0x20, 0x00}),
                        packet(SNDCP_SAP_USER_DATA, {0x12, 0x41, 0x00, 0x0A, 0x00, 0x00, 0x09})});
  tk::RunUntil([] { return g_air_releases.size() >= 2; }, 3'000);
  tk::RunFor(100);
  pd_ServiceTap(nullptr);

  const std::vector<std::string> want = {
      "LLCRxDataInd PDU:DeactivationReq NSAPI:00 Type:AllContexts",
      "LLCRxDataInd PDU:ActivationCmd Version:02 NSAPI:04 NAT:IPV4_DYNAMIC IpAddr:010.000.000.009",
  };
  EXPECT_EQ(g_air_lines, want);
  ASSERT_EQ(g_air_releases.size(), 2u);
  EXPECT_EQ(g_air_releases[0].flag, 0u);
  EXPECT_EQ(g_air_releases[1].flag, 1u);
  RunOnTask(TASK_PERS, [] {
    // The commanded deactivation started: it asks for channel access for NSAPI 4.
    SndcpAccessRecordView v[4];
    ASSERT_EQ(sndcp_AccessTestRecords(v, 4), 1u);
    EXPECT_EQ(v[0].kind, SNDCP_ACCESS_CHANNEL);
    EXPECT_EQ(v[0].activation, 0u);
    EXPECT_EQ(v[0].nsapi, 4u);
    EXPECT_EQ(sndcp_ProcTestView().kind, 1u);
    EXPECT_EQ(sndcp_RxCounts()->deactivation, 1u);
    EXPECT_EQ(sndcp_RxCounts()->command, 1u);
    for (uint32_t sap : {SNDCP_SAP_CONTROL, SNDCP_SAP_USER_DATA}) pd_ServiceUnregister(sap, 0);
  });
}

}  // namespace sndcp_end_to_end_test

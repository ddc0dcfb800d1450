// Remote unit commands end to end: a radio in the alternate CP state on the
// factory codeplug's P25 channel, the channel context loaded on the PERS
// task (which registers the service), the host address set in persistent
// variable 34; a presence request from another unit plays from the DSP
// model's receive script, and the reply to the host goes out through the
// packet data link to the DSP model.
#include <gtest/gtest.h>

#include <vector>

#include "calls/arbiter/remote_commands.h"
#include "core/bitfield.h"
#include "cp/core/shared_state.h"
#include "cp/network/data_service.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/testkit/pd_peer.h"
#include "storage/nv_store.h"
#include "tests/p25/alternate_fixture.h"
#include "trunking/trk_channel_context.h"

namespace remote_end_to_end_test {

constexpr uint32_t kOwn = 0x00ABCD;
constexpr uint32_t kHost = 0x00C0FE;
constexpr uint32_t kRequester = 0x000777;

class RemoteEndToEndTest : public AlternateStateTest {};

TEST_F(RemoteEndToEndTest, PresenceRequestFromTheAirIsAnsweredToTheHost) {
  SelectP25Channel();
  RunOnTask(TASK_CP, [] { cp_SharedStateModify()->OwnUnitId = kOwn; });
  RunOnTask(TASK_PERS, [] {
    pd_ServiceUnregister(REMOTE_SAP, REMOTE_MFID);
    trk_LoadChannelContext(1, 0);  // the network load registers the service
    ASSERT_NE(pd_ServiceEntryGet(REMOTE_SAP, REMOTE_MFID), nullptr);
    ASSERT_TRUE(nv_BeginUpdate());
    uint8_t host[4];
    sys_PutBe32(host, kHost);
    nv_Write(REMOTE_NV_HOST, host, sizeof host);
    nv_EndUpdate(nullptr);
    call_RemoteTestReset();
  });
  tk::RunFor(50);

  tk::PdPeerPacket request;
  request.kind = tk::PdPeerPacket::kUnconfirmed;
  request.sap = REMOTE_SAP;
  request.mfid = REMOTE_MFID;
  request.llid = kOwn;
  request.extended = true;
  request.source_llid = kRequester;
  request.payload = {0, 0, 0};
  board_DspP25RxScript({tk::PdPeerRxFrame(tk::PdPeerBuild(request))});
  tk::RunFor(300);
  EXPECT_EQ(board_DspP25RxFramesLeft(), 0u);

  tk::RunUntil([] { return !tk::PdPeerTransmitted().empty(); }, 3'000);
  tk::RunFor(100);
  const std::vector<tk::PdPeerFrame> sent = tk::PdPeerTransmitted();
  ASSERT_EQ(sent.size(), 1u);
  const tk::PdPeerDecoded reply = tk::PdPeerDecode(sent[0]);
  EXPECT_TRUE(reply.header_crc_ok);
  EXPECT_TRUE(reply.packet_crc_ok);
  EXPECT_EQ(reply.packet.sap, REMOTE_SAP);
  EXPECT_EQ(reply.packet.mfid, REMOTE_MFID);
  EXPECT_EQ(reply.packet.payload, (std::vector<uint8_t>{0x80, 0, 4, 0, 0, 0, 1}));
  EXPECT_TRUE(reply.packet.llid == kHost || (reply.packet.extended && reply.packet.source_llid == kHost))
      << std::hex << reply.packet.llid << " " << reply.packet.source_llid;
}

}  // namespace remote_end_to_end_test

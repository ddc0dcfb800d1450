// A data link driven from the PERS task's requests on a started radio with
// conventional channel 0 selected: the link is created, asks for the channel,
// gets its call session, claims the SIBT path, keys the channel through the
// conventional request layer, sends its frame through the DSP's in-band
// encoder, gives the channel back, and relays a received frame to the PERS
// task.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "calls/datalink/link_client.h"
#include "calls/datalink/link_messages.h"
#include "calls/datalink/link_session.h"
#include "cp/channel/conv_requests.h"
#include "cp/core/radio_owner.h"
#include "cp/network/burst_sender.h"
#include "radio_hw/sibt.h"
#include "tests/calls/data_link_fixture.h"
#include "tests/cp/encoder_log.h"
#include "tests/doubles/calls/session_recorder.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/doubles/test_console/relay_tap.h"

// The blocks the console relayed (0x0C49 -> 0x2C07), seen through its tap.
static std::vector<std::vector<uint8_t>>& EndToEndRelayedFrames() {
  static std::vector<std::vector<uint8_t>> frames;
  return frames;
}
static void EndToEndRelayRecord(const uint8_t* bytes, uint32_t length) { EndToEndRelayedFrames().emplace_back(bytes, bytes + length); }

namespace data_link_end_to_end {

struct LinkPersMessage {
  uint16_t id;
  std::vector<uint8_t> body;
};

std::vector<LinkPersMessage>& LinkHeards() {
  static std::vector<LinkPersMessage> v;
  return v;
}

// The codes of the 0x2C08 reports and of the 0x0C48 events heard, in order.
std::vector<uint32_t> Codes(uint16_t id) {
  std::vector<uint32_t> out;
  for (const LinkPersMessage& h : LinkHeards()) {
    if (h.id == id && id == LINK_MSG_REPORT) out.push_back(h.body.at(2));
    if (h.id == id && id == LINK_MSG_EVENT) out.push_back(sys_GetBe32(h.body.data()));
  }
  return out;
}

void RunOnPers(std::function<void()> fn, uint64_t ms = 5) {
  RunOnTask(TASK_PERS, std::move(fn));
  tk::RunFor(ms);
}

void ToPers(const uint8_t* b, uint64_t ms = 5) {
  RunOnPers([b] { sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(b)); }, ms);
}

// The words of the encoder's block (opcode 14: its values) and of its
// writes (opcode 18), in order.
std::vector<uint16_t> EncoderWords() {
  std::vector<uint16_t> out;
  for (const auto& c : board_DspCommands()) {
    if (c.opcode != 14 && c.opcode != 18) continue;
    const std::vector<uint8_t>& d = c.items.at(0).data;
    const size_t first = c.opcode == 14 ? 6 : 0;
    const size_t n = c.opcode == 14 ? d.at(5) : d.size() / 2;
    for (size_t k = 0; k < n; ++k) out.push_back(sys_GetBe16(&d.at(first + 2 * k)));
  }
  return out;
}

// Every request-layer client entry is free: all ten can be taken.
bool ClientEntriesFree() {
  bool free = true;
  RunOnTask(TASK_CP, [&free] {
    static constexpr ConvClientOps kNone{};
    uint32_t got[CP_CONV_CLIENTS];
    for (uint32_t& g : got) {
      g = cp_ConvClientRegisterDefault(&kNone);
      if (g >= CP_CONV_CLIENTS) free = false;
    }
    for (uint32_t g : got) {
      if (g < CP_CONV_CLIENTS) cp_ConvClientFree(g);
    }
  });
  return free;
}

TEST_F(DataLinkTest, PersRequestsCarryAFrameToTheAirAndBack) {
  LinkHeards().clear();
  pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) { LinkHeards().push_back({id, {body, body + n}}); });
  EndToEndRelayedFrames().clear();
  cctm_RelayTapSet(EndToEndRelayRecord);
  // This radio was started without the PERS task's request services: the
  // session hooks they install are put in here.
  RunOnPers([] {
    linkc_TestReset();
    linksvc_TestReset();
    linkc_SetHooks(&linksvc_SessionHooks);
  });
  const uint8_t address[4] = {0, 0, 0, 1};

  // Open: the CP task builds the link from record 0.
  alignas(8) uint8_t open[LINK_REQ_RECORD_BYTES];
  linkmsg_PutRecordRequest(open, LINK_REQ_OPEN, address, 0);
  ToPers(open, 20);
  EXPECT_EQ(Codes(LINK_MSG_EVENT), (std::vector<uint32_t>{LINK_EV_CREATED}));
  EXPECT_EQ(Codes(LINK_MSG_REPORT), (std::vector<uint32_t>{LINK_RP_CREATED}));
  ASSERT_EQ(View().live, 1u);

  // The channel: the session is granted, the claim starts the link on the
  // conventional channel with the SIBT path.
  LinkHeards().clear();
  RunOnPers([] { linkc_Control(')', 1); }, 200);
  EXPECT_EQ(Codes(LINK_MSG_REPORT), (std::vector<uint32_t>{LINK_RP_GRANTED}));
  uint32_t link = LINKC_NO_LINK;
  RunOnTask(TASK_PERS, [&link] { link = linkc_CurrentLink(); });
  ASSERT_NE(link, LINKC_NO_LINK);
  EXPECT_EQ(StateOf(link), LINK_LISTENING);
  uint32_t owner = 0;
  uint16_t selection = 0;
  OnCp([&] {
    owner = cp_RadioOwnerGet();
    selection = sig_SibtGetSelection();
  });
  EXPECT_EQ(owner, 7u);
  EXPECT_EQ(selection, 0xB433);
  EXPECT_NE(sig_SibtEncoderBlock()->frequency, 0);

  // Send and key: the keyed channel starts the burst.
  LinkHeards().clear();
  board_DspClearLogs();
  tk::ClearLogs();
  static const uint8_t frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  alignas(8) uint8_t send[LINK_REQ_SEND_BYTES];
  linkmsg_PutSendRequest(send, address, {frame, 8, 0});
  ToPers(send);
  EXPECT_EQ(Codes(LINK_MSG_REPORT), (std::vector<uint32_t>{LINK_RP_SENT}));
  RunOnPers([] { linkc_Control('+', 1); }, 0);
  EXPECT_NE(View().physHandle, LINK_PHYS_NONE);
  EXPECT_EQ(cp_ConvRequestView().clients_used, 1u);
  ASSERT_EQ(tk::RunUntil([] { return !EncoderWords().empty(); }, 500), KERN_RUN_CONDITION);
  for (int i = 0; i < 2; ++i) DspEvent(15);
  uint8_t sent[8];
  std::memcpy(sent, frame, 8);
  uint32_t at = 0;
  link_Scramble(sent, 8, &at);
  std::vector<uint16_t> burst = {CP_BURST_HEADER, 0xB433};
  for (uint32_t w = 0; w < 4; ++w) burst.push_back(static_cast<uint16_t>(sent[2 * w] << 8 | sent[2 * w + 1]));
  EXPECT_EQ(EncoderWords(), burst);

  // The encoder is done: the link ends its transmission and gives the
  // channel back (its request-layer activity ends, the client entry is
  // freed); the transmitter goes off and the link listens again.
  DspEvent(16);
  EXPECT_EQ(View().physHandle, LINK_PHYS_NONE);
  EXPECT_TRUE(ClientEntriesFree());
  ASSERT_EQ(tk::RunUntil([] { return cp_ConvMachineView().state == CONV_LISTENING; }, 3'000), KERN_RUN_CONDITION);
  tk::RunFor(20);
  EXPECT_EQ(StateOf(link), LINK_LISTENING);
  EXPECT_FALSE(tk::Logged(CP_LINE_CONV_INVALID));
  EXPECT_FALSE(tk::Logged(LINK_LOG_INVALID));

  // A received frame: the sync word and the 8 scrambled bytes, in the
  // decoder's blocks of four words as the encoder sent them.
  const std::vector<uint16_t> words = {0xB433, burst[2], burst[3], burst[4], burst[5]};
  DecoderWords({words.begin(), words.begin() + 4});
  tk::RunFor(5);
  DecoderWords({words.begin() + 4, words.end()});
  tk::RunFor(20);
  ASSERT_EQ(EndToEndRelayedFrames().size(), 1u);
  EXPECT_EQ(EndToEndRelayedFrames().at(0), std::vector<uint8_t>(frame, frame + 8));
  cctm_RelayTapSet(nullptr);
}

}  // namespace data_link_end_to_end

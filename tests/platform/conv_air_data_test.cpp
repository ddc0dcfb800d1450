// The conventional air model's P25 data: the radio's packets rebuilt from
// the DSP's transmit commands are heard with their sender, SAP and octets;
// a confirmed one is answered with one response packet on the receive
// script unless the air is silent; an unconfirmed one, a packet with a
// failing check and another frame's blocks are not answered; a response
// packet of the radio is heard with its response octet; the air's own
// datagram goes on the receive script.
#include <gtest/gtest.h>

#include <vector>

#include "platform/board/conv_air_model.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/board/dsp_p25_tx_model.h"
#include "platform/board/pd_packet_model.h"

namespace {

std::vector<ConvAirHeardData> g_heard;

// The radio transmitting a packet: the start of a frame with the DUID, then
// one block command per block (frame type at octets 2-3, one octet in the
// low half of each of 18 words from octet 6).
void AirTransmit(const pdmodel::PdPeerFrame& f, uint16_t duid = 12, bool spoil = false) {
  std::vector<uint8_t> start(16, 0);
  start[5] = static_cast<uint8_t>(duid);
  (void)board_DspP25TxCommand(102, start);
  const auto block = [](uint16_t type, const uint8_t* bytes, size_t n) {
    std::vector<uint8_t> b(42, 0);
    b[3] = static_cast<uint8_t>(type);
    for (size_t i = 0; i < n; ++i) b[7 + 2 * i] = bytes[i];
    (void)board_DspP25TxCommand(103, b);
  };
  block(pdmodel::kTxDataHeader, f.header.data(), 12);
  for (std::array<uint8_t, 18> b : f.blocks) {
    if (spoil) b[5] ^= 0x40;
    block(f.confirmed ? pdmodel::kTxConfirmed : pdmodel::kTxUnconfirmed, b.data(), f.confirmed ? 18 : 12);
  }
}

pdmodel::PdPeerFrame Datagram(bool confirmed) {
  pdmodel::PdPeerPacket p;
  p.kind = confirmed ? pdmodel::PdPeerPacket::kConfirmed : pdmodel::PdPeerPacket::kUnconfirmed;
  p.sap = 0;
  p.llid = 0x000123;
  p.inbound = true;
  p.payload = {0x31, 0x32, 0x33};
  return pdmodel::PdPeerBuild(p);
}

class ConvAirDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_DspP25TxReset();
    board_DspP25RxReset(nullptr);
    board_ConvAirReset();
    g_heard.clear();
    board_ConvAirDataListen([](const ConvAirHeardData& d) { g_heard.push_back(d); });
  }
  void TearDown() override {
    board_ConvAirDataListen(nullptr);
    board_ConvAirReset();
    board_DspP25RxReset(nullptr);
  }
};

TEST_F(ConvAirDataTest, HearsThePacketsAndAnswersConfirmedOnesUnlessSilent) {
  struct Case {
    const char* name;
    bool confirmed;
    bool silent;
    uint16_t duid;
    bool spoil;
    size_t heard;
    uint32_t answers;
  };
  const Case cases[] = {
      {"confirmed", true, false, 12, false, 1, 1},     {"confirmed, silent", true, true, 12, false, 1, 0},
      {"unconfirmed", false, false, 12, false, 1, 0},  {"a failing check", true, false, 12, true, 0, 0},
      {"another frame's blocks", true, false, 7, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    board_ConvAirDataSilence(c.silent);
    AirTransmit(Datagram(c.confirmed), c.duid, c.spoil);
    ASSERT_EQ(g_heard.size(), c.heard);
    if (c.heard != 0) {
      EXPECT_EQ(g_heard[0].llid, 0x000123u);
      EXPECT_EQ(g_heard[0].sap, 0);
      EXPECT_FALSE(g_heard[0].is_response);
      EXPECT_EQ(g_heard[0].octets, (std::vector<uint8_t>{0x31, 0x32, 0x33}));
    }
    EXPECT_EQ(board_DspP25RxFramesLeft(), c.answers);
  }
}

TEST_F(ConvAirDataTest, HearsTheRadiosResponseAndSendsItsOwnDatagram) {
  pdmodel::PdPeerDecoded sent = pdmodel::PdPeerDecode(Datagram(true));
  AirTransmit(pdmodel::PdPeerAnswer(sent, 0x08));
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_TRUE(g_heard[0].is_response);
  EXPECT_EQ(g_heard[0].response, 0x08 | (sent.packet.ns & 7));
  EXPECT_EQ(board_DspP25RxFramesLeft(), 0u) << "a response is not answered";
  board_ConvAirDataSend(0x000456, 5, {0x68, 0x69});
  EXPECT_EQ(board_DspP25RxFramesLeft(), 1u);
}

}  // namespace

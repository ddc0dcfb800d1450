#include "platform/testkit/sndcp_fne.h"

#include "platform/board/dsp_p25_rx_model.h"
#include "platform/testkit/pd_peer.h"

namespace tk {

void SndcpFne::Reset(const sndcpfne::Script& script) {
  responder_.Reset(script);
  seen_ = PdPeerTransmitted().size();
  ns_ = 0;
}

void SndcpFne::Send(uint8_t sap, bool confirmed, const sndcpfne::Bytes& pdu) {
  PdPeerPacket p;
  p.kind = confirmed ? PdPeerPacket::kConfirmed : PdPeerPacket::kUnconfirmed;
  p.sap = sap;
  p.llid = unit_;
  if (confirmed) p.ns = ns_++ & 7;
  p.payload = pdu;
  board_DspP25RxScript({PdPeerRxFrame(PdPeerBuild(p))});
}

bool SndcpFne::Poll() {
  const std::vector<PdPeerFrame> frames = PdPeerTransmitted();
  bool fresh = false;
  for (; seen_ < frames.size(); ++seen_) {
    const PdPeerDecoded d = PdPeerDecode(frames[seen_]);
    // A packet still on its way (its blocks not all sent yet) is read later.
    if (d.header_crc_ok && frames[seen_].blocks.size() < d.blocks) break;
    if (d.packet.kind == PdPeerPacket::kResponse || !d.header_crc_ok) continue;
    unit_ = d.packet.llid;
    if (d.packet.kind == PdPeerPacket::kConfirmed) {
      if (!d.blocks_crc_ok || !d.packet_crc_ok) continue;  // no answer: the radio sends it again
      board_DspP25RxScript({PdPeerRxFrame(PdPeerAnswer(d, 0x08))});
    }
    if (d.packet.sap != 6 && d.packet.sap != 0) continue;
    fresh = true;
    for (const sndcpfne::Answer& a : responder_.Receive(d.packet.sap, frames[seen_].confirmed, d.packet.payload)) Send(a.sap, a.confirmed, a.pdu);
  }
  return fresh;
}

}  // namespace tk

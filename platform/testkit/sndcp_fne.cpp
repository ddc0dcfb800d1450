#include "platform/testkit/sndcp_fne.h"

#include "platform/board/dsp_p25_rx_model.h"
#include "platform/testkit/pd_peer.h"

namespace tk {

void SndcpFne::Reset(const sndcpfne::Script& script) {
  link_.Reset(script);
  seen_ = PdPeerTransmitted().size();
}

void SndcpFne::Send(uint8_t sap, bool confirmed, const sndcpfne::Bytes& pdu) {
  board_DspP25RxScript({link_.Send(sap, confirmed, pdu)});
}

bool SndcpFne::Poll() {
  const std::vector<PdPeerFrame> frames = PdPeerTransmitted();
  bool fresh = false;
  for (; seen_ < frames.size(); ++seen_) {
    const PdPeerDecoded d = PdPeerDecode(frames[seen_]);
    // A packet still on its way (its blocks not all sent yet) is read later.
    if (d.header_crc_ok && frames[seen_].blocks.size() < d.blocks) break;
    const size_t logged = Log().size();
    const std::vector<DspP25RxFrame> answers = link_.Take(frames[seen_]);
    if (!answers.empty()) board_DspP25RxScript(answers);
    fresh = fresh || Log().size() > logged;
  }
  return fresh;
}

}  // namespace tk

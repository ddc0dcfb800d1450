#include "platform/testkit/pd_peer.h"

#include "platform/testkit/p25_tx_frames.h"

namespace tk {

std::vector<PdPeerFrame> PdPeerTransmitted() {
  std::vector<PdPeerFrame> out;
  for (const P25TxFrame& frame : P25TxFrames())
    for (const P25TxBlock& b : frame.blocks) pdmodel::PdPeerAddBlock(&out, b.frame_type, b.bytes);
  return out;
}

}  // namespace tk

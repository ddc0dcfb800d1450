// A P25 packet data peer for tests: the board's data packet model
// (platform/board/pd_packet_model.h) builds, decodes and answers the
// packets; this reads back the packets the radio transmitted from the DSP
// model's command log (102 starts, 103 blocks).
#pragma once

#include <vector>

#include "platform/board/pd_packet_model.h"

namespace tk {

using pdmodel::PdPeerAnswer;
using pdmodel::PdPeerBuild;
using pdmodel::PdPeerCrc16;
using pdmodel::PdPeerCrc32;
using pdmodel::PdPeerCrc9;
using pdmodel::PdPeerDecode;
using pdmodel::PdPeerDecoded;
using pdmodel::PdPeerFrame;
using pdmodel::PdPeerFrameOf;
using pdmodel::PdPeerPacket;
using pdmodel::PdPeerRxFrame;
using pdmodel::PdPeerUnits;

// The packets the radio transmitted (data header then its blocks), read from
// the DSP model's command log.
std::vector<PdPeerFrame> PdPeerTransmitted();

}  // namespace tk

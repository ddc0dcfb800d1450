#include "platform/testkit/ppp_peer.h"

#include <vector>

#include "platform/board/serial_block.h"
#include "platform/testkit/machine.h"

namespace tk {

PppPeer::PppPeer(uint32_t controller, const ppp_peer::Options& options)
    : controller_(controller),
      engine_(options, [controller](const ppp_peer::Bytes& b) { board_SerialFeed(controller, b.data(), b.size()); }) {}

void PppPeer::Pump() {
  std::vector<uint8_t> b(board_SerialSentPending(controller_));
  if (b.empty()) return;
  b.resize(board_SerialTake(controller_, b.data(), b.size()));
  engine_.Feed(b.data(), b.size());
}

bool PppPeer::RunUntil(const std::function<bool(const ppp_peer::Engine&)>& done, uint64_t ms) {
  for (uint64_t t = 0; t <= ms; t += 10) {
    Pump();
    if (done(engine_)) return true;
    tk::RunFor(10);
  }
  return false;
}

void PppPeer::Start() {
  engine_.Reset();
  engine_.Start();
}

}  // namespace tk

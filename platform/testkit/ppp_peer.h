// The test kit's PPP peer: the computer's end of the serial data port
// (tools/ppp_peer, written from the RFCs) on one controller of the serial
// block model. What the engine sends goes to the radio with
// board_SerialFeed; Pump hands it what the radio sent. Works on any logical
// port whose UART sits on the controller.
#pragma once

#include <cstdint>
#include <functional>

#include "tools/ppp_peer/ppp_peer.h"

namespace tk {

class PppPeer {
 public:
  PppPeer(uint32_t controller, const ppp_peer::Options& options);
  ppp_peer::Engine& engine() { return engine_; }
  // Reads what the radio sent so far into the engine.
  void Pump();
  // Runs the machine's clock in 10 ms steps, pumping, until done() holds
  // (true) or ms have passed (false).
  bool RunUntil(const std::function<bool(const ppp_peer::Engine&)>& done, uint64_t ms);
  // Starts (again): the engine forgets the link and probes or opens LCP.
  void Start();

 private:
  uint32_t controller_;
  ppp_peer::Engine engine_;
};

}  // namespace tk

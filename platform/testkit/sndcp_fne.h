// The SNDCP FNE on the packet data peer: reads the packets the radio
// transmitted (PdPeerTransmitted), acknowledges the confirmed ones, hands
// the SNDCP PDUs on SAP 6 and SAP 0 to the board model's scripted responder
// (platform/board/sndcp_fne_model.h) and sends its answers to the radio
// through the DSP model's receive script. Poll it while the radio runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/board/sndcp_fne_model.h"

namespace tk {

class SndcpFne {
 public:
  void Reset(const sndcpfne::Script& script);
  // Reads what the radio transmitted since the last poll and answers it;
  // true when a new SNDCP PDU arrived.
  bool Poll();
  // A PDU of the FNE's own to the radio.
  void Send(uint8_t sap, bool confirmed, const sndcpfne::Bytes& pdu);
  const std::vector<sndcpfne::LogEntry>& Log() const { return link_.Log(); }
  // The radio's unit (learnt from its first packet).
  uint32_t Unit() const { return link_.Unit(); }

 private:
  sndcpfne::Link link_;
  size_t seen_ = 0;
};

}  // namespace tk

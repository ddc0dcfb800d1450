// Builders of what the DSP hands the host on a Phase 2 channel: message 92
// (one received signalling block) and the MAC PDUs it carries.
//
// Message 92's payload (32 bytes, big-endian): logical channel, block kind,
// slot word, status word, then twelve 16-bit words carrying 24 block bytes
// (high byte first). The host's decoded record (40 bytes) widens the four
// words to 32 bits and keeps the 24 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tk {

struct Ph2Block {
  uint16_t channel = 0;
  uint16_t kind = 0;
  uint16_t slot = 2;
  uint16_t status = 0;
  std::vector<uint8_t> bytes;  // up to 24; zero-filled, more is cut
};

// The 32-byte payload, for board_DspInjectUnsolicited(92, ...).
std::vector<uint8_t> Ph2Message92(const Ph2Block& b);
// The 40-byte record as the DSP intake posts it.
std::array<uint8_t, 40> Ph2Record92(const Ph2Block& b);

// A MAC PDU: byte 0 the MAC opcode in its top 3 bits, then the messages one
// after another (each starting with its opcode), zero-filled to length (18
// for block kind 0, 21 for kind 1); messages beyond the length are cut.
std::vector<uint8_t> Ph2MacPdu(uint8_t mac_opcode, const std::vector<std::vector<uint8_t>>& messages,
                               size_t length = 18);

}  // namespace tk

#include "platform/testkit/p25_ph2_frames.h"

namespace tk {

namespace {
constexpr size_t kBlockBytes = 24;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
}  // namespace

std::vector<uint8_t> Ph2Message92(const Ph2Block& b) {
  std::vector<uint8_t> out;
  for (uint16_t w : {b.channel, b.kind, b.slot, b.status}) Put16(out, w);
  for (size_t i = 0; i < kBlockBytes; ++i) out.push_back(i < b.bytes.size() ? b.bytes[i] : 0);
  return out;
}

std::array<uint8_t, 40> Ph2Record92(const Ph2Block& b) {
  std::array<uint8_t, 40> r{};
  const uint16_t words[4] = {b.channel, b.kind, b.slot, b.status};
  for (size_t i = 0; i < 4; ++i) {
    r[4 * i + 2] = static_cast<uint8_t>(words[i] >> 8);
    r[4 * i + 3] = static_cast<uint8_t>(words[i]);
  }
  for (size_t i = 0; i < kBlockBytes && i < b.bytes.size(); ++i) r[16 + i] = b.bytes[i];
  return r;
}

std::vector<uint8_t> Ph2MacPdu(uint8_t mac_opcode, const std::vector<std::vector<uint8_t>>& messages, size_t length) {
  std::vector<uint8_t> pdu = {static_cast<uint8_t>(mac_opcode << 5)};
  for (const auto& m : messages) pdu.insert(pdu.end(), m.begin(), m.end());
  pdu.resize(length, 0);
  return pdu;
}

}  // namespace tk

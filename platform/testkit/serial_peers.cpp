#include "platform/testkit/serial_peers.h"

#include <algorithm>

#include "platform/board/io_ports.h"
#include "platform/board/serial_block.h"

namespace tk {

namespace {

Bytes TakeAll(uint32_t controller) {
  Bytes out(board_SerialSentPending(controller));
  out.resize(board_SerialTake(controller, out.data(), out.size()));
  return out;
}

constexpr uint8_t kKindData0 = 0;
constexpr uint8_t kKindAck = 3;
constexpr uint8_t kKindPoll = 5;

}  // namespace

uint16_t PeerCrc16(const uint8_t* data, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; i++) {
    crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
    for (int b = 0; b < 8; b++) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return static_cast<uint16_t>(crc ^ 0xFFFF);
}

uint8_t LinkPeer::HeaderCheck(uint8_t control, uint8_t length) {
  const uint8_t b[2] = {control, length};
  return static_cast<uint8_t>(PeerCrc16(b, 2));
}

Bytes LinkPeer::Encode(uint8_t control, const Bytes& payload) {
  // Sized once, then filled: GCC 12 at -O3 reports a false bounds error for
  // an insert into a vector made from a short initializer list.
  Bytes f(5 + payload.size());
  f[0] = 0xDE;
  f[1] = 0xED;
  f[2] = control;
  f[3] = static_cast<uint8_t>(payload.size());
  f[4] = HeaderCheck(control, static_cast<uint8_t>(payload.size()));
  std::copy(payload.begin(), payload.end(), f.begin() + 5);
  return f;
}

Bytes LinkPeer::DataPayload(uint32_t tag, const Bytes& user, uint8_t tag_width, uint8_t check_width, bool corrupt) {
  Bytes p;
  for (uint8_t i = 0; i < tag_width; i++) p.push_back(static_cast<uint8_t>(tag >> (8 * i)));
  for (uint8_t i = 0; i < check_width; i++) p.push_back(0);
  p.insert(p.end(), user.begin(), user.end());
  uint16_t check = PeerCrc16(p.data(), p.size());
  if (corrupt) check = static_cast<uint16_t>(~check);
  for (uint8_t i = 0; i < check_width; i++) p[tag_width + i] = static_cast<uint8_t>(check >> (8 * i));
  return p;
}

LinkPeer::Data LinkPeer::Split(const Bytes& payload, uint8_t tag_width, uint8_t check_width) {
  Data d{false, 0, {}};
  if (payload.size() < static_cast<size_t>(tag_width + check_width)) return d;
  for (uint8_t i = 0; i < tag_width; i++) d.tag |= static_cast<uint32_t>(payload[i]) << (8 * i);
  uint32_t got = 0;
  for (uint8_t i = 0; i < check_width; i++) got |= static_cast<uint32_t>(payload[tag_width + i]) << (8 * i);
  Bytes zeroed = payload;
  for (uint8_t i = 0; i < check_width; i++) zeroed[tag_width + i] = 0;
  uint32_t want = PeerCrc16(zeroed.data(), zeroed.size());
  if (check_width == 1) want &= 0xFF;
  d.check_ok = got == want;
  d.user.assign(payload.begin() + tag_width + check_width, payload.end());
  return d;
}

void LinkPeer::SendRaw(const Bytes& bytes) {
  if (line_.send) {
    line_.send(bytes);
    return;
  }
  board_SerialFeed(controller_, bytes.data(), bytes.size());
}

void LinkPeer::SendData(uint8_t channel, uint32_t tag, const Bytes& user, std::optional<uint8_t> seq) {
  if (seq) {
    tx_seq_ = *seq & 0xF;
  } else {
    tx_seq_ = static_cast<uint8_t>((tx_seq_ + 1) & 0xF);
  }
  const uint8_t w = channel == 0 ? 2 : 1;
  SendRaw(Encode(static_cast<uint8_t>(tx_seq_ << 4 | channel), DataPayload(tag, user, w, w)));
}

std::vector<LinkPeer::Frame> LinkPeer::Pump() {
  const Bytes in = line_.receive ? line_.receive() : TakeAll(controller_);
  rx_.insert(rx_.end(), in.begin(), in.end());
  std::vector<Frame> got;
  size_t at = 0;
  while (rx_.size() - at >= 5) {
    if (rx_[at] != 0xDE || rx_[at + 1] != 0xED || rx_[at + 4] != HeaderCheck(rx_[at + 2], rx_[at + 3])) {
      garbage_++;
      at++;
      continue;
    }
    const size_t n = rx_[at + 3];
    if (rx_.size() - at < 5 + n) break;
    got.push_back({rx_[at + 2], Bytes(rx_.begin() + static_cast<long>(at) + 5,
                                      rx_.begin() + static_cast<long>(at + 5 + n))});
    at += 5 + n;
  }
  rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(at));
  for (const Frame& f : got) {
    frames_.push_back(f);
    if (f.kind() <= 1 && ack_data) SendControl(f.seq(), kKindAck);
    if (f.kind() == kKindPoll && f.seq() == 0 && answer_polls) SendControl(1, kKindPoll);
    if (f.kind() == kKindData0 && hello_answer) {
      const Data d = Split(f.payload, 2, 2);
      if (d.check_ok && d.tag == 1) SendData(0, 2, *hello_answer);
    }
  }
  return got;
}

void AccessoryPeer::Send(const Bytes& bytes) { board_SerialFeed(controller_, bytes.data(), bytes.size()); }

void AccessoryPeer::HoldCts(uint32_t pin) { board_IoPinSetInput(pin, false); }
void AccessoryPeer::ReleaseCts(uint32_t pin) { board_IoPinSetInput(pin, true); }

Bytes AccessoryPeer::Take() { return TakeAll(controller_); }

std::vector<UbxChecker::Frame> UbxChecker::Take() { return Split(TakeAll(controller_)); }

std::vector<UbxChecker::Frame> UbxChecker::Split(const Bytes& in) {
  rx_.insert(rx_.end(), in.begin(), in.end());
  std::vector<Frame> out;
  size_t at = 0;
  // A byte that cannot start a frame is garbage at once; a possible start
  // waits for the bytes that decide.
  while (at < rx_.size()) {
    const bool start = rx_[at] == 0xB5 && (rx_.size() - at < 2 || rx_[at + 1] == 0x62);
    if (!start) {
      garbage_++;
      garbage_bytes_.push_back(rx_[at]);
      at++;
      continue;
    }
    if (rx_.size() - at < 8) break;
    const size_t n = static_cast<size_t>(rx_[at + 4] | rx_[at + 5] << 8);
    if (rx_.size() - at < 8 + n) break;
    uint8_t a = 0;
    uint8_t b = 0;
    for (size_t i = at + 2; i < at + 6 + n; i++) {
      a = static_cast<uint8_t>(a + rx_[i]);
      b = static_cast<uint8_t>(b + a);
    }
    Frame f;
    f.cls = rx_[at + 2];
    f.id = rx_[at + 3];
    f.payload.assign(rx_.begin() + static_cast<long>(at) + 6, rx_.begin() + static_cast<long>(at + 6 + n));
    f.checksum_ok = rx_[at + 6 + n] == a && rx_[at + 7 + n] == b;
    f.raw.assign(rx_.begin() + static_cast<long>(at), rx_.begin() + static_cast<long>(at + 8 + n));
    out.push_back(f);
    at += 8 + n;
  }
  rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(at));
  return out;
}

}  // namespace tk

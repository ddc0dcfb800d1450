#include "platform/testkit/accessory_peer.h"

#include <string>
#include <utility>

namespace tk {

const uint16_t kAccessoryTypeLengths[kAccessoryTypes] = {
    64, 0,                 // GPS sentence relay: fragment, stop
    12,                    // 2 unit entry
    1,                     // 3 transmit enable
    4,                     // 4 status code
    0,                     // 5 unit table cleared
    24,                    // 6 accessory record / site data
    0,                     // 7 connection restart
    2,                     // 8 P25 frame code
    20,                    // 9 connection status
    1,                     // 10 connection readiness
    4,                     // 11 traffic signal value
    1,                     // 12 frame relay on/off
    4,                     // 13 attach supervision value
    2,                     // 14 unit entry removed
    1,                     // 15 transmit request / path state
    16, 16,                // 16, 17 TSBK relay
    8,                     // 18 acknowledge
    16,                    // 19 link configuration
    0,                     // 20 connection ready
    12,                    // 21 unit entry update
    0,                     // 22 link activity
    0, 0,                  // 23, 24 trunking client stop, start
    16,                    // 25 trunking client report
};

namespace {

constexpr uint32_t kTagHello = 1;
constexpr uint32_t kTagAnswer = 2;
constexpr uint32_t kTagType0 = 4;

constexpr uint8_t kMsgRestart = 7;
constexpr uint8_t kMsgStatus = 9;
constexpr uint8_t kMsgReadiness = 10;
constexpr uint8_t kMsgReady = 20;
constexpr uint32_t kModeStandard = 2;
constexpr uint32_t kStateIdle = 4;
constexpr uint32_t kStateReady = 5;
constexpr uint32_t kStateLinked = 6;
constexpr uint64_t kHelloEveryMs = 1000;
constexpr uint64_t kStatusEveryMs = 500;

uint32_t Be32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// Message 9 of the accessory: {mode, operating kind 0, state, peer value 0,
// reply flag, 3 zero bytes}.
Bytes Status(uint32_t mode, uint32_t state, uint8_t reply) {
  Bytes b(20, 0);
  for (int i = 0; i < 4; ++i) {
    b[static_cast<size_t>(3 - i)] = static_cast<uint8_t>(mode >> (8 * i));
    b[static_cast<size_t>(11 - i)] = static_cast<uint8_t>(state >> (8 * i));
  }
  b[16] = reply;
  return b;
}

uint32_t Crc32Msb(const uint8_t* data, size_t n) {
  uint32_t reg = 0;
  for (size_t i = 0; i < n; ++i) {
    reg ^= static_cast<uint32_t>(data[i]) << 24;
    for (int b = 0; b < 8; ++b) reg = (reg & 0x80000000u) != 0 ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
  }
  return reg ^ 0xFFFFFFFF;
}

}  // namespace

uint32_t AccessoryMessageSetCrc() {
  uint8_t set[2 * kAccessoryTypes] = {};
  for (uint8_t t = 1; t < kAccessoryTypes; ++t) {
    set[2 * t] = static_cast<uint8_t>(kAccessoryTypeLengths[t] >> 8);
    set[2 * t + 1] = static_cast<uint8_t>(kAccessoryTypeLengths[t]);
  }
  return Crc32Msb(set, sizeof set);
}

AccessoryLinkPeer::AccessoryLinkPeer(uint32_t controller) : link_(controller) { AnswerHellos(); }

AccessoryLinkPeer::AccessoryLinkPeer(LinkPeer::Line line) : link_(std::move(line)) { AnswerHellos(); }

void AccessoryLinkPeer::AnswerHellos() {
  const uint32_t crc = AccessoryMessageSetCrc();
  link_.hello_answer = Bytes{0, 0, 0, 0, static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                             static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc), 0, 0, 0, 0};
}

void AccessoryLinkPeer::Send(uint8_t type, const Bytes& payload) { link_.SendData(0, kTagType0 + type, payload); }

std::vector<AccessoryLinkPeer::Message> AccessoryLinkPeer::Pump() {
  std::vector<Message> got;
  for (const LinkPeer::Frame& f : link_.Pump()) {
    if (f.kind() != 0) continue;
    const LinkPeer::Data d = LinkPeer::Split(f.payload, 2, 2);
    if (!d.check_ok) continue;
    if (d.tag == kTagAnswer) answered_ = true;
    if (d.tag == kTagHello) answered_ = false;
    if (d.tag < kTagType0 || d.tag - kTagType0 >= kAccessoryTypes) continue;
    got.push_back({static_cast<uint8_t>(d.tag - kTagType0), d.user});
  }
  messages_.insert(messages_.end(), got.begin(), got.end());
  return got;
}

std::optional<AccessoryLinkPeer::Message> AccessoryLinkPeer::Take(uint8_t type) {
  for (auto it = messages_.begin(); it != messages_.end(); ++it) {
    if (it->type != type) continue;
    Message m = *it;
    messages_.erase(it);
    return m;
  }
  return std::nullopt;
}

bool AccessoryLinkPeer::Expect(uint8_t type, const Bytes& payload) {
  const std::optional<Message> m = Take(type);
  return m && m->payload == payload;
}

bool AccessoryConnector::Advance(uint64_t now_ms) {
  if (!woken_) {
    woken_ = true;
    peer_.Wake();
  }
  for (const AccessoryLinkPeer::Message& m : peer_.Pump()) {
    if (phase_ == Phase::kLinked) break;
    if (m.type == kMsgStatus && m.payload.size() == 20) OnStatus(m.payload, now_ms);
    if (m.type == kMsgReadiness && phase_ == Phase::kWaitOffer) {
      peer_.Send(kMsgReady, {});
      phase_ = Phase::kWaitLinked;
    }
  }
  peer_.messages().clear();
  peer_.link().frames().clear();
  if (phase_ == Phase::kLinked) return true;
  if (!up_ && peer_.hello_answered()) {
    up_ = true;
    said_.emplace_back("peer: link up");
  }
  if (!up_ && now_ms >= next_hello_) {
    peer_.SendHello();
    next_hello_ = now_ms + kHelloEveryMs;
  }
  if (up_ && phase_ == Phase::kWaitIdle && now_ms >= next_status_) {
    peer_.Send(kMsgStatus, Status(kModeStandard, kStateIdle, 1));
    next_status_ = now_ms + kStatusEveryMs;
  }
  return false;
}

void AccessoryConnector::OnStatus(const Bytes& payload, uint64_t now_ms) {
  const uint32_t state = Be32(payload, 8);
  if (state != shown_) said_.push_back("peer: radio state " + std::to_string(state));
  shown_ = state;
  switch (phase_) {
    case Phase::kWaitIdle:
      if (state == kStateIdle) {
        peer_.Send(kMsgReadiness, {1});
        phase_ = Phase::kWaitOffer;
      } else if ((state == kStateReady || state == kStateLinked) && now_ms >= next_restart_) {
        // Not this accessory's connection: restarted, once per status period.
        peer_.Send(kMsgRestart, {});
        said_.emplace_back("peer: restart");
        next_restart_ = now_ms + kStatusEveryMs;
      }
      break;
    case Phase::kWaitLinked:
      if (state == kStateLinked) {
        phase_ = Phase::kLinked;
        said_.emplace_back("peer: linked");
      }
      break;
    default:
      break;
  }
}

std::vector<std::string> AccessoryConnector::TakeSaid() {
  std::vector<std::string> out;
  out.swap(said_);
  return out;
}

}  // namespace tk

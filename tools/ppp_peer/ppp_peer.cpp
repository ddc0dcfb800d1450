#include "tools/ppp_peer/ppp_peer.h"

#include <cstdio>

namespace ppp_peer {

namespace {

constexpr uint8_t kFlag = 0x7E;
constexpr uint8_t kEscape = 0x7D;
constexpr uint8_t kFlip = 0x20;
constexpr uint16_t kGoodFcs = 0xF0B8;
constexpr uint16_t kLcp = 0xC021;
constexpr uint16_t kIpcp = 0x8021;
constexpr uint16_t kIp = 0x0021;
constexpr size_t kFrameMax = 1600;

enum Code : uint8_t {
  kConfigureRequest = 1,
  kConfigureAck = 2,
  kConfigureNak = 3,
  kConfigureReject = 4,
  kTerminateRequest = 5,
  kTerminateAck = 6,
  kEchoRequest = 9,
  kEchoReply = 10,
};

constexpr uint8_t kLcpMru = 1, kLcpAccm = 2, kLcpMagic = 5;
constexpr uint8_t kIpcpAddress = 3;
constexpr uint8_t kIcmp = 1, kUdp = 17;
constexpr uint8_t kIcmpEchoReply = 0, kIcmpEchoRequest = 8, kIcmpUnreachable = 3, kIcmpTimeExceeded = 11;

void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v >> 16));
  Put16(b, static_cast<uint16_t>(v));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) { return static_cast<uint32_t>(Get16(p)) << 16 | Get16(p + 2); }

void PutEscaped(Bytes& out, uint8_t b) {
  if (b < 0x20 || b == kFlag || b == kEscape) {
    out.push_back(kEscape);
    out.push_back(static_cast<uint8_t>(b ^ kFlip));
  } else {
    out.push_back(b);
  }
}

// An option list: (type, length, value) records; false when one runs past
// the end or is shorter than 2.
struct Option {
  uint8_t type;
  Bytes whole;  // type, length and value
};
bool SplitOptions(const Bytes& data, std::vector<Option>* out) {
  size_t at = 0;
  while (at < data.size()) {
    if (data.size() - at < 2) return false;
    const uint8_t length = data[at + 1];
    if (length < 2 || length > data.size() - at) return false;
    out->push_back({data[at], Bytes(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + length))});
    at += length;
  }
  return true;
}

}  // namespace

uint16_t Fcs16(const uint8_t* data, size_t length) {
  uint16_t fcs = 0xFFFF;
  for (size_t i = 0; i < length; ++i) {
    fcs ^= data[i];
    for (int bit = 0; bit < 8; ++bit) fcs = (fcs & 1) != 0 ? static_cast<uint16_t>((fcs >> 1) ^ 0x8408) : fcs >> 1;
  }
  return fcs;
}

Bytes Frame(uint16_t protocol, const Bytes& information) {
  Bytes body = {0xFF, 0x03};
  Put16(body, protocol);
  body.insert(body.end(), information.begin(), information.end());
  const uint16_t fcs = static_cast<uint16_t>(~Fcs16(body.data(), body.size()));
  body.push_back(static_cast<uint8_t>(fcs));
  body.push_back(static_cast<uint8_t>(fcs >> 8));
  Bytes out = {kFlag};
  for (uint8_t b : body) PutEscaped(out, b);
  out.push_back(kFlag);
  return out;
}

uint16_t InternetChecksum(const uint8_t* data, size_t length, uint32_t seed) {
  uint32_t sum = seed;
  for (size_t i = 0; i + 1 < length; i += 2) sum += Get16(data + i);
  if (length % 2 != 0) sum += static_cast<uint32_t>(data[length - 1]) << 8;
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

std::string AddressText(uint32_t a) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
  return text;
}

void Engine::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
}

void Engine::Start() {
  if (options_.probe == Probe::kNone) {
    OpenLcp();
    return;
  }
  probing_ = true;
  probe_step_ = 0;
  text_.clear();
  const std::string first = options_.probe == Probe::kModem ? "ATZ\r" : "CLIENT";
  send_(Bytes(first.begin(), first.end()));
}

void Engine::Reset() {
  rx_.clear();
  in_frame_ = escaped_ = false;
  lcp_ack_sent_ = lcp_ack_received_ = lcp_open_ = false;
  ipcp_ack_sent_ = ipcp_ack_received_ = ipcp_open_ = false;
  terminated_ = probing_ = probed_ = false;
  offer_magic_ = true;
  wanted_ = local_ = remote_ = 0;
  connect_line_.clear();
}

void Engine::ProbeInput(uint8_t b) {
  text_.push_back(static_cast<char>(b));
  if (options_.probe == Probe::kClient) {
    if (text_.find("CLIENTSERVER") == std::string::npos) return;
    probing_ = false;
    probed_ = true;
    OpenLcp();
    return;
  }
  if (b != '\r') return;
  const std::string line = text_.substr(0, text_.size() - 1);
  text_.clear();
  if (probe_step_ == 0 && line == "OK") {
    probe_step_ = 1;
    const std::string dial = "ATDT123\r";
    send_(Bytes(dial.begin(), dial.end()));
  } else if (probe_step_ == 1 && line.rfind("CONNECT", 0) == 0) {
    connect_line_ = line;
    probing_ = false;
    probed_ = true;
    OpenLcp();
  } else {
    Fail("unexpected modem answer \"" + line + "\"");
  }
}

void Engine::OpenLcp() { SendLcpRequest(); }

void Engine::SendControl(uint16_t protocol, uint8_t code, uint8_t id, const Bytes& data) {
  Bytes info = {code, id};
  Put16(info, static_cast<uint16_t>(4 + data.size()));
  info.insert(info.end(), data.begin(), data.end());
  send_(Frame(protocol, info));
}

void Engine::SendLcpRequest() {
  Bytes options;
  if (offer_magic_) {
    options = {kLcpMagic, 6};
    Put32(options, magic_);
  }
  SendControl(kLcp, kConfigureRequest, next_id_++, options);
}

void Engine::SendIpcpRequest() {
  Bytes options = {kIpcpAddress, 6};
  Put32(options, wanted_);
  SendControl(kIpcp, kConfigureRequest, next_id_++, options);
}

void Engine::Feed(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = bytes[i];
    if (probing_) {
      ProbeInput(b);
      continue;
    }
    if (b == kFlag) {
      if (in_frame_ && !rx_.empty()) FrameInput(rx_);
      rx_.clear();
      in_frame_ = true;
      escaped_ = false;
      continue;
    }
    if (!in_frame_) continue;
    if (b == kEscape) {
      escaped_ = true;
      continue;
    }
    if (rx_.size() >= kFrameMax) {
      ++bad_frames_;
      in_frame_ = false;
      rx_.clear();
      continue;
    }
    rx_.push_back(escaped_ ? static_cast<uint8_t>(b ^ kFlip) : b);
    escaped_ = false;
  }
}

void Engine::FrameInput(const Bytes& frame) {
  if (frame.size() < 4 || Fcs16(frame.data(), frame.size()) != kGoodFcs) {
    ++bad_frames_;
    return;
  }
  size_t at = 0;
  const size_t end = frame.size() - 2;
  if (end >= 2 && frame[0] == 0xFF && frame[1] == 0x03) at = 2;
  if (at >= end) return;
  uint16_t protocol = frame[at];
  if ((protocol & 1) != 0) {
    at += 1;
  } else {
    if (end - at < 2) return;
    protocol = Get16(frame.data() + at);
    at += 2;
  }
  const Bytes info(frame.begin() + static_cast<long>(at), frame.begin() + static_cast<long>(end));
  if (protocol == kIp) {
    IpInput(info);
    return;
  }
  if (protocol != kLcp && protocol != kIpcp) return;
  if (info.size() < 4) return;
  const uint16_t length = Get16(info.data() + 2);
  if (length < 4 || length > info.size()) return;
  const Bytes data(info.begin() + 4, info.begin() + length);
  if (protocol == kLcp) {
    LcpInput(info[0], info[1], data);
  } else {
    IpcpInput(info[0], info[1], data);
  }
}

void Engine::LcpInput(uint8_t code, uint8_t id, const Bytes& data) {
  switch (code) {
    case kConfigureRequest: {
      std::vector<Option> options;
      if (!SplitOptions(data, &options)) return;
      Bytes rejected;
      for (const Option& o : options) {
        if (o.type != kLcpMru && o.type != kLcpAccm && o.type != kLcpMagic) {
          rejected.insert(rejected.end(), o.whole.begin(), o.whole.end());
        }
      }
      if (!rejected.empty()) {
        SendControl(kLcp, kConfigureReject, id, rejected);
        return;
      }
      SendControl(kLcp, kConfigureAck, id, data);
      lcp_ack_sent_ = true;
      break;
    }
    case kConfigureAck:
      lcp_ack_received_ = true;
      break;
    case kConfigureNak:
    case kConfigureReject:
      offer_magic_ = false;
      SendLcpRequest();
      break;
    case kTerminateRequest:
      SendControl(kLcp, kTerminateAck, id, {});
      lcp_open_ = ipcp_open_ = false;
      terminated_ = true;
      return;
    case kTerminateAck:
      lcp_open_ = ipcp_open_ = false;
      terminated_ = true;
      return;
    case kEchoRequest: {
      Bytes reply;
      Put32(reply, offer_magic_ ? magic_ : 0);
      if (data.size() > 4) reply.insert(reply.end(), data.begin() + 4, data.end());
      SendControl(kLcp, kEchoReply, id, reply);
      return;
    }
    default:
      return;
  }
  if (!lcp_open_ && lcp_ack_sent_ && lcp_ack_received_) {
    lcp_open_ = true;
    SendIpcpRequest();
  }
}

void Engine::IpcpInput(uint8_t code, uint8_t id, const Bytes& data) {
  switch (code) {
    case kConfigureRequest: {
      std::vector<Option> options;
      if (!SplitOptions(data, &options)) return;
      Bytes rejected, naked;
      uint32_t asked = 0;
      for (const Option& o : options) {
        if (o.type != kIpcpAddress || o.whole.size() != 6) {
          rejected.insert(rejected.end(), o.whole.begin(), o.whole.end());
          continue;
        }
        asked = Get32(o.whole.data() + 2);
        if (asked == 0) {
          naked = {kIpcpAddress, 6};
          Put32(naked, options_.radio_address);
        }
      }
      if (!rejected.empty()) {
        SendControl(kIpcp, kConfigureReject, id, rejected);
      } else if (!naked.empty()) {
        SendControl(kIpcp, kConfigureNak, id, naked);
      } else {
        SendControl(kIpcp, kConfigureAck, id, data);
        remote_ = asked;
        ipcp_ack_sent_ = true;
      }
      break;
    }
    case kConfigureAck:
      local_ = wanted_;
      ipcp_ack_received_ = true;
      break;
    case kConfigureNak: {
      std::vector<Option> options;
      if (!SplitOptions(data, &options)) return;
      for (const Option& o : options) {
        if (o.type == kIpcpAddress && o.whole.size() == 6) wanted_ = Get32(o.whole.data() + 2);
      }
      SendIpcpRequest();
      break;
    }
    case kConfigureReject:
      Fail("the radio rejected the IP-Address option");
      return;
    case kTerminateRequest:
      SendControl(kIpcp, kTerminateAck, id, {});
      ipcp_open_ = false;
      return;
    default:
      return;
  }
  if (!ipcp_open_ && ipcp_ack_sent_ && ipcp_ack_received_) ipcp_open_ = true;
}

void Engine::IpInput(const Bytes& p) {
  if (p.size() < 20 || (p[0] >> 4) != 4) return;
  const size_t header = static_cast<size_t>(p[0] & 0x0F) * 4;
  const size_t total = Get16(p.data() + 2);
  if (header < 20 || total < header || total > p.size()) return;
  if (InternetChecksum(p.data(), header) != 0) {
    Fail("bad IPv4 header checksum");
    return;
  }
  const uint32_t source = Get32(p.data() + 12), dest = Get32(p.data() + 16);
  const uint8_t* t = p.data() + header;
  const size_t length = total - header;
  if (p[9] == kIcmp) {
    if (length < 8 || InternetChecksum(t, length) != 0) {
      Fail("bad ICMP checksum");
      return;
    }
    if (t[0] == kIcmpEchoReply) echo_replies_.push_back({source, Get16(t + 6)});
    if (t[0] == kIcmpUnreachable || t[0] == kIcmpTimeExceeded) icmp_errors_.push_back({source, t[0], t[1]});
    return;
  }
  if (p[9] != kUdp || length < 8) return;
  const size_t udp_length = Get16(t + 4);
  if (udp_length < 8 || udp_length > length) return;
  if (Get16(t + 6) != 0) {
    Bytes pseudo;
    Put32(pseudo, source);
    Put32(pseudo, dest);
    Put16(pseudo, kUdp);
    Put16(pseudo, static_cast<uint16_t>(udp_length));
    uint32_t seed = 0;
    for (size_t i = 0; i < pseudo.size(); i += 2) seed += Get16(pseudo.data() + i);
    if (InternetChecksum(t, udp_length, seed) != 0) {
      Fail("bad UDP checksum");
      return;
    }
  }
  datagrams_.push_back({source, dest, Get16(t), Get16(t + 2), Bytes(t + 8, t + udp_length)});
}

void Engine::SendIp(uint8_t protocol, uint32_t dest, const Bytes& payload) {
  Bytes p = {0x45, 0};
  Put16(p, static_cast<uint16_t>(20 + payload.size()));
  Put16(p, ip_id_++);
  Put16(p, 0);
  p.push_back(64);
  p.push_back(protocol);
  Put16(p, 0);
  Put32(p, local_);
  Put32(p, dest);
  const uint16_t sum = InternetChecksum(p.data(), 20);
  p[10] = static_cast<uint8_t>(sum >> 8);
  p[11] = static_cast<uint8_t>(sum);
  p.insert(p.end(), payload.begin(), payload.end());
  send_(Frame(kIp, p));
}

void Engine::Ping(uint32_t dest, uint16_t seq, const Bytes& data) {
  Bytes icmp = {kIcmpEchoRequest, 0, 0, 0};
  Put16(icmp, 0x5050);
  Put16(icmp, seq);
  icmp.insert(icmp.end(), data.begin(), data.end());
  const uint16_t sum = InternetChecksum(icmp.data(), icmp.size());
  icmp[2] = static_cast<uint8_t>(sum >> 8);
  icmp[3] = static_cast<uint8_t>(sum);
  SendIp(kIcmp, dest, icmp);
}

void Engine::SendUdp(uint32_t dest, uint16_t dest_port, uint16_t source_port, const Bytes& data) {
  Bytes udp;
  Put16(udp, source_port);
  Put16(udp, dest_port);
  Put16(udp, static_cast<uint16_t>(8 + data.size()));
  Put16(udp, 0);
  udp.insert(udp.end(), data.begin(), data.end());
  Bytes pseudo;
  Put32(pseudo, local_);
  Put32(pseudo, dest);
  Put16(pseudo, kUdp);
  Put16(pseudo, static_cast<uint16_t>(udp.size()));
  uint32_t seed = 0;
  for (size_t i = 0; i < pseudo.size(); i += 2) seed += Get16(pseudo.data() + i);
  uint16_t sum = InternetChecksum(udp.data(), udp.size(), seed);
  if (sum == 0) sum = 0xFFFF;
  udp[6] = static_cast<uint8_t>(sum >> 8);
  udp[7] = static_cast<uint8_t>(sum);
  SendIp(kUdp, dest, udp);
}

void Engine::Terminate() { SendControl(kLcp, kTerminateRequest, next_id_++, {}); }

}  // namespace ppp_peer

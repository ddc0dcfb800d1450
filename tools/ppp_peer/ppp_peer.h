// The computer's end of a PPP link over an asynchronous serial line, written
// from the framing, LCP, IPCP and IPv4 definitions alone: HDLC-like framing
// (0x7E flags, 0x7D escapes, every control character escaped on send, its
// own FCS-16), LCP (Configure-Request/Ack/Nak/Reject, Echo-Request/Reply,
// Terminate), IPCP with the IP-Address option, and IPv4 with its own header,
// ICMP and UDP checksums. It is the active end: it may first probe the line
// as a modem ("ATZ\r", "ATDT123\r", expecting "OK\r" and a "CONNECT" line)
// or as a direct cable ("CLIENT", expecting "CLIENTSERVER"), then sends the
// first LCP Configure-Request.
//
// Addresses: it asks for 0.0.0.0 and takes the address the radio Naks with;
// when the radio asks with 0.0.0.0 it Naks with radio_address. It offers no
// option but the magic number and refuses the radio's header compression
// (protocol and address fields), so every frame it reads has them whole; a
// frame without them is read too.
//
// Pure bytes: the caller moves what Send hands it to the line and feeds what
// the line brings. Addresses are host-order numbers (0xC0A80701 is
// 192.168.7.1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ppp_peer {

using Bytes = std::vector<uint8_t>;

enum class Probe { kNone, kModem, kClient };

struct Options {
  Probe probe = Probe::kNone;
  uint32_t radio_address = 0xC0A80701;  // given when the radio asks with 0.0.0.0
};

struct EchoReply {
  uint32_t from;
  uint16_t seq;
};

// An ICMP error the radio sent back (destination unreachable, time
// exceeded): its type and code.
struct IcmpError {
  uint32_t from;
  uint8_t type, code;
};

struct Datagram {
  uint32_t source, dest;
  uint16_t source_port, dest_port;
  Bytes data;
};

// FCS-16 of RFC 1662 (initial 0xFFFF, reflected 0x8408, complemented).
uint16_t Fcs16(const uint8_t* data, size_t length);
// One whole frame: flag, escaped FF 03 protocol information FCS, flag.
Bytes Frame(uint16_t protocol, const Bytes& information);
// The Internet checksum.
uint16_t InternetChecksum(const uint8_t* data, size_t length, uint32_t seed = 0);
std::string AddressText(uint32_t address);

class Engine {
 public:
  using SendFn = std::function<void(const Bytes&)>;
  Engine(const Options& options, SendFn send) : options_(options), send_(std::move(send)) {}

  // Probes the line (if set) or opens LCP at once.
  void Start();
  // Bytes from the line.
  void Feed(const uint8_t* bytes, size_t length);
  // Forgets the link (not the replies heard) for a new negotiation.
  void Reset();

  void Ping(uint32_t dest, uint16_t seq, const Bytes& data = {});
  void SendUdp(uint32_t dest, uint16_t dest_port, uint16_t source_port, const Bytes& data);
  // LCP Terminate-Request.
  void Terminate();

  bool probed() const { return probed_; }
  const std::string& connect_line() const { return connect_line_; }  // "CONNECT 4800"
  bool lcp_open() const { return lcp_open_; }
  bool ipcp_open() const { return ipcp_open_; }
  bool terminated() const { return terminated_; }  // a Terminate-Ack came, or the radio ended the link
  uint32_t local() const { return local_; }
  uint32_t remote() const { return remote_; }
  const std::vector<EchoReply>& echo_replies() const { return echo_replies_; }
  const std::vector<Datagram>& datagrams() const { return datagrams_; }
  const std::vector<IcmpError>& icmp_errors() const { return icmp_errors_; }
  size_t bad_frames() const { return bad_frames_; }
  const std::string& error() const { return error_; }

 private:
  void ProbeInput(uint8_t b);
  void OpenLcp();
  void FrameInput(const Bytes& frame);
  void LcpInput(uint8_t code, uint8_t id, const Bytes& data);
  void IpcpInput(uint8_t code, uint8_t id, const Bytes& data);
  void IpInput(const Bytes& packet);
  void SendControl(uint16_t protocol, uint8_t code, uint8_t id, const Bytes& data);
  void SendLcpRequest();
  void SendIpcpRequest();
  void SendIp(uint8_t protocol, uint32_t dest, const Bytes& payload);
  void Fail(const std::string& why);

  Options options_;
  SendFn send_;
  // Probe.
  bool probing_ = false;
  bool probed_ = false;
  int probe_step_ = 0;
  std::string text_;
  std::string connect_line_;
  // Framing.
  Bytes rx_;
  bool in_frame_ = false;
  bool escaped_ = false;
  size_t bad_frames_ = 0;
  // LCP and IPCP.
  uint8_t next_id_ = 1;
  uint32_t magic_ = 0x5EED1234;
  bool offer_magic_ = true;
  bool lcp_ack_sent_ = false, lcp_ack_received_ = false, lcp_open_ = false;
  bool ipcp_ack_sent_ = false, ipcp_ack_received_ = false, ipcp_open_ = false;
  bool terminated_ = false;
  uint32_t wanted_ = 0;  // the address asked for
  uint32_t local_ = 0, remote_ = 0;
  uint16_t ip_id_ = 1;
  std::vector<EchoReply> echo_replies_;
  std::vector<Datagram> datagrams_;
  std::vector<IcmpError> icmp_errors_;
  std::string error_;
};

}  // namespace ppp_peer

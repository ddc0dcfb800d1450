// A location server for tests: a UDP peer at (address, port) behind the
// radio's bearer. It takes the IP packets the radio sends, decodes the
// datagrams addressed to it into XML text with the codec the test gives it
// (the radio's own EXI bridge), keeps every message in order, and answers
// from its script: a rule (root element, a text the message contains, the
// answer's XML) answers each message that matches it (the first matching
// rule wins). Its own messages to the radio are built the same way. Pure
// bytes; the test connects it to the radio's interface and runs the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/testkit/ip_peer.h"

namespace tk {

struct LocationCodec {
  // Datagram bytes -> XML text; false when they do not decode.
  std::function<bool(const IpBytes& bytes, std::string* xml)> decode;
  // XML text -> datagram bytes; false when it does not encode.
  std::function<bool(const std::string& xml, IpBytes* bytes)> encode;
};

struct LocationMessage {
  uint32_t source = 0;
  uint16_t source_port = 0;
  std::string root;  // "" when the datagram did not decode
  std::string xml;
  uint64_t at_ms = 0;  // the clock when it arrived
};

class LocationServer {
 public:
  LocationServer(uint32_t address, uint16_t port, LocationCodec codec);
  // A packet the radio sent: true when it was a UDP datagram for the
  // server (kept, and answered when a rule matches).
  bool Take(const IpBytes& packet, uint64_t now_ms);
  // A rule: messages with this root whose XML contains `contains` are
  // answered with `answer`.
  void Answer(const std::string& root, const std::string& contains, const std::string& answer);
  void ClearRules() { rules_.clear(); }
  // The server's answers and messages waiting to go to the radio, emptied.
  std::vector<IpBytes> TakeOutgoing();
  // A message of the server's own to the radio (an empty packet when the
  // XML does not encode).
  IpBytes Packet(const std::string& xml, uint32_t radio, uint16_t radio_port) const;
  const std::vector<LocationMessage>& Received() const { return received_; }
  std::vector<LocationMessage> Received(const std::string& root) const;
  uint32_t address() const { return address_; }
  uint16_t port() const { return port_; }

  // The messages a server sends, as XML text. hours: an application text
  // such as "1HOURS" (its ASCII bytes in hexadecimal), "" for none.
  static std::string RegistrationReport(uint32_t result_code, const std::string& hours);
  // body: what follows the request-id (query-info, periodic-trigger).
  static std::string TriggeredRequest(const std::string& request_id, const std::string& body);
  static std::string StopRequest(const std::string& request_id);
  // The root element's name of an XML text ("" without one).
  static std::string RootOf(const std::string& xml);

 private:
  struct Rule {
    std::string root, contains, answer;
  };
  uint32_t address_;
  uint16_t port_;
  LocationCodec codec_;
  std::vector<Rule> rules_;
  std::vector<LocationMessage> received_;
  std::vector<IpBytes> outgoing_;
};

}  // namespace tk

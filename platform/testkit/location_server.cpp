#include "platform/testkit/location_server.h"

#include <cstdio>
#include <utility>

namespace tk {

LocationServer::LocationServer(uint32_t address, uint16_t port, LocationCodec codec)
    : address_(address), port_(port), codec_(std::move(codec)) {}

bool LocationServer::Take(const IpBytes& packet, uint64_t now_ms) {
  UdpDatagram d;
  if (!ParseUdp(packet, &d) || d.dest != address_ || d.dest_port != port_) return false;
  LocationMessage m;
  m.source = d.source;
  m.source_port = d.source_port;
  m.at_ms = now_ms;
  if (codec_.decode && codec_.decode(d.data, &m.xml)) m.root = RootOf(m.xml);
  received_.push_back(m);
  if (m.root.empty()) return true;
  for (const Rule& r : rules_) {
    if (r.root != m.root || m.xml.find(r.contains) == std::string::npos) continue;
    IpBytes p = Packet(r.answer, d.source, d.source_port);
    if (!p.empty()) outgoing_.push_back(std::move(p));
    break;
  }
  return true;
}

void LocationServer::Answer(const std::string& root, const std::string& contains, const std::string& answer) {
  rules_.push_back({root, contains, answer});
}

std::vector<IpBytes> LocationServer::TakeOutgoing() {
  std::vector<IpBytes> v;
  v.swap(outgoing_);
  return v;
}

IpBytes LocationServer::Packet(const std::string& xml, uint32_t radio, uint16_t radio_port) const {
  IpBytes bytes;
  if (!codec_.encode || !codec_.encode(xml, &bytes)) return {};
  return UdpPacket(address_, port_, radio, radio_port, bytes);
}

std::vector<LocationMessage> LocationServer::Received(const std::string& root) const {
  std::vector<LocationMessage> v;
  for (const LocationMessage& m : received_)
    if (m.root == root) v.push_back(m);
  return v;
}

std::string LocationServer::RegistrationReport(uint32_t result_code, const std::string& hours) {
  std::string application;
  for (const char c : hours) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    application += hex;
  }
  std::string xml = "<Location-Protocol-Report>";
  if (!application.empty()) xml += "<application>" + application + "</application>";
  xml += "<result result-code=\"" + std::to_string(result_code) + "\"></result></Location-Protocol-Report>";
  return xml;
}

std::string LocationServer::TriggeredRequest(const std::string& request_id, const std::string& body) {
  std::string xml = "<Triggered-Location-Request>";
  if (!request_id.empty()) xml += "<request-id>" + request_id + "</request-id>";
  return xml + body + "</Triggered-Location-Request>";
}

std::string LocationServer::StopRequest(const std::string& request_id) {
  std::string xml = "<Triggered-Location-Stop-Request>";
  if (!request_id.empty()) xml += "<request-id>" + request_id + "</request-id>";
  return xml + "</Triggered-Location-Stop-Request>";
}

std::string LocationServer::RootOf(const std::string& xml) {
  size_t at = 0;
  while ((at = xml.find('<', at)) != std::string::npos) {
    if (at + 1 < xml.size() && xml[at + 1] != '?' && xml[at + 1] != '!') break;
    ++at;
  }
  if (at == std::string::npos) return "";
  const size_t end = xml.find_first_of(" />\n\t", at + 1);
  return end == std::string::npos ? "" : xml.substr(at + 1, end - at - 1);
}

}  // namespace tk

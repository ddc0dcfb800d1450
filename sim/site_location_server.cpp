#include "sim/site_location_server.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "location/protocol/exi_bridge.h"
#include "platform/board/p25_site_model.h"
#include "platform/kernel/kernel.h"
#include "sim/udp_bridge_link.h"
#include "storage/codeplug_db.h"

namespace {

// The data access control word the FNE gives the radio's context and the
// site pages it with.
constexpr uint16_t kSiteDataAccess = 0x0001;
constexpr char kReg[] = "524547";        // "REG" in hexadecimal
constexpr char kDereg[] = "4445524547";  // "DEREG"

// The first element named `name` below `node` (depth first), or null.
xmlNodePtr Find(xmlNodePtr node, const char* name) {
  for (xmlNodePtr n = node; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0) return n;
    if (xmlNodePtr below = Find(n->children, name)) return below;
  }
  return nullptr;
}

std::string Text(xmlNodePtr root, const char* name, bool lower) {
  xmlNodePtr n = Find(root, name);
  if (n == nullptr) return "-";
  xmlChar* c = xmlNodeGetContent(n);
  std::string s = c != nullptr ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  if (lower) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return s.empty() ? "-" : s;
}

// The application-id attribute of the request's application element.
std::string ApplicationId(xmlNodePtr root) {
  xmlNodePtr n = Find(root, "application");
  if (n == nullptr) return "";
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>("application-id"));
  std::string s = v != nullptr ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// XML text -> the datagram's bytes with the radio's encoder (empty when it
// does not encode).
std::vector<uint8_t> Encode(const std::string& xml) {
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "server.xml", nullptr, XML_PARSE_NOBLANKS);
  if (doc == nullptr) return {};
  uint8_t out[EXI_STREAM_BYTES];
  const int32_t n = exi_EncodeFromXml(doc, out);
  xmlFreeDoc(doc);
  return n > 0 ? std::vector<uint8_t>(out, out + n) : std::vector<uint8_t>();
}

}  // namespace

std::string SimSiteLocationServer::RegistrationAnswer() {
  return "<Location-Protocol-Report><application>31484F555253</application><result result-code=\"0\"></result>"
         "</Location-Protocol-Report>";
}

std::string SimSiteLocationServer::DeregistrationAnswer() {
  return "<Location-Protocol-Report><result result-code=\"0\"></result></Location-Protocol-Report>";
}

std::string SimSiteLocationServer::TriggeredRequestXml() {
  return "<Triggered-Location-Request><request-id>01</request-id><periodic-trigger><interval>10</interval>"
         "</periodic-trigger></Triggered-Location-Request>";
}

bool SimSiteLocationServer::Take(const Bytes& packet, uint64_t radio_ms, std::vector<Bytes>* answers,
                                 std::string* line) {
  SimIp4Udp d;
  bool bad_checksum = false;
  if (!sim_Ip4UdpParse(packet.data(), packet.size(), &d, &bad_checksum)) return false;
  radio_ = d.source;
  if (d.dest != SIM_LOCATION_SERVER || d.dest_port != SIM_LOCATION_SERVER_PORT) return false;
  last_ = d.data;
  std::string root = "undecodable";
  std::string id = "-", lat = "-", lon = "-", application;
  // The decoder reads the datagram in a block of its exact size.
  std::vector<uint8_t> exact(d.data);
  if (xmlDocPtr doc = exact.empty() ? nullptr : exi_DecodeToXml(exact.data(), static_cast<uint32_t>(exact.size()))) {
    xmlNodePtr r = xmlDocGetRootElement(doc);
    if (r != nullptr) {
      root = reinterpret_cast<const char*>(r->name);
      id = Text(r->children, "request-id", true);
      lat = Text(r->children, "lat", false);
      lon = Text(r->children, "long", false);
      application = ApplicationId(r->children);
    }
    xmlFreeDoc(doc);
    exi_MessageCleanup();
  }
  char at[32];
  snprintf(at, sizeof at, "%.3f", static_cast<double>(radio_ms) / 1000.0);
  *line = "site heard location " + root + " request-id " + id + " lat " + lat + " long " + lon + " at " + at + " s";
  if (root == "Location-Protocol-Request" && (application == kReg || application == kDereg)) {
    const Bytes bytes = Encode(application == kReg ? RegistrationAnswer() : DeregistrationAnswer());
    if (!bytes.empty())
      answers->push_back(sim_Ip4UdpBuild({SIM_LOCATION_SERVER, SIM_LOCATION_SERVER_PORT, d.source, d.source_port, bytes}));
  }
  return true;
}

SimSiteLocationServer::Bytes SimSiteLocationServer::TriggeredRequest(uint16_t port) {
  if (radio_ == 0) return {};
  const Bytes bytes = Encode(TriggeredRequestXml());
  if (bytes.empty()) return {};
  return sim_Ip4UdpBuild({SIM_LOCATION_SERVER, SIM_LOCATION_SERVER_PORT, radio_, port, bytes});
}

namespace {

SimSiteLocationServer g_server;
uint64_t g_elapsed_ms;
KernEvent g_request;

uint64_t RadioMs() { return g_elapsed_ms + kern_Now() / KERN_COUNTS_PER_MS; }

bool Host(const sndcpfne::Bytes& packet, std::vector<sndcpfne::Bytes>* answers) {
  std::string line;
  if (!g_server.Take(packet, RadioMs(), answers, &line)) return false;
  printf("kr5100: %s\n", line.c_str());
  std::string hex;
  for (const uint8_t b : g_server.LastDatagram()) {
    char two[3];
    snprintf(two, sizeof two, "%02X", b);
    hex += two;
  }
  printf("kr5100: site heard location bytes %s\n", hex.c_str());
  return true;
}

// The radio's local port of the location protocol (0x14524), as the
// codeplug has it now.
void SendRequest(KernEvent*, uintptr_t) {
  constexpr uint32_t kLocalPort = 0x14524;
  const auto port = static_cast<uint16_t>(db_IsInstanceOpen(1) ? db_ReadField(nullptr, kLocalPort, 0, 0, 16, 0, 0) : 0);
  const SimSiteLocationServer::Bytes p = g_server.TriggeredRequest(port);
  if (p.empty()) {
    printf("kr5100: site location request: the radio has no address yet\n");
    return;
  }
  const uint32_t a = g_server.RadioAddress();
  printf("kr5100: site sent location Triggered-Location-Request request-id 01 to %u.%u.%u.%u port %u at %.3f s\n",
         a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF, port, static_cast<double>(RadioMs()) / 1000.0);
  board_P25SiteSndcpSend(p);
}

}  // namespace

void sim_SiteLocationServerOn(uint64_t elapsed_ms, double request_s) {
  g_elapsed_ms = elapsed_ms;
  sndcpfne::Script script;
  script.host = Host;
  // The data access control the site pages the radio with.
  script.accept.dac = kSiteDataAccess;
  board_P25SitePageDac(kSiteDataAccess);
  board_P25SiteSndcpOn(script);
  g_request = KernEvent{};
  if (request_s < 0) return;
  const auto at_ms = static_cast<uint64_t>(request_s * 1000.0);
  if (at_ms < elapsed_ms) return;  // an earlier boot's time
  kern_EventSchedule(&g_request, kern_Now() + (at_ms - elapsed_ms) * KERN_COUNTS_PER_MS, SendRequest, 0, true);
}

// The site's location server (--p25-site with the FNE model): a host at
// 10.0.0.1:4001 behind the FNE, the factory codeplug's server address. It
// takes the UDP datagrams the radio sends there inside its SNDCP user data,
// decodes each with the radio's own EXI bridge and prints it as it is heard:
//   kr5100: site heard location <root> request-id <hex or -> lat <lat> long <long> at <t> s
// (request-id in lower-case hexadecimal, lat and long the report's text, '-'
// when absent; t radio seconds), followed by its bytes as the air carried
// them: "kr5100: site heard location bytes <hex>". It answers a Location-Protocol-Request with
// application-id REG ("524547") with a Location-Protocol-Report {result-code
// 0, application 31484F555253, "1HOURS"} and one with DEREG ("4445524547")
// with result-code 0; everything else is heard and left unanswered. Its own
// Triggered-Location-Request {request-id 01, periodic-trigger interval 10}
// goes to the radio's address (the source of the last datagram heard, or of
// any user data before one) and a given port. Other packets are not the
// server's (the FNE echoes them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t SIM_LOCATION_SERVER = 0x0A000001;  // 10.0.0.1
constexpr uint16_t SIM_LOCATION_SERVER_PORT = 4001;

class SimSiteLocationServer {
 public:
  using Bytes = std::vector<uint8_t>;
  // One IPv4 packet of the radio's; true when it was a UDP datagram for the
  // server (*line: the heard line without "kr5100: " and the newline; the
  // answers as whole IPv4 packets).
  bool Take(const Bytes& packet, uint64_t radio_ms, std::vector<Bytes>* answers, std::string* line);
  // The server's triggered request to the radio's last address at `port`
  // (empty before the radio sent anything).
  Bytes TriggeredRequest(uint16_t port);
  uint32_t RadioAddress() const { return radio_; }
  // The UDP payload of the last datagram for the server.
  const Bytes& LastDatagram() const { return last_; }

  // The XML of the messages the server sends.
  static std::string RegistrationAnswer();
  static std::string DeregistrationAnswer();
  static std::string TriggeredRequestXml();

 private:
  uint32_t radio_ = 0;
  Bytes last_;
};

// The simulator's glue: the server on the site model's FNE (its host hook),
// the lines printed with radio time counted from `elapsed_ms` at this boot's
// start; at `request_s` radio seconds (< 0: never) the triggered request
// goes to the radio's port `port`.
void sim_SiteLocationServerOn(uint64_t elapsed_ms, double request_s);

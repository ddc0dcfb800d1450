// kr5100-ppp-peer: the computer's end of the radio's serial data port over a
// TCP connection to one of the simulator's serial ports.
//
//   kr5100-ppp-peer --port HOST:PORT [--modem | --client] [--radio-address A.B.C.D]
//                   [--ping A.B.C.D]
//
// Probes the line as a modem or a direct cable when asked, negotiates LCP
// and IPCP, optionally pings once, then ends the link with an LCP
// Terminate-Request. Prints one line per step ("peer: CONNECT 4800",
// "peer: ipcp local 192.168.7.2 remote 192.168.7.1", "peer: echo reply from
// 192.168.7.1 seq 1"); a failure prints "peer: error ..." and exits 1.
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "tools/ppp_peer/ppp_peer.h"

namespace {

constexpr int kStepMs = 15'000;

int Fail(const std::string& why) {
  std::printf("peer: error %s\n", why.c_str());
  std::fflush(stdout);
  return 1;
}

bool ParseAddress(const std::string& text, uint32_t* out) {
  unsigned a, b, c, d;
  char tail;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 || c > 255 ||
      d > 255) {
    return false;
  }
  *out = a << 24 | b << 16 | c << 8 | d;
  return true;
}

int Connect(const std::string& host_port) {
  const size_t colon = host_port.rfind(':');
  if (colon == std::string::npos) return -1;
  const std::string host = host_port.substr(0, colon), service = host_port.substr(colon + 1);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = list; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(list);
  return fd;
}

// Feeds the engine from the socket until done() holds, the engine fails or
// the step's time runs out.
bool RunUntil(int fd, ppp_peer::Engine& engine, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepMs);
  while (!done()) {
    if (!engine.error().empty()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    uint8_t buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    engine.Feed(buf, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string port;
  ppp_peer::Options options;
  bool ping = false;
  uint32_t ping_to = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--port" && has_value) {
      port = argv[++i];
    } else if (a == "--modem") {
      options.probe = ppp_peer::Probe::kModem;
    } else if (a == "--client") {
      options.probe = ppp_peer::Probe::kClient;
    } else if (a == "--radio-address" && has_value) {
      if (!ParseAddress(argv[++i], &options.radio_address)) return Fail("--radio-address takes A.B.C.D");
    } else if (a == "--ping" && has_value) {
      if (!ParseAddress(argv[++i], &ping_to)) return Fail("--ping takes A.B.C.D");
      ping = true;
    } else {
      std::fprintf(stderr,
                   "usage: kr5100-ppp-peer --port HOST:PORT [--modem | --client] [--radio-address A.B.C.D] "
                   "[--ping A.B.C.D]\n");
      return 2;
    }
  }
  if (port.empty()) return Fail("--port HOST:PORT is required");
  const int fd = Connect(port);
  if (fd < 0) return Fail("cannot connect to " + port);
  ppp_peer::Engine engine(options, [fd](const ppp_peer::Bytes& b) {
    size_t at = 0;
    while (at < b.size()) {
      const ssize_t n = write(fd, b.data() + at, b.size() - at);
      if (n <= 0) return;
      at += static_cast<size_t>(n);
    }
  });
  engine.Start();
  if (options.probe != ppp_peer::Probe::kNone) {
    if (!RunUntil(fd, engine, [&] { return engine.probed(); })) return Fail("no answer to the probe " + engine.error());
    std::printf("peer: %s\n", options.probe == ppp_peer::Probe::kModem ? engine.connect_line().c_str() : "CLIENTSERVER");
    std::fflush(stdout);
  }
  if (!RunUntil(fd, engine, [&] { return engine.ipcp_open(); })) return Fail("negotiation failed " + engine.error());
  std::printf("peer: ipcp local %s remote %s\n", ppp_peer::AddressText(engine.local()).c_str(),
              ppp_peer::AddressText(engine.remote()).c_str());
  std::fflush(stdout);
  if (ping) {
    engine.Ping(ping_to, 1, {'k', 'r'});
    if (!RunUntil(fd, engine, [&] { return !engine.echo_replies().empty(); })) return Fail("no echo reply");
    const ppp_peer::EchoReply& r = engine.echo_replies().front();
    std::printf("peer: echo reply from %s seq %u\n", ppp_peer::AddressText(r.from).c_str(), r.seq);
    std::fflush(stdout);
  }
  engine.Terminate();
  (void)RunUntil(fd, engine, [&] { return engine.terminated(); });
  close(fd);
  return 0;
}

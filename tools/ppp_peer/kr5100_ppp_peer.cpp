// kr5100-ppp-peer: the computer's end of the radio's serial data port over a
// TCP connection to one of the simulator's serial ports.
//
//   kr5100-ppp-peer --port HOST:PORT [--modem | --client] [--radio-address A.B.C.D]
//                   [--ping A.B.C.D | --udp-relay H:R]
//
// Probes the line as a modem or a direct cable when asked, negotiates LCP
// and IPCP, optionally pings once, then ends the link with an LCP
// Terminate-Request. With --udp-relay it stays instead, until stopped or the
// line closes: it binds 127.0.0.1:H and sends each datagram a host program
// sends there over the link as UDP from its own address, port R, to the
// radio's address, port R; a datagram from the radio to its port R goes back
// to the last host sender ("peer: udp relay 127.0.0.1:H -> 192.168.7.1:R"). Prints one line per step ("peer: CONNECT 4800",
// "peer: ipcp local 192.168.7.2 remote 192.168.7.1", "peer: echo reply from
// 192.168.7.1 seq 1"); a failure prints "peer: error ..." and exits 1.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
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

bool ParsePorts(const std::string& text, uint16_t* host, uint16_t* radio) {
  unsigned h, r;
  char tail;
  if (std::sscanf(text.c_str(), "%u:%u%c", &h, &r, &tail) != 2 || h == 0 || h > 65535 || r == 0 || r > 65535) {
    return false;
  }
  *host = static_cast<uint16_t>(h);
  *radio = static_cast<uint16_t>(r);
  return true;
}

// Relays datagrams between 127.0.0.1:host_port and the radio's port until
// the line closes or the engine fails; false when the port cannot be bound.
bool Relay(int fd, ppp_peer::Engine& engine, uint16_t host_port, uint16_t radio_port) {
  const int udp = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(host_port);
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (udp < 0 || bind(udp, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    if (udp >= 0) close(udp);
    return false;
  }
  std::printf("peer: udp relay 127.0.0.1:%u -> %s:%u\n", host_port, ppp_peer::AddressText(engine.remote()).c_str(),
              radio_port);
  std::fflush(stdout);
  sockaddr_in sender{};
  bool have_sender = false;
  size_t seen = engine.datagrams().size();
  while (engine.error().empty()) {
    pollfd p[2] = {{fd, POLLIN, 0}, {udp, POLLIN, 0}};
    if (poll(p, 2, 1000) < 0) break;
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      uint8_t buf[2048];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      engine.Feed(buf, static_cast<size_t>(n));
    }
    if ((p[1].revents & POLLIN) != 0) {
      uint8_t buf[2048];
      socklen_t len = sizeof sender;
      const ssize_t n = recvfrom(udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&sender), &len);
      if (n >= 0) {
        have_sender = true;
        engine.SendUdp(engine.remote(), radio_port, radio_port, ppp_peer::Bytes(buf, buf + n));
      }
    }
    for (; seen < engine.datagrams().size(); ++seen) {
      const ppp_peer::Datagram& d = engine.datagrams()[seen];
      if (d.dest_port != radio_port || d.dest != engine.local() || !have_sender) continue;
      (void)sendto(udp, d.data.data(), d.data.size(), 0, reinterpret_cast<const sockaddr*>(&sender), sizeof sender);
    }
  }
  close(udp);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string port;
  ppp_peer::Options options;
  bool ping = false;
  uint32_t ping_to = 0;
  uint16_t relay_host = 0, relay_radio = 0;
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
    } else if (a == "--udp-relay" && has_value) {
      if (!ParsePorts(argv[++i], &relay_host, &relay_radio)) return Fail("--udp-relay takes H:R");
    } else {
      std::fprintf(stderr,
                   "usage: kr5100-ppp-peer --port HOST:PORT [--modem | --client] [--radio-address A.B.C.D] "
                   "[--ping A.B.C.D | --udp-relay H:R]\n");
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
  if (relay_host != 0) {
    const bool bound = Relay(fd, engine, relay_host, relay_radio);
    close(fd);
    return bound ? 0 : Fail("cannot bind 127.0.0.1:" + std::to_string(relay_host));
  }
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

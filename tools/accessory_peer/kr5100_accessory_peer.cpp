// kr5100-accessory-peer: the accessory of the radio's framed serial link on
// one of the simulator's serial ports (a TCP connection to logical port 0 of
// a radio started with --accessory), speaking the test kit's accessory
// message layer (tk::AccessoryLinkPeer).
//
//   kr5100-accessory-peer --port HOST:PORT --connect [--timeout SECONDS]
//
// --connect asks the radio for the packet data connection as the test
// kit's accessory does (tk::AccessoryConnector): the peer wakes the link and
// sends its hello until the radio answers; it then sends its connection
// status (message 9: mode 2, state 4 idle, a reply requested) every 500 ms
// until the radio's answer shows the radio idle too, then its readiness
// (message 10 with 1); a radio that still holds a connection of an earlier
// accessory (state 5 or 6) is restarted first (message 7). Once the radio
// has offered the connection (its message 10) it sends ready (message 20).
// The radio's connection status with state 6 prints "peer: linked" (exit 0).
//
// Prints "peer: link up" when the message layer is up, "peer: radio state
// <state>" for each change of the state the radio's connection status
// reports and "peer: restart" for each restart it sends.
// A closed connection or the time limit (default 30 s of host time) prints
// "peer: error <why>" and exits 1; bad arguments exit 2.
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/testkit/accessory_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPumpMs = 10;

int Usage() {
  std::fprintf(stderr, "usage: kr5100-accessory-peer --port HOST:PORT --connect [--timeout SECONDS]\n");
  return 2;
}

int Fail(const char* why) {
  std::printf("peer: error %s\n", why);
  std::fflush(stdout);
  return 1;
}

// A TCP connection to HOST:PORT, or -1.
int Dial(const std::string& to) {
  const size_t colon = to.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == to.size()) return -1;
  addrinfo want{};
  want.ai_family = AF_UNSPEC;
  want.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(to.substr(0, colon).c_str(), to.substr(colon + 1).c_str(), &want, &found) != 0) return -1;
  int fd = -1;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

class Session {
 public:
  explicit Session(int fd)
      : fd_(fd),
        peer_(tk::LinkPeer::Line{[this](const tk::Bytes& b) { Write(b); }, [this] { return Read(); }}) {}

  int Connect(Clock::time_point until) {
    const Clock::time_point start = Clock::now();
    tk::AccessoryConnector connector(peer_);
    while (Clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      (void)poll(&p, 1, kPumpMs);
      if (closed_) return Fail("the radio closed the connection");
      const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      const bool linked = connector.Advance(static_cast<uint64_t>(now));
      for (const std::string& line : connector.TakeSaid()) std::printf("%s\n", line.c_str());
      std::fflush(stdout);
      if (linked) return 0;
    }
    return Fail(connector.link_up() ? "not linked in time" : "the link did not come up in time");
  }

 private:
  void Write(const tk::Bytes& b) {
    size_t at = 0;
    while (at < b.size() && !closed_) {
      const ssize_t n = write(fd_, b.data() + at, b.size() - at);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      at += static_cast<size_t>(n);
    }
  }

  tk::Bytes Read() {
    tk::Bytes got;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (closed_ || poll(&p, 1, 0) <= 0) break;
      uint8_t buf[1024];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      got.insert(got.end(), buf, buf + n);
    }
    return got;
  }

  int fd_;
  bool closed_ = false;
  tk::AccessoryLinkPeer peer_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string port;
  bool connect_asked = false;
  long timeout_s = 30;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      port = argv[++i];
    } else if (a == "--connect") {
      connect_asked = true;
    } else if (a == "--timeout" && i + 1 < argc) {
      char* end = nullptr;
      timeout_s = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || timeout_s < 1 || timeout_s > 3600) return Usage();
    } else {
      return Usage();
    }
  }
  if (port.empty() || !connect_asked) return Usage();
  const int fd = Dial(port);
  if (fd < 0) return Fail(("cannot connect to " + port).c_str());
  Session session(fd);
  const int rc = session.Connect(Clock::now() + std::chrono::seconds(timeout_s));
  close(fd);
  return rc;
}

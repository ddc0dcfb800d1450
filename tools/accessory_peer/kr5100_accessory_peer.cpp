// kr5100-accessory-peer: the accessory of the radio's framed serial link on
// one of the simulator's serial ports (a TCP connection to logical port 0 of
// a radio started with --accessory), speaking the test kit's accessory
// message layer (tk::AccessoryLinkPeer).
//
//   kr5100-accessory-peer --port HOST:PORT --connect [--timeout SECONDS]
//
// --connect asks the radio for the packet data connection: the peer wakes
// the link and answers its hello; it then sends its connection status
// (message 9: mode 2, state 4 idle, a reply requested) every 500 ms until
// the radio's answer shows the radio idle too, then its readiness
// (message 10 with 1); once the radio has offered the connection (its
// message 10) it sends ready (message 20). The radio's connection status
// with state 6 prints "peer: linked" (exit 0).
//
// Prints "peer: link up" when the message layer is up and
// "peer: radio state <state>" for each change of the state the radio's
// connection status reports.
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

constexpr uint8_t kMsgStatus = 9;
constexpr uint8_t kMsgReadiness = 10;
constexpr uint8_t kMsgReady = 20;
constexpr uint32_t kModeStandard = 2;
constexpr uint32_t kStateIdle = 4;
constexpr uint32_t kStateLinked = 6;
constexpr int kStatusEveryMs = 500;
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

uint32_t Be32(const tk::Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// Message 9 of the accessory: {mode, operating kind 0, state, peer value 0,
// reply flag, 3 zero bytes}.
tk::Bytes Status(uint32_t mode, uint32_t state, uint8_t reply) {
  tk::Bytes b(20, 0);
  for (int i = 0; i < 4; ++i) {
    b[static_cast<size_t>(3 - i)] = static_cast<uint8_t>(mode >> (8 * i));
    b[static_cast<size_t>(11 - i)] = static_cast<uint8_t>(state >> (8 * i));
  }
  b[16] = reply;
  return b;
}

class Session {
 public:
  explicit Session(int fd)
      : fd_(fd),
        peer_(tk::LinkPeer::Line{[this](const tk::Bytes& b) { Write(b); }, [this] { return Read(); }}) {}

  int Connect(Clock::time_point until) {
    enum class Step { kWaitIdle, kWaitOffer, kWaitLinked } step = Step::kWaitIdle;
    bool up = false;
    Clock::time_point next_status = Clock::now();
    peer_.Wake();
    while (Clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      (void)poll(&p, 1, kPumpMs);
      if (closed_) return Fail("the radio closed the connection");
      for (const tk::AccessoryLinkPeer::Message& m : peer_.Pump()) {
        if (m.type == kMsgStatus && m.payload.size() == 20) {
          const uint32_t state = Be32(m.payload, 8);
          if (state != shown_) std::printf("peer: radio state %u\n", state);
          shown_ = state;
          if (state == kStateLinked) {
            std::printf("peer: linked\n");
            std::fflush(stdout);
            return 0;
          }
          if (step == Step::kWaitIdle && state == kStateIdle) {
            peer_.Send(kMsgReadiness, {1});
            step = Step::kWaitOffer;
          }
        }
        if (m.type == kMsgReadiness && step == Step::kWaitOffer) {
          peer_.Send(kMsgReady, {});
          step = Step::kWaitLinked;
        }
      }
      peer_.messages().clear();
      peer_.link().frames().clear();
      if (!up && peer_.hello_answered()) {
        up = true;
        std::printf("peer: link up\n");
        std::fflush(stdout);
      }
      if (up && step == Step::kWaitIdle && Clock::now() >= next_status) {
        peer_.Send(kMsgStatus, Status(kModeStandard, kStateIdle, 1));
        next_status = Clock::now() + std::chrono::milliseconds(kStatusEveryMs);
      }
      std::fflush(stdout);
    }
    return Fail(up ? "not linked in time" : "the link did not come up in time");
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
  uint32_t shown_ = ~0u;  // the radio state printed last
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

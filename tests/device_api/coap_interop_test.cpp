// The CoAP engine against a standard client: a host UDP adapter binds
// 127.0.0.1 on an ephemeral port, feeds every datagram to the engine, sends
// what the engine transmits and runs the engine after each datagram and at
// least every 100 ms of wall time, stepping the virtual clock with wall time.
// coap-client-notls (Debian's libcoap3-bin) runs as a child process, killed
// after 60 s at most. It exits 0 even on errors, so only its output counts:
// error codes go to standard error ("4.05 <payload>"), payloads to the -o
// file, and with -v 6 every received message is a standard output line.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <vector>

#include "tests/device_api/coap_fixture.h"

namespace {

using namespace coapt;

int g_udp = -1;

bool UdpTransmit(uint8_t, const CoapDatagram* d) {
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  std::memcpy(&to.sin_addr, d->receiver.address, 4);
  to.sin_port = htons(d->receiver.port);
  return sendto(g_udp, d->data, d->length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == d->length;
}

std::string g_interop_payload;
uint32_t g_interop_state;

int InteropText(const CoapMessage* request, CoapMessage* response) {
  const CoapResult r =
      coap_SetPayloadBlockwise(request, response, reinterpret_cast<const uint8_t*>(g_interop_payload.data()),
                               static_cast<uint32_t>(g_interop_payload.size()), true);
  if (r != COAP_OK) return COAP_HANDLER_FAILED;
  return coap_AddUintOption(response, 0) == COAP_OK ? COAP_HANDLER_DONE : COAP_HANDLER_FAILED;
}

int InteropState(const CoapMessage*, CoapMessage* response) {
  const std::string text = "state " + std::to_string(g_interop_state);
  (void)coap_SetPayload(response, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()));
  return COAP_HANDLER_DONE;
}

int InteropNotify(const CoapObserver*, CoapMessage* response) { return InteropState(nullptr, response); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct ClientRun {
  std::string out;      // standard output
  std::string err;      // standard error
  std::string payload;  // the -o file
};

class CoapInteropTest : public coapt::CoapTest {
 protected:
  void SetUp() override {
    CoapTest::SetUp();
    CoapInterface* itf = coap_FindInterface(coapt::kInterface);
    itf->transmit = UdpTransmit;
    g_udp = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(g_udp, 0);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(g_udp, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    ASSERT_EQ(getsockname(g_udp, reinterpret_cast<sockaddr*>(&local), &length), 0);
    port_ = ntohs(local.sin_port);
    g_interop_payload = "the test resource";
    g_interop_state = 0;
    Resource("test", InteropText);
    Resource("big", InteropText);
    state_ = Resource("state", InteropState, COAP_ALLOW_GET, InteropNotify);
    char dir[] = "/tmp/coap_interop_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    // A client gone: its observations end by the engine's own rules.
    Pump(std::chrono::milliseconds(0));
    CoapTest::TearDown();
    close(g_udp);
    g_udp = -1;
    for (const char* name : {"/stdout", "/stderr", "/payload"}) (void)unlink((dir_ + name).c_str());
    (void)rmdir(dir_.c_str());
  }

  // Feeds what arrives, runs the engine and the clock with wall time.
  void Pump(std::chrono::milliseconds budget) {
    const auto end = std::chrono::steady_clock::now() + budget;
    do {
      Step(10);
    } while (std::chrono::steady_clock::now() < end);
  }
  void Step(int wait_ms) {
    pollfd p = {g_udp, POLLIN, 0};
    if (poll(&p, 1, wait_ms) > 0) {
      uint8_t buffer[2048];
      sockaddr_in from = {};
      socklen_t length = sizeof from;
      const ssize_t n = recvfrom(g_udp, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n >= 0) {
        CoapDatagram d = {};
        d.data = buffer;
        d.length = static_cast<uint16_t>(n);
        d.sender.type = COAP_ENDPOINT_IPV4;
        std::memcpy(d.sender.address, &from.sin_addr, 4);
        d.sender.port = ntohs(from.sin_port);
        coap_HandleDatagram(coapt::kInterface, &d);
      }
    }
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - clock_).count();
    if (elapsed > 0) {
      tk::RunFor(static_cast<uint64_t>(elapsed));
      clock_ += std::chrono::milliseconds(elapsed);
    }
    Pass();
    if (on_step_) on_step_();
  }

  // Runs coap-client-notls with args (the URI last, "<port>" replaced).
  ClientRun Client(std::vector<std::string> args) {
    const char* program = "/usr/bin/coap-client-notls";
    if (access(program, X_OK) != 0) {
      ADD_FAILURE() << program << " is missing: install the Debian package libcoap3-bin (scripts/setup-deps.sh tests)";
      return {};
    }
    const std::string out = dir_ + "/stdout";
    const std::string err = dir_ + "/stderr";
    const std::string payload = dir_ + "/payload";
    for (std::string& a : args) {
      const size_t at = a.find("<port>");
      if (at != std::string::npos) a.replace(at, 6, std::to_string(port_));
      if (a == "<out>") a = payload;
    }
    clock_ = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      if (std::freopen(out.c_str(), "w", stdout) == nullptr || std::freopen(err.c_str(), "w", stderr) == nullptr)
        _exit(126);
      std::vector<char*> argv = {const_cast<char*>(program)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program, argv.data());
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "coap-client-notls did not end within 60 s";
        break;
      }
      Step(10);
    }
    return {ReadAll(out), ReadAll(err), ReadAll(payload)};
  }

  uint16_t port_ = 0;
  std::string dir_;
  CoapResource* state_ = nullptr;
  std::chrono::steady_clock::time_point clock_;
  void (*on_step_)() = nullptr;
};

TEST_F(CoapInteropTest, GetPutNonAndUnknownPath) {
  ClientRun r = Client({"-B", "5", "-o", "<out>", "coap://127.0.0.1:<port>/test"});
  EXPECT_EQ(r.payload, "the test resource") << r.out << r.err;

  r = Client({"-B", "5", "-m", "put", "-e", "x", "coap://127.0.0.1:<port>/test"});
  EXPECT_EQ(r.err.rfind("4.05", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("flags:0x2"), std::string::npos) << r.err;

  r = Client({"-B", "5", "-N", "-o", "<out>", "coap://127.0.0.1:<port>/test"});
  EXPECT_EQ(r.payload, "the test resource") << r.out << r.err;

  r = Client({"-B", "5", "coap://127.0.0.1:<port>/nothing"});
  EXPECT_NE(r.err.find("4.04"), std::string::npos) << r.err;
}

TEST_F(CoapInteropTest, BlockWiseAnswerArrivesWhole) {
  g_interop_payload.clear();
  for (int i = 0; i < 1500; ++i) g_interop_payload.push_back(static_cast<char>('a' + i % 26));
  const ClientRun r = Client({"-B", "5", "-b", "1024", "-o", "<out>", "coap://127.0.0.1:<port>/big"});
  EXPECT_EQ(r.payload, g_interop_payload) << r.out << r.err;
}

// What the engine answers where it does not serve the request as asked: the
// client must be told (4.06, 4.05, 4.13), not reset or left to retry.
TEST_F(CoapInteropTest, AcceptMethodsAndOversizeBodiesGetStandardAnswers) {
  Resource("sink", InteropText, COAP_ALLOW_GET | COAP_ALLOW_POST);
  ClientRun r = Client({"-B", "5", "-A", "42", "-o", "<out>", "coap://127.0.0.1:<port>/test"});
  EXPECT_EQ(r.payload, "the test resource") << r.out << r.err;

  r = Client({"-B", "5", "-A", "0", "coap://127.0.0.1:<port>/test"});
  EXPECT_EQ(r.err.rfind("4.06", 0), 0u) << r.err;

  r = Client({"-B", "5", "-m", "fetch", "coap://127.0.0.1:<port>/test"});
  EXPECT_EQ(r.err.rfind("4.05", 0), 0u) << r.err;

  const std::string body = dir_ + "/body";
  std::ofstream(body, std::ios::binary) << std::string(1025, 'x');
  r = Client({"-B", "5", "-m", "post", "-f", body, "coap://127.0.0.1:<port>/sink"});
  (void)unlink(body.c_str());
  EXPECT_NE(r.err.find("4.13"), std::string::npos) << r.out << r.err;
}

CoapResource* g_interop_changing;
std::chrono::steady_clock::time_point g_interop_last_change;

void ChangeEverySecond() {
  const auto now = std::chrono::steady_clock::now();
  if (now - g_interop_last_change < std::chrono::seconds(1)) return;
  g_interop_last_change = now;
  ++g_interop_state;
  EXPECT_EQ(coap_ResourceChanged(g_interop_changing), COAP_OK);
}

TEST_F(CoapInteropTest, ObserverSeesNotificationsOfEveryChange) {
  g_interop_changing = state_;
  g_interop_last_change = std::chrono::steady_clock::now();
  on_step_ = ChangeEverySecond;
  const ClientRun r = Client({"-v", "6", "-s", "5", "-B", "10", "coap://127.0.0.1:<port>/state"});
  on_step_ = nullptr;
  size_t lines = 0;
  for (size_t at = r.out.find("c:2.05"); at != std::string::npos; at = r.out.find("c:2.05", at + 1)) ++lines;
  EXPECT_GE(lines, 3u) << r.out;
  // The client has gone: its next notification is reset or times out.
  ++g_interop_state;
  EXPECT_EQ(coap_ResourceChanged(state_), COAP_OK);
  Pump(std::chrono::milliseconds(200));
}

}  // namespace

#include "sim/udp_bridge.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/msg.h"
#include "core/task.h"
#include "device_api/api_service.h"
#include "platform/kernel/kernel.h"
#include "sim/restart.h"
#include "sim/udp_bridge_link.h"

namespace {

constexpr char kEnv[] = "KR5100_UDP";  // the rows' descriptors handed over
constexpr uint16_t kRadioPorts[] = {API_SERVICE_PORT};
constexpr size_t kRows = sizeof kRadioPorts / sizeof kRadioPorts[0];
constexpr size_t kReadMax = 65536;

int g_fd[kRows] = {-1};
int g_host_port[kRows];
bool g_open;
int g_wake = -1;
std::thread* g_io;
std::mutex g_io_mu;
bool g_stop_io;
bool g_inject_pending;  // guarded by g_io_mu

void WakeIo() {
  const uint64_t one = 1;
  const ssize_t n = write(g_wake, &one, sizeof one);
  (void)n;
}

void Kick(uintptr_t) {
  {
    const std::lock_guard<std::mutex> lk(g_io_mu);
    g_inject_pending = false;
  }
  sim_BridgeKick();
}

int Bind(int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    fprintf(stderr, "kr5100: socket: %s\n", strerror(errno));
    return -1;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    fprintf(stderr, "kr5100: cannot bind udp 127.0.0.1:%d: %s\n", port, strerror(errno));
    close(fd);
    return -1;
  }
  return fd;
}

// Reads every waiting datagram of row i; only 127.0.0.1 is taken.
void Read(size_t i) {
  static uint8_t buf[kReadMax];
  for (;;) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(g_fd[i], buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return;
    if (from.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) continue;
    const size_t got = static_cast<size_t>(n);  // MSG_TRUNC: the datagram's whole length
    if (!sim_BridgeQueueIn(kRadioPorts[i], ntohs(from.sin_port), buf, got)) continue;
    const std::lock_guard<std::mutex> lk(g_io_mu);
    if (!g_inject_pending) {
      g_inject_pending = true;
      kern_Inject(&Kick, 0);
    }
  }
}

void Write() {
  for (const SimBridgeDatagram& d : sim_BridgeTakeOut()) {
    for (size_t i = 0; i < kRows; ++i) {
      if (kRadioPorts[i] != d.radio_port) continue;
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(d.host_port);
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      (void)sendto(g_fd[i], d.data.data(), d.data.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
                   sizeof to);
    }
  }
}

void IoLoop() {
  for (;;) {
    {
      const std::lock_guard<std::mutex> lk(g_io_mu);
      if (g_stop_io) return;
    }
    pollfd fds[1 + kRows];
    fds[0] = pollfd{g_wake, POLLIN, 0};
    for (size_t i = 0; i < kRows; ++i) fds[1 + i] = pollfd{g_fd[i], POLLIN, 0};
    if (poll(fds, 1 + kRows, -1) < 0) {
      if (errno == EINTR) continue;
      perror("kr5100: udp bridge: poll");
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      uint64_t drained = 0;
      const ssize_t r = read(g_wake, &drained, sizeof drained);
      (void)r;
    }
    Write();
    for (size_t i = 0; i < kRows; ++i) {
      if ((fds[1 + i].revents & POLLIN) != 0) Read(i);
    }
  }
}

// The device API's socket is bound: its address, once per boot.
void OnApiState(uint8_t state) {
  if (state != API_SOCKET_READY) return;
  printf("kr5100: device API coap://127.0.0.1:%d/\n", g_host_port[0]);
}

}  // namespace

bool sim_UdpBridgeOpen(int port_base, int api_port) {
  g_host_port[0] = api_port != 0 ? api_port : port_base + SIM_API_PORT_OFFSET;
  if (const char* handed = getenv(kEnv)) {
    int fd = -1;
    const bool ok = sscanf(handed, "%d", &fd) == 1 && fd >= 0 && fcntl(fd, F_GETFD) >= 0;
    unsetenv(kEnv);
    if (!ok) {
      fprintf(stderr, "kr5100: bad udp bridge hand-over from the previous boot\n");
      return false;
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    g_fd[0] = fd;
  } else {
    g_fd[0] = Bind(g_host_port[0]);
    if (g_fd[0] < 0) return false;
  }
  g_open = true;
  return true;
}

void sim_UdpBridgeAttach() {
  if (!g_open) return;
  sim_BridgeSetRows(kRadioPorts, kRows);
  sim_BridgeSetOutHook(WakeIo);
  api_SetSocketStateTap(OnApiState);
  g_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (g_wake < 0) {
    perror("kr5100: eventfd");
    exit(1);
  }
  const SimStopSignalsBlockedScope blocked;
  g_io = new std::thread(IoLoop);
}

void sim_UdpBridgeStartupEnded() {
  if (!g_open) return;
  sys_PostCallNoArgs(TASK_CP, [](void*) { sim_BridgeLinkUp(); });
}

void sim_UdpBridgeHandOver() {
  if (!g_open) return;
  char value[32];
  snprintf(value, sizeof value, "%d", g_fd[0]);
  setenv(kEnv, value, 1);
  fcntl(g_fd[0], F_SETFD, 0);  // kept open across the exec
}

void sim_UdpBridgeClose() {
  if (!g_open) return;
  if (g_io != nullptr) {
    {
      const std::lock_guard<std::mutex> lk(g_io_mu);
      g_stop_io = true;
    }
    WakeIo();
    g_io->join();
    delete g_io;
    g_io = nullptr;
  }
  const SimBridgeCounts c = sim_BridgeCounts();
  const uint64_t dropped = c.in_too_long + c.in_queue_full + c.in_no_pbuf + c.out_queue_full + c.out_bad_checksum;
  if (dropped != 0) printf("kr5100: udp bridge: %llu datagrams dropped\n", static_cast<unsigned long long>(dropped));
  for (int& fd : g_fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  g_open = false;
}

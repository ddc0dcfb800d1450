#include "sim/udp_bridge.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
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
#include "otap/db_update.h"
#include "otap/otap_entity.h"
#include "otap/receive_dispatch_test_hooks.h"
#include "otap/update_scheduler_test_hooks.h"
#include "otap/receive_dispatch.h"
#include "otap/registration.h"
#include "platform/kernel/kernel.h"
#include "sim/io_wake.h"
#include "sim/restart.h"
#include "sim/udp_bridge_link.h"

namespace {

constexpr char kEnv[] = "KR5100_UDP";  // the rows' descriptors handed over
constexpr size_t kRowsMax = 2;
constexpr size_t kReadMax = 65536;

// Row 0 the device API (radio port 5683); row 1, with --otap-server P, the
// programming server's (radio port P).
uint16_t g_radio_ports[kRowsMax] = {API_SERVICE_PORT, 0};
size_t g_rows = 1;
int g_fd[kRowsMax] = {-1, -1};
int g_host_port[kRowsMax];
bool g_open;
int g_wake = -1;
std::thread* g_io;
std::mutex g_io_mu;
bool g_stop_io;
bool g_inject_pending;  // guarded by g_io_mu

void WakeIo() { sim_IoWakeSignal(g_wake); }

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
    if (!sim_BridgeQueueIn(g_radio_ports[i], ntohs(from.sin_port), buf, got)) continue;
    const std::lock_guard<std::mutex> lk(g_io_mu);
    if (!g_inject_pending) {
      g_inject_pending = true;
      kern_Inject(&Kick, 0);
    }
  }
}

void Write() {
  for (const SimBridgeDatagram& d : sim_BridgeTakeOut()) {
    for (size_t i = 0; i < g_rows; ++i) {
      if (g_radio_ports[i] != d.radio_port) continue;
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
    pollfd fds[1 + kRowsMax];
    fds[0] = pollfd{g_wake, POLLIN, 0};
    for (size_t i = 0; i < g_rows; ++i) fds[1 + i] = pollfd{g_fd[i], POLLIN, 0};
    if (poll(fds, 1 + g_rows, -1) < 0) {
      if (errno == EINTR) continue;
      perror("kr5100: udp bridge: poll");
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      sim_IoWakeDrain(g_wake);
    }
    Write();
    for (size_t i = 0; i < g_rows; ++i) {
      if ((fds[1 + i].revents & POLLIN) != 0) Read(i);
    }
  }
}

// The device API's socket is bound: its address, once per boot.
void OnApiState(uint8_t state) {
  if (state != API_SOCKET_READY) return;
  printf("kr5100: device API coap://127.0.0.1:%d/\n", g_host_port[0]);
}

// Each time registration with the programming server becomes registered.
void OnOtapRegistered(uint32_t entity, const OtapEndpoint* server) {
  printf("kr5100: otap registered entity %06X server %s\n", static_cast<unsigned>(entity),
         otap_FormatEndpoint(server));
}

// Each file received completely and checked.
void OnOtapTransferEvent(const TransferEvent* event) {
  if (event->code == OTAP_EVENT_RECEIVED) printf("kr5100: otap received %08X\n", static_cast<unsigned>(event->sufi));
}

// Each time the update scheduler reports a manifest ready (0) or failed.
void OnOtapManifest(uint32_t value, uint32_t manifest) {
  printf("kr5100: otap manifest %08X %s\n", static_cast<unsigned>(manifest), value == 0 ? "ready" : "failed");
}

// The database update sequence: its patch step started, and each sequence's
// end with its result.
void OnOtapDbUpdate(uint32_t kind, const DbUpdateRecord& r) {
  if (kind == OTAP_DBU_SEEN_PATCHING) {
    printf("kr5100: otap db update %08X patching\n", static_cast<unsigned>(r.sufi));
  } else if (kind == OTAP_DBU_SEEN_UPDATED) {
    printf("kr5100: otap db update %08X result %u\n", static_cast<unsigned>(r.sufi), static_cast<unsigned>(r.result));
  } else {
    printf("kr5100: otap db rollback result %u\n", static_cast<unsigned>(r.result));
  }
}

}  // namespace

bool sim_UdpBridgeOpen(int port_base, int api_port, int otap_port) {
  g_host_port[0] = api_port != 0 ? api_port : port_base + SIM_API_PORT_OFFSET;
  g_rows = 1;
  if (otap_port != 0) {
    g_radio_ports[1] = static_cast<uint16_t>(otap_port);
    g_host_port[1] = port_base + SIM_OTAP_PORT_OFFSET;
    g_rows = 2;
  }
  if (const char* handed = getenv(kEnv)) {
    int fd[kRowsMax] = {-1, -1};
    const int n = sscanf(handed, "%d,%d", &fd[0], &fd[1]);
    bool ok = n == static_cast<int>(g_rows);
    for (size_t i = 0; ok && i < g_rows; ++i) ok = fd[i] >= 0 && fcntl(fd[i], F_GETFD) >= 0;
    unsetenv(kEnv);
    if (!ok) {
      fprintf(stderr, "kr5100: bad udp bridge hand-over from the previous boot\n");
      return false;
    }
    for (size_t i = 0; i < g_rows; ++i) {
      fcntl(fd[i], F_SETFD, FD_CLOEXEC);
      g_fd[i] = fd[i];
    }
  } else {
    for (size_t i = 0; i < g_rows; ++i) {
      g_fd[i] = Bind(g_host_port[i]);
      if (g_fd[i] >= 0) continue;
      for (size_t j = 0; j < i; ++j) close(g_fd[j]);
      return false;
    }
  }
  g_open = true;
  return true;
}

void sim_UdpBridgeAttach() {
  if (!g_open) return;
  sim_BridgeSetRows(g_radio_ports, g_rows);
  sim_BridgeSetOutHook(WakeIo);
  (void)api_SocketStateNoticeTestSet(OnApiState);
  if (g_rows == 2) {
    otap_RegistrationSetObserver(OnOtapRegistered);
    otap_TransferEventSetObserver(OnOtapTransferEvent);
    otap_SchedSetObserver(OnOtapManifest);
    otap_DbUpdateSetObserver(OnOtapDbUpdate);
  }
  g_wake = sim_IoWakeOpen();
  const SimStopSignalsBlockedScope blocked;
  g_io = new std::thread(IoLoop);
}

void sim_UdpBridgeStartupEnded() {
  if (!g_open) return;
  if (g_rows == 1) {
    sys_PostCallNoArgs(TASK_CP, [](void*) { sim_BridgeLinkUp(); });
    return;
  }
  // With the programming server's row the bridge is also an OTAP bearer: its
  // datagrams carry 1500 bytes with the 28 header bytes (1472 of payload).
  sys_PostCallNoArgs(TASK_CP, [](void*) {
    sim_BridgeLinkUp();
    const OtapBearerInfo info = {0, SIM_BRIDGE_MTU, 115200, 1, 0};
    otap_BearerUpPost(SIM_BRIDGE_RADIO, &info);
    // The entity starts on the PERS task's 0x1D40, which the MMI's start
    // session sends once it ends; this radio's MMI does not send it yet.
    otap_EntityStartPost();
  });
}

void sim_UdpBridgeHandOver() {
  if (!g_open) return;
  char value[32];
  if (g_rows == 2) {
    snprintf(value, sizeof value, "%d,%d", g_fd[0], g_fd[1]);
  } else {
    snprintf(value, sizeof value, "%d", g_fd[0]);
  }
  setenv(kEnv, value, 1);
  for (size_t i = 0; i < g_rows; ++i) fcntl(g_fd[i], F_SETFD, 0);  // kept open across the exec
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

#include "sim/bt_remote_ports.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/kernel/kernel.h"
#include "sim/bt_remotes.h"
#include "sim/io_wake.h"
#include "sim/restart.h"
#include "sim/serial_ports.h"
#include "sim/tcp_listen.h"

namespace {

constexpr size_t kInMax = 16 * 1024;   // from a client, not yet taken: reading pauses here
constexpr size_t kOutMax = 64 * 1024;  // for a client: further bytes are dropped
constexpr size_t kChunk = SIM_BT_REMOTE_CHUNK;  // bytes the machine takes at a time (the remote's sends)

/// Shared with the I/O thread (guarded by g_mu) ///

struct Remote {
  int listen_fd = -1;
  int client_fd = -1;
  std::string in;             // from the client
  std::string out;            // for the client
  bool kick_pending = false;  // a Take for this remote is queued, or its bytes are on their way
};

std::mutex g_mu;
Remote g_remote[SIM_BT_REMOTES];
bool g_stop;

/// Set before the I/O thread starts ///

int g_base;
int g_wake = -1;
std::thread* g_io;

void WakeIo() { sim_IoWakeSignal(g_wake); }

// Kernel side: the remote's serial-port sends, a chunk at a time; the next
// chunk waits until this one is in the air model (Taken).
void Take(uintptr_t index) {
  std::string bytes;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    Remote& r = g_remote[index];
    bytes = r.in.substr(0, kChunk);
    r.in.erase(0, bytes.size());
    r.kick_pending = !bytes.empty();
  }
  WakeIo();  // reading may go on
  if (bytes.empty()) return;
  if (!sim_BtRemoteSerialFromPeer(static_cast<uint32_t>(index), reinterpret_cast<const uint8_t*>(bytes.data()),
                                  bytes.size())) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_remote[index].kick_pending = false;
  }
}

// The machine (BLUETOOTH_MAIN task): a chunk is in; the next may go.
void Taken(uint32_t index) {
  std::lock_guard<std::mutex> lk(g_mu);
  Remote& r = g_remote[index];
  r.kick_pending = !r.in.empty();
  if (r.kick_pending) kern_Inject(&Take, index);
}

// The machine (a board command): the listener of a remote, made once.
int Open(uint32_t index, uint64_t) {
  std::lock_guard<std::mutex> lk(g_mu);
  Remote& r = g_remote[index];
  if (r.listen_fd < 0) r.listen_fd = sim_TcpListenLoopback(g_base + SIM_BT_REMOTE_PORT_OFFSET + static_cast<int>(index));
  if (r.listen_fd < 0) return -1;
  WakeIo();
  return g_base + SIM_BT_REMOTE_PORT_OFFSET + static_cast<int>(index);
}

// The machine (a stack thread): the radio's bytes for the remote.
void Send(uint32_t index, const uint8_t* data, size_t length) {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    Remote& r = g_remote[index];
    if (r.client_fd < 0 || r.out.size() + length > kOutMax) return;
    r.out.append(reinterpret_cast<const char*>(data), length);
  }
  WakeIo();
}

const SimBtRemotePorts kPorts = {Open, Send, Taken};

// Caller holds g_mu.
void DropClient(Remote& r) {
  close(r.client_fd);
  r.client_fd = -1;
  r.in.clear();
  r.out.clear();
}

void Accept(uint32_t i) {
  const int fd = accept4(g_remote[i].listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_remote[i].client_fd >= 0) {
    close(fd);
    return;
  }
  g_remote[i].client_fd = fd;
}

void Read(uint32_t i) {
  char buf[1024];
  const ssize_t n = read(g_remote[i].client_fd, buf, sizeof buf);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  std::lock_guard<std::mutex> lk(g_mu);
  Remote& r = g_remote[i];
  if (n <= 0) {
    DropClient(r);
    return;
  }
  r.in.append(buf, static_cast<size_t>(n));
  if (!r.kick_pending) {
    r.kick_pending = true;
    kern_Inject(&Take, i);
  }
}

void Write(uint32_t i) {
  std::lock_guard<std::mutex> lk(g_mu);
  Remote& r = g_remote[i];
  const ssize_t n = send(r.client_fd, r.out.data(), r.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n > 0) r.out.erase(0, static_cast<size_t>(n));
  if (n < 0 && errno != EAGAIN && errno != EINTR) DropClient(r);
}

void IoLoop() {
  for (;;) {
    pollfd fds[1 + 2 * SIM_BT_REMOTES];
    uint32_t who[1 + 2 * SIM_BT_REMOTES];  // remote index; bit 31: the client
    nfds_t n = 0;
    {
      std::lock_guard<std::mutex> lk(g_mu);
      if (g_stop) return;
      fds[n++] = pollfd{g_wake, POLLIN, 0};
      for (uint32_t i = 0; i < SIM_BT_REMOTES; i++) {
        const Remote& r = g_remote[i];
        if (r.listen_fd >= 0) {
          who[n] = i;
          fds[n++] = pollfd{r.listen_fd, POLLIN, 0};
        }
        if (r.client_fd >= 0) {
          who[n] = i | 0x80000000u;
          const auto events = static_cast<short>((r.in.size() < kInMax ? POLLIN : 0) | (r.out.empty() ? 0 : POLLOUT));
          fds[n++] = pollfd{r.client_fd, events, 0};
        }
      }
    }
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      perror("kr5100: bt remote ports: poll");
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      sim_IoWakeDrain(g_wake);
    }
    for (nfds_t k = 1; k < n; k++) {
      if (fds[k].revents == 0) continue;
      const uint32_t i = who[k] & 0x7FFFFFFFu;
      if ((who[k] & 0x80000000u) == 0) {
        Accept(i);
      } else if ((fds[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        Read(i);
      } else if ((fds[k].revents & POLLOUT) != 0) {
        Write(i);
      }
    }
  }
}

}  // namespace

static_assert(SIM_BT_REMOTE_PORT_OFFSET + SIM_BT_REMOTES - 1 <= 31 && 65535 - 31 >= SIM_PORT_BASE_MAX);

void sim_BtRemotePortsOpen(int port_base) {
  g_base = port_base;
  g_wake = sim_IoWakeOpen();
  const SimStopSignalsBlockedScope blocked;
  g_io = new std::thread(IoLoop);
  sim_BtRemotePortsSet(&kPorts);
}

void sim_BtRemotePortsClose() {
  if (g_io == nullptr) return;
  sim_BtRemotePortsSet(nullptr);
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_stop = true;
  }
  WakeIo();
  g_io->join();
  delete g_io;
  g_io = nullptr;
  std::lock_guard<std::mutex> lk(g_mu);
  for (Remote& r : g_remote) {
    if (r.client_fd >= 0) close(r.client_fd);
    if (r.listen_fd >= 0) close(r.listen_fd);
    r = Remote{};
  }
}

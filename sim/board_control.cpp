#include "sim/board_control.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/kernel/kernel.h"
#include "sim/board_commands.h"
#include "sim/io_wake.h"
#include "sim/restart.h"
#include "sim/tcp_listen.h"

namespace {

constexpr char kEnv[] = "KR5100_BOARD";  // "listen client": descriptors handed over, -1 none
constexpr size_t kLineMax = 256;
constexpr size_t kQueuedMax = 64;      // lines waiting for the machine: reading pauses here
constexpr size_t kOutMax = 64 * 1024;  // answers for a client that does not read are dropped past this

/// Shared with the host thread (guarded by g_mu) ///

std::mutex g_mu;
int g_listen = -1;
int g_client = -1;
std::string g_partial;         // bytes of the line being read
bool g_overlong;               // dropping the rest of a line that was too long
std::deque<std::string> g_in;  // complete lines for the machine
std::string g_out;             // answers for the client
bool g_kick_pending;
bool g_stop;

/// Set once before the host thread starts ///

bool g_open;
int g_port;
int g_wake = -1;
std::thread* g_io;

void WakeIo() { sim_IoWakeSignal(g_wake); }

// A later answer (display texts), from the machine.
void AnswerLater(const std::string& text) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_client >= 0 && g_out.size() + text.size() + 1 <= kOutMax) g_out += text + '\n';
  WakeIo();
}

// Kernel side: carries out the queued lines.
void Run(uintptr_t) {
  sim_BoardAnswerSinkSet(AnswerLater);
  for (;;) {
    std::string line;
    {
      std::lock_guard<std::mutex> lk(g_mu);
      g_kick_pending = false;
      if (g_in.empty()) break;
      line = std::move(g_in.front());
      g_in.pop_front();
    }
    std::string answer = line == std::string(1, '\0') ? "bad line too long"
                         : line.empty()               ? std::string()
                                                      : sim_BoardCommand(line.data(), line.size());
    if (answer.empty()) continue;  // an empty line is not a command
    answer += '\n';
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_client >= 0 && g_out.size() + answer.size() <= kOutMax) g_out += answer;
  }
  WakeIo();
}

// Caller holds g_mu.
void Queue(std::string line) {
  g_in.push_back(std::move(line));
  if (!g_kick_pending) {
    g_kick_pending = true;
    kern_Inject(&Run, 0);
  }
}

void Drop() {
  std::lock_guard<std::mutex> lk(g_mu);
  close(g_client);
  g_client = -1;
  g_partial.clear();
  g_overlong = false;
  g_out.clear();
}

void Read(int fd) {
  char buf[1024];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    Drop();
    return;
  }
  std::lock_guard<std::mutex> lk(g_mu);
  for (ssize_t i = 0; i < n; i++) {
    const char c = buf[i];
    if (c == '\n') {
      // An overlong line is answered in its turn (marked by a lone NUL).
      Queue(g_overlong ? std::string(1, '\0') : std::move(g_partial));
      g_partial.clear();
      g_overlong = false;
    } else if (!g_overlong) {
      g_partial += c;
      if (g_partial.size() > kLineMax) {
        g_overlong = true;
        g_partial.clear();
      }
    }
  }
}

void Write(int fd) {
  bool broken = false;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    const ssize_t n = send(fd, g_out.data(), g_out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) g_out.erase(0, static_cast<size_t>(n));
    broken = n < 0 && errno != EAGAIN && errno != EINTR;
  }
  if (broken) Drop();
}

void Accept() {
  const int fd = accept4(g_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_client >= 0) {
    close(fd);
    return;
  }
  g_client = fd;
  g_partial.clear();
  g_overlong = false;
  g_out.clear();
}

void IoLoop() {
  for (;;) {
    pollfd fds[3];
    nfds_t n = 0;
    int client = -1;
    {
      std::lock_guard<std::mutex> lk(g_mu);
      if (g_stop) return;
      fds[n++] = pollfd{g_wake, POLLIN, 0};
      fds[n++] = pollfd{g_listen, POLLIN, 0};
      client = g_client;
      if (client >= 0) {
        const auto events = static_cast<short>((g_in.size() < kQueuedMax ? POLLIN : 0) | (g_out.empty() ? 0 : POLLOUT));
        fds[n++] = pollfd{client, events, 0};
      }
    }
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      perror("kr5100: board control: poll");
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      sim_IoWakeDrain(g_wake);
    }
    if ((fds[1].revents & POLLIN) != 0) Accept();
    if (n == 3 && fds[2].revents != 0) {
      if ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        Read(client);
      } else if ((fds[2].revents & POLLOUT) != 0) {
        Write(client);
      }
    }
  }
}

bool Listen() {
  g_listen = sim_TcpListenLoopback(g_port);
  return g_listen >= 0;
}

}  // namespace

bool sim_BoardControlOpen(int port_base) {
  g_port = port_base + SIM_BOARD_CONTROL_OFFSET;
  if (const char* handed = getenv(kEnv)) {
    int l = -1;
    int c = -1;
    const bool ok =
        sscanf(handed, "%d %d", &l, &c) == 2 && l >= 0 && fcntl(l, F_GETFD) >= 0 && (c < 0 || fcntl(c, F_GETFD) >= 0);
    unsetenv(kEnv);
    if (!ok) {
      fprintf(stderr, "kr5100: bad board control hand-over from the previous boot\n");
      return false;
    }
    g_listen = l;
    g_client = c;
    fcntl(l, F_SETFD, FD_CLOEXEC);
    if (c >= 0) fcntl(c, F_SETFD, FD_CLOEXEC);
  } else if (!Listen()) {
    return false;
  }
  g_open = true;
  return true;
}

void sim_BoardControlAttach() {
  if (!g_open) return;
  printf("kr5100: board control tcp 127.0.0.1:%d\n", g_port);
  g_wake = sim_IoWakeOpen();
  const SimStopSignalsBlockedScope blocked;
  g_io = new std::thread(IoLoop);
}

void sim_BoardControlHandOver() {
  if (!g_open) return;
  g_mu.lock();  // kept: the host thread accepts or drops nothing until the exec
  char value[32];
  snprintf(value, sizeof value, "%d %d", g_listen, g_client);
  setenv(kEnv, value, 1);
  for (const int fd : {g_listen, g_client}) {
    if (fd >= 0) fcntl(fd, F_SETFD, 0);
  }
}

void sim_BoardControlClose() {
  if (!g_open) return;
  if (g_io != nullptr) {
    {
      std::lock_guard<std::mutex> lk(g_mu);
      g_stop = true;
    }
    WakeIo();
    g_io->join();
    delete g_io;
    g_io = nullptr;
  }
  if (g_client >= 0) close(g_client);
  if (g_listen >= 0) close(g_listen);
  g_client = g_listen = -1;
  g_open = false;
}

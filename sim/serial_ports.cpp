#include "sim/serial_ports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "core/heap.h"
#include "core/msg.h"
#include "core/startup.h"
#include "core/task.h"
#include "drivers/board_bringup.h"
#include "drivers/bt_serial_pipe.h"
#include "drivers/dev_object.h"
#include "drivers/serial_port_manager.h"
#include "platform/board/bt_controller_model.h"
#include "platform/board/serial_block.h"
#include "platform/kernel/kernel.h"
#include "sim/io_wake.h"
#include "sim/restart.h"
#include "sim/tcp_listen.h"

namespace {

constexpr char kEnv[] = "KR5100_SERIAL";  // "l0 c0 l1 c1 l2 c2 l10 c10": descriptors handed over, -1 none
constexpr uint8_t kExposed[] = {0, 1, 2, 10};
constexpr uint32_t kPorts = sizeof kExposed;
static_assert(kExposed[kPorts - 1] == SIM_PORT_HIGHEST_EXPOSED);
constexpr uint32_t kUarts = 3;           // entries 0..2: UART channels 0..2
constexpr uint32_t kBt = 3;              // entry of port 10
constexpr uint32_t kBtController = 0;    // serial controller of the Bluetooth module
constexpr size_t kInMax = 64 * 1024;     // queued from a client: reading pauses here (TCP holds the rest)
constexpr size_t kOutMax = 1024 * 1024;  // queued for a client: further bytes are dropped
constexpr size_t kReadChunk = 4096;
constexpr uint16_t kBtChunk = 128;       // bytes per hand-over of the pipe's far end
constexpr uint32_t kBtVector = 31;       // never raised: the object only carries the far end's DSR
constexpr KernCounts kBtRetry = 10 * KERN_COUNTS_PER_MS;  // look again when the pipe was full
constexpr auto kHostWait = std::chrono::milliseconds(100);

/// Shared with the I/O thread (guarded by g_mu) ///

struct Port {
  int listen_fd = -1;
  int client_fd = -1;
  std::deque<uint8_t> in;     // from the client, not yet taken by the kernel side
  std::string out;            // for the client, not yet written
  uint64_t out_dropped = 0;   // bytes for a client that did not read
  bool kick_pending = false;  // a Kick for this entry is queued in the kernel
};

std::mutex g_mu;
std::condition_variable g_cv;  // port 0: a client connected or sent bytes
Port g_port[kPorts];
bool g_stop_io;

/// Set once before the I/O thread starts ///

bool g_open;
int g_base;
int g_model_port = -1;          // the UART channel a device model owns (no listener), -1 none
const char* g_model_name = "";
int g_wake = -1;                // eventfd: the I/O thread looks at its queues again
std::thread* g_io;              // never destroyed at exit while it runs

/// Kernel side: the driver thread and the firmware (one runs at a time) ///

enum class Hold { kOff, kBeforeOpen, kHolding, kReleased };
Hold g_hold = Hold::kOff;
bool g_map_printed;
uint32_t g_shown_owner[IO_PORT_COUNT];
uint32_t g_ctl[kUarts];     // the controller each UART channel is wired to
KernEvent g_feed[kUarts];   // paces the bytes of a client into the receive FIFO
KernInterrupt g_bt_intr;
KernEvent g_bt_retry;
bool g_bt_posted;           // a far-end call is queued in the PERS task (scheduler lock)
bool g_bt_deferred;         // the DSR ran before the tasks were released
bool g_bt_sink_on;          // PERS task

void WakeIo() { sim_IoWakeSignal(g_wake); }

// Queues bytes for entry i's client; without a client they are dropped.
void Append(uint32_t i, const uint8_t* data, size_t n) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    Port& p = g_port[i];
    if (p.client_fd < 0) return;
    const size_t room = p.out.size() < kOutMax ? kOutMax - p.out.size() : 0;
    const size_t take = n < room ? n : room;
    wake = p.out.empty() && take != 0;
    p.out.append(reinterpret_cast<const char*>(data), take);
    p.out_dropped += n - take;
  }
  if (wake) WakeIo();
}

/// UART controllers ///

// Device-event context: one byte of channel i's client enters its
// controller's receive FIFO, and the line stays busy for one character time
// (the event armed). true when a byte went in.
bool FeedNext(uint32_t i);
void OnFeed(KernEvent*, uintptr_t i) { FeedNext(static_cast<uint32_t>(i)); }

bool FeedNext(uint32_t i) {
  uint8_t byte = 0;
  bool unpause = false;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    Port& p = g_port[i];
    if (p.in.empty()) return false;
    unpause = p.in.size() >= kInMax;
    byte = p.in.front();
    p.in.pop_front();
  }
  if (unpause) WakeIo();
  // While the Bluetooth module holds controller 0's line the client's bytes
  // go nowhere (paced as if sent).
  if (g_ctl[i] != kBtController || !board_BtControllerOn()) board_SerialFeed(g_ctl[i], &byte, 1);
  kern_EventSchedule(&g_feed[i], kern_Now() + board_SerialCharCounts(g_ctl[i]), OnFeed, i, true);
  return true;
}

// Controller c has sent bytes: they go to the client of each channel wired
// to it (two channels share controller 2 on a board with the alternate
// wiring of channel 2), or to the Bluetooth controller model while the
// module is on (its line is controller 0's).
void OnSent(uint32_t c) {
  uint8_t buf[64];
  const bool bt = c == kBtController && board_BtControllerOn();
  for (size_t n; (n = board_SerialTake(c, buf, sizeof buf)) != 0;) {
    if (bt) {
      board_BtControllerFromHost(buf, n);
      continue;
    }
    for (uint32_t i = 0; i < kUarts; i++) {
      if (g_ctl[i] == c) Append(i, buf, n);
    }
  }
}

// The Bluetooth module came on: controller 0's line is the model's until it
// goes off again.
void OnBtRoute(bool on) {
  if (on) printf("kr5100: bluetooth controller %s\n", board_BtControllerChipName());
}

/// Port 10: the Bluetooth serial pipe's far end ///

void BtSink(uint8_t* block, uint16_t count) {
  Append(kBt, block, count);
  sys_Free(block);
  io_BtSerialSinkDone();
}

void BtPoke(KernEvent*, uintptr_t) { kern_InterruptPostDsr(&g_bt_intr); }

// PERS task: follows the client's connection with the pipe's sink and moves
// what the client sent into the pipe, no more than the pipe has room for.
void BtFarEnd(void*) {
  kern_SchedLock();
  g_bt_posted = false;
  kern_SchedUnlock();
  IoDevice* dev = io_PortGetDevice(10);
  const uint16_t held = dev != nullptr ? io_DevGetRxCount(dev) : IO_BT_PIPE_SIZE;
  const uint16_t room = held < IO_BT_PIPE_SIZE ? IO_BT_PIPE_SIZE - held : 0;
  uint8_t buf[IO_BT_PIPE_SIZE];
  uint16_t n = 0;
  bool connected = false;
  bool more = false;
  bool unpause = false;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    Port& p = g_port[kBt];
    connected = p.client_fd >= 0;
    unpause = p.in.size() >= kInMax;
    while (n < room && !p.in.empty()) {
      buf[n++] = p.in.front();
      p.in.pop_front();
    }
    more = !p.in.empty();
  }
  if (unpause) WakeIo();
  if (connected != g_bt_sink_on) {
    g_bt_sink_on = connected;
    io_BtSerialSetSink(connected ? kBtChunk : 0, &BtSink);
  }
  if (n != 0) io_BtSerialDeliver(buf, n);
  if (more && !g_bt_retry.armed) kern_EventSchedule(&g_bt_retry, kern_Now() + kBtRetry, BtPoke, 0, false);
}

// DSR: the far end stands for a thread of the Bluetooth stack, which posts
// its work to the PERS task. Before the tasks are released it waits for
// sim_SerialPortsStartupEnded.
void BtDsr(uint32_t, uint32_t, uintptr_t) {
  if (sys_TasksReleased() == 0) {
    g_bt_deferred = true;
    return;
  }
  if (g_bt_posted) return;
  g_bt_posted = true;
  const uint32_t cell = sys_ContextCellGet();
  sys_ContextCellSet(SYS_CONTEXT_OTHER);
  sys_PostCallNoArgs(TASK_PERS, &BtFarEnd);
  sys_ContextCellSet(cell);
}

// Injected by the I/O thread: entry i has news (bytes, or for port 10 a
// connection that came or went).
void Kick(uintptr_t ctx) {
  const auto i = static_cast<uint32_t>(ctx);
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_port[i].kick_pending = false;
  }
  if (i == kBt) {
    kern_InterruptPostDsr(&g_bt_intr);
    return;
  }
  // A byte reaching an idle line enters at once; a busy line takes it in turn.
  // The console's first byte ends the hold, also one typed before the port
  // map is printed: a hold taken after it would stop the clock for good in
  // the middle of the answer.
  if (!g_feed[i].armed && FeedNext(i) && i == 0 && (g_hold == Hold::kHolding || g_hold == Hold::kBeforeOpen))
    g_hold = Hold::kReleased;
}

/// Port manager ///

bool ManagerUp() { return io_PortGetDevice(0) != nullptr && io_PortGetOwner(0) <= IO_PORT_OWNER_MAX; }

void PrintMap() {
  g_map_printed = true;
  for (uint32_t p = 0; p < IO_PORT_COUNT; p++) g_shown_owner[p] = io_PortGetOwner(static_cast<uint8_t>(p));
  for (const uint8_t p : kExposed) {
    if (p == g_model_port) {
      printf("kr5100: port %u %s owner %u\n", p, g_model_name, g_shown_owner[p]);
      continue;
    }
    printf("kr5100: port %u tcp 127.0.0.1:%d owner %u\n", p, g_base + p, g_shown_owner[p]);
  }
  if (g_hold == Hold::kBeforeOpen) g_hold = Hold::kHolding;
}

// Task 10, after each change of owner. Changes before the map are in it.
void OnOwner(uint8_t port, uint32_t owner) {
  if (!g_map_printed || port >= IO_PORT_COUNT || g_shown_owner[port] == owner) return;
  g_shown_owner[port] = owner;
  printf("kr5100: port %u owner %u\n", port, owner);
}

/// I/O thread ///

void Inject(uint32_t i) {
  // Caller holds g_mu.
  if (g_port[i].kick_pending) return;
  g_port[i].kick_pending = true;
  kern_Inject(&Kick, i);
}

void Drop(uint32_t i) {
  std::lock_guard<std::mutex> lk(g_mu);
  Port& p = g_port[i];
  close(p.client_fd);
  p.client_fd = -1;
  p.in.clear();
  p.out.clear();
  if (i == kBt) Inject(i);
}

void Accept(uint32_t i) {
  // Close-on-exec until a restart hands it over (no other program inherits it).
  const int fd = accept4(g_port[i].listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    Port& p = g_port[i];
    if (p.client_fd >= 0) {
      close(fd);  // one client per port: the second is refused
      return;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    p.client_fd = fd;
    p.in.clear();
    p.out.clear();
    if (i == kBt) Inject(i);
  }
  g_cv.notify_all();
}

void Read(uint32_t i, int fd) {
  uint8_t buf[kReadChunk];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    Drop(i);
    return;
  }
  {
    std::lock_guard<std::mutex> lk(g_mu);
    Port& p = g_port[i];
    p.in.insert(p.in.end(), buf, buf + n);
    Inject(i);
  }
  g_cv.notify_all();
}

void Write(uint32_t i, int fd) {
  bool broken = false;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    Port& p = g_port[i];
    const ssize_t n = send(fd, p.out.data(), p.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) p.out.erase(0, static_cast<size_t>(n));
    broken = n < 0 && errno != EAGAIN && errno != EINTR;
  }
  if (broken) Drop(i);
}

void IoLoop() {
  for (;;) {
    pollfd fds[1 + 2 * kPorts];
    uint32_t entry[1 + 2 * kPorts];
    bool client[1 + 2 * kPorts];
    nfds_t n = 0;
    {
      std::lock_guard<std::mutex> lk(g_mu);
      if (g_stop_io) return;
      fds[n++] = pollfd{g_wake, POLLIN, 0};
      for (uint32_t i = 0; i < kPorts; i++) {
        const Port& p = g_port[i];
        entry[n] = i;
        client[n] = false;
        fds[n++] = pollfd{p.listen_fd, POLLIN, 0};
        if (p.client_fd < 0) continue;
        const auto events = static_cast<short>((p.in.size() < kInMax ? POLLIN : 0) | (p.out.empty() ? 0 : POLLOUT));
        entry[n] = i;
        client[n] = true;
        fds[n++] = pollfd{p.client_fd, events, 0};
      }
    }
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      perror("kr5100: serial ports: poll");
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      sim_IoWakeDrain(g_wake);
    }
    for (nfds_t k = 1; k < n; k++) {
      const short ev = fds[k].revents;
      if (ev == 0) continue;
      const uint32_t i = entry[k];
      if (!client[k]) {
        Accept(i);
        continue;
      }
      // The descriptor is only closed by this thread, so it is still the client's.
      if ((ev & (POLLIN | POLLHUP | POLLERR)) != 0) {
        Read(i, fds[k].fd);
      } else if ((ev & POLLOUT) != 0) {
        Write(i, fds[k].fd);
      }
    }
  }
}

bool Listen(uint32_t i) {
  if (kExposed[i] == g_model_port) return true;  // the model's line: no listener
  const int fd = sim_TcpListenLoopback(g_base + kExposed[i]);
  if (fd < 0) return false;
  g_port[i].listen_fd = fd;
  return true;
}

bool TakeOver(const char* handed) {
  int fd[2 * kPorts];
  if (sscanf(handed, "%d %d %d %d %d %d %d %d", &fd[0], &fd[1], &fd[2], &fd[3], &fd[4], &fd[5], &fd[6],
             &fd[7]) != 8) {
    return false;
  }
  for (uint32_t i = 0; i < kPorts; i++) {
    const int l = fd[2 * i];
    const int c = fd[2 * i + 1];
    const bool model = kExposed[i] == g_model_port;
    if (model != (l < 0) || (l >= 0 && fcntl(l, F_GETFD) < 0) || (c >= 0 && fcntl(c, F_GETFD) < 0)) return false;
    g_port[i].listen_fd = l;
    g_port[i].client_fd = c;
    if (l >= 0) fcntl(l, F_SETFD, FD_CLOEXEC);
    if (c >= 0) fcntl(c, F_SETFD, FD_CLOEXEC);
  }
  return true;
}

}  // namespace

void sim_SerialPortsModelOwn(int logical, const char* name) {
  g_model_port = logical;
  g_model_name = name;
}

void sim_SerialPortsModelFeed(int logical, const uint8_t* data, size_t n) {
  uint32_t i = 0;
  while (i < kUarts && kExposed[i] != logical) i++;
  if (i == kUarts || logical != g_model_port || !g_open) return;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    // Bounded as a client's bytes are: a line that does not drain drops more.
    const size_t room = g_port[i].in.size() < kInMax ? kInMax - g_port[i].in.size() : 0;
    g_port[i].in.insert(g_port[i].in.end(), data, data + (n < room ? n : room));
  }
  if (!g_feed[i].armed) FeedNext(i);
}

bool sim_SerialPortsOpen(int port_base) {
  g_base = port_base;
  if (const char* handed = getenv(kEnv)) {
    const bool ok = TakeOver(handed);
    unsetenv(kEnv);
    if (!ok) {
      fprintf(stderr, "kr5100: bad serial port hand-over from the previous boot\n");
      return false;
    }
  } else {
    for (uint32_t i = 0; i < kPorts; i++) {
      if (Listen(i)) continue;
      for (uint32_t k = 0; k < i; k++) {
        if (g_port[k].listen_fd >= 0) close(g_port[k].listen_fd);
      }
      return false;
    }
  }
  g_open = true;
  return true;
}

void sim_SerialPortsAttach(bool hold_clock) {
  if (!g_open) return;
  g_hold = hold_clock ? Hold::kBeforeOpen : Hold::kOff;
  // The wiring of the UART driver: channel 0 on controller 2, channel 1 on
  // controller 0, channel 2 on controller 1 or, by the board's straps, 2.
  g_ctl[0] = 2;
  g_ctl[1] = 0;
  g_ctl[2] = io_BoardConfigIsSet(IO_BOARD_CONFIG_UART2_ALT) != 0 ? 2 : 1;
  for (KernEvent& e : g_feed) e = KernEvent{};
  g_bt_retry = KernEvent{};
  kern_InterruptCreate(&g_bt_intr, kBtVector, 0, 0, nullptr, &BtDsr);
  board_SerialSetSentHook(&OnSent);
  board_BtControllerSetRouteHook(&OnBtRoute);
  io_PortSetOwnerObserver(&OnOwner);
  g_wake = sim_IoWakeOpen();
  {
    // A client kept from the previous boot: its bytes and its connection count now.
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_port[kBt].client_fd >= 0) Inject(kBt);
  }
  // Stop signals go to the firmware's thread, the one that handles restarts.
  const SimStopSignalsBlockedScope blocked;
  g_io = new std::thread(IoLoop);
}

bool sim_SerialPortsWaitConsole(const volatile sig_atomic_t* stop) {
  if (!g_open) return true;  // the factory codeplug's generator
  std::unique_lock<std::mutex> lk(g_mu);
  if (g_port[0].client_fd >= 0) return true;
  printf("kr5100: waiting for a client on port 0 (tcp 127.0.0.1:%d)\n", g_base);
  while (g_port[0].client_fd < 0) {
    if (*stop != 0) return false;
    g_cv.wait_for(lk, kHostWait);
  }
  return true;
}

bool sim_SerialPortsHolding() {
  if (!g_open) return false;
  if (!g_map_printed && ManagerUp()) PrintMap();
  return g_hold == Hold::kHolding;
}

void sim_SerialPortsHoldWait() {
  std::unique_lock<std::mutex> lk(g_mu);
  g_cv.wait_for(lk, kHostWait, [] { return !g_port[0].in.empty(); });
  // Its Kick is queued (or the line is still feeding older bytes): the next
  // run takes the byte in before the clock moves.
  if (!g_port[0].in.empty()) g_hold = Hold::kReleased;
}

void sim_SerialPortsStartupEnded() {
  if (g_open && g_bt_deferred) kern_Inject([](uintptr_t) { kern_InterruptPostDsr(&g_bt_intr); }, 0);
}

void sim_SerialPortsHandOver() {
  if (!g_open) return;
  // Kept locked: the I/O thread accepts or drops nothing until the exec.
  g_mu.lock();
  char value[96];
  snprintf(value, sizeof value, "%d %d %d %d %d %d %d %d", g_port[0].listen_fd, g_port[0].client_fd,
           g_port[1].listen_fd, g_port[1].client_fd, g_port[2].listen_fd, g_port[2].client_fd,
           g_port[3].listen_fd, g_port[3].client_fd);
  setenv(kEnv, value, 1);
  for (const Port& p : g_port) {
    for (const int fd : {p.listen_fd, p.client_fd}) {
      if (fd >= 0) fcntl(fd, F_SETFD, 0);  // kept open across the exec
    }
  }
}

void sim_SerialPortsClose() {
  if (!g_open) return;
  if (g_io != nullptr) {
    {
      std::lock_guard<std::mutex> lk(g_mu);
      g_stop_io = true;
    }
    WakeIo();
    g_io->join();
    delete g_io;
    g_io = nullptr;
  }
  for (uint32_t i = 0; i < kPorts; i++) {
    Port& p = g_port[i];
    if (p.out_dropped != 0) {
      printf("kr5100: port %u: %llu bytes dropped, the client did not read them\n", kExposed[i],
             static_cast<unsigned long long>(p.out_dropped));
    }
    if (p.client_fd >= 0) close(p.client_fd);
    if (p.listen_fd >= 0) close(p.listen_fd);
    p.client_fd = p.listen_fd = -1;
  }
  g_open = false;
}

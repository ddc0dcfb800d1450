#include "drivers/serial_port_manager.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/power_down.h"
#include "core/reboot.h"
#include "core/task.h"
#include "core/time_base.h"
#include "drivers/bt_serial_pipe.h"
#include "drivers/buffer_pipe.h"
#include "drivers/serial_device.h"
#include "drivers/socket_device.h"
#include "platform/hal/hal.h"

namespace {

struct SerialPortSlot {
  IoDevice* device;          // null while not opened
  const PortOwnerOps* ops;   // null when no owner, and on the UART side of a bridge
  uint32_t owner;            // 0..23, IO_PORT_OWNER_FREE
  PortBridge* bridge;        // both ports of a bridge
  uint32_t linked;           // the other port of a bridge, IO_PORT_NONE otherwise
};

// Changed only on task 10 (and by the start-up); other tasks read one word
// at a time.
SerialPortSlot g_slots[IO_PORT_COUNT];
bool g_console_owned;  // owner 0 has held a port in this run: the default owner echoes
PortListenerFn g_listener;
PortOwnerObserverFn g_observer;

constexpr uint8_t kFirstNetPort = 5;
constexpr uint8_t kLastNetPort = 9;
constexpr uint8_t kUartPorts = 3;
// A bridge copy step moves at most this many chunks per direction, so a
// stream that keeps arriving cannot hold the PERS task; the re-armed receive
// wait fires at once for what is left.
constexpr uint32_t kCopyChunksPerStep = 32;

bool IsNetPort(uint32_t port) { return port >= kFirstNetPort && port <= kLastNetPort; }
bool IsBridgeOwner(uint32_t owner) {
  return owner >= IO_PORT_OWNER_BRIDGE_FIRST && owner <= IO_PORT_OWNER_BRIDGE_LAST;
}
// Free, default-owned or bridged: a port the listener record may pair.
bool IsPairable(uint32_t owner) {
  return owner == IO_PORT_OWNER_FREE || owner == IO_PORT_OWNER_DEFAULT || IsBridgeOwner(owner);
}

// A deferred call on task whose one-byte argument is the port.
void PostPort(uint32_t task, DeferredFn fn, uint8_t port) {
  auto* a = static_cast<uint8_t*>(sys_PostCall(task, fn, 1));
  *a = port;
  sys_PostCommit(task);
}

// ---- Network port records --------------------------------------------------------

IoNetPortConfigFn g_net_config_provider;  // set once at start; null: no network port is configured

bool ReadNetConfig(uint8_t port, IoNetPortConfig* out) {
  return g_net_config_provider != nullptr && g_net_config_provider(port, out);
}

// ---- Default owner -------------------------------------------------------------------

void DefaultReceive(void* args);

void DefaultNotified(uint32_t port) { PostPort(TASK_SISCM_LOW_LATENCY, DefaultReceive, static_cast<uint8_t>(port)); }

uint32_t DefaultOpen(IoDevice* d, PortBridge*, IoDevice*, IoDevice*) {
  SerialPortConfig c{};
  io_DevGetConfig(d, &c);
  c.rate = IO_SERIAL_CONFIG_DEFAULT.rate;
  io_DevSetConfig(d, &c);
  io_DevNotifyOnRx(d, 1, 0, DefaultNotified);
  return 0;
}

const PortOwnerOps kDefaultOps = {DefaultOpen, nullptr};

constexpr char kBootLetters[kUartPorts] = {'A', 'B', 'C'};

// On task 10: a '^' within the boot window asks for the boot loader (ports
// 0..2 also choose its image letter); anything else is echoed with a space
// once the test console has held a port, and dropped before.
void DefaultReceive(void* args) {
  const uint8_t port = *static_cast<const uint8_t*>(args);
  io_PortCheckIndex(port);
  SerialPortSlot& s = g_slots[port];
  if (s.owner != IO_PORT_OWNER_DEFAULT || s.device == nullptr) return;
  static uint8_t in[IO_DEV_RX_NOTIFY_MAX];
  static uint8_t echo[2 * IO_DEV_RX_NOTIFY_MAX];
  uint16_t waiting = io_DevGetRxCount(s.device);
  if (waiting > sizeof in) waiting = sizeof in;
  const uint16_t got = waiting == 0 ? 0 : io_DevRead(s.device, in, waiting);  // never a read of 0 bytes
  if (got != waiting) log_Error(IO_PORT_LOG_SHORT_READ, HAL_HERE(), waiting, got);
  const bool in_window = sys_NowMs() <= IO_PORT_BOOT_WINDOW_MS;  // uptime in whole milliseconds
  uint16_t echoed = 0;
  for (uint16_t i = 0; i < got && i < sizeof in; i++) {
    if (in[i] == IO_PORT_BOOT_REQUEST && in_window) {
      if (port < kUartPorts) sys_SetNextBootLetter(kBootLetters[port]);
      path_PostPowerEventOnce();
      continue;
    }
    if (!g_console_owned) continue;
    echo[echoed++] = in[i];
    echo[echoed++] = ' ';
  }
  if (echoed != 0 && io_DevWrite(s.device, echo, echoed) != echoed) {
    log_Error(IO_PORT_LOG_ECHO_DROPPED, HAL_HERE(), port, echoed);
  }
  io_DevNotifyOnRx(s.device, 1, 0, DefaultNotified);
}

// ---- Slots ---------------------------------------------------------------------------

void SetOwner(uint8_t port, uint32_t owner, bool report) {
  g_slots[port].owner = owner;
  if (report && g_observer != nullptr) g_observer(port, owner);
}

void CheckPortOwner(uint8_t port, uint32_t owner) {
  if (port >= IO_PORT_COUNT || owner > IO_PORT_OWNER_MAX) SYS_FATAL(port, owner);
}

// Whether a port can go to a new owner: stops the system on misuse (bad
// index, a port another real owner holds); false, logged, for a network
// port that has no device yet and no usable configuration.
bool CheckPrepare(uint8_t port, uint32_t owner, IoNetPortConfig* config) {
  CheckPortOwner(port, owner);
  const uint32_t old = g_slots[port].owner;
  if (old != IO_PORT_OWNER_FREE && old != IO_PORT_OWNER_DEFAULT) {
    SYS_FATAL(port, old << 16 | owner);
  }
  if (IsNetPort(port) && g_slots[port].device == nullptr && !ReadNetConfig(port, config)) {
    log_Error(IO_PORT_LOG_UNCONFIGURED, HAL_HERE(), port, owner);
    return false;
  }
  return true;
}

void OpenSerial(uint8_t port) {
  IoDevice* d = nullptr;
  const uint32_t r = io_OpenSerialDevice(port, &d, port);
  if (r != 0 || d == nullptr) SYS_FATAL(r, port);
  io_DevSetConfig(d, &IO_SERIAL_CONFIG_DEFAULT);
  g_slots[port].device = d;
}

// Gives a port that passed CheckPrepare to owner: opens its device when the
// port class opens on assignment (ports 1 and 2 with the default
// configuration), cancels a pending receive notification.
void Prepare(uint8_t port, uint32_t owner, const IoNetPortConfig& config, bool report) {
  if (owner == IO_PORT_OWNER_CONSOLE) g_console_owned = true;
  SerialPortSlot& s = g_slots[port];
  if (port == 1 || port == 2) {
    // A channel has one device at a time: a port the default owner held
    // keeps its device, and the new owner still starts from the default
    // configuration.
    if (s.device == nullptr) {
      OpenSerial(port);
    } else {
      io_DevSetConfig(s.device, &IO_SERIAL_CONFIG_DEFAULT);
    }
  }
  if (IsNetPort(port) && s.device == nullptr) {
    IoDevice* d = nullptr;
    const uint32_t r = io_OpenSocketDevice(static_cast<uint8_t>(port - kFirstNetPort), &d, port, config.kind,
                                           config.address, config.port_number);
    if (r != 0 || d == nullptr) SYS_FATAL(r, port);
    s.device = d;
  }
  io_DevCancelNotify(s.device);
  SetOwner(port, owner, report);
}

void CallOpen(uint8_t port, const PortOwnerOps* ops, IoDevice* device, PortBridge* bridge, IoDevice* first,
              IoDevice* second) {
  const uint32_t r = ops->open(device, bridge, first, second);
  if (r != 0) SYS_FATAL(r, port);
}

// Assignment without the listener's notification (the caller notifies).
void AssignBody(uint8_t port, uint32_t owner, const PortOwnerOps* ops, bool report) {
  CheckPortOwner(port, owner);
  if (ops == nullptr || ops->open == nullptr) SYS_FATAL(port, owner);
  IoNetPortConfig config{};
  if (!CheckPrepare(port, owner, &config)) return;
  Prepare(port, owner, config, report);
  SerialPortSlot& s = g_slots[port];
  s.ops = ops;
  s.bridge = nullptr;
  s.linked = IO_PORT_NONE;
  CallOpen(port, ops, s.device, nullptr, nullptr, nullptr);
}

// No ops, free, no bridge; ports 1 and 2 close their device, port 0 goes
// back to the default owner at once.
void ReleaseSlot(uint8_t port) {
  SerialPortSlot& s = g_slots[port];
  s.ops = nullptr;
  s.bridge = nullptr;
  s.linked = IO_PORT_NONE;
  SetOwner(port, IO_PORT_OWNER_FREE, true);
  if (port == 1 || port == 2) io_DevClose(&s.device);
  if (port == 0) AssignBody(0, IO_PORT_OWNER_DEFAULT, &kDefaultOps, true);
}

// ---- Posted bodies (task 10) ---------------------------------------------------------

struct AssignArgs {
  const PortOwnerOps* ops;
  uint32_t owner;
  uint8_t port;
};

void AssignOnTask(void* args) {
  const auto* a = static_cast<const AssignArgs*>(args);
  AssignBody(a->port, a->owner, a->ops, true);
  io_PortNotifyListener();
}

void ReleaseOnTask(void* args) {
  const uint8_t port = *static_cast<const uint8_t*>(args);
  io_PortCheckIndex(port);
  if (!io_PortIsHeld(port)) return;
  SerialPortSlot& s = g_slots[port];
  if (s.bridge == nullptr) {
    io_DevCancelNotify(s.device);
    if (s.ops != nullptr && s.ops->close != nullptr) s.ops->close(s.device, nullptr, nullptr, nullptr);
    ReleaseSlot(port);
    io_PortNotifyListener();
    return;
  }
  // The network side carries the owner's operations.
  uint8_t net = port;
  if (s.ops == nullptr) {
    net = static_cast<uint8_t>(s.linked);
    if (net >= IO_PORT_COUNT || g_slots[net].ops == nullptr) SYS_FATAL(port, s.linked);
  }
  SerialPortSlot& n = g_slots[net];
  const uint8_t uart = static_cast<uint8_t>(n.linked);
  if (uart >= IO_PORT_COUNT) SYS_FATAL(net, n.linked);
  SerialPortSlot& u = g_slots[uart];
  io_DevCancelNotify(n.device);
  io_DevCancelNotify(u.device);
  if (n.ops->close != nullptr) n.ops->close(nullptr, n.bridge, n.device, u.device);
  ReleaseSlot(net);
  ReleaseSlot(uart);
  io_PortNotifyListener();
}

struct BridgeArgs {
  const PortOwnerOps* ops;
  PortBridge* bridge;
  uint32_t owner;
  uint8_t net;
  uint8_t uart;
};

void BridgeOnTask(void* args) {
  const BridgeArgs a = *static_cast<const BridgeArgs*>(args);
  if (a.bridge == nullptr || a.net == a.uart) SYS_FATAL(a.net, a.uart);
  CheckPortOwner(a.net, a.owner);
  if (a.ops == nullptr || a.ops->open == nullptr) SYS_FATAL(a.net, a.owner);
  IoNetPortConfig net_config{};
  IoNetPortConfig uart_config{};
  if (!CheckPrepare(a.net, a.owner, &net_config)) return;
  if (!CheckPrepare(a.uart, a.owner, &uart_config)) return;
  Prepare(a.net, a.owner, net_config, true);
  Prepare(a.uart, a.owner, uart_config, true);
  SerialPortSlot& n = g_slots[a.net];
  SerialPortSlot& u = g_slots[a.uart];
  n.bridge = a.bridge;
  n.ops = a.ops;
  n.linked = a.uart;
  u.bridge = a.bridge;
  u.ops = nullptr;
  u.linked = a.net;
  CallOpen(a.net, a.ops, nullptr, a.bridge, n.device, u.device);
  io_PortNotifyListener();
}

struct RateArgs {
  PortRateDoneFn done;
  uint32_t owner;
  uint32_t value;
  uint8_t port;
};

void SetRateOnTask(void* args) {
  const auto* a = static_cast<const RateArgs*>(args);
  CheckPortOwner(a->port, a->owner);
  if (g_slots[a->port].owner != a->owner) return;
  SerialPortConfig c{};
  io_DevGetConfig(g_slots[a->port].device, &c);
  c.rate = a->value;
  io_DevSetConfig(g_slots[a->port].device, &c);
  if (a->done != nullptr) a->done(a->port, a->value);
}

void SetHoldOffOnTask(void* args) {
  const auto* a = static_cast<const RateArgs*>(args);
  CheckPortOwner(a->port, a->owner);
  if (g_slots[a->port].owner != a->owner) return;
  SerialPortConfig c{};
  io_DevGetConfig(g_slots[a->port].device, &c);
  c.hold_off_ms = static_cast<uint16_t>(a->value);
  io_DevSetConfig(g_slots[a->port].device, &c);
}

// ---- Bridge copying (PERS task) ------------------------------------------------------

void BridgeStep(void* args);

// A bridge device's notification: the user word is its logical port.
void BridgeNotified(uint32_t port) { PostPort(TASK_PERS, BridgeStep, static_cast<uint8_t>(port)); }

void BridgeArm(PortBridge* b) {
  if (b->countdown == 0) b->countdown = IO_PORT_BRIDGE_STEPS;
  if (b->first_blocked != 0) {
    io_DevNotifyOnTxSpace(b->second, IO_PORT_BRIDGE_CHUNK, BridgeNotified);
  } else {
    io_DevNotifyOnRx(b->first, 1, 0, BridgeNotified);
  }
  if (b->second_blocked != 0) {
    io_DevNotifyOnTxSpace(b->first, IO_PORT_BRIDGE_CHUNK, BridgeNotified);
  } else {
    io_DevNotifyOnRx(b->second, 1, 0, BridgeNotified);
  }
}

void BridgeArmWhenIdle(void* arg) {
  auto* b = static_cast<PortBridge*>(arg);
  if (b->first == nullptr || b->second == nullptr) return;  // closed meanwhile
  BridgeArm(b);
}

// Moves what src holds to dst in chunks of at most 64 bytes, never asking
// for 0 bytes; returns 1 when dst is left with less than a chunk of space.
uint8_t BridgeCopy(IoDevice* src, IoDevice* dst) {
  uint8_t buffer[IO_PORT_BRIDGE_CHUNK];
  for (uint32_t i = 0; i < kCopyChunksPerStep; i++) {
    uint16_t n = io_DevGetRxCount(src);
    const uint16_t space = io_DevGetTxSpace(dst);
    if (space < n) n = space;
    if (IO_PORT_BRIDGE_CHUNK < n) n = IO_PORT_BRIDGE_CHUNK;
    if (n == 0) break;
    const uint16_t got = io_DevRead(src, buffer, n);
    if (got == 0) break;
    const uint16_t put = io_DevWrite(dst, buffer, got);
    if (put < got) SYS_FATAL(got, put);
  }
  return io_DevGetTxSpace(dst) < IO_PORT_BRIDGE_CHUNK ? 1 : 0;
}

void BridgeStep(void* args) {
  const uint8_t port = *static_cast<const uint8_t*>(args);
  io_PortCheckIndex(port);
  PortBridge* b = g_slots[port].bridge;
  // Released since the notification: nothing to copy for.
  if (b == nullptr || b->first == nullptr || b->second == nullptr) return;
  b->first_blocked = BridgeCopy(b->first, b->second);
  b->second_blocked = BridgeCopy(b->second, b->first);
  if (b->countdown == 0) return;  // the re-arming already waits for idle time
  b->countdown--;
  if (b->countdown == 0) {
    sys_RunWhenIdle(BridgeArmWhenIdle, b);
  } else {
    BridgeArm(b);
  }
}

uint32_t BridgeOpen(IoDevice*, PortBridge* b, IoDevice* first, IoDevice* second) {
  if (b->first != nullptr || b->second != nullptr) SYS_FATAL(first->context, second->context);
  b->first = first;
  b->second = second;
  b->countdown = 0;
  b->first_blocked = 0;
  b->second_blocked = 0;
  SerialPortConfig c{};
  io_DevGetConfig(second, &c);
  io_DevSetConfig(first, &c);
  BridgeArm(b);
  return 0;
}

void BridgeClose(IoDevice*, PortBridge* b, IoDevice* first, IoDevice* second) {
  if (b->first != first || b->second != second) SYS_FATAL(first->context, second->context);
  *b = PortBridge{};
}

// ---- Device API port types -----------------------------------------------------------

constexpr uint32_t kApiTypes = 13;
constexpr uint8_t kPortOfApi[kApiTypes] = {0, 1, 2, IO_PORT_NONE, 0, 5, 6, 7, 8, 9, IO_PORT_NONE, 10, IO_PORT_NONE};
constexpr uint32_t kApiNone = 12;
constexpr uint32_t kApiOfPort[IO_PORT_COUNT + 1] = {4, 1, 2, kApiNone, kApiNone, 5, 6, 7, 8, 9, 11, kApiNone};

}  // namespace

const PortOwnerOps g_io_PortBridgeOps = {BridgeOpen, BridgeClose};

void io_PortNetConfigProviderSet(IoNetPortConfigFn fn) { g_net_config_provider = fn; }

void io_PortManagerInit() {
  for (SerialPortSlot& s : g_slots) s = {nullptr, nullptr, IO_PORT_OWNER_FREE, nullptr, IO_PORT_NONE};
  g_console_owned = false;
  g_listener = nullptr;
  OpenSerial(0);
  AssignBody(0, IO_PORT_OWNER_DEFAULT, &kDefaultOps, false);
  constexpr uint8_t kKeptOpen[] = {3, 4, 10};  // buffer pipes and the Bluetooth serial pipe
  for (uint8_t port : kKeptOpen) {
    IoDevice* d = nullptr;
    const uint32_t r = port == 10 ? io_OpenBtSerialDevice(&d, port) : io_OpenBufferDevice(&d, port);
    if (r != 0 || d == nullptr) SYS_FATAL(r, port);
    g_slots[port].device = d;
    AssignBody(port, IO_PORT_OWNER_DEFAULT, &kDefaultOps, false);
  }
}

void io_PortPostAssign(uint8_t port, uint32_t owner, const PortOwnerOps* ops) {
  auto* a = static_cast<AssignArgs*>(sys_PostCall(TASK_SISCM_LOW_LATENCY, AssignOnTask, sizeof(AssignArgs)));
  *a = {ops, owner, port};
  sys_PostCommit(TASK_SISCM_LOW_LATENCY);
}

void io_PortPostEvent(uint8_t port) { PostPort(TASK_SISCM_LOW_LATENCY, ReleaseOnTask, port); }

void io_PortPostBridge(uint8_t network_port, uint8_t uart_port, uint32_t owner, const PortOwnerOps* ops,
                       PortBridge* bridge) {
  auto* a = static_cast<BridgeArgs*>(sys_PostCall(TASK_SISCM_LOW_LATENCY, BridgeOnTask, sizeof(BridgeArgs)));
  *a = {ops, bridge, owner, network_port, uart_port};
  sys_PostCommit(TASK_SISCM_LOW_LATENCY);
}

void io_PortPostSetRate(uint8_t port, uint32_t owner, uint32_t rate_code, PortRateDoneFn done) {
  auto* a = static_cast<RateArgs*>(sys_PostCall(TASK_SISCM_LOW_LATENCY, SetRateOnTask, sizeof(RateArgs)));
  *a = {done, owner, rate_code, port};
  sys_PostCommit(TASK_SISCM_LOW_LATENCY);
}

void io_PortPostSetTxHoldOff(uint8_t port, uint32_t owner, uint16_t ms) {
  auto* a = static_cast<RateArgs*>(sys_PostCall(TASK_SISCM_LOW_LATENCY, SetHoldOffOnTask, sizeof(RateArgs)));
  *a = {nullptr, owner, ms, port};
  sys_PostCommit(TASK_SISCM_LOW_LATENCY);
}

uint32_t io_PortGetOwner(uint8_t port) {
  io_PortCheckIndex(port);
  return g_slots[port].owner;
}

IoDevice* io_PortGetDevice(uint8_t port) {
  io_PortCheckIndex(port);
  return g_slots[port].device;
}

bool io_PortIsOwnedBy(uint32_t owner, uint8_t port) {
  if (port == IO_PORT_NONE) return false;
  io_PortCheckIndex(port);
  return g_slots[port].owner == owner;
}

uint8_t io_PortFindByDevice(const IoDevice* device) {
  if (device == nullptr) return IO_PORT_NONE;
  for (uint8_t p = 0; p < IO_PORT_COUNT; p++) {
    if (g_slots[p].device == device) return p;
  }
  return IO_PORT_NONE;
}

PortFind io_PortFindByOwner(uint32_t owner) {
  PortFind f = {IO_PORT_NONE, IO_PORT_NONE};
  for (uint8_t p = 0; p < IO_PORT_COUNT; p++) {
    if (g_slots[p].owner != owner) continue;
    if (f.first == IO_PORT_NONE) {
      f.first = p;
    } else {
      f.last = p;
    }
  }
  return f;
}

const PortOwnerOps* io_PortGetOwnerOps(uint8_t port) {
  io_PortCheckIndex(port);
  return g_slots[port].ops;
}

bool io_PortIsHeld(uint8_t port) {
  if (port == IO_PORT_NONE) return false;
  io_PortCheckIndex(port);
  const uint32_t owner = g_slots[port].owner;
  return owner != IO_PORT_OWNER_FREE && owner != IO_PORT_OWNER_DEFAULT;
}

void io_PortCheckIndex(uint8_t port) {
  if (port >= IO_PORT_COUNT) SYS_FATAL(port, IO_PORT_NONE);
}

uint32_t io_PortIndexFromApiType(uint32_t api_type) {
  if (api_type >= kApiTypes) SYS_FATAL(api_type, kApiTypes);
  return kPortOfApi[api_type];
}

uint32_t io_PortApiTypeFromIndex(uint32_t port) {
  if (port > IO_PORT_NONE) SYS_FATAL(port, IO_PORT_NONE);
  return kApiOfPort[port];
}

void io_PortSetListener(PortListenerFn fn) {
  g_listener = fn;
  io_PortNotifyListener();
}

// Pairs each UART port 0..2 that is free, default-owned or bridged with the
// next such network port (walked once, in order) whose codeplug protocol is
// TCP; unconfigured network ports are skipped.
void io_PortNotifyListener() {
  const PortListenerFn listener = g_listener;
  if (listener == nullptr) return;
  PortListenerRecord record{};
  uint32_t next = kFirstNetPort;
  uint32_t bridge_owner = IO_PORT_OWNER_BRIDGE_FIRST;
  for (uint8_t k = 0; k < kUartPorts; k++) {
    PortListenerEntry& e = record.uart[k];
    e.network_port = IO_PORT_NONE;
    if (!IsPairable(g_slots[k].owner)) continue;
    while (next <= kLastNetPort) {
      const auto p = static_cast<uint8_t>(next++);
      IoNetPortConfig c{};
      if (!IsPairable(g_slots[p].owner) || !ReadNetConfig(p, &c) || c.protocol != IO_PORT_PROTOCOL_TCP) continue;
      e = {bridge_owner++, p, c.port_number};
      break;
    }
  }
  listener(&record);
}

void io_CheckPortTable(const PortListenerRecord* record) {
  for (const PortListenerEntry& e : record->uart) {
    if (e.network_port == IO_PORT_NONE) continue;
    const bool owner_ok = IsBridgeOwner(e.bridge_owner) || e.bridge_owner == IO_PORT_OWNER_FREE;
    if (!IsNetPort(e.network_port) || !owner_ok) SYS_FATAL(e.network_port, e.bridge_owner);
  }
}

void io_PortSetOwnerObserver(PortOwnerObserverFn fn) { g_observer = fn; }

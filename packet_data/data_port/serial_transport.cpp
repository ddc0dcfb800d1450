#include "packet_data/data_port/serial_transport.h"

#include <cstdint>
#include <cstring>

#include "core/byte_fifo.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

struct Transport {
  ByteFifo* fifo[IO_PORT_COUNT];
  const PdPortClientOps* client;
};

Transport g_transport;

bool Held(uint8_t port) { return port < IO_PORT_COUNT && io_PortIsOwnedBy(PD_PORT_OWNER, port); }

void* PortArg(uint8_t port) { return reinterpret_cast<void*>(static_cast<uintptr_t>(port)); }
uint8_t ArgPort(void* arg) { return static_cast<uint8_t>(reinterpret_cast<uintptr_t>(arg)); }

// Posts fn with the port (one byte) to the CP task.
void PostPort(DeferredFn fn, uint8_t port) {
  auto* block = static_cast<uint8_t*>(sys_PostCall(TASK_CP, fn, 1));
  *block = port;
  sys_PostCommit(TASK_CP);
}

void RxDrainPosted(void* args) { pd_PortRxDrain(*static_cast<uint8_t*>(args)); }
void TxDrainPosted(void* args) { pd_PortTxDrain(*static_cast<uint8_t*>(args)); }

// CP task: the FIFO of a port that was closed; nothing on CP holds it now.
void DestroyFifo(void* args) {
  ByteFifo* fifo;
  std::memcpy(&fifo, args, sizeof fifo);
  sys_FifoDestroy(fifo);
}

void ArmRx(IoDevice* device) { io_DevNotifyOnRx(device, 1, 0, pd_PortRxNotify); }
void ArmTx(IoDevice* device) { io_DevNotifyOnTxSpace(device, 1, pd_PortTxNotify); }

// Reads the port's configuration, lets edit change it and applies it.
template <typename Edit>
void Reconfigure(uint8_t port, Edit edit) {
  IoDevice* device = io_PortGetDevice(port);
  SerialPortConfig config;
  io_DevGetConfig(device, &config);
  edit(&config);
  io_DevSetConfig(device, &config);
}

}  // namespace

const PortOwnerOps pd_PortOwnerOps = {pd_PortOpen, pd_PortClose};

uint32_t pd_PortOpen(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  const auto port = static_cast<uint8_t>(io_DevGetPortNumber(device));
  io_PortCheckIndex(port);
  g_transport.fifo[port] = sys_FifoCreate(PD_PORT_FIFO_SIZE);
  SerialPortConfig config;
  io_DevGetConfig(device, &config);
  config.rate = PD_PORT_OPEN_RATE;
  io_DevSetConfig(device, &config);
  if (g_transport.client != nullptr) g_transport.client->opened(port);
  return 0;
}

void pd_PortClose(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  const auto port = static_cast<uint8_t>(io_DevGetPortNumber(device));
  io_PortCheckIndex(port);
  io_DevCancelNotify(device);
  ByteFifo* fifo = g_transport.fifo[port];
  g_transport.fifo[port] = nullptr;
  if (g_transport.client != nullptr) g_transport.client->closed(port);
  if (fifo == nullptr) return;
  void* block = sys_PostCall(TASK_CP, DestroyFifo, sizeof fifo);
  std::memcpy(block, &fifo, sizeof fifo);
  sys_PostCommit(TASK_CP);
}

void pd_PortSetRate(uint32_t rate_code, uint8_t port) {
  if (!Held(port)) return;
  Reconfigure(port, [rate_code](SerialPortConfig* c) { c->rate = rate_code; });
}

void pd_PortSetFlow(uint32_t flow, uint8_t port) {
  if (!Held(port)) return;
  if (flow > PD_PORT_FLOW_MAX) {
    log_Error(PD_PORT_LOG_FLOW, HAL_HERE(), flow, port);
    flow = 0;
  }
  Reconfigure(port, [flow](SerialPortConfig* c) { c->flow = flow; });
}

IoDevice* pd_PortRxStart(uint8_t port) {
  if (!Held(port)) return nullptr;
  IoDevice* device = io_PortGetDevice(port);
  ArmRx(device);
  return device;
}

void pd_PortRxStop(IoDevice* device) {
  if (device == nullptr) return;
  const uint8_t port = io_PortFindByDevice(device);
  if (Held(port)) io_DevCancelNotify(device);
}

void pd_PortClientSet(const PdPortClientOps* ops) { g_transport.client = ops; }

uint32_t pd_PortWrite(IoDevice* device, const uint8_t* bytes, uint32_t length) {
  const uint8_t port = io_PortFindByDevice(device);
  if (!Held(port)) return 0;
  if (length > PD_PORT_WRITE_MAX) SYS_FATAL(length, PD_PORT_WRITE_MAX);
  ByteFifo* fifo = g_transport.fifo[port];
  if (fifo == nullptr) {
    log_Error(PD_PORT_LOG_NO_FIFO, HAL_HERE(), port, 0);
    return 0;
  }
  if (sys_FifoCount(fifo) + length > PD_PORT_FIFO_SIZE) return 0;
  if (length != 0 && sys_FifoWrite(fifo, bytes, length) != length) SYS_FATAL(length, sys_FifoCount(fifo));
  ArmTx(device);
  return length;
}

void pd_PortRxNotify(uint32_t port) { PostPort(RxDrainPosted, static_cast<uint8_t>(port)); }
void pd_PortTxNotify(uint32_t port) { PostPort(TxDrainPosted, static_cast<uint8_t>(port)); }

void pd_PortRxDrain(uint8_t port) {
  if (!Held(port)) return;
  IoDevice* device = io_PortGetDevice(port);
  uint8_t block[PD_PORT_RX_BLOCK];
  const uint16_t n = io_DevRead(device, block, sizeof block);
  if (n != 0 && g_transport.client != nullptr) g_transport.client->receive(device, block, n);
  sys_RunWhenIdle(pd_PortRxArm, PortArg(port));
}

void pd_PortTxDrain(uint8_t port) {
  if (!Held(port)) return;
  ByteFifo* fifo = g_transport.fifo[port];
  if (fifo == nullptr) {
    log_Error(PD_PORT_LOG_NO_FIFO, HAL_HERE(), port, 0);
    return;
  }
  IoDevice* device = io_PortGetDevice(port);
  const uint16_t count = sys_FifoCount(fifo);
  const uint16_t space = io_DevGetTxSpace(device);
  if (count == 0 || space == 0) return;
  uint16_t n = space < PD_PORT_TX_BLOCK ? space : PD_PORT_TX_BLOCK;
  if (n > count) n = count;
  uint8_t block[PD_PORT_TX_BLOCK];
  (void)sys_FifoRead(fifo, block, n);
  const uint16_t written = io_DevWrite(device, block, n);
  if (written != n) SYS_FATAL(n, written);
  if (sys_FifoCount(fifo) != 0) sys_RunWhenIdle(pd_PortTxArm, PortArg(port));
}

void pd_PortRxArm(void* arg) {
  const uint8_t port = ArgPort(arg);
  if (Held(port)) ArmRx(io_PortGetDevice(port));
}

void pd_PortTxArm(void* arg) {
  const uint8_t port = ArgPort(arg);
  if (Held(port)) ArmTx(io_PortGetDevice(port));
}

uint32_t pd_PortFifoCount(uint8_t port) {
  if (port >= IO_PORT_COUNT || g_transport.fifo[port] == nullptr) return 0;
  return sys_FifoCount(g_transport.fifo[port]);
}

void pd_PortTestReset() { g_transport = Transport{}; }

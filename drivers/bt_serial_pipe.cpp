#include "drivers/bt_serial_pipe.h"

#include "core/byte_fifo.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "drivers/count_notifier.h"
#include "platform/hal/hal.h"
#include "drivers/bt_serial_pipe_test_hooks.h"
#include "platform/kernel/kernel.h"

namespace {

struct BtPipe {
  IoDevice head;
  ByteFifo* rx;
  ByteFifo* tx;
  CountNotifier rx_notify;
  CountNotifier tx_notify;
};

BtPipe* g_pipe;
uint16_t g_chunk;  // 0: no sink
BtSerialSinkFn g_sink;
bool g_busy;

// Scheduler lock held.
uint16_t SpaceLocked() {
  if (g_pipe == nullptr || g_chunk == 0) return 0;
  return static_cast<uint16_t>(IO_BT_PIPE_SIZE - sys_FifoCount(g_pipe->tx));
}

void UpdateTx() {
  if (g_pipe == nullptr) return;
  kern_SchedLock();
  const uint16_t space = SpaceLocked();
  kern_SchedUnlock();
  io_CountNotifierUpdate(&g_pipe->tx_notify, space);
}

// PERS task: hands the sink the next chunk when it is free.
void SendNext(void*) {
  kern_SchedLock();
  if (g_pipe == nullptr || g_chunk == 0 || g_busy || sys_FifoIsEmpty(g_pipe->tx) != 0) {
    kern_SchedUnlock();
    return;
  }
  auto* block = static_cast<uint8_t*>(sys_Malloc(g_chunk));
  const uint16_t n = sys_FifoRead(g_pipe->tx, block, g_chunk);
  if (n == 0) SYS_FATAL(0, 0);
  g_busy = true;
  const BtSerialSinkFn sink = g_sink;
  kern_SchedUnlock();
  sink(block, n);
  UpdateTx();
}

BtPipe* Pipe(IoDevice* d) { return reinterpret_cast<BtPipe*>(d); }

void GetConfig(IoDevice*, SerialPortConfig* out) { *out = IO_SERIAL_CONFIG_DEFAULT; }
void SetConfig(IoDevice*, const SerialPortConfig*) {}

uint16_t RxCount(IoDevice* d) {
  kern_SchedLock();
  const uint16_t n = sys_FifoCount(Pipe(d)->rx);
  kern_SchedUnlock();
  return n;
}

uint16_t TxSpace(IoDevice*) {
  kern_SchedLock();
  const uint16_t n = SpaceLocked();
  kern_SchedUnlock();
  return n;
}

uint16_t Discard(IoDevice* d) {
  kern_SchedLock();
  const uint16_t n = sys_FifoCount(Pipe(d)->rx);
  sys_FifoReset(Pipe(d)->rx);
  kern_SchedUnlock();
  io_CountNotifierUpdate(&Pipe(d)->rx_notify, 0);
  return n;
}

uint16_t Read(IoDevice* d, void* dst, uint16_t max) {
  kern_SchedLock();
  const uint16_t n = sys_FifoRead(Pipe(d)->rx, dst, max);
  const uint16_t left = sys_FifoCount(Pipe(d)->rx);
  kern_SchedUnlock();
  io_CountNotifierUpdate(&Pipe(d)->rx_notify, left);
  return n;
}

uint16_t Write(IoDevice* d, const void* src, uint16_t length) {
  kern_SchedLock();
  if (g_chunk == 0) {
    kern_SchedUnlock();
    return 0;
  }
  const uint16_t n = sys_FifoWrite(Pipe(d)->tx, src, length);
  sys_PostCallNoArgs(TASK_PERS, &SendNext);
  kern_SchedUnlock();
  UpdateTx();
  return n;
}

void Cancel(IoDevice* d) {
  kern_SchedLock();
  io_CountNotifierDisarm(&Pipe(d)->rx_notify);
  kern_SchedUnlock();
}

// A zero threshold is always met: told at once rather than armed with 0.
bool ZeroMin(uint32_t slot, uint16_t min, IoNotifyFn fn, uint32_t user) {
  if (fn == nullptr) SYS_FATAL(slot, 0);
  if (min != 0) return false;
  log_Error(IO_BT_PIPE_LOG_ZERO_MIN, HAL_HERE(), slot, 0);
  fn(user);
  return true;
}

void NotifyRx(IoDevice* d, uint16_t min, uint16_t timeout_ms, IoNotifyFn fn) {
  if (ZeroMin(8, min, fn, d->context)) return;
  io_CountNotifierUpdate(&Pipe(d)->rx_notify, RxCount(d));
  io_CountNotifierArm(&Pipe(d)->rx_notify, fn, timeout_ms, min, d->context);
}

void NotifyTx(IoDevice* d, uint16_t min, IoNotifyFn fn) {
  if (ZeroMin(9, min, fn, d->context)) return;
  io_CountNotifierUpdate(&Pipe(d)->tx_notify, TxSpace(d));
  io_CountNotifierArm(&Pipe(d)->tx_notify, fn, 0, min, d->context);
}

void Close(IoDevice* d) {
  if (Pipe(d) != g_pipe) SYS_FATAL(0, 0);
  BtPipe* p = g_pipe;
  kern_SchedLock();
  g_pipe = nullptr;
  kern_SchedUnlock();
  io_CountNotifierDestroy(&p->rx_notify);
  io_CountNotifierDestroy(&p->tx_notify);
  sys_FifoDestroy(p->rx);
  sys_FifoDestroy(p->tx);
  sys_Free(p);
}

constexpr IoDeviceOps kOps = {
    GetConfig, SetConfig, RxCount, TxSpace, Discard, Read,    Write,   Cancel,  NotifyRx,
    NotifyTx,  nullptr,   nullptr, Close,   nullptr, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

uint32_t io_OpenBtSerialDevice(IoDevice** out, uint8_t port) {
  if (g_pipe != nullptr) sys_Fatal(0, 0, HAL_CALLER());
  auto* p = static_cast<BtPipe*>(sys_Malloc(sizeof(BtPipe)));
  p->rx = sys_FifoCreate(IO_BT_PIPE_SIZE);
  p->tx = sys_FifoCreate(IO_BT_PIPE_SIZE);
  io_CountNotifierInit(&p->rx_notify, 0);
  io_CountNotifierInit(&p->tx_notify, IO_BT_PIPE_SIZE);
  io_DevInit(&p->head, port, &kOps);
  g_pipe = p;
  *out = &p->head;
  return 0;
}

void io_BtSerialSetSink(uint16_t chunk_size, BtSerialSinkFn sink) {
  kern_SchedLock();
  g_chunk = chunk_size;
  g_sink = chunk_size != 0 ? sink : nullptr;
  g_busy = false;
  if (chunk_size == 0 && g_pipe != nullptr) sys_FifoReset(g_pipe->tx);
  kern_SchedUnlock();
  UpdateTx();
}

void io_BtSerialClearSink() {
  kern_SchedLock();
  g_chunk = 0;
  g_sink = nullptr;
  g_busy = false;
  kern_SchedUnlock();
}

void io_BtSerialDeliver(const uint8_t* data, uint16_t length) {
  kern_SchedLock();
  if (g_pipe == nullptr) {
    kern_SchedUnlock();
    return;
  }
  sys_FifoWrite(g_pipe->rx, data, length);
  const uint16_t count = sys_FifoCount(g_pipe->rx);
  kern_SchedUnlock();
  io_CountNotifierUpdate(&g_pipe->rx_notify, count);
}

void io_BtSerialSinkDone() {
  kern_SchedLock();
  g_busy = false;
  sys_PostCallNoArgs(TASK_PERS, &SendNext);
  kern_SchedUnlock();
}

void io_BtSerialTestReset() {
  g_pipe = nullptr;
  g_chunk = 0;
  g_sink = nullptr;
  g_busy = false;
}

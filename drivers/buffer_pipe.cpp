#include "drivers/buffer_pipe.h"

#include "core/byte_fifo.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "drivers/count_notifier.h"
#include "platform/hal/hal.h"
#include "drivers/buffer_pipe_test_hooks.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kMaxMembers = 8;  // members the writer tracks for its notifications

struct Pipe {
  IoDevice head;
  ByteFifo* rx;
  CountNotifier rx_notify;
  CountNotifier tx_notify;
  uint8_t last_writer;  // index in the group of the member that last wrote here
};

KernMutex g_mutex;
bool g_mutex_made;
IoDevice** g_members;  // sys_Malloc copy
uint32_t g_count;

Pipe* P(IoDevice* d) { return reinterpret_cast<Pipe*>(d); }

// The pipe's index in the group, or g_count.
uint32_t IndexOf(const IoDevice* d) {
  uint32_t i = 0;
  while (i < g_count && g_members[i] != d) i++;
  return i;
}

// 600 minus the fullest receive FIFO among the other members; mutex held.
uint16_t SpaceLocked(const IoDevice* d) {
  uint16_t fullest = 0;
  for (uint32_t i = 0; i < g_count; i++) {
    if (g_members[i] == d || g_members[i]->magic != IO_DEV_MAGIC_OPEN) continue;
    const uint16_t c = sys_FifoCount(P(g_members[i])->rx);
    if (c > fullest) fullest = c;
  }
  return static_cast<uint16_t>(IO_PIPE_SIZE - fullest);
}

// After the reader made room: the member that last wrote here learns its space.
void TellWriter(Pipe* p) {
  kern_MutexLock(&g_mutex);
  Pipe* writer = nullptr;
  uint16_t space = 0;
  if (p->last_writer < g_count && g_members[p->last_writer]->magic == IO_DEV_MAGIC_OPEN) {
    writer = P(g_members[p->last_writer]);
    space = SpaceLocked(&writer->head);
  }
  kern_MutexUnlock(&g_mutex);
  if (writer != nullptr) io_CountNotifierUpdate(&writer->tx_notify, space);
}

uint16_t RxCount(IoDevice* d) {
  kern_MutexLock(&g_mutex);
  const uint16_t n = sys_FifoCount(P(d)->rx);
  kern_MutexUnlock(&g_mutex);
  return n;
}

uint16_t TxSpace(IoDevice* d) {
  kern_MutexLock(&g_mutex);
  const uint16_t n = SpaceLocked(d);
  kern_MutexUnlock(&g_mutex);
  return n;
}

uint16_t Discard(IoDevice* d) {
  Pipe* p = P(d);
  kern_MutexLock(&g_mutex);
  const uint16_t n = sys_FifoCount(p->rx);
  sys_FifoReset(p->rx);
  kern_MutexUnlock(&g_mutex);
  io_CountNotifierUpdate(&p->rx_notify, 0);
  TellWriter(p);
  return n;
}

uint16_t Read(IoDevice* d, void* dst, uint16_t max) {
  Pipe* p = P(d);
  kern_MutexLock(&g_mutex);
  const uint16_t n = sys_FifoRead(p->rx, dst, max);
  const uint16_t left = sys_FifoCount(p->rx);
  kern_MutexUnlock(&g_mutex);
  io_CountNotifierUpdate(&p->rx_notify, left);
  TellWriter(p);
  return n;
}

uint16_t Write(IoDevice* d, const void* src, uint16_t length) {
  const uint32_t pc = HAL_HERE();
  kern_MutexLock(&g_mutex);
  const uint32_t me = IndexOf(d);
  if (me == g_count) sys_Fatal(0, 0, pc);
  uint16_t taken = length < IO_PIPE_SIZE ? length : IO_PIPE_SIZE;
  Pipe* others[kMaxMembers];
  uint16_t counts[kMaxMembers];
  uint32_t n = 0;
  for (uint32_t i = 0; i < g_count; i++) {
    if (i == me) continue;
    IoDevice* m = g_members[i];
    if (m->magic != IO_DEV_MAGIC_OPEN) sys_Fatal(IO_DEV_MAGIC_OPEN, m->magic, pc);
    Pipe* o = P(m);
    o->last_writer = static_cast<uint8_t>(me);
    const uint16_t got = sys_FifoWrite(o->rx, src, length);
    if (got < taken) taken = got;
    if (n < kMaxMembers) {
      others[n] = o;
      counts[n] = sys_FifoCount(o->rx);
      n++;
    }
  }
  P(d)->last_writer = IO_PIPE_NO_WRITER;
  kern_MutexUnlock(&g_mutex);
  for (uint32_t i = 0; i < n; i++) io_CountNotifierUpdate(&others[i]->rx_notify, counts[i]);
  return taken;
}

void Cancel(IoDevice* d) { io_CountNotifierDisarm(&P(d)->rx_notify); }

// A zero threshold is always met: the caller is told at once instead of
// arming the notifier with 0, which would stop the system.
bool ZeroMin(uint32_t slot, uint16_t min, IoNotifyFn fn, uint32_t user) {
  if (fn == nullptr) SYS_FATAL(slot, 0);
  if (min != 0) return false;
  log_Error(IO_PIPE_LOG_ZERO_MIN, HAL_HERE(), slot, 0);
  fn(user);
  return true;
}

void NotifyRx(IoDevice* d, uint16_t min, uint16_t timeout_ms, IoNotifyFn fn) {
  if (ZeroMin(8, min, fn, d->context)) return;
  Pipe* p = P(d);
  io_CountNotifierUpdate(&p->rx_notify, RxCount(d));
  io_CountNotifierArm(&p->rx_notify, fn, timeout_ms, min, d->context);
}

void NotifyTx(IoDevice* d, uint16_t min, IoNotifyFn fn) {
  if (ZeroMin(9, min, fn, d->context)) return;
  Pipe* p = P(d);
  io_CountNotifierUpdate(&p->tx_notify, TxSpace(d));
  io_CountNotifierArm(&p->tx_notify, fn, 0, min, d->context);
}

void Close(IoDevice* d) {
  Pipe* p = P(d);
  kern_MutexLock(&g_mutex);
  // The group forgets the pipe, so that no later write or space query reads
  // the released object; member indices shift, so no writer is remembered.
  const uint32_t me = IndexOf(d);
  if (me < g_count) {
    for (uint32_t i = me; i + 1 < g_count; i++) g_members[i] = g_members[i + 1];
    g_count--;
    for (uint32_t i = 0; i < g_count; i++) P(g_members[i])->last_writer = IO_PIPE_NO_WRITER;
  }
  io_CountNotifierDestroy(&p->rx_notify);
  io_CountNotifierDestroy(&p->tx_notify);
  sys_FifoDestroy(p->rx);
  sys_Free(p);
  kern_MutexUnlock(&g_mutex);
}

const IoDeviceOps* Ops();

void Link(IoDevice*, IoDevice** handles, uint32_t count) {
  if (handles == nullptr) {
    log_Error(IO_PIPE_LOG_NULL_LIST, HAL_HERE(), count, 0);
    return;
  }
  // Only pipes can be members: the group writes into each member's FIFO.
  if (count > kMaxMembers) {
    log_Error(IO_PIPE_LOG_BAD_MEMBER, HAL_HERE(), count, 0);
    return;
  }
  for (uint32_t i = 0; i < count; i++) {
    if (handles[i]->ops != Ops()) {
      log_Error(IO_PIPE_LOG_BAD_MEMBER, HAL_HERE(), count, i);
      return;
    }
  }
  auto** copy = static_cast<IoDevice**>(sys_Malloc(count * static_cast<uint32_t>(sizeof(IoDevice*))));
  for (uint32_t i = 0; i < count; i++) copy[i] = handles[i];
  kern_MutexLock(&g_mutex);
  IoDevice** old = g_members;
  g_members = copy;
  g_count = count;
  for (uint32_t i = 0; i < count; i++) P(copy[i])->last_writer = IO_PIPE_NO_WRITER;
  kern_MutexUnlock(&g_mutex);
  sys_Free(old);
}

constexpr IoDeviceOps kOps = {
    nullptr, nullptr, RxCount, TxSpace, Discard, Read,    Write,   Cancel,  NotifyRx,
    NotifyTx, nullptr, nullptr, Close,  nullptr, nullptr, nullptr, nullptr, Link,
};

const IoDeviceOps* Ops() { return &kOps; }

}  // namespace

uint32_t io_OpenBufferDevice(IoDevice** out, uint8_t port) {
  if (!g_mutex_made) {
    kern_MutexInit(&g_mutex);
    g_mutex_made = true;
  }
  auto* p = static_cast<Pipe*>(sys_Malloc(sizeof(Pipe)));
  p->rx = sys_FifoCreate(IO_PIPE_SIZE);
  io_CountNotifierInit(&p->rx_notify, 0);
  io_CountNotifierInit(&p->tx_notify, IO_PIPE_SIZE);
  p->last_writer = IO_PIPE_NO_WRITER;
  io_DevInit(&p->head, port, &kOps);
  *out = &p->head;
  return 0;
}

void io_BufferPipeTestReset() {
  g_mutex_made = false;
  g_members = nullptr;
  g_count = 0;
}

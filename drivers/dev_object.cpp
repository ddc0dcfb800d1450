#include "drivers/dev_object.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "platform/hal/hal.h"

namespace {

// The first two checks of every accessor: a null handle is fatal; the magic
// decides whether the slot may be called. Returns true for an open handle;
// a wrong magic is fatal when fatal_magic, else logged under line.
bool Open(IoDevice* d, uint32_t line, bool fatal_magic, uint32_t pc) {
  if (d == nullptr) sys_Fatal(0, 0, pc);
  if (d->magic == IO_DEV_MAGIC_OPEN) return true;
  if (fatal_magic) sys_Fatal(IO_DEV_MAGIC_OPEN, d->magic, pc);
  log_Error(line, pc, d->magic, 0);
  return false;
}

void CheckCallback(IoNotifyFn fn, uint32_t pc) {
  if (!hal_IsCodeAddress(reinterpret_cast<const void*>(fn))) {
    log_Error(IO_DEV_LOG_CALLBACK_NOT_CODE, pc, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fn)), 0);
  }
}

template <class Fn>
Fn Slot(Fn fn, uint32_t slot, uint32_t pc) {
  if (fn == nullptr) sys_Fatal(slot, 0, pc);
  return fn;
}

}  // namespace

void io_DevInit(IoDevice* d, uint32_t context, const IoDeviceOps* ops) {
  d->magic = IO_DEV_MAGIC_OPEN;
  d->context = context;
  d->ops = ops;
}

void io_DevGetConfig(IoDevice* d, SerialPortConfig* out) {
  const uint32_t pc = HAL_CALLER();
  Open(d, 0, true, pc);
  if (d->ops->get_config == nullptr) {
    *out = IO_SERIAL_CONFIG_DEFAULT;
    return;
  }
  d->ops->get_config(d, out);
}

void io_DevSetConfig(IoDevice* d, const SerialPortConfig* config) {
  const uint32_t pc = HAL_CALLER();
  if (!Open(d, IO_DEV_LOG_SET_CONFIG_MAGIC, false, pc)) return;
  if (d->ops->set_config != nullptr) d->ops->set_config(d, config);
}

uint16_t io_DevGetRxCount(IoDevice* d) {
  const uint32_t pc = HAL_CALLER();
  if (!Open(d, IO_DEV_LOG_RX_COUNT_MAGIC, false, pc)) return 0;
  return Slot(d->ops->rx_count, 2, pc)(d);
}

uint16_t io_DevGetTxSpace(IoDevice* d) {
  const uint32_t pc = HAL_CALLER();
  if (!Open(d, IO_DEV_LOG_TX_SPACE_MAGIC, false, pc)) return 0;
  return Slot(d->ops->tx_space, 3, pc)(d);
}

uint16_t io_DevDiscardRx(IoDevice* d) {
  const uint32_t pc = HAL_CALLER();
  if (!Open(d, IO_DEV_LOG_DISCARD_MAGIC, false, pc)) return 0;
  return Slot(d->ops->discard_rx, 4, pc)(d);
}

uint16_t io_DevRead(IoDevice* d, void* dst, uint16_t max) {
  const uint32_t pc = HAL_CALLER();
  if (!Open(d, IO_DEV_LOG_READ_MAGIC, false, pc)) return 0;
  return Slot(d->ops->read, 5, pc)(d, dst, max);
}

uint16_t io_DevWrite(IoDevice* d, const void* src, uint16_t length) {
  const uint32_t pc = HAL_CALLER();
  if (!Open(d, IO_DEV_LOG_WRITE_MAGIC, false, pc)) return 0;
  return Slot(d->ops->write, 6, pc)(d, src, length);
}

void io_DevCancelNotify(IoDevice* d) {
  const uint32_t pc = HAL_CALLER();
  Open(d, 0, true, pc);
  Slot(d->ops->cancel_notify, 7, pc)(d);
}

void io_DevNotifyOnRx(IoDevice* d, uint16_t min, uint16_t timeout_ms, IoNotifyFn fn) {
  const uint32_t pc = HAL_CALLER();
  if (d == nullptr) sys_Fatal(0, 0, pc);
  if (min > IO_DEV_RX_NOTIFY_MAX) sys_Fatal(IO_DEV_RX_NOTIFY_MAX, min, pc);
  if (!Open(d, IO_DEV_LOG_NOTIFY_RX_MAGIC, false, pc)) return;
  CheckCallback(fn, pc);
  Slot(d->ops->notify_rx, 8, pc)(d, min, timeout_ms, fn);
}

void io_DevNotifyOnTxSpace(IoDevice* d, uint16_t min, IoNotifyFn fn) {
  const uint32_t pc = HAL_CALLER();
  if (!Open(d, IO_DEV_LOG_NOTIFY_TX_MAGIC, false, pc)) return;
  CheckCallback(fn, pc);
  if (min > IO_DEV_TX_NOTIFY_MAX && min != IO_DEV_TX_ALL_SENT) sys_Fatal(IO_DEV_TX_NOTIFY_MAX, min, pc);
  Slot(d->ops->notify_tx, 9, pc)(d, min, fn);
}

uint32_t io_DevGetPortNumber(IoDevice* d) {
  const uint32_t pc = HAL_CALLER();
  Open(d, 0, true, pc);
  if (d->ops->port_number == nullptr) return d->context;
  return d->ops->port_number(d);
}

void io_DevSetEventCallback(IoDevice* d, IoNotifyFn fn) {
  const uint32_t pc = HAL_CALLER();
  if (!Open(d, IO_DEV_LOG_EVENT_CB_MAGIC, false, pc)) return;
  CheckCallback(fn, pc);
  if (d->ops->set_event_callback != nullptr) d->ops->set_event_callback(d, fn);
}

void io_DevClose(IoDevice** handle) {
  const uint32_t pc = HAL_CALLER();
  if (handle == nullptr) sys_Fatal(0, 0, pc);
  IoDevice* d = *handle;
  if (!Open(d, IO_DEV_LOG_CLOSE_MAGIC, false, pc)) return;
  const auto close = Slot(d->ops->close, 12, pc);
  // Marked before the driver runs, so that the released object can never
  // pass the check again.
  d->magic = IO_DEV_MAGIC_CLOSED;
  close(d);
  *handle = nullptr;
}

uint16_t io_DevReadBlocking(IoDevice* d, void* dst, uint16_t length) {
  const uint32_t pc = HAL_CALLER();
  if (!Open(d, IO_DEV_LOG_READ_BLOCKING_MAGIC, false, pc)) return 0;
  return Slot(d->ops->read_blocking, 14, pc)(d, dst, length);
}

uint16_t io_DevWriteBlocking(IoDevice* d, const void* src, uint16_t length) {
  const uint32_t pc = HAL_CALLER();
  if (!Open(d, IO_DEV_LOG_WRITE_BLOCKING_MAGIC, false, pc)) return 0;
  return Slot(d->ops->write_blocking, 15, pc)(d, src, length);
}

void io_DevAbortWaits(IoDevice* d) {
  const uint32_t pc = HAL_CALLER();
  if (!Open(d, IO_DEV_LOG_ABORT_MAGIC, false, pc)) return;
  Slot(d->ops->abort_waits, 16, pc)(d);
}

void io_DevLink(IoDevice** handles, uint32_t count) {
  const uint32_t pc = HAL_CALLER();
  if (count == 0) {
    log_Error(IO_DEV_LOG_LINK_EMPTY, pc, 0, 0);
    return;
  }
  if (handles == nullptr) sys_Fatal(0, 0, pc);
  IoDevice* first = handles[0];
  bool good = Open(first, IO_DEV_LOG_LINK_MAGIC, false, pc);
  for (uint32_t i = 1; i < count; i++) {
    const IoDevice* h = handles[i];
    if (h == nullptr || h->magic != IO_DEV_MAGIC_OPEN) {
      log_Error(IO_DEV_LOG_LINK_MEMBER, pc, i, h == nullptr ? 0 : h->magic);
      good = false;
    }
  }
  if (!good || first->ops->link == nullptr) return;
  auto** copy = static_cast<IoDevice**>(sys_Malloc(count * static_cast<uint32_t>(sizeof(IoDevice*))));
  for (uint32_t i = 0; i < count; i++) copy[i] = handles[i];
  first->ops->link(first, copy, count);
  sys_Free(copy);
}

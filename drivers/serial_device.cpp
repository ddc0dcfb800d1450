#include "drivers/serial_device.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "drivers/serial_device_test_hooks.h"
#include "platform/hal/hal.h"

namespace {

struct SerialDevice {
  IoDevice head;
  UartChannel* uart;
  uint32_t channel;
  SerialPortConfig config;
};

struct Entry {
  bool used;
  SerialDevice* device;
};
Entry g_table[IO_UART_CHANNELS];

SerialDevice* Dev(IoDevice* d, uint32_t slot) {
  if (d == nullptr) {
    log_Error(IO_SERDEV_LOG_NULL, HAL_HERE(), slot, 0);
    return nullptr;
  }
  return reinterpret_cast<SerialDevice*>(d);
}

void GetConfig(IoDevice* d, SerialPortConfig* out) {
  if (SerialDevice* s = Dev(d, 0)) *out = s->config;
}

void SetConfig(IoDevice* d, const SerialPortConfig* config) {
  SerialDevice* s = Dev(d, 1);
  if (s == nullptr) return;
  s->config = *config;
  io_UartSetRate(s->uart, config->rate);
  io_UartSetFlowControl(s->uart, config->flow, config->xon, config->xoff);
  io_UartSetTxHoldOff(s->uart, config->hold_off_ms);
}

uint16_t RxCount(IoDevice* d) {
  SerialDevice* s = Dev(d, 2);
  return s == nullptr ? 0 : io_UartRxCount(s->uart);
}

uint16_t TxSpace(IoDevice* d) {
  SerialDevice* s = Dev(d, 3);
  return s == nullptr ? 0 : io_UartTxSpace(s->uart);
}

uint16_t Discard(IoDevice* d) {
  SerialDevice* s = Dev(d, 4);
  return s == nullptr ? 0 : io_UartDiscardRx(s->uart);
}

uint16_t Read(IoDevice* d, void* dst, uint16_t max) {
  SerialDevice* s = Dev(d, 5);
  return s == nullptr ? 0 : io_UartRead(s->uart, dst, max);
}

uint16_t Write(IoDevice* d, const void* src, uint16_t length) {
  SerialDevice* s = Dev(d, 6);
  return s == nullptr ? 0 : io_UartWrite(s->uart, length, src);
}

void Cancel(IoDevice* d) {
  if (SerialDevice* s = Dev(d, 7)) io_UartCancelNotify(s->uart);
}

void CheckNotify(uint32_t slot, uint16_t min, IoNotifyFn fn) {
  if (min == 0) log_Error(IO_SERDEV_LOG_ZERO_MIN, HAL_HERE(), slot, 0);
  if (fn == nullptr) log_Error(IO_SERDEV_LOG_NULL_CALLBACK, HAL_HERE(), slot, 0);
}

void NotifyRx(IoDevice* d, uint16_t min, uint16_t timeout_ms, IoNotifyFn fn) {
  SerialDevice* s = Dev(d, 8);
  if (s == nullptr) return;
  CheckNotify(8, min, fn);
  io_UartNotifyOnRx(s->uart, min, timeout_ms, fn);
}

void NotifyTx(IoDevice* d, uint16_t min, IoNotifyFn fn) {
  SerialDevice* s = Dev(d, 9);
  if (s == nullptr) return;
  CheckNotify(9, min, fn);
  io_UartNotifyOnTxSpace(s->uart, min, fn);
}

void Close(IoDevice* d) {
  SerialDevice* s = Dev(d, 12);
  if (s == nullptr) return;
  io_UartClose(s->uart);
  g_table[s->channel] = Entry{};
  sys_Free(s);
}

void HoldOff(IoDevice* d, uint16_t ms) {
  if (SerialDevice* s = Dev(d, 13)) io_UartSetTxHoldOff(s->uart, ms);
}

uint16_t ReadBlocking(IoDevice* d, void* dst, uint16_t length) {
  SerialDevice* s = Dev(d, 14);
  return s == nullptr ? 0 : io_UartReadBlocking(s->uart, dst, length);
}

uint16_t WriteBlocking(IoDevice* d, const void* src, uint16_t length) {
  SerialDevice* s = Dev(d, 15);
  return s == nullptr ? 0 : io_UartWriteBlocking(s->uart, src, length);
}

void Abort(IoDevice* d) {
  if (SerialDevice* s = Dev(d, 16)) io_UartAbortWaits(s->uart);
}

constexpr IoDeviceOps kOps = {
    GetConfig, SetConfig, RxCount, TxSpace, Discard, Read,    Write,         Cancel,       NotifyRx,
    NotifyTx,  nullptr,   nullptr, Close,   HoldOff, ReadBlocking, WriteBlocking, Abort, nullptr,
};

}  // namespace

void io_SerialInit() {
  for (Entry& e : g_table) e = Entry{};
  io_UartInit();
}

uint32_t io_OpenSerialDevice(uint8_t channel, IoDevice** out, uint8_t port) {
  if (channel >= IO_UART_CHANNELS) sys_Fatal(channel, IO_UART_CHANNELS, HAL_CALLER());
  *out = nullptr;
  if (g_table[channel].used) return 1;
  auto* s = static_cast<SerialDevice*>(sys_Malloc(sizeof(SerialDevice)));
  s->channel = channel;
  s->config = IO_SERIAL_CONFIG_DEFAULT;
  io_UartOpen(channel, &s->uart, port);
  io_DevInit(&s->head, port, &kOps);
  g_table[channel] = Entry{true, s};
  *out = &s->head;
  return 0;
}

UartChannel* io_SerialDeviceChannel(IoDevice* d) {
  return d == nullptr ? nullptr : reinterpret_cast<SerialDevice*>(d)->uart;
}

void io_SerialDeviceTestReset() {
  for (Entry& e : g_table) e = Entry{};
}

#include "drivers/serial_irq.h"

#include "core/fault_log.h"
#include "drivers/dio.h"
#include "drivers/io_expander.h"
#include "platform/hal/hal.h"
#include "drivers/serial_irq_test_hooks.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kDin = 3;       // interrupt object index of the digital inputs
constexpr uint32_t kExpander = 4;  // and of the expander scan
constexpr uint32_t kObjects = 5;
// A FIFO cannot hold more than this; the bound only keeps a broken model
// from holding the routine for ever.
constexpr uint32_t kDrainMax = 0x10000;
constexpr uint32_t kServiceOrder[IO_SERIAL_CONTROLLERS] = {2, 0, 1};

// Zero-initialised data: cleared by io_SerialIrqZeroInit, as the board's
// start-up clears it after the early bring-up has already used the shadow.
uint16_t g_shadow;
bool g_hooked;

SerialRxRing g_rings[IO_SERIAL_CONTROLLERS];
KernInterrupt g_intr[kObjects];

void ControllerDsr(uint32_t, uint32_t, uintptr_t data) {
  const auto c = static_cast<uint32_t>(data);
  SerialRxRing& r = g_rings[c];
  const uint32_t status = hal_Read32(IO_SERIAL_STATUS_BASE + 4 * c);
  const uint32_t level = kern_InterruptDisable();
  const SerialRxEventFn event = r.start != nullptr ? r.event : nullptr;
  const uint16_t count = r.count;
  const uint8_t flow = r.flow_event;
  r.flow_event = IO_FLOW_EVENT_NONE;
  const uint32_t channel = r.channel;
  kern_InterruptRestore(level);
  if (event != nullptr) {
    event(channel, count, flow, (status & IO_SERIAL_TX_EMPTY) != 0 ? 1 : 0, (status & IO_SERIAL_TX_ROOM) != 0 ? 1 : 0);
  }
}

void DinDsr(uint32_t, uint32_t, uintptr_t) { io_DioChangeDsr(); }
void ExpanderDsr(uint32_t, uint32_t, uintptr_t) { io_ExpanderScanDsr(); }

// Drains controller c's FIFO into its ring; true when a byte arrived. Ring
// state is written back once.
bool Drain(uint32_t c) {
  SerialRxRing& r = g_rings[c];
  if (r.start == nullptr) return false;
  const uint32_t status_reg = IO_SERIAL_STATUS_BASE + 4 * c;
  const uint32_t data_reg = IO_SERIAL_DATA_BASE + 4 * c;
  uint8_t* w = r.write;
  uint16_t count = r.count;
  bool got = false;
  for (uint32_t n = 0; n < kDrainMax && (hal_Read32(status_reg) & IO_SERIAL_RX_EMPTY) == 0; n++) {
    const auto byte = static_cast<uint8_t>(hal_Read32(data_reg));
    got = true;
    if (r.flow_on != 0 && byte == r.xon) {
      r.flow_event = IO_FLOW_EVENT_XON;
    } else if (r.flow_on != 0 && byte == r.xoff) {
      r.flow_event = IO_FLOW_EVENT_XOFF;
    } else if (count < r.capacity) {
      *w = byte;
      w = w == r.last ? r.start : w + 1;
      count++;
    } else {
      r.overflow = 1;
    }
  }
  r.write = w;
  r.count = count;
  return got;
}

SerialRxRing* Ring(uint32_t controller) {
  if (controller >= IO_SERIAL_CONTROLLERS || g_rings[controller].start == nullptr) return nullptr;
  return &g_rings[controller];
}

void WriteShadow() { hal_Write32(IO_SERIAL_ENABLE, g_shadow); }

}  // namespace

uint32_t io_SerialIsr(uint32_t, uintptr_t) {
  uint32_t status = hal_Read32(IO_SERIAL_STATUS);
  bool got[IO_SERIAL_CONTROLLERS] = {};
  for (uint32_t c : kServiceOrder) got[c] = Drain(c);
  status |= hal_Read32(IO_SERIAL_STATUS);
  for (uint32_t c : kServiceOrder) {
    if (got[c] || (status & (1u << c)) != 0) kern_InterruptPostDsr(&g_intr[c]);
  }
  if ((status & IO_SERIAL_BIT_DIN) != 0) kern_InterruptPostDsr(&g_intr[kDin]);
  if ((status & IO_SERIAL_BIT_EXPANDER) != 0) kern_InterruptPostDsr(&g_intr[kExpander]);
  return KERN_ISR_HANDLED;
}

void io_SerialIrqZeroInit() {
  g_shadow = 0;
  g_hooked = false;
}

void io_SerialIrqInit() {
  const uint32_t pc = HAL_HERE();
  if (g_hooked) {
    log_Error(IO_SERIAL_LOG_SECOND_INIT, pc, 0, 0);
    return;
  }
  g_hooked = true;
  if (g_shadow != 0) log_Error(IO_SERIAL_LOG_SHADOW_NOT_ZERO, pc, g_shadow, 0);
  WriteShadow();
  hal_Read32(IO_SERIAL_STATUS);
  for (SerialRxRing& r : g_rings) r = SerialRxRing{};
  for (uint32_t c = 0; c < IO_SERIAL_CONTROLLERS; c++) {
    kern_InterruptCreate(&g_intr[c], IO_SERIAL_VECTOR, 0, c, &io_SerialIsr, &ControllerDsr);
  }
  kern_InterruptCreate(&g_intr[kDin], IO_SERIAL_VECTOR, 0, kDin, &io_SerialIsr, &DinDsr);
  kern_InterruptCreate(&g_intr[kExpander], IO_SERIAL_VECTOR, 0, kExpander, &io_SerialIsr, &ExpanderDsr);
  // One object is attached; the routine posts the other deferred routines.
  kern_InterruptAttach(&g_intr[2]);
  kern_InterruptUnmask(IO_SERIAL_VECTOR);
}

void io_SerialIrqEnable(uint16_t bits) {
  const uint32_t level = kern_InterruptDisable();
  g_shadow |= bits;
  WriteShadow();
  kern_InterruptRestore(level);
}

void io_SerialIrqDisable(uint16_t bits) {
  const uint32_t level = kern_InterruptDisable();
  g_shadow &= static_cast<uint16_t>(~bits);
  WriteShadow();
  kern_InterruptRestore(level);
}

uint16_t io_SerialIrqShadow() { return g_shadow; }

uint32_t io_SerialRingRegister(uint32_t controller, uint32_t channel, uint8_t* start, uint8_t* last,
                               SerialRxEventFn event) {
  if (!g_hooked) log_Error(IO_SERIAL_LOG_RING_BEFORE_INIT, HAL_HERE(), controller, 0);
  if (controller >= IO_SERIAL_CONTROLLERS) return IO_SERIAL_RING_BAD_CONTROLLER;
  SerialRxRing& r = g_rings[controller];
  if (r.start != nullptr) return IO_SERIAL_RING_IN_USE;
  if (start == nullptr || last <= start) return IO_SERIAL_RING_BAD_RANGE;
  const uint32_t level = kern_InterruptDisable();
  r = SerialRxRing{};
  r.event = event;
  r.last = last;
  r.capacity = static_cast<uint16_t>(last - start + 1);
  r.read = start;
  r.write = start;
  r.channel = channel;
  r.start = start;
  kern_InterruptRestore(level);
  return IO_SERIAL_RING_OK;
}

void io_SerialRingRelease(uint32_t controller) {
  if (controller >= IO_SERIAL_CONTROLLERS) return;
  const uint32_t level = kern_InterruptDisable();
  g_rings[controller] = SerialRxRing{};
  kern_InterruptRestore(level);
}

uint16_t io_SerialRingCount(uint32_t controller) {
  const SerialRxRing* r = Ring(controller);
  if (r == nullptr) return 0;
  const uint16_t count = r->count;
  if (count > r->capacity) log_Error(IO_SERIAL_LOG_COUNT_ABOVE, HAL_HERE(), count, r->capacity);
  return count;
}

uint16_t io_SerialRingRead(uint32_t controller, void* dst, uint16_t max) {
  SerialRxRing* r = Ring(controller);
  if (r == nullptr) return 0;
  const uint16_t n = max < r->count ? max : r->count;
  auto* out = static_cast<uint8_t*>(dst);
  uint8_t* p = r->read;
  for (uint16_t i = 0; i < n; i++) {
    out[i] = *p;
    p = p == r->last ? r->start : p + 1;
  }
  const uint32_t level = kern_InterruptDisable();
  r->read = p;
  r->count = static_cast<uint16_t>(r->count - n);
  kern_InterruptRestore(level);
  return n;
}

uint16_t io_SerialRingFlush(uint32_t controller) {
  SerialRxRing* r = Ring(controller);
  if (r == nullptr) return 0;
  const uint32_t level = kern_InterruptDisable();
  const uint16_t old = r->count;
  r->read = r->start;
  r->write = r->start;
  r->count = 0;
  kern_InterruptRestore(level);
  return old;
}

void io_SerialRingSetFlowChars(uint32_t controller, uint8_t xon, uint8_t xoff) {
  SerialRxRing* r = Ring(controller);
  if (r == nullptr) return;
  const uint32_t level = kern_InterruptDisable();
  r->xon = xon;
  r->xoff = xoff;
  r->flow_on = 1;
  kern_InterruptRestore(level);
}

void io_SerialRingClearFlowChars(uint32_t controller) {
  SerialRxRing* r = Ring(controller);
  if (r == nullptr) return;
  const uint32_t level = kern_InterruptDisable();
  r->flow_on = 0;
  kern_InterruptRestore(level);
}

uint8_t io_SerialRingOverflow(uint32_t controller) {
  const SerialRxRing* r = Ring(controller);
  return r == nullptr ? 0 : r->overflow;
}

void io_SerialIrqTestReset() {
  io_SerialIrqZeroInit();
  for (SerialRxRing& r : g_rings) r = SerialRxRing{};
  for (KernInterrupt& i : g_intr) i = KernInterrupt{};
}

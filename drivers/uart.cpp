#include "drivers/uart.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "drivers/board_bringup.h"
#include "drivers/dio.h"
#include "drivers/serial_irq.h"
#include "drivers/uart_test_hooks.h"
#include "platform/hal/hal.h"

namespace {

constexpr UartController kControllers[IO_SERIAL_CONTROLLERS] = {
    {1, 11, 1, 14, 14},
    {2, 12, 2, 15, 15},
    {4, 13, 3, 16, 16},
};
constexpr uint16_t kFlowBurstEmpty = 14;
constexpr uint16_t kFlowBurstRoom = 1;
constexpr uint16_t kFreeBurstEmpty = 254;
constexpr uint16_t kFreeBurstRoom = 127;
constexpr uint32_t kDrainMax = 0x10000;

UartChannel g_ch[IO_UART_CHANNELS];
bool g_initialised;
uint32_t g_cts_line = IO_UART_NO_LINE;
uint32_t g_rts_line = IO_UART_NO_LINE;

uint32_t Reg(uint16_t n) { return 0x80000100 + 4u * n; }

uint32_t ControllerOf(uint32_t channel) {
  if (channel == 0) return 2;
  if (channel == 1) return 0;
  return io_BoardConfigIsSet(IO_BOARD_CONFIG_UART2_ALT) != 0 ? 2 : 1;
}

void SendChar(UartChannel* ch, uint8_t c) { hal_Write32(Reg(ch->desc->tx_reg), c); }

void DrainHardware(UartChannel* ch) {
  for (uint32_t n = 0; n < kDrainMax && (hal_Read32(Reg(ch->desc->status_reg)) & IO_SERIAL_RX_EMPTY) == 0; n++) {
    hal_Read32(Reg(ch->desc->rx_reg));
  }
}

void Rts(UartChannel* ch, uint8_t level) {
  ch->rts_level = level;
  if (ch->rts_line != IO_UART_NO_LINE) (void)io_DioSetOutput(static_cast<uint8_t>(ch->rts_line), level);
}

// Runs a one-shot call-back with a dispatcher context in the cell.
void Fire(IoNotifyFn fn, uint32_t user, uint32_t context) {
  kern_SchedLock();
  const uint32_t saved = sys_ContextCellGet();
  sys_ContextCellSet(context);
  fn(user);
  sys_ContextCellSet(saved);
  kern_SchedUnlock();
}

bool FlowStops(const UartChannel* ch) {
  return (ch->flow == IO_UART_FLOW_XON_XOFF && ch->xoff_received != 0) ||
         (ch->flow == IO_UART_FLOW_RTS_CTS && ch->clear_to_send == 0);
}

// Moves up to size bytes into the FIFO; then wakes a blocking writer or fires
// the transmit notification whose space is now there.
void Burst(UartChannel* ch, uint16_t size) {
  IoNotifyFn fire = nullptr;
  const uint32_t level = kern_InterruptDisable();
  if (ch->pending == 0) {
    if (ch->tx_callback != nullptr && ch->tx_threshold == IO_DEV_TX_ALL_SENT && ch->transmitting == 0) {
      fire = ch->tx_callback;
      ch->tx_callback = nullptr;
    }
  } else if (!FlowStops(ch)) {
    const uint16_t n = size < ch->pending ? size : ch->pending;
    ch->pending = static_cast<uint16_t>(ch->pending - n);
    ch->transmitting = 1;
    for (uint16_t i = 0; i < n; i++) {
      SendChar(ch, ch->tx[ch->tx_read]);
      ch->tx_read = static_cast<uint16_t>(ch->tx_read + 1 == IO_UART_TX_SIZE ? 0 : ch->tx_read + 1);
    }
    const uint16_t space = static_cast<uint16_t>(IO_UART_TX_SIZE - ch->pending);
    if (ch->write_remaining != 0) {
      if (space == IO_UART_TX_SIZE || space >= ch->write_remaining) kern_FlagSet(&ch->events, IO_UART_EV_TX_ROOM);
    } else if (ch->tx_callback != nullptr && ch->tx_threshold != IO_DEV_TX_ALL_SENT && ch->tx_threshold <= space) {
      fire = ch->tx_callback;
      ch->tx_callback = nullptr;
    }
  }
  kern_InterruptRestore(level);
  if (fire != nullptr) Fire(fire, ch->user, SYS_CONTEXT_SERIAL_TX);
}

void WakeReader(UartChannel* ch) {
  ch->read_wanted = 0;
  kern_FlagSet(&ch->events, IO_UART_EV_RX_DATA);
}

// The interrupt layer's event call-back (deferred interrupt context).
void OnReceiveEvent(uint32_t channel, uint16_t count, uint8_t flow_event, uint32_t tx_empty, uint32_t tx_room) {
  if (channel >= IO_UART_CHANNELS) return;
  UartChannel* ch = &g_ch[channel];
  if (ch->flow == IO_UART_FLOW_XON_XOFF) {
    if (flow_event == IO_FLOW_EVENT_XON) {
      ch->xoff_received = 0;
      Burst(ch, ch->empty_burst);
    } else if (flow_event == IO_FLOW_EVENT_XOFF) {
      ch->xoff_received = 1;
    }
  }
  const uint16_t room = static_cast<uint16_t>(count < IO_UART_RX_SIZE ? IO_UART_RX_SIZE - count : 0);
  // The XOFF and XON levels meet at 344 bytes: a read that leaves exactly
  // 344 sends XON, and the transmit event of that XON must not send XOFF
  // again. Only new bytes can make the ring fuller.
  const bool grew = count > ch->rx_seen;
  ch->rx_seen = count;
  if (ch->flow == IO_UART_FLOW_XON_XOFF && grew && room <= ch->xoff_room && ch->xoff_sent == 0) {
    SendChar(ch, ch->xoff);
    ch->xoff_sent = 1;
  } else if (ch->flow == IO_UART_FLOW_RTS_CTS && room <= ch->rts_off_room) {
    Rts(ch, 0);
  }
  // XOFF holds the peer at 344 bytes, below the reader's wake level: a
  // blocking reader takes what is waiting once XOFF is out.
  const bool held = ch->flow == IO_UART_FLOW_XON_XOFF && ch->xoff_sent != 0;
  if (ch->read_wanted != 0 && (count > IO_UART_READER_WAKE || count >= ch->read_wanted || held)) {
    WakeReader(ch);
  } else if (ch->rx_callback != nullptr && count >= ch->rx_threshold) {
    const IoNotifyFn fn = ch->rx_callback;
    ch->rx_callback = nullptr;
    sys_TimerStop(ch->rx_timer);
    Fire(fn, ch->user, SYS_CONTEXT_SERIAL_RX);
  }
  if (ch->transmitting != 0) {
    if (tx_empty != 0) {
      ch->transmitting = 0;
      Burst(ch, ch->empty_burst);
    } else if (tx_room != 0) {
      Burst(ch, ch->room_burst);
    }
  }
}

void OnRxTimeout(uint32_t* arg) {
  if (*arg >= IO_UART_CHANNELS) return;
  UartChannel* ch = &g_ch[*arg];
  const IoNotifyFn fn = ch->rx_callback;
  ch->rx_callback = nullptr;
  if (fn != nullptr) fn(ch->user);
}

void OnHoldOff(uint32_t* arg) {
  if (*arg >= IO_UART_CHANNELS) return;
  UartChannel* ch = &g_ch[*arg];
  const uint32_t level = kern_InterruptDisable();
  ch->hold_off = 0;
  kern_InterruptRestore(level);
  Burst(ch, ch->empty_burst);
}

template <uint32_t C>
void CtsChange(uint32_t line, uint32_t level) {
  UartChannel* ch = &g_ch[C];
  if (line != ch->cts_line) return;
  if (level != 0) {
    ch->clear_to_send = 1;
    Burst(ch, ch->empty_burst);
  } else {
    ch->clear_to_send = 0;
  }
}
constexpr void (*kCtsChange[IO_UART_CHANNELS])(uint32_t, uint32_t) = {CtsChange<0>, CtsChange<1>, CtsChange<2>};

// Reading left fewer bytes waiting: let the peer go on.
void AfterRead(UartChannel* ch) {
  const uint32_t level = kern_InterruptDisable();
  const uint16_t waiting = io_SerialRingCount(ch->controller);
  ch->rx_seen = waiting;
  if (ch->flow == IO_UART_FLOW_XON_XOFF && ch->xoff_sent != 0 && waiting <= ch->xon_level) {
    SendChar(ch, ch->xon);
    ch->xoff_sent = 0;
  } else if (ch->flow == IO_UART_FLOW_RTS_CTS && waiting <= ch->rts_on_level) {
    Rts(ch, 1);
  }
  kern_InterruptRestore(level);
}

void ReleaseCts(UartChannel* ch) {
  if (ch->cts_line != IO_UART_NO_LINE) (void)io_DioClearChangeCallback(static_cast<uint8_t>(ch->cts_line));
  Rts(ch, 1);
}

}  // namespace

void io_UartInit() {
  if (g_initialised) SYS_FATAL(0, 0);
  g_initialised = true;
  for (uint32_t c = 0; c < IO_UART_CHANNELS; c++) {
    UartChannel* ch = &g_ch[c];
    *ch = UartChannel{};
    ch->channel = c;
    ch->desc = &kControllers[ControllerOf(c)];
    ch->rx_timer = sys_TimerCreateArg(&OnRxTimeout, c);
    ch->hold_off_timer = sys_TimerCreateArg(&OnHoldOff, c);
    ch->cts_change = kCtsChange[c];
    ch->cts_line = IO_UART_NO_LINE;
    ch->rts_line = IO_UART_NO_LINE;
    kern_FlagInit(&ch->events);
    ch->controller = IO_UART_CLOSED;
  }
}

void io_UartOpen(uint8_t channel, UartChannel** out, uint32_t user) {
  const uint32_t pc = HAL_HERE();
  if (channel >= IO_UART_CHANNELS) sys_Fatal(channel, IO_UART_CHANNELS, pc);
  UartChannel* ch = &g_ch[channel];
  const auto controller = static_cast<uint32_t>(ch->desc - kControllers);
  const uint32_t result = io_SerialRingRegister(controller, channel, &ch->rx[0], &ch->rx[IO_UART_RX_SIZE - 1],
                                                &OnReceiveEvent);
  if (result != IO_SERIAL_RING_OK) sys_Fatal(result, controller, pc);
  kern_SchedLock();
  io_SerialRingFlush(controller);
  ch->tx_read = 0;
  ch->tx_write = 0;
  ch->pending = 0;
  ch->transmitting = 0;
  ch->rate = 5;
  ch->xon = 0x11;
  ch->xoff = 0x13;
  ch->xon_level = IO_UART_XON_LEVEL;
  ch->xoff_room = IO_UART_XOFF_ROOM;
  ch->flow = IO_UART_FLOW_NONE;
  ch->xoff_sent = 0;
  ch->xoff_received = 0;
  ch->rx_seen = 0;
  ch->rts_on_level = IO_UART_RTS_ON_LEVEL;
  ch->rts_off_room = IO_UART_RTS_OFF_ROOM;
  ch->empty_burst = kFlowBurstEmpty;
  ch->room_burst = kFlowBurstRoom;
  ch->hold_off = 0;
  ch->cts_line = g_cts_line;
  ch->rts_line = g_rts_line;
  ch->rx_callback = nullptr;
  ch->tx_callback = nullptr;
  ch->user = user;
  ch->controller = controller;
  kern_SchedUnlock();
  const uint32_t level = kern_InterruptDisable();
  hal_Write32(Reg(ch->desc->rate_reg), ch->rate);
  DrainHardware(ch);
  io_SerialIrqEnable(ch->desc->irq_bit);
  kern_InterruptRestore(level);
  *out = ch;
}

void io_UartClose(UartChannel* ch) {
  io_SerialIrqDisable(ch->desc->irq_bit);
  io_SerialRingRelease(ch->controller);
  ch->controller = IO_UART_CLOSED;
  sys_TimerStop(ch->rx_timer);
}

void io_UartSetRate(UartChannel* ch, uint32_t code) {
  kern_SchedLock();
  ch->rate = code;
  hal_Write32(Reg(ch->desc->rate_reg), code);
  DrainHardware(ch);
  kern_SchedUnlock();
}

void io_UartSetFlowControl(UartChannel* ch, uint32_t mode, uint8_t xon, uint8_t xoff) {
  const uint32_t pc = HAL_HERE();
  if (mode == IO_UART_FLOW_RTS_CTS && ch->rate == IO_UART_RATE_460800) {
    log_Error(IO_UART_LOG_RTS_CTS_460800, pc, ch->channel, 0);
    mode = IO_UART_FLOW_NONE;
  }
  kern_SchedLock();
  const uint32_t old = ch->flow;
  if (mode == IO_UART_FLOW_XON_XOFF) {
    if (old == IO_UART_FLOW_RTS_CTS) ReleaseCts(ch);
    ch->xon = xon;
    ch->xoff = xoff;
    ch->flow = IO_UART_FLOW_XON_XOFF;
    ch->empty_burst = kFlowBurstEmpty;
    ch->room_burst = kFlowBurstRoom;
    io_SerialRingSetFlowChars(ch->controller, xon, xoff);
    SendChar(ch, ch->xon);
    ch->xoff_sent = 0;
    ch->xoff_received = 0;
  } else if (mode == IO_UART_FLOW_RTS_CTS) {
    if (old == IO_UART_FLOW_XON_XOFF) SendChar(ch, ch->xon);
    ch->flow = IO_UART_FLOW_RTS_CTS;
    ch->xoff_sent = 0;
    ch->xoff_received = 0;
    io_SerialRingClearFlowChars(ch->controller);
    ch->empty_burst = kFlowBurstEmpty;
    ch->room_burst = kFlowBurstRoom;
    ch->cts_line = g_cts_line;
    ch->rts_line = g_rts_line;
    if (ch->cts_line == IO_UART_NO_LINE || ch->rts_line == IO_UART_NO_LINE) {
      sys_Fatal(ch->cts_line, ch->rts_line, pc);
    }
    ch->clear_to_send = io_DioGetInput(static_cast<uint8_t>(ch->cts_line)) == 1 ? 1 : 0;
    const uint32_t result = io_DioSetChangeCallback(static_cast<uint8_t>(ch->cts_line), ch->cts_change);
    if (result != IO_DIO_OK) sys_Fatal(ch->cts_line, result, pc);
    Rts(ch, 1);
  } else {
    io_SerialRingClearFlowChars(ch->controller);
    if (old == IO_UART_FLOW_XON_XOFF) SendChar(ch, ch->xon);
    if (old == IO_UART_FLOW_RTS_CTS) ReleaseCts(ch);
    ch->flow = IO_UART_FLOW_NONE;
    ch->empty_burst = kFreeBurstEmpty;
    ch->room_burst = kFreeBurstRoom;
    ch->xoff_sent = 0;
    ch->xoff_received = 0;
  }
  kern_SchedUnlock();
}

void io_UartSetTxHoldOff(UartChannel* ch, uint16_t ms) { ch->hold_off = ms; }

void io_UartSetFlowLines(uint32_t cts, uint32_t rts) {
  g_cts_line = cts;
  g_rts_line = rts;
}

bool io_UartHasFlowLines() { return g_cts_line != IO_UART_NO_LINE && g_rts_line != IO_UART_NO_LINE; }

uint16_t io_UartWrite(UartChannel* ch, uint16_t len, const void* src) {
  if (len == 0) return 0;
  if (len > IO_UART_TX_SIZE) sys_Fatal(IO_UART_TX_SIZE, len, HAL_CALLER());
  if (len > IO_UART_TX_SIZE - ch->pending) return 0;
  // The writer owns the free part of the ring; bursts only read the queued part.
  const auto* in = static_cast<const uint8_t*>(src);
  uint16_t w = ch->tx_write;
  for (uint16_t i = 0; i < len; i++) {
    ch->tx[w] = in[i];
    w = static_cast<uint16_t>(w + 1 == IO_UART_TX_SIZE ? 0 : w + 1);
  }
  ch->tx_write = w;
  bool start = false;
  const uint32_t level = kern_InterruptDisable();
  ch->pending = static_cast<uint16_t>(ch->pending + len);
  if (ch->pending != 0 && ch->transmitting == 0 && !FlowStops(ch)) {
    if (ch->pending > IO_UART_HOLD_OFF_FLUSH) {
      ch->hold_off = 0;
      sys_TimerStop(ch->hold_off_timer);
    }
    if (ch->hold_off == 0) {
      start = true;
    } else if (sys_TimerIsRunning(ch->hold_off_timer) == 0) {
      sys_TimerStart(ch->hold_off_timer, ch->hold_off);
    }
  }
  kern_InterruptRestore(level);
  if (start) Burst(ch, ch->empty_burst);
  return len;
}

uint16_t io_UartRead(UartChannel* ch, void* dst, uint16_t max) {
  const uint16_t n = io_SerialRingRead(ch->controller, dst, max);
  AfterRead(ch);
  return n;
}

uint16_t io_UartDiscardRx(UartChannel* ch) {
  const uint16_t n = io_SerialRingFlush(ch->controller);
  AfterRead(ch);
  return n;
}

uint16_t io_UartRxCount(UartChannel* ch) { return io_SerialRingCount(ch->controller); }
uint16_t io_UartTxSpace(UartChannel* ch) { return static_cast<uint16_t>(IO_UART_TX_SIZE - ch->pending); }

uint16_t io_UartWriteBlocking(UartChannel* ch, const void* src, uint16_t len) {
  if (ch->writer_active != 0) sys_Fatal(ch->channel, len, HAL_CALLER());
  ch->writer_active = 1;
  kern_FlagClear(&ch->events, IO_UART_EV_TX_ROOM | IO_UART_EV_ABORT_WRITE);
  const auto* in = static_cast<const uint8_t*>(src);
  uint16_t done = 0;
  for (;;) {
    kern_SchedLock();
    const uint16_t space = io_UartTxSpace(ch);
    const uint16_t left = static_cast<uint16_t>(len - done);
    const uint16_t n = left < space ? left : space;
    done = static_cast<uint16_t>(done + io_UartWrite(ch, n, in + done));
    // Recorded before the lock is released so that a burst in between wakes us.
    ch->write_remaining = static_cast<uint16_t>(len - done);
    kern_SchedUnlock();
    if (done == len) break;
    const uint32_t got = kern_FlagWait(&ch->events, IO_UART_EV_TX_ROOM | IO_UART_EV_ABORT_WRITE,
                                       KERN_FLAG_WAIT_OR | KERN_FLAG_WAIT_CLEAR);
    if ((got & IO_UART_EV_ABORT_WRITE) != 0) break;
    hal_CpuRelax();
  }
  ch->write_remaining = 0;
  ch->writer_active = 0;
  return done;
}

uint16_t io_UartReadBlocking(UartChannel* ch, void* dst, uint16_t len) {
  if (ch->reader_active != 0) sys_Fatal(ch->channel, len, HAL_CALLER());
  ch->reader_active = 1;
  kern_FlagClear(&ch->events, IO_UART_EV_RX_DATA | IO_UART_EV_ABORT_READ);
  kern_SchedLock();
  ch->read_wanted = len;
  const uint16_t waiting = io_UartRxCount(ch);
  // A read that starts while XOFF holds the peer takes what is there.
  const bool held = ch->flow == IO_UART_FLOW_XON_XOFF && ch->xoff_sent != 0;
  const bool wait = waiting < len && !(held && waiting != 0);
  if (!wait) ch->read_wanted = 0;
  kern_SchedUnlock();
  if (wait) {
    const uint32_t got = kern_FlagWait(&ch->events, IO_UART_EV_RX_DATA | IO_UART_EV_ABORT_READ,
                                       KERN_FLAG_WAIT_OR | KERN_FLAG_WAIT_CLEAR);
    if ((got & IO_UART_EV_ABORT_READ) != 0) {
      ch->read_wanted = 0;
      ch->reader_active = 0;
      return 0;
    }
  }
  const uint16_t n = io_UartRead(ch, dst, len);
  if (n != len) log_Error(IO_UART_LOG_SHORT_READ, HAL_HERE(), len, n);
  ch->reader_active = 0;
  return n;
}

void io_UartNotifyOnRx(UartChannel* ch, uint16_t min, uint16_t timeout_ms, IoNotifyFn fn) {
  const uint32_t pc = HAL_CALLER();
  if (min == 0) log_Error(IO_UART_LOG_RX_MIN_ZERO, pc, ch->channel, 0);
  if (fn == nullptr) {
    // Arming a null call-back would call it later; nothing is armed.
    log_Error(IO_UART_LOG_RX_NO_CALLBACK, pc, ch->channel, min);
    return;
  }
  const uint32_t context = sys_CurrentContextId();
  if (context > 16 && context != SYS_CONTEXT_NONE) log_Error(IO_UART_LOG_RX_CONTEXT, pc, context, ch->channel);
  if (min > IO_UART_RX_SIZE) sys_Fatal(IO_UART_RX_SIZE, min, pc);
  kern_SchedLock();
  ch->rx_callback = fn;
  if (io_UartRxCount(ch) >= min) {
    sys_TimerStop(ch->rx_timer);
    ch->rx_callback = nullptr;
    fn(ch->user);
  } else {
    ch->rx_threshold = min;
    if (timeout_ms != 0) sys_TimerStart(ch->rx_timer, timeout_ms);
  }
  kern_SchedUnlock();
}

void io_UartCancelNotify(UartChannel* ch) {
  kern_SchedLock();
  ch->rx_callback = nullptr;
  sys_TimerStop(ch->rx_timer);
  kern_SchedUnlock();
}

void io_UartNotifyOnTxSpace(UartChannel* ch, uint16_t min, IoNotifyFn fn) {
  const uint32_t pc = HAL_CALLER();
  if (min == 0) log_Error(IO_UART_LOG_TX_MIN_ZERO, pc, ch->channel, 0);
  if (fn == nullptr) {
    log_Error(IO_UART_LOG_TX_NO_CALLBACK, pc, ch->channel, min);
    return;
  }
  if (min > IO_UART_TX_SIZE && min != IO_DEV_TX_ALL_SENT) sys_Fatal(IO_UART_TX_SIZE, min, pc);
  kern_SchedLock();
  ch->tx_callback = fn;
  // "All sent" means nothing queued and nothing in flight: bytes held back
  // by the hold-off or by flow control are not sent yet.
  const bool all_sent = min == IO_DEV_TX_ALL_SENT && ch->transmitting == 0 && ch->pending == 0;
  if (all_sent || (min != IO_DEV_TX_ALL_SENT && min <= io_UartTxSpace(ch))) {
    ch->tx_callback = nullptr;
    fn(ch->user);
  } else {
    ch->tx_threshold = min;
  }
  kern_SchedUnlock();
}

void io_UartAbortWaits(UartChannel* ch) {
  kern_FlagSet(&ch->events, IO_UART_EV_ABORT_WRITE | IO_UART_EV_ABORT_READ);
}

void io_UartTestReset() {
  g_initialised = false;
  g_cts_line = IO_UART_NO_LINE;
  g_rts_line = IO_UART_NO_LINE;
  for (UartChannel& ch : g_ch) ch = UartChannel{};
}

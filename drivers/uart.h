// UART channel driver: channels 0, 1 and 2 on the serial block's three
// controllers (channel 0 on controller 2, channel 1 on controller 0, channel
// 2 on controller 1, or on controller 2 when board configuration bit 0x800
// is set).
//
// Each channel has a 600-byte receive ring, filled by the serial interrupt
// layer, and a 1200-byte transmit ring that bursts feed into the controller's
// 256-byte FIFO: 14 (or, without flow control after it was set, 254) bytes
// when the transmitter is empty, 1 (127) when the FIFO reports room. Flow
// control is XON/XOFF (XOFF when 256 bytes of room are left, XON after a
// read leaves 344 or fewer) or RTS/CTS (RTS drops at 35 bytes of room and
// rises at 10 or fewer waiting). Writes are all or nothing and never wait;
// a transmit hold-off lets small writes gather for one transmission.
//
// Notifications are one-shot. Transmit call-backs fired by a burst run with
// context 30, receive call-backs fired by received data with context 31;
// timer expiries run in timer context; a call-back whose condition already
// holds runs in the caller's thread. Blocking reads and writes wait on the
// channel's event flag and may be aborted with io_UartAbortWaits.
//
// One owner per port gives one reader and one writer per channel. Pending
// count, bursts and flow flags change with interrupts masked; call-back
// registration under the scheduler lock.
#pragma once

#include <cstdint>

#include "core/sw_timer.h"
#include "drivers/dev_object.h"
#include "platform/kernel/kernel.h"

constexpr uint32_t IO_UART_CHANNELS = 3;
constexpr uint16_t IO_UART_RX_SIZE = 600;
constexpr uint16_t IO_UART_TX_SIZE = 1200;
constexpr uint16_t IO_UART_XON_LEVEL = 344;
constexpr uint16_t IO_UART_XOFF_ROOM = 256;
constexpr uint16_t IO_UART_RTS_ON_LEVEL = 10;
constexpr uint16_t IO_UART_RTS_OFF_ROOM = 35;
constexpr uint16_t IO_UART_READER_WAKE = 535;     // a blocking reader wakes above this many bytes
constexpr uint16_t IO_UART_HOLD_OFF_FLUSH = 1180; // more pending than this sends at once
constexpr uint32_t IO_UART_CLOSED = 3;
constexpr uint32_t IO_UART_NO_LINE = 21;
constexpr uint32_t IO_UART_RATE_460800 = 11;

enum : uint32_t {
  IO_UART_FLOW_NONE = 0,
  IO_UART_FLOW_XON_XOFF = 1,
  IO_UART_FLOW_RTS_CTS = 2,
};

enum : uint32_t {
  IO_UART_EV_TX_ROOM = 0x1,
  IO_UART_EV_RX_DATA = 0x2,
  IO_UART_EV_ABORT_WRITE = 0x4,
  IO_UART_EV_ABORT_READ = 0x8,
};

// Log line codes.
enum : uint32_t {
  IO_UART_LOG_RX_MIN_ZERO = 1501,      // (channel, 0)
  IO_UART_LOG_RX_NO_CALLBACK = 1502,   // (channel, min); nothing is armed
  IO_UART_LOG_RX_CONTEXT = 1503,       // asked from an interrupt or timer context (context, channel)
  IO_UART_LOG_TX_MIN_ZERO = 1504,      // (channel, 0)
  IO_UART_LOG_TX_NO_CALLBACK = 1505,   // (channel, min); nothing is armed
  IO_UART_LOG_SHORT_READ = 1506,       // a blocking read returned short (wanted, got)
  IO_UART_LOG_RTS_CTS_460800 = 1507,   // hardware flow control asked at rate code 11 (channel, 0)
};

struct UartController {
  uint16_t irq_bit;
  uint16_t rate_reg;   // register numbers n: address 0x80000100 + 4n
  uint16_t status_reg;
  uint16_t tx_reg;
  uint16_t rx_reg;
};

struct UartChannel {
  uint32_t rate;
  uint8_t xon;
  uint8_t xoff;
  uint16_t xon_level;
  uint16_t xoff_room;
  uint32_t flow;
  uint8_t xoff_sent;
  uint8_t xoff_received;
  uint16_t rx_seen;    // bytes waiting when the driver last looked (receive event or read)
  uint32_t cts_line;
  uint32_t rts_line;
  uint16_t rts_on_level;
  uint16_t rts_off_room;
  uint8_t rts_level;   // last level driven on the RTS line
  void (*cts_change)(uint32_t line, uint32_t level);
  uint8_t rx[IO_UART_RX_SIZE];
  uint8_t tx[IO_UART_TX_SIZE];
  uint16_t tx_read;    // index of the next byte to send
  uint16_t tx_write;   // index of the next free byte
  uint16_t pending;
  uint32_t transmitting;
  uint16_t empty_burst;
  uint16_t room_burst;
  uint16_t rx_threshold;
  uint16_t tx_threshold;
  IoNotifyFn rx_callback;
  IoNotifyFn tx_callback;
  SwTimer* rx_timer;
  uint32_t user;
  uint16_t hold_off;
  SwTimer* hold_off_timer;
  uint8_t clear_to_send;
  KernFlag events;
  uint16_t read_wanted;
  uint16_t write_remaining;
  uint8_t reader_active;
  uint8_t writer_active;
  const UartController* desc;
  uint32_t controller;
  uint32_t channel;
};

// Once (a second call stops the system (0, 0)).
void io_UartInit();
// A channel above 2 stops the system (channel, 3); a refused ring
// registration stops it (result, controller).
void io_UartOpen(uint8_t channel, UartChannel** out, uint32_t user);
void io_UartClose(UartChannel* ch);
void io_UartSetRate(UartChannel* ch, uint32_t code);
void io_UartSetFlowControl(UartChannel* ch, uint32_t mode, uint8_t xon, uint8_t xoff);
void io_UartSetTxHoldOff(UartChannel* ch, uint16_t ms);
void io_UartSetFlowLines(uint32_t cts, uint32_t rts);
// Whether RTS/CTS flow control can be set: both flow lines are known (the
// RTS/CTS mode stops the system without them).
bool io_UartHasFlowLines();

// All or nothing: len bytes, or 0 when they do not fit. Above 1200 stops the
// system (1200, len).
uint16_t io_UartWrite(UartChannel* ch, uint16_t len, const void* src);
uint16_t io_UartRead(UartChannel* ch, void* dst, uint16_t max);
uint16_t io_UartWriteBlocking(UartChannel* ch, const void* src, uint16_t len);
uint16_t io_UartReadBlocking(UartChannel* ch, void* dst, uint16_t len);
uint16_t io_UartRxCount(UartChannel* ch);
uint16_t io_UartTxSpace(UartChannel* ch);
uint16_t io_UartDiscardRx(UartChannel* ch);

void io_UartNotifyOnRx(UartChannel* ch, uint16_t min, uint16_t timeout_ms, IoNotifyFn fn);
void io_UartCancelNotify(UartChannel* ch);
void io_UartNotifyOnTxSpace(UartChannel* ch, uint16_t min, IoNotifyFn fn);
void io_UartAbortWaits(UartChannel* ch);

// Serial block interrupt layer: one vector (12) shared by the three UART
// receivers, the digital input change detector (block bit 5) and the I/O
// expander scanner (bit 8).
//
// The interrupt routine drains each UART controller's receive FIFO into the
// ring registered for it (dropping bytes and setting the overflow flag when
// the ring is full, and, with flow detection on, turning the XON and XOFF
// characters into a flow event instead of storing them), then posts the
// deferred routine of every controller with data or a status bit, of the
// digital inputs and of the expander. A controller's deferred routine hands
// the ring's count, its flow event and the controller's transmit status to
// the ring's event call-back (the UART driver).
//
// The interrupt routine is the only writer of the write pointers, counts,
// overflow flags and flow events; readers change the count and read pointer
// with interrupts masked. The ring storage is the registrant's.
#pragma once

#include <cstdint>

constexpr uint32_t IO_SERIAL_VECTOR = 12;
constexpr uint32_t IO_SERIAL_CONTROLLERS = 3;
constexpr uint32_t IO_SERIAL_STATUS_BASE = 0x80000104;  // + 4c
constexpr uint32_t IO_SERIAL_RATE_BASE = 0x8000012C;    // + 4c
constexpr uint32_t IO_SERIAL_DATA_BASE = 0x80000138;    // + 4c
constexpr uint32_t IO_SERIAL_ENABLE = 0x80000190;
constexpr uint32_t IO_SERIAL_STATUS = 0x80000194;
constexpr uint32_t IO_SERIAL_RX_EMPTY = 0x02;
constexpr uint32_t IO_SERIAL_TX_EMPTY = 0x08;
constexpr uint32_t IO_SERIAL_TX_ROOM = 0x20;
constexpr uint16_t IO_SERIAL_BIT_DIN = 0x20;        // digital input change
constexpr uint16_t IO_SERIAL_BIT_EXPANDER = 0x100;  // I/O expander scan

enum : uint8_t {
  IO_FLOW_EVENT_NONE = 0,
  IO_FLOW_EVENT_XON = 1,
  IO_FLOW_EVENT_XOFF = 2,
};

// (channel, bytes waiting, flow event, transmitter empty 0/1, FIFO room 0/1)
using SerialRxEventFn = void (*)(uint32_t channel, uint16_t count, uint8_t flow_event, uint32_t tx_empty,
                                 uint32_t tx_room);

struct SerialRxRing {
  SerialRxEventFn event;
  uint8_t* start;  // null: not in use
  uint8_t* last;
  uint16_t capacity;
  uint8_t* read;
  uint8_t* write;
  uint16_t count;
  uint8_t overflow;
  uint32_t channel;  // the call-back's argument
  uint8_t flow_on;
  uint8_t xon;
  uint8_t xoff;
  uint8_t flow_event;
};

enum : uint32_t {
  IO_SERIAL_RING_OK = 0,
  IO_SERIAL_RING_BAD_CONTROLLER = 2,
  IO_SERIAL_RING_IN_USE = 3,
  IO_SERIAL_RING_BAD_RANGE = 4,
};

// Log line codes.
enum : uint32_t {
  IO_SERIAL_LOG_SHADOW_NOT_ZERO = 1201,  // hook-up found the enable shadow set (shadow, 0)
  IO_SERIAL_LOG_SECOND_INIT = 1202,      // a second hook-up (0, 0)
  IO_SERIAL_LOG_RING_BEFORE_INIT = 1203, // ring registered before the hook-up (controller, 0)
  IO_SERIAL_LOG_COUNT_ABOVE = 1204,      // a ring count above its capacity (count, capacity)
};

// Hook-up, once from start-up; a second call is logged and changes nothing.
void io_SerialIrqInit();
// Clears the interrupt layer's zero-initialised state (the enable shadow and
// the hook-up flag). On the board the start-up code clears it between the
// early bring-up and the hook-up; the host start calls this in that place.
void io_SerialIrqZeroInit();
void io_SerialIrqEnable(uint16_t bits);
void io_SerialIrqDisable(uint16_t bits);
uint16_t io_SerialIrqShadow();

uint32_t io_SerialRingRegister(uint32_t controller, uint32_t channel, uint8_t* start, uint8_t* last,
                               SerialRxEventFn event);
void io_SerialRingRelease(uint32_t controller);
uint16_t io_SerialRingCount(uint32_t controller);
uint16_t io_SerialRingRead(uint32_t controller, void* dst, uint16_t max);
uint16_t io_SerialRingFlush(uint32_t controller);
void io_SerialRingSetFlowChars(uint32_t controller, uint8_t xon, uint8_t xoff);
void io_SerialRingClearFlowChars(uint32_t controller);
// The overflow flag (set by the interrupt routine when a byte found the ring full).
uint8_t io_SerialRingOverflow(uint32_t controller);

// The interrupt routine (on the board it runs from on-chip RAM).
uint32_t io_SerialIsr(uint32_t vector, uintptr_t data);

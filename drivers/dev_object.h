// Device objects: the one handle through which every byte-stream device (a
// UART channel, a buffer pipe, an IP socket, the Bluetooth serial pipe) is
// read, written and watched.
//
// A driver's object begins with an IoDevice head and points to the driver's
// constant IoDeviceOps table of 18 optional operations. Users call the io_Dev*
// accessors, never the table: each accessor checks the handle and the
// arguments, then calls the slot, or falls back to a default or stops the
// system when the driver left it empty (per slot, below).
//
// Handle checks: a null handle stops the system (0, 0); an empty slot marked
// fatal stops it (slot, 0). The magic is 0xAB1E
// while open and 0xDEAD once closed; device objects are tracking-heap blocks,
// so a stale handle reads the heap's fill pattern. A wrong magic stops the
// system for get configuration, cancel notification and port number (0xAB1E,
// magic found), and is logged and refused (0 or nothing) for every other
// accessor.
//
// Ownership: io_DevClose releases the driver object through slot 12 and
// clears the caller's handle. io_DevLink passes the driver a temporary copy
// of the handle list; a driver that needs the list keeps its own copy.
// Notification call-backs (slots 8 and 9) are one-shot and get the driver's
// user word (the device's context word).
#pragma once

#include <cstdint>

// A serial port's settings, always copied whole.
struct SerialPortConfig {
  uint32_t rate;         // rate code 0..11 (5: 19200 baud)
  uint32_t flow;         // 0 none, 1 XON/XOFF, 2 RTS/CTS
  uint8_t xon;
  uint8_t xoff;
  uint16_t hold_off_ms;  // transmit hold-off
};
constexpr SerialPortConfig IO_SERIAL_CONFIG_DEFAULT = {5, 0, 0x11, 0x13, 0};

constexpr uint16_t IO_DEV_MAGIC_OPEN = 0xAB1E;
constexpr uint16_t IO_DEV_MAGIC_CLOSED = 0xDEAD;
constexpr uint16_t IO_DEV_RX_NOTIFY_MAX = 600;
constexpr uint16_t IO_DEV_TX_NOTIFY_MAX = 1200;
constexpr uint16_t IO_DEV_TX_ALL_SENT = 0xFFFF;  // transmit notification: everything sent

using IoNotifyFn = void (*)(uint32_t user);

struct IoDevice;

struct IoDeviceOps {
  void (*get_config)(IoDevice* d, SerialPortConfig* out);                          // 0
  void (*set_config)(IoDevice* d, const SerialPortConfig* config);                 // 1
  uint16_t (*rx_count)(IoDevice* d);                                               // 2
  uint16_t (*tx_space)(IoDevice* d);                                               // 3
  uint16_t (*discard_rx)(IoDevice* d);                                             // 4
  uint16_t (*read)(IoDevice* d, void* dst, uint16_t max);                          // 5
  uint16_t (*write)(IoDevice* d, const void* src, uint16_t length);                // 6
  void (*cancel_notify)(IoDevice* d);                                              // 7
  void (*notify_rx)(IoDevice* d, uint16_t min, uint16_t timeout_ms, IoNotifyFn fn);  // 8
  void (*notify_tx)(IoDevice* d, uint16_t min, IoNotifyFn fn);                     // 9
  uint32_t (*port_number)(IoDevice* d);                                            // 10
  void (*set_event_callback)(IoDevice* d, IoNotifyFn fn);                          // 11
  void (*close)(IoDevice* d);                                                      // 12
  void (*set_hold_off)(IoDevice* d, uint16_t ms);                                  // 13
  uint16_t (*read_blocking)(IoDevice* d, void* dst, uint16_t length);              // 14
  uint16_t (*write_blocking)(IoDevice* d, const void* src, uint16_t length);       // 15
  void (*abort_waits)(IoDevice* d);                                                // 16
  void (*link)(IoDevice* d, IoDevice** handles, uint32_t count);                   // 17
};
static_assert(sizeof(IoDeviceOps) == 18 * sizeof(void*));

struct IoDevice {
  uint16_t magic;     // IO_DEV_MAGIC_OPEN or IO_DEV_MAGIC_CLOSED
  uint32_t context;   // the opener's word; for serial ports the logical port
  const IoDeviceOps* ops;
};

// Log line codes: a wrong magic (magic found, 0) per accessor, a call-back
// outside code (call-back, 0), an empty link list (0, 0) and a bad handle in
// a link list (index, magic or 0 for null).
enum : uint32_t {
  IO_DEV_LOG_SET_CONFIG_MAGIC = 1101,
  IO_DEV_LOG_RX_COUNT_MAGIC = 1102,
  IO_DEV_LOG_TX_SPACE_MAGIC = 1103,
  IO_DEV_LOG_DISCARD_MAGIC = 1104,
  IO_DEV_LOG_READ_MAGIC = 1105,
  IO_DEV_LOG_WRITE_MAGIC = 1106,
  IO_DEV_LOG_NOTIFY_RX_MAGIC = 1108,
  IO_DEV_LOG_NOTIFY_TX_MAGIC = 1109,
  IO_DEV_LOG_EVENT_CB_MAGIC = 1111,
  IO_DEV_LOG_CLOSE_MAGIC = 1112,
  IO_DEV_LOG_READ_BLOCKING_MAGIC = 1114,
  IO_DEV_LOG_WRITE_BLOCKING_MAGIC = 1115,
  IO_DEV_LOG_ABORT_MAGIC = 1116,
  IO_DEV_LOG_LINK_MAGIC = 1117,
  IO_DEV_LOG_LINK_EMPTY = 1118,
  IO_DEV_LOG_LINK_MEMBER = 1119,
  IO_DEV_LOG_CALLBACK_NOT_CODE = 1120,
};

void io_DevInit(IoDevice* d, uint32_t context, const IoDeviceOps* ops);

void io_DevGetConfig(IoDevice* d, SerialPortConfig* out);
void io_DevSetConfig(IoDevice* d, const SerialPortConfig* config);
uint16_t io_DevGetRxCount(IoDevice* d);
uint16_t io_DevGetTxSpace(IoDevice* d);
uint16_t io_DevDiscardRx(IoDevice* d);
uint16_t io_DevRead(IoDevice* d, void* dst, uint16_t max);
uint16_t io_DevWrite(IoDevice* d, const void* src, uint16_t length);
void io_DevCancelNotify(IoDevice* d);
// min above 600 stops the system (600, min).
void io_DevNotifyOnRx(IoDevice* d, uint16_t min, uint16_t timeout_ms, IoNotifyFn fn);
// min above 1200 other than 0xFFFF stops the system (1200, min).
void io_DevNotifyOnTxSpace(IoDevice* d, uint16_t min, IoNotifyFn fn);
uint32_t io_DevGetPortNumber(IoDevice* d);
void io_DevSetEventCallback(IoDevice* d, IoNotifyFn fn);
// Marks the handle closed (0xDEAD), lets the driver release its object and
// sets *handle to null. A null handle pointer or handle stops the system.
void io_DevClose(IoDevice** handle);
uint16_t io_DevReadBlocking(IoDevice* d, void* dst, uint16_t length);
uint16_t io_DevWriteBlocking(IoDevice* d, const void* src, uint16_t length);
void io_DevAbortWaits(IoDevice* d);
// Joins the listed devices (slot 17 of the first). A bad handle anywhere in
// the list (null or not open) is logged and refuses the whole link, so that
// no driver ever keeps a stale member; an empty list is logged and ignored.
void io_DevLink(IoDevice** handles, uint32_t count);

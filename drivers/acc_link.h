// Serial accessory link: a one-byte protocol with an accessory on the
// logical serial port that the port manager gives to owner 7.
//
// Bytes from the accessory (bit 7 set; others are ignored), by bits 5..4:
//   11  key report: 0xB0..0xBF pressed, 0xF0..0xFF released, low nibble the key
//   10  command acknowledge 0xA0..0xAF, 0xE0..0xEF: low two bits the command
//   0x  status 0x80..0x9F, 0xC0..0xDF: bit 6 set counts a failure; bit 6
//       clear with bits 4..2 = 2 is a connect, other values lose the link
// Bytes to the accessory: 0xC0 keep-alive every 500 ms until a connect,
// 0xA0 | nibble a command (resent every 100 ms until acknowledged), and the
// echo of each key report.
//
// All state changes run on the PERS task: the two timers send events
// 0x2401 (poll) and 0x2402 (command) there, the PERS handler passes those
// and 0x2403 and 0x2404 to the io_LinkMessage* calls, and every receive
// notification posts the receive step there. Open and close run on the
// port manager's task. Link loss and connects go to the notification
// target as plain events (value 0, 1); key reports as a 16-byte message
// {TaskMessage head, u32 key code, u32 pressed}, big-endian.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "drivers/dev_object.h"
#include "drivers/serial_port_manager.h"

constexpr uint32_t IO_PORT_OWNER_ACC_LINK = 7;

constexpr uint16_t IO_ACC_MSG_POLL = 0x2401;
constexpr uint16_t IO_ACC_MSG_COMMAND_TIMER = 0x2402;
constexpr uint16_t IO_ACC_MSG_DESIRED = 0x2403;  // {u32 nibble}
constexpr uint16_t IO_ACC_MSG_TARGET = 0x2404;   // {u32 task, u16 link event id, u16 key report id}
// The two messages the MMI engine sends to the PERS task for this link; no
// address, the fields from byte 8, big-endian:
//   0x2403 (the accessory light, 12 bytes): +8 u32 the light level 0..3;
//   0x2404 (the serial claim, 16 bytes): +8 u32 the target task, +12 u16 the
//          link event id, +14 u16 the key report id.
// e.g. 0x2404 to task 8 with 0x805D and 0x805C, from byte 8: 00 00 00 08 80 5D 80 5C
constexpr uint16_t IO_ACC_DESIRED_BYTES = 12;
constexpr uint32_t IO_ACC_DESIRED_AT_LEVEL = 8;
constexpr uint16_t IO_ACC_TARGET_BYTES = 16;
constexpr uint32_t IO_ACC_TARGET_AT_TASK = 8;
constexpr uint32_t IO_ACC_TARGET_AT_EVENT = 12;
constexpr uint32_t IO_ACC_TARGET_AT_KEY = 14;
static_assert(IO_ACC_DESIRED_AT_LEVEL == sizeof(TaskMessage) && IO_ACC_DESIRED_AT_LEVEL + 4 == IO_ACC_DESIRED_BYTES &&
              IO_ACC_TARGET_AT_TASK == sizeof(TaskMessage) && IO_ACC_TARGET_AT_EVENT == 12 &&
              IO_ACC_TARGET_AT_KEY + 2 == IO_ACC_TARGET_BYTES);

constexpr uint32_t IO_ACC_POLL_MS = 500;
constexpr uint32_t IO_ACC_COMMAND_MS = 100;
constexpr uint32_t IO_ACC_RATE_CODE = 1;      // 2400 baud
constexpr uint16_t IO_ACC_RX_MAX = 600;       // bytes read per receive step
constexpr uint8_t IO_ACC_KEEP_ALIVE = 0xC0;
constexpr uint8_t IO_ACC_COMMAND = 0xA0;
constexpr uint8_t IO_ACC_MISS_LIMIT = 3;      // polls without a connect before link loss
constexpr uint8_t IO_ACC_STATUS_LIMIT = 3;    // failure statuses before link loss
constexpr uint8_t IO_ACC_CONNECT = 2;         // status bits 4..2
constexpr uint16_t IO_ACC_KEY_REPORT_SIZE = 16;

enum : uint8_t {
  IO_ACC_MODE_IDLE = 0,
  IO_ACC_MODE_KEEP_ALIVE_SENT = 1,
  IO_ACC_MODE_CONNECTED = 2,
};

// Log line codes.
enum : uint32_t {
  // A byte the device did not take (an accessory holding flow control
  // fills the transmit ring): dropped, the timers send again (byte, 0).
  IO_ACC_LOG_SHORT_WRITE = 2801,
  IO_ACC_LOG_SHORT_MESSAGE = 2802,  // a PERS message without its payload (id, size)
};

uint32_t io_AccLinkOpen(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
void io_AccLinkClose(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
extern const PortOwnerOps g_io_AccLinkPortOps;  // {io_AccLinkOpen, io_AccLinkClose}

void io_AccLinkSend(uint8_t b);
void io_AccLinkCommand(uint8_t nibble);

// PERS task messages.
void io_LinkMessage2401(TaskMessage* m);
void io_LinkMessage2402(TaskMessage* m);
void io_LinkSetMode2403(uint32_t nibble);
void io_LinkMessage2404(TaskMessage* m);

// Diagnostics and tests.
struct AccLinkState {
  uint8_t port;          // 11 when closed
  uint8_t mode;
  uint32_t desired;
  uint8_t command_pending;
  uint8_t misses;
  uint8_t status_count;
  uint8_t key_state;
  uint8_t last_key;
  uint32_t target_task;
  uint16_t link_event_id;
  uint16_t key_report_id;
};
AccLinkState io_AccLinkState();

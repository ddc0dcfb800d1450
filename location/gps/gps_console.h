// The GPS receiver on the test console: command 343 hands the receiver's
// port (logical port 2) to the console and back, forwarding what the
// receiver sends (NMEA lines as text, UBX frames as bytes; with option 2
// UBX only); 344 sends one of 18 prepared UBX commands or raw bytes; 342
// reads the receiver's navigation settings (CFG-NAV5) and reports them or
// writes one of them back.
//
// Tasks: the command handlers and the notification work run on the PERS
// task; the port operations (owner 6) run on the port manager's task. The
// notifications only post their work to the PERS task.
//
// One command (342 or 344) may be pending at a time; it ends when its frame
// was written (cctm_UbxSendComplete). A 342 captures the next CFG-NAV5 frame
// from the receiver (frames of another class and id are forwarded but not
// captured) and then reports it, or writes it back with one field changed.
#pragma once

#include <cstdint>

#include "drivers/dev_object.h"
#include "drivers/serial_port_manager.h"
#include "test_console/command_parser.h"

constexpr uint32_t GPS_CONSOLE_OWNER = 6;
constexpr uint8_t GPS_CONSOLE_PORT = 2;
constexpr uint32_t GPS_CMD_NAV5 = 103;     // console 342
constexpr uint32_t GPS_CMD_FORWARD = 104;  // console 343
constexpr uint32_t GPS_CMD_UBX = 105;      // console 344
constexpr uint32_t GPS_CONSOLE_RATE = 3;
constexpr uint16_t GPS_CONSOLE_RX_MIN = 20;
constexpr uint16_t GPS_CONSOLE_RX_MS = 200;
constexpr uint16_t GPS_CONSOLE_RAW_MAX = 128;
constexpr uint16_t GPS_CONSOLE_CAPTURE = 64;
constexpr uint16_t GPS_CONSOLE_MON_HW = 78;
constexpr uint16_t GPS_CONSOLE_REPLY_BYTES = 128;  // forwarded bytes per reply
constexpr uint8_t GPS_CONSOLE_PENDING_NONE = 0xFF;
constexpr uint8_t GPS_CONSOLE_PENDING_RAW = 0xFE;
constexpr uint8_t GPS_CONSOLE_NAV5_POLL = 13;  // the prepared CFG-NAV5 poll
constexpr uint32_t GPS_UBX_TEST_COMMANDS = 18;
constexpr uint16_t GPS_NAV5_FRAME = 44;

constexpr char GPS_CONSOLE_SWITCH_HINT[] = "Use '343 <1 | 2>' to switch GPS to CCTM console.";

// One prepared command of 344: its help line and its frames, checksums included.
struct UbxTestCommand {
  const char* help;
  const uint8_t* bytes;
  uint8_t length;
};
const UbxTestCommand* gps_UbxTestCommand(uint32_t option);  // null above 17

enum GpsConsoleLogCode : uint32_t {
  GPS_CONSOLE_LOG_NULL = 9370,          // a handler called without command or reply (command null, reply null)
  GPS_CONSOLE_LOG_NO_DEVICE = 9371,     // the port opened without a device, or closed for another one
  GPS_CONSOLE_LOG_EMPTY_FRAME = 9372,   // a command without bytes (pending, 0)
  GPS_CONSOLE_LOG_STATUS = 9373,        // a notification with another status (status, 0)
  GPS_CONSOLE_LOG_SHORT_WRITE = 9374,   // a frame written short (written, length)
  GPS_CONSOLE_LOG_TEXT_FULL = 9375,     // an NMEA character that no longer fits the reply text
};

// The notification status the work is posted with: data or space there.
constexpr uint32_t GPS_CONSOLE_NOTIFY_READY = 2;

void cctm_Cmd342(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd343(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd344(ConsoleCommand* command, ConsoleReply* reply);

extern const PortOwnerOps cctm_GpsPortOps;
uint32_t cctm_GpsPortOpen(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
void cctm_GpsPortClose(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
void cctm_GpsForward(uint32_t status);
void cctm_UbxSendComplete(uint32_t status);
void cctm_Nav5Report();
void cctm_Nav5Set();

// Test support: the pending command (0xFF none) and a fresh state.
uint8_t cctm_GpsPending();
void cctm_GpsConsoleTestReset();

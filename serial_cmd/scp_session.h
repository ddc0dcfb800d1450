// Serial command session: the protocol's hold on one logical serial port,
// the assembly of received bytes into command lines, their validation and
// dispatch through the command table, and the frame every reply and report
// is sent in.
//
// Tasks: everything runs on the PERS task (11) except scp_SessionOpen, which
// the port manager runs on SISCM_LOW_LATENCY (10); the receive notification
// and the timers only post to PERS.
//
// Ownership: the session is one tracking-heap object, created by the owner's
// open and freed on PERS after the owner's release (scp_SessionClosePost);
// one module pointer refers to it (scp_GetSession, null while the protocol
// owns no port). Payloads passed to scp_SendMessage and scp_WritePort stay
// the caller's; a frame is built in a heap block of its own, written once and
// freed before the call returns.
//
// Frame (every reply and report; bytes as sent):
//   offset  size  content
//   0       1     type character
//   1       2     payload length, two uppercase hex digits
//   3       len   payload
//   3+len   2     checksum: two uppercase hex digits of the two's complement
//                 of the 8-bit sum of bytes 0 .. 2+len
//   5+len   1-2   "\r", or "\r\n" with the CRLF option (0x10932)
// Example: the error reply for an unknown letter is "e03001A7\r" (e 0 3 0 0
// 1 sum to 0x59, two's complement 0xA7), followed by the idle marker ".".
// A host line has the same layout without the CRLF option; its length
// digits must equal the payload length.
//
// Result codes of every command handler: SCP_RESULT_*. A nonzero result is
// answered with the error frame "e" "0" + two decimal digits, then ".".
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/upcalls.h"
#include "drivers/serial_port_manager.h"
#include "messages/pers.h"

// The session object. The firmware keeps it in a 216-byte heap block with
// 32-bit pointers; on the host the pointer widens it, so only the field order
// is pinned here, not the size.
struct ScpSession {
  uint8_t prefix_count;        // prefix characters before each frame in transparent mode; always 3
  char prefix_char;            // '+', or the first payload character of the t command
  IoDevice* device;            // the port's device
  uint32_t port;               // logical port 0..10
  char line[180];              // the command line being assembled
  uint16_t line_length;        // characters held in line (0 = no line started)
  uint32_t start_mode;         // 0 line, 1 transparent from the start, 3 transparent on activation
  uint8_t transparent;         // 1 while transparent data mode is active
  uint8_t escape_disabled;     // 0x10911: the escape sequence is not recognised
  uint8_t checksum_tolerant;   // set by "f*", cleared by "f!"
  uint8_t reports_suppressed;  // unsolicited reports withheld in transparent mode (1 at creation)
  uint8_t data_request;        // passed with each transparent data hand-over
  uint8_t no_drop;             // frames are sent even without transmit space
  uint8_t crlf;                // 0x10932: frames end with CR LF
  uint8_t pers_running;        // pers_IsRunning at creation
};

constexpr uint32_t SCP_PORT_OWNER = 4;
constexpr uint32_t SCP_LINE_MAX = 180;
constexpr uint32_t SCP_PREFIX_COUNT = 3;
constexpr uint16_t SCP_RX_READ_MAX = 600;           // bytes read and dropped per pass while not active
constexpr uint16_t SCP_RX_INACTIVE_TIMEOUT_MS = 400;
constexpr uint16_t SCP_RX_TRANSPARENT_TIMEOUT_MS = 10;
constexpr uint16_t SCP_GUARD_TIME_MS = 933;
constexpr uint32_t SCP_ACTIVATION_DELAY_MS = 500;   // start mode 3: transparent after activation
constexpr uint32_t SCP_FRAME_SPACE_EXTRA = 8;       // transmit space wanted beyond the payload
constexpr uint32_t SCP_FRAME_PAYLOAD_MAX = 0xFF;    // two hex length digits

enum ScpStartMode : uint32_t {
  SCP_START_LINE = 0,
  SCP_START_TRANSPARENT = 1,
  SCP_START_ON_ACTIVATION = 3,
};

enum ScpResult : uint32_t {
  SCP_RESULT_OK = 0,
  SCP_RESULT_UNKNOWN = 1,      // unknown or unavailable command
  SCP_RESULT_CHECKSUM = 2,     // checksum or frame error
  SCP_RESULT_FORMAT = 3,       // bad length, format or value
  SCP_RESULT_BUSY = 5,         // the radio is in a conflicting state
  SCP_RESULT_NOT_ALLOWED = 6,  // protocol or radio not in the needed state
  SCP_RESULT_BAND = 7,         // frequency outside the permitted bands
};

// Messages and events.
constexpr uint16_t SCP_MSG_PORT_ACTIVE = 0x2C2E;   // services start: the port may be used
constexpr uint16_t SCP_MSG_PORT_CHANGE = MSG_ID_START_MODE;  // messages/pers.h: value 1, port 0 back to the protocol
constexpr uint16_t SCP_MSG_ZONE_SELECT = MSG_ID_ZONE_SELECT;  // messages/pers.h
constexpr uint16_t SCP_MSG_ZONE_RESULT = MSG_ID_ZONE_RESULT;  // messages/pers.h
constexpr uint16_t SCP_MSG_HEX_DUMP = 0x2C07;      // word 8: byte count, the bytes at 12
constexpr uint16_t SCP_MSG_CP_MODE = 0x1816;       // 12 bytes to CP: byte 8 transparent flag

// Log line codes (aux words in brackets).
enum : uint32_t {
  SCP_LOG_SHORT_WRITE = 17101,     // a port write fell short (missing bytes, length)
  SCP_LOG_START_MODE = 17102,      // a start mode other than 0, 1, 3 taken as 0 (mode, port)
  SCP_LOG_LENGTH_DIGITS = 17103,   // an a/s line's length digits do not parse (line length, letter)
  SCP_LOG_FRAME_TOO_LONG = 17104,  // a frame payload above 255 bytes was not sent (length, type)
  SCP_LOG_SHORT_MESSAGE = 17105,   // a translator row's message is too short (id, size)
  SCP_LOG_REPORT_CODE = 17106,     // an unknown report type code (code, 0)
  SCP_LOG_UNSUPPORTED = 17107,     // the y command (payload length, 0)
  SCP_LOG_UNIT_ID_WRITE = 17108,   // f setting F: the unit id write failed, nothing committed (status, network)
};

// One row of the command table. A handler gets the payload length L (checked
// against min..max) and the payload (L bytes, not terminated) and returns a
// result code.
using ScpCommandFn = uint32_t (*)(ScpSession* session, uint16_t length, const char* payload);
struct ScpCommandRow {
  char letter;
  uint32_t idle_marker;  // 1: write the idle marker after a successful handler
  uint32_t min;
  uint32_t max;
  ScpCommandFn handler;  // null: answered as an unknown command (1)
};

// The port owner's operations (owner 4): open = scp_SessionOpen, release =
// scp_SessionClosePost.
extern const PortOwnerOps scp_PortOps;
uint32_t scp_SessionOpen(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
void scp_SessionClosePost(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);

// The protocol's entry for PERS messages: the PERS hub hands over every
// message it does not handle itself; only ids 0x1C00-0x1FFF and
// 0x2C00-0x2FFF act. The message stays the caller's.
void scp_OnPersMessage(TaskMessage* m);

// Receiving: the device's notification posts scp_ReceiveData to PERS.
void scp_RxReadyNotify(uint32_t port);
void scp_ReceiveData(uint32_t port);

// Line processing (the line without its CR); returns a result code.
uint32_t scp_LineProcess(ScpSession* session, uint16_t length, const char* line);

// Output. Each does nothing without a session; frames, the idle marker and
// error replies are also withheld while the remote control session is active.
void scp_SendMessage(ScpSession* session, char type, uint16_t length, const char* payload);
void scp_SendIdleMarker(ScpSession* session);  // "." unless transparent
void scp_SendLineEnd(ScpSession* session);
// The device write under all of them (and the remote session's frames);
// returns the bytes the device took (all of them without a device).
uint16_t scp_PortWrite(ScpSession* session, const char* data, uint16_t length);
void scp_SendErrorReply(ScpSession* session, uint8_t digit, uint32_t code);

// Applies the line-mode (0) or transparent-mode (1) port settings of the
// codeplug to the device.
void scp_PortConfigure(IoDevice* device, uint8_t transparent);

// The module state the other serial command modules read.
struct ScpConfig {
  uint8_t transparent_allowed;  // 0x10900
  uint8_t xon;                  // 0x10901
  uint8_t xoff;                 // 0x10902
  uint8_t line_rate;            // 0x1090A
  uint8_t line_flow;            // 0x1090B
  uint8_t transparent_rate;     // 0x1090C
  uint8_t transparent_flow;     // 0x1090D
  uint32_t port_change_report;  // 0x10910: 0 sends report 31 on a port change in line mode
  uint8_t option_a;             // 0x1091A
  uint8_t deliver_on_arrival;   // 0x1091B
  uint8_t data_option_c;        // 0x1091C
  uint8_t data_option_d;        // 0x1091D
  uint8_t payload_only;         // 0x1092B
  uint16_t hold_value;          // 0x1092D
};
const ScpConfig* scp_Config();
ScpConfig* scp_ConfigEdit();  // the options the f command switches
bool scp_PortActive();
// The transparent data state (0..4).
uint32_t scp_DataStateGet();
void scp_DataStateSet(uint32_t state);
// The receive notification's time-out and minimum, and arming it with them.
void scp_RxModeSet(uint16_t timeout_ms, uint16_t min);
void scp_RxArm(ScpSession* session);
// Arms it to fire on the next byte beyond the `waiting` ones (or at the
// time-out), so that arrivals are seen while the bytes waiting stay unread.
// With the port full nothing is armed (no byte can arrive).
void scp_RxArmAbove(ScpSession* session, uint16_t waiting);

// A hook set at start-up to its real step: puts fn (null: the real step) in
// its place and returns what was there. The setters of the session's and the
// reports' hooks (their test headers) use it.
template <class Fn>
Fn scp_HookSwap(Fn* hook, Fn fn, Fn real) {
  const Fn before = *hook;
  *hook = fn != nullptr ? fn : real;
  return before;
}

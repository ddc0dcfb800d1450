// Framed serial link: messages between the radio and an attached device over
// one logical serial port (owner 15), in three layers.
//
// Framing. Every frame, bytes in order:
//   OFFSET SIZE FIELD
//   0      1    0xDE
//   1      1    0xED
//   2      1    control: sequence number in bits 7..4, kind in bits 3..0
//   3      1    payload length n, 0..106
//   4      1    header check: low byte of CRC-16/GSM (sys_Crc16) over bytes 2, 3
//   5      n    payload
// Kinds: 0 data channel 0, 1 data channel 1, 3 acknowledgement (sequence of
// the frame acknowledged), 4 negative acknowledgement, 5 poll (sequence 0)
// or poll answer (sequence 1); others are only signs of life. A data payload
// is a tag field (w1 bytes), a check field (w2 bytes), then the user data;
// both fields little-endian. The check is CRC-16/GSM over the whole payload
// with the check field zeroed (w2 = 1 keeps the low byte). Channel 0 uses
// widths 2 and 2, channel 1 widths 1 and 1.
// Example: an acknowledgement of sequence 2 is DE ED 23 00 xx, xx the low
// byte of sys_Crc16({0x23, 0x00}).
//
// One frame is in flight at a time: a 30 ms acknowledgement timer, up to 15
// resends, then the link is lost. A 1000 ms period timer tracks liveness:
// the link is up in the first period in which a good frame was heard and is
// lost after silent periods; a poll goes out in each period without a frame
// other than a poll answer. Losing the link empties the transmit queue and
// restarts the sequence numbers as at opening (the first data frame after
// it carries 2, and a first frame numbered as the last one heard before the
// loss is not a repeat).
//
// Message layer (channel 0): tag 1 hello, 2 hello answer carrying the
// 12-byte identity block {u32 identity CRC, u32 message-set CRC, u8 1, 3
// zero bytes} (big-endian), 3 reset, 4 + t message type t with its fixed
// length (kLinkTypeLengths). State 0 not started, 1 hello sent, 2 up,
// 3 reset by the peer, 4 the peer speaks another message set.
//
// Channel 1 tunnels 16-bit word blocks between the peer and the DSP
// (opcode 157 one way, DSP message 78 the other; message 79 the status).
//
// Tasks: every state change runs on the CP task; device notifications and
// timers only post there. io_LinkOpen and io_LinkClose run on the port
// manager's task; io_LinkSend and io_LinkSendMessage may run on any task and
// post a heap copy of the data, which the queue owns until the frame is
// acknowledged or the queue is emptied. Handlers get data valid for the call.
#pragma once

#include <cstdint>

#include "drivers/dev_object.h"
#include "drivers/serial_port_manager.h"

constexpr uint32_t IO_PORT_OWNER_FRAMED_LINK = 15;

constexpr uint8_t IO_LINK_SYNC1 = 0xDE;
constexpr uint8_t IO_LINK_SYNC2 = 0xED;
constexpr uint32_t IO_LINK_HEADER = 5;
constexpr uint32_t IO_LINK_PAYLOAD_MAX = 106;          // receive buffer; longer frames are damaged
constexpr uint32_t IO_LINK_FRAME_MAX = IO_LINK_HEADER + IO_LINK_PAYLOAD_MAX;
constexpr uint16_t IO_LINK_DATA_MAX = 100;             // user bytes per frame
constexpr uint32_t IO_LINK_ACK_MS = 30;
constexpr uint32_t IO_LINK_PERIOD_MS = 1000;
constexpr uint32_t IO_LINK_HELLO_MS = 1000;
constexpr uint32_t IO_LINK_TUNNEL_MS = 1000;
constexpr uint8_t IO_LINK_RETRY_LIMIT = 14;            // a timeout with more retries than this loses the link
constexpr uint8_t IO_LINK_SILENCE_PERIODS = 2;         // countdown set by a period in which a frame was heard
constexpr uint32_t IO_LINK_QUEUE_START = 2;            // entries; grows by 2
// Bound of the transmit queue: a peer that acknowledges slowly would
// otherwise let senders exhaust the heap. A send that finds it full is
// dropped, logged and counted.
constexpr uint32_t IO_LINK_QUEUE_MAX = 32;
constexpr uint32_t IO_LINK_RX_STEP_MAX = 600;          // bytes read per receive step before it posts itself again
constexpr uint8_t IO_LINK_TYPES = 25;                  // message types 0..25
constexpr uint16_t IO_LINK_MESSAGE_MAX = 64;
constexpr uint32_t IO_LINK_IDENTITY_SIZE = 12;

enum : uint8_t {
  IO_LINK_KIND_DATA0 = 0,
  IO_LINK_KIND_DATA1 = 1,
  IO_LINK_KIND_ACK = 3,
  IO_LINK_KIND_NAK = 4,
  IO_LINK_KIND_POLL = 5,
};

enum : uint8_t {
  IO_LINK_RX_STOPPED = 0,
  IO_LINK_RX_HUNT = 1,
  IO_LINK_RX_HEADER = 2,
  IO_LINK_RX_PAYLOAD = 3,
};

enum : uint8_t {
  IO_LINK_MSG_NOT_STARTED = 0,
  IO_LINK_MSG_HELLO_SENT = 1,
  IO_LINK_MSG_UP = 2,
  IO_LINK_MSG_RESET = 3,
  IO_LINK_MSG_OTHER_SET = 4,
};

enum : uint32_t {
  IO_LINK_MSG_TAG_HELLO = 1,
  IO_LINK_MSG_TAG_ANSWER = 2,
  IO_LINK_MSG_TAG_RESET = 3,
  IO_LINK_MSG_TAG_TYPE0 = 4,  // tag of message type t: 4 + t
};

// Result codes.
enum : uint32_t {
  IO_LINK_OK = 0,
  IO_LINK_ALREADY_OPEN = 1,
  IO_LINK_NOT_RUNNING = 100,
  IO_LINK_DOWN = 101,
  IO_LINK_TOO_LONG = 102,
  IO_LINK_DATA_WITHOUT_LENGTH = 103,  // length 0 with data
  IO_LINK_LENGTH_WITHOUT_DATA = 104,  // data missing for a length
  IO_LINK_NO_HANDLER = 105,
  IO_LINK_CHANNEL_TAKEN = 107,
  IO_LINK_BAD_CHANNEL = 108,
  IO_LINK_CHANNEL_UNUSED = 109,
  IO_LINK_MSG_NOT_STARTED_RESULT = 200,
  IO_LINK_MSG_HELLO_PENDING = 201,
  IO_LINK_MSG_PEER_RESET = 202,
  IO_LINK_MSG_TYPE_TOO_LONG = 203,
  IO_LINK_MSG_BAD_STATE = 204,
  IO_LINK_MSG_OTHER_SET_RESULT = 205,
  IO_LINK_MSG_STARTED = 206,
  IO_LINK_MSG_BAD_TYPE = 207,
  IO_LINK_MSG_REFUSED = 208,
};

// Log line codes.
enum : uint32_t {
  IO_LINK_LOG_SHORT_HEADER = 2601,   // header read short (wanted, got)
  IO_LINK_LOG_SHORT_PAYLOAD = 2602,  // payload read short (wanted, got)
  IO_LINK_LOG_SHORT_WRITE = 2603,    // a frame written short and dropped (frame bytes, written)
  IO_LINK_LOG_QUEUE_FULL = 2604,     // a send dropped at the queue bound (channel, drops so far)
  IO_LINK_LOG_CLOSE_OTHER = 2605,    // close without the link running on that device (0, 0)
  IO_LINK_LOG_UNREGISTER = 2606,     // unregister of a channel above 1 or of another handler (channel, 0)
  IO_LINK_LOG_MSG_STATE = 2607,      // message send in an unknown state (state, type)
  IO_LINK_LOG_SHORT_ANSWER = 2608,   // hello answer under 12 bytes, ignored (length, 0)
  IO_LINK_LOG_TUNNEL_TWICE = 2609,   // tunnel turned on while on (0, 0)
  IO_LINK_LOG_TUNNEL_REFUSED = 2610, // DSP block refused by the link (result, tag)
  IO_LINK_LOG_TUNNEL_OFF = 2611,     // DSP block while the tunnel is off (tag, word count)
};

// Channel handler: data is null when length is 0.
using LinkChannelHandler = void (*)(uint32_t tag, uint16_t length, const uint8_t* data);
// Status call-back and message-layer handler: *link_up non-zero when up.
using LinkStatusFn = void (*)(const uint8_t* link_up);
// Receive handler of one message type: the payload of the type's length.
using LinkTypeHandler = void (*)(const uint8_t* payload, uint16_t length);

// Payload length of each message type, index 0..25. The hello's message-set
// word covers types 1..25 only (type 0 joined later; peers check the word).
extern const uint16_t kLinkTypeLengths[IO_LINK_TYPES + 1];

// The start calls (IO_HI start and PERS start): puts the DSP tunnel's
// entries in place for DSP messages 78 and 79. Repeating it is harmless.
void io_FramedLinkStart();

uint32_t io_LinkOpen(IoDevice* device);
void io_LinkClose(IoDevice* device);
extern const PortOwnerOps g_io_LinkPortOps;  // {open, close} wrappers of the two above

uint32_t io_LinkRegisterChannel(LinkChannelHandler handler, uint8_t channel, uint8_t tag_width, uint8_t check_width);
void io_LinkUnregisterChannel(LinkChannelHandler handler, uint8_t channel);
void io_LinkSetStatusCallback(LinkStatusFn fn);
uint32_t io_LinkSend(uint8_t channel, uint32_t tag, uint16_t length, const uint8_t* data);

uint32_t io_LinkSetHandler(LinkStatusFn handler);
uint32_t io_LinkSendMessage(uint8_t type, const uint8_t* payload);
// Fills the receive table's handler of one type (1..25; others stop the
// system): the services that own the types install theirs at start. A type
// without a handler is ignored when it arrives.
void io_LinkSetTypeHandler(uint8_t type, LinkTypeHandler handler);

// Notices of the link's user that the device on the link came up or went
// down (the accessory link start sends them on each change); kept as a flag
// that io_LinkStats reports.
void io_LinkDeviceUp();
void io_LinkDeviceDown();

void io_LinkTunnelOn();
void io_LinkTunnelOff();
// DSP message 78: u16 tag, u16 word count (0..20), the words, big-endian.
void io_LinkTunnelFromDsp(const uint8_t* block);
// DSP message 79: the tunnel status word.
void io_LinkTunnelStatusFromDsp(const uint16_t* status);

// Alternative transport (the Bluetooth serial bridge): with flags
// IO_LINK_TRANSPORT_ALT and a send operation the link's frames go to that
// operation, one at a time (each copied out before the call returns; the next
// waits for io_LinkFrameSendDone, up to IO_LINK_TRANSPORT_FRAMES queued, a
// frame beyond that dropped and counted), and its receive side reads the
// bytes io_LinkFrameReceive puts into the transport's buffer
// (IO_LINK_TRANSPORT_RX bytes; overflow dropped and counted) instead of the
// port. Flags 0 and null restore the port (both buffers emptied). The link
// itself still runs only while a port is open on it: io_LinkFrameReceive
// does nothing without one. Any task; the state changes under the scheduler
// lock and the receive and transmit steps run on the CP task.
constexpr uint16_t IO_LINK_TRANSPORT_ALT = 0x80;
constexpr uint32_t IO_LINK_TRANSPORT_RX = 512;
constexpr uint32_t IO_LINK_TRANSPORT_FRAMES = 8;
using LinkTransportSend = void (*)(const uint8_t* data, uint16_t length);
void io_LinkFrameSetTransport(uint16_t flags, LinkTransportSend send);
void io_LinkFrameReceive(const uint8_t* data, uint16_t len);
void io_LinkFrameSendDone();

// Diagnostics and tests.
struct LinkStats {
  uint8_t rx_state;
  uint8_t link_up;
  uint8_t msg_state;
  uint8_t tx_seq;
  uint8_t last_rx_seq;
  uint8_t waiting;
  uint8_t tunnel_on;
  uint8_t device_up;        // io_LinkDeviceUp / io_LinkDeviceDown
  uint32_t queued;          // entries in the transmit queue
  uint32_t queue_drops;     // sends dropped at the queue bound
  uint32_t identity_crc;
  uint32_t message_set_crc;
  uint32_t transport_drops;  // bytes or frames the alternative transport dropped
};
LinkStats io_LinkStats();

// Hex line channels: byte messages carried over a serial port as lines of
// hexadecimal text (the structured event log's stream is the one owner).
//
// Receive: characters are assembled into a line (hex digits of either case;
// a CR or "#" ends it; anything else is skipped); a line of an even number
// of digits is decoded (first digit the high nibble) into a new heap block
// handed to the line call-back, an odd one is dropped. A line holds at most
// 4096 digits: the next character ends it and is itself lost. At most 600
// waiting bytes are read per pass on PERS; more waiting bytes are read in a
// further pass posted behind the other work.
//
// Send: requests are queued (at most 20 waiting; the 21st is refused through
// the accept call-back and its block freed), hex-encoded unless raw ("0aff"
// and a CR for 0x0A 0xFF), and written as the port's transmit buffer takes
// them; a written block is freed by the channel.
//
// Tasks: everything on PERS; the device notifications only post the port
// number there. Channels (at most 11, one per device) live for the rest of
// the run; a second registration for a device takes over its call-backs.
#pragma once

#include <cstdint>

#include "drivers/upcalls.h"

constexpr uint32_t PD_HEX_CHANNELS = 11;
constexpr uint32_t PD_HEX_LINE_MAX = 4096;    // digits held per line
constexpr uint32_t PD_HEX_QUEUE_LIMIT = 20;   // sends waiting per channel
constexpr uint16_t PD_HEX_READ_CHUNK = 600;   // bytes read per receive pass

struct PdHexTxEntry {
  uint8_t* data;
  uint32_t length;
  uint32_t written;
};

struct HexLineChannel {
  IoDevice* device;
  uint32_t queue_limit;
  char line[PD_HEX_LINE_MAX];
  PdLineFn line_fn;
  PdAcceptFn accept_fn;
  PdHexTxEntry fifo[PD_HEX_QUEUE_LIMIT];  // ring: fifo_head is the oldest
  uint32_t fifo_head;
  uint32_t fifo_count;
  PdLine received;  // block: the line buffer while assembling; length: digits held
};

// pd_HexChannelSend from any task: posted to PERS.
void pd_HexChannelSendPost(const PdHexSend* send);

// PERS task.
void pd_HexChannelRegister(const PdHexChannel* channel);
// One character into the channel's line assembler.
void pd_HexLineFeed(HexLineChannel* channel, char c);
// The device notifications' work on PERS (the port number they carry).
void pd_HexChannelReceive(uint32_t port);
void pd_HexChannelTransmit(uint32_t port);

// Test support: the channel of a device (null when none); counts of lines
// delivered and dropped (odd) since start and the largest read; forgetting
// every channel (a second start in one process: the earlier heap's records
// are dropped).
HexLineChannel* pd_HexChannelOf(const IoDevice* device);
struct PdHexCounts {
  uint32_t delivered;
  uint32_t dropped;
  uint32_t largest_read;  // bytes taken from a device in one pass
};
PdHexCounts pd_HexCounts();
void pd_HexChannelTestReset();

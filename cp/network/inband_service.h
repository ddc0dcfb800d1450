// The in-band data service: the PERS-task side of the in-band tone data modem
// (cp/network/inband_modem.h). It owns the 600-byte data buffer the modem
// fills (300 words), steers the modem with CP messages, and turns received
// frames into deliveries: raw bytes to the serial command port in command
// mode, short and long (location) packets to the data packet path, and
// acknowledgements of sent packets. The profile area of the service block is
// the network context's (cp/network/service_block.h).
//
// Service mode (field 0x1450A, 0..4; 4 when instance 1 is closed):
//   long packets in 1 and 4, typed packets in 2..4, short packets in 0 and 3.
//
// Frame message 0x0C25 from the modem (cp/network/network_messages.h): the
// buffer's attach handle, u8 addressed, u16 word count, i16 channel. Addressed frames: selection (the
// SIBT selection in use or the modem's broadcast selection), byte count,
// data, check word; frames not addressed start at the byte count. Only the
// words the message carries are read: a byte count above them is cut to
// them. The selections are read from the CP side's single words.
//
// PERS message 0x1C48, the status report (pers/core/service_result.h): to
// node 4 port 2, status 3 (flag set) or 2, result 6, the rest 0.
//
// Handlers run on the PERS task; the senders post to the CP task from any
// task. Start with instance 1 closed: logged, the buffer still attached, the
// two start words 0.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/network/inband_modem.h"

constexpr uint32_t CP_INBAND_BUFFER_BYTES = 600;
constexpr uint16_t CP_INBAND_BUFFER_WORDS = 300;
constexpr uint16_t CP_MSG_INBAND_STATUS = 0x1C48;  // its layout: pers/core/service_result.h
constexpr uint32_t CP_INBAND_FRAME_WORDS = 24;  // the frame copy
constexpr uint32_t CP_INBAND_RAW_MAX = 46;      // bytes of one frame
constexpr uint32_t CP_SCP_EVENT_INBAND_ACK = 29;

// CP messages the service sends the modem (bodies: cp/network/inband_modem.h),
// and PERS events.
enum : uint16_t {
  CP_MSG_MODEM_STOP = 0x1815,  // body: u8 active
  CP_MSG_MODEM_NOP = 0x1816,   // body: u8
  CP_MSG_MODEM_ATTACH = 0x1817,
  CP_MSG_MODEM_FLAGS = 0x1819,  // body: u8 preamble request, u8 broadcast accept
  CP_EVT_MODEM_INHIBIT_ON = 0x181A,
  CP_EVT_MODEM_INHIBIT_OFF = 0x181B,
  CP_EVT_MODEM_HOLD_ON = 0x181C,
  CP_EVT_MODEM_HOLD_OFF = 0x181D,
  CP_EVT_INBAND_IDLE = 0x2C50,
  CP_EVT_INBAND_READY = 0x2C51,
};

// Log codes.
enum : uint32_t {
  CP_LOG_INBAND_CLOSED = 5645,      // start with instance 1 closed (0, 0)
  CP_LOG_INBAND_FRAME_LONG = 5646,  // a frame message of more than 26 words (count, 0)
  CP_LOG_INBAND_COUNT_CUT = 5647,   // a byte count above the words carried (count, words)
  CP_LOG_INBAND_SHORT_MSG = 5648,   // a frame message shorter than its record (size, 0)
  CP_LOG_INBAND_FRAME_HANDLE = 5649,  // a frame naming a buffer by a handle that names nothing (handle, count)
};

// Start-up, settings and the service mode.
void cp_InbandServiceStart();
void cp_InbandSettingsLoad();
void cp_InbandModeLoad();
bool cp_InbandModeLongOk();   // 1 or 4
bool cp_InbandModeTypedOk();  // 2, 3 or 4
bool cp_InbandModeOff();      // 0
bool cp_InbandModeIs1();      // 1
bool cp_InbandModeShortOk();  // 0 or 3
uint16_t cp_InbandModeGet();

// The short data bridge's settings and notices (PERS task): kept here, read
// by no step of the in-band service. No frame form is refused and the service
// index a transmit descriptor carries is 0; the receive notices are counted.
struct CpChannelServiceBridge {
  uint8_t flag_c, flag_d;
  uint32_t field14513;
  uint8_t field10906_zero, field10915_set;
  uint8_t mode;
  uint32_t rx_notices, rx_indications, rx_reports;
};
void cp_ChannelServiceSettingsSet(uint8_t flagC, uint8_t flagD, uint32_t field14513, uint8_t field10906Zero,
                                  uint8_t field10915Set);
void cp_ChannelServiceModeSet(uint8_t mode);
bool cp_ChannelServiceRefusesForm(uint32_t form);  // 1 the one-byte status form, 2 a plain send of kind 0
uint32_t cp_ChannelServiceIndex();
void cp_ChannelServiceRxNotice();
void cp_ChannelServiceRxIndication();
void cp_ChannelServiceRxReport();
CpChannelServiceBridge cp_ChannelServiceBridgeGet();
void cp_ChannelServiceBridgeTestReset();

// Modem control (to the CP task).
void cp_ModemStopPost(uint8_t active);
void cp_ModemNopPost(uint8_t value);
void cp_ModemAttachPost(uint16_t* buffer, uint16_t words, IoDevice* device);
void cp_ModemFlagsPost(uint8_t preamble_request, uint8_t broadcast_accept);
void cp_ModemInhibitPost(uint8_t on);
void cp_ModemHoldPost(uint8_t on);
void cp_ModemPreambleFromPath();

// PERS events and the status report.
void cp_InbandReadyPost();
void cp_InbandIdlePost();
void cp_InbandStatusReport(uint8_t flag);

// The block.
uint16_t* cp_ServiceBlockGet();     // the data buffer
uint16_t cp_ServiceCountGet();      // its size in words
uint16_t cp_ServiceLengthGet();     // the data length a data request carries (bytes)
void cp_ServiceLengthSet(uint16_t length);
void cp_ServiceCountersClear();     // the two transfer counters
uint16_t cp_InbandStartWordAGet();  // field 0x10905 x 5
uint16_t cp_InbandStartWordBGet();  // field 0x10912
uint16_t cp_InbandFrameCounterGet();
void cp_InbandFrameCounterSet(uint16_t value);
void cp_InbandRawPendingClear();
void cp_InbandRawLengthClear();
void cp_InbandPendingTypeClear();
int16_t cp_InbandLastChannelGet();

// Packet areas (their inner layout is the data packet path's).
struct InbandLongArea {
  uint8_t length;
  uint32_t header;  // sequence bits 24-26, type bits 27-31
  uint8_t bytes[256];
};
struct InbandShortArea {
  uint8_t pending_type;  // non-zero: a short packet continues in the next frame
  uint8_t second_type;
  uint8_t sequence;
  uint8_t delivery_pending;
  uint8_t length;
  uint8_t bytes[256];
};
InbandLongArea* cp_InbandLongAreaGet();
InbandShortArea* cp_InbandShortAreaGet();

// Frames.
void cp_InbandFrameReceived(const TaskMessage* m);  // 0x0C25
// A frame's data bytes handed to the parse unchecked (at most 600 bytes).
void cp_InbandLocationFrame(const uint8_t* frame, uint32_t length);
// The packet parse of a frame: its count word first, then the data words and
// the check word, `words` carried (the count is cut to them). mode 0 checked,
// 1 unchecked, 2 continuation; flags bit 0: a wrong check word clears the
// short packet's pending bytes. A packet's header is its first data word
// (0x73 high byte, type in bits 0-4, sequence in bits 5-7), its identity the
// eight bytes after it.
void cp_InbandPacketParse(uint32_t count, const uint16_t* frame, uint32_t words, uint32_t flags, uint32_t mode);
void cp_InbandSessionRequest();  // 0x2836: the serial port's channel data request
void cp_WordSplit(uint16_t w, uint16_t* high, uint16_t* low);  // w >> 5, w & 0x1F

// Read-out for tests.
struct InbandServiceView {
  const uint16_t* buffer;
  uint16_t mode;
  uint16_t start_word_a, start_word_b;
  uint16_t raw_pending, raw_length;
  uint16_t frame_bytes;
  uint16_t frame_words[CP_INBAND_FRAME_WORDS];
  uint16_t frame_counter;
  int16_t last_channel;
};
InbandServiceView cp_InbandServiceView();
// For tests: the block as a fresh start finds it (the buffer is not freed: a
// new boot has a new heap).
void cp_InbandServiceTestReset();

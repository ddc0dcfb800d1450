// P25 frame relay with the accessory.
//
// Receive direction: the P25 link control hands every received frame code
// (a P25 DUID) with the frame's NAC to the relay (its frame call-back, the
// sequencer hook of the link); accepted codes go to the accessory in message
// 8, a run ends with ACC_FRAME_END. Transmit direction: the accessory's
// codes (message 8) are queued and a transmission of the link control pulls
// them one by one (an external transmit request of class 3).
//
// One client steers the relay through a call-back: the accessory itself
// (message 12) or the accessory traffic activity (pd_AccFrameRelayStart).
// Client events: 0..3 the accessory sent a voice, TSBK, PDU or TDULC code;
// 4..6 a received voice, TSBK, or PDU/frame event was forwarded; 8 the
// relay was armed again or stopped.
//
// Message 8: u16 frame code, big-endian. Message 12: u8, non-zero enables
// the relay with the accessory as its client.
//
// Queue bound: at most ACC_RELAY_QUEUE_MAX codes wait; an accessory that
// sends more while the radio cannot transmit has the excess logged and
// dropped (the queue would otherwise grow until the heap is exhausted).
//
// CP task. The link control calls the frame call-back and the next-code
// operation on the CP task; done and aborted are posted back before they act.
#pragma once

#include <cstdint>

constexpr uint16_t ACC_FRAME_END = 0xFF00;
constexpr uint16_t ACC_FRAME_EVENT_A = 0xFF01;
constexpr uint16_t ACC_FRAME_EVENT_B = 0xFF02;
constexpr uint16_t ACC_DUID_HDU = 0x0;
constexpr uint16_t ACC_DUID_TDU = 0x3;
constexpr uint16_t ACC_DUID_LDU1 = 0x5;
constexpr uint16_t ACC_DUID_TSDU = 0x7;
constexpr uint16_t ACC_DUID_LDU2 = 0xA;
constexpr uint16_t ACC_DUID_PDU = 0xC;
constexpr uint16_t ACC_DUID_TDULC = 0xF;
constexpr uint16_t ACC_NAC_ANY_A = 0xF7E;  // relay NACs that accept any received NAC
constexpr uint16_t ACC_NAC_ANY_B = 0xF7F;
constexpr uint32_t ACC_RELAY_QUEUE_MAX = 64;

enum AccRelayState : uint32_t {
  ACC_RELAY_OFF = 0,
  ACC_RELAY_ARMED = 1,
  ACC_RELAY_FORWARDING = 2,
  ACC_RELAY_TX_STARTING = 3,
  ACC_RELAY_TX_STOPPING = 4,
  ACC_RELAY_TX_ENDING = 5,
  ACC_RELAY_TX_PENDING = 6,
  ACC_RELAY_TRANSMITTING = 7,
};

enum : uint32_t {
  ACC_RELAY_EV_TX_VOICE = 0,
  ACC_RELAY_EV_TX_TSBK = 1,
  ACC_RELAY_EV_TX_PDU = 2,
  ACC_RELAY_EV_TX_TDULC = 3,
  ACC_RELAY_EV_RX_VOICE = 4,
  ACC_RELAY_EV_RX_TSBK = 5,
  ACC_RELAY_EV_RX_PDU = 6,
  ACC_RELAY_EV_RESET = 8,
};

enum : uint32_t {
  PD_ACC_LOG_RELAY_QUEUE_FULL = 12440,  // a code from the accessory beyond the queue bound (code, count)
};

using AccRelayClientFn = void (*)(uint32_t event);
using AccRelayTxControlFn = void (*)(uint8_t on);

// Client non-null: it becomes the client with the NAC, and an off relay is
// armed; null: a stop request. Returns the transmit control.
AccRelayTxControlFn pd_AccFrameRelayStart(AccRelayClientFn client, uint16_t nac);
uint8_t pd_AccRelayLastFlag();
bool pd_AccRelayFrameCb(uint8_t flag, uint16_t code, uint16_t nac);
void pd_AccRelayTxControl(uint8_t on);
// The operations of the external transmit request (the link control owns
// the record): the next queued code (queued end codes skipped; ACC_FRAME_END
// when none is left; no data bytes), and the posts of done and aborted.
uint16_t pd_AccRelayTxNextCode(void* item, uint8_t* bytes, uint32_t* count);
void pd_AccRelayTxDonePost(void* item);
void pd_AccRelayTxAbortedPost(void* item);
void pd_AccRelayChannelChanged();
void pd_AccRelayStop();

// The CP-side handlers of messages 8 and 12.
void pd_AccFrameCodeRx(const uint8_t* payload);
void pd_AccRelayEnableRx(const uint8_t* payload);

// Diagnostics and tests.
struct AccRelayView {
  uint32_t state;
  uint16_t relayNac;
  uint32_t accessoryEnable;
  uint32_t queued;
  uint8_t lastFlag;
};
AccRelayView pd_AccRelayView();
void pd_AccRelayTestReset();

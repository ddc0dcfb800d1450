// P25 transmit sequencer: turns a started transmit session into the frames
// the DSP sends (voice header, alternating LDU1/LDU2 and a terminator; a data
// header and its blocks; one TSBK), runs the transmit handshake with the DSP
// (start 102, block 103, cancel 104; confirms 28, 29; stopped 30), retries
// rejected starts, supervises block confirms and reports to the session and
// to trunking. It works on the link's P25TxState record.
//
// DSP records (big-endian, handle 1):
//   start request 102 (16 bytes): handle, NAC, DUID, start mode, restart
//     flag, two parameter words, route byte
//   block request 103 (42 bytes): handle, frame type, route byte, 18 words
//     each carrying one payload byte
//   cancel 104 (2 bytes): handle
//   start confirm 28 / block confirm 29: u16 (not read), result
//
// Frame types: 0 HDU, 1 LDU1, 2 LDU2, 3 terminator, 4 data header, 5
// confirmed data block, 6 unconfirmed data block, 7 TSBK, 8 none.
//
// CP task only; DSP messages arrive as deferred calls and the two timers
// (2000 ms block confirm, 1500 ms end) only post.
#pragma once

#include <cstdint>

#include "p25/link/link_settings.h"
#include "p25/link/tx_queue.h"
#include "cp/upcalls.h"  // the DSP rows 28-30 (p25_TxStartConfirm ..)

// Handshake states and events.
enum : uint32_t {
  P25_HS_IDLE = 0,
  P25_HS_STARTING = 1,
  P25_HS_BUSY = 2,
  P25_HS_FAILED = 3,
  P25_HS_CANCELLING = 4,
  P25_HS_STARTED = 5,
  P25_HS_BLOCK_WAIT = 6,
};
enum : uint32_t {
  P25_HSE_START = 0,
  P25_HSE_CANCEL = 1,
  P25_HSE_BLOCK = 2,
  P25_HSE_STARTED = 3,
  P25_HSE_BLOCK_DONE = 4,
  P25_HSE_FAILURE = 5,
  P25_HSE_STOPPED = 6,
  P25_HSE_BUSY = 7,
};
constexpr uint32_t P25_TX_BLOCK_MS = 2000;
constexpr uint32_t P25_TX_END_MS = 1500;
constexpr uint32_t P25_TX_RETRIES = 5;

// Session events the sequencer sends.
enum : uint32_t { P25_SEV_TX_STARTED = 3, P25_SEV_TX_ENDING = 4, P25_SEV_TX_STOPPED = 5 };

// Log line codes (log_Error line, aux1, aux2).
enum : uint32_t {
  P25_LOG_HS_NOT_TAKEN = 5810,     // a handshake event the state does not take (event, state)
  P25_LOG_START_RESULT3 = 5811,    // start confirm result 3 (result, state)
  P25_LOG_BLOCK_RESULT3 = 5812,    // block confirm result 3 (result, state)
  P25_LOG_NO_DUID = 5813,          // a data block type has no DUID code (type, 0)
  P25_LOG_TALKGROUP_CLASS = 5814,  // voice header in a class without a talkgroup rule (class, 0)
  P25_LOG_VOICE_CLASS = 5815,      // LDU in a class that does not alternate (class, type)
  P25_LOG_NULL_ITEM = 5816,        // sequence start without an item (type code, 0)
  P25_LOG_RETRIES_OUT = 5817,      // a start failed after the last retry (count, type)
  P25_LOG_UNEXPECTED_STOP = 5818,  // the transmitter stopped while voice was wanted (type, class)
  P25_LOG_BLOCK_FAILED = 5819,     // a block request not taken (state, type)
};

// Starts a sequence with the item of the queue's transmit request (the
// session releases the item afterwards; what the sequence needs is copied):
// type code 1 P25SignallingItem (the low bytes of its first 12 data words
// become the TSBK), 2..4 P25ChannelEventCopy (its call type is the class), 5
// P25ExternalItem (class 9; its first DUID code and next-frame function are
// kept), 6..7 PdLinkFrame (header and whole blocks of block_bytes).
void p25_TxSequenceStart(const void* item, uint32_t type);
// Starts the current (or pending) frame with the DSP.
void p25_TxStartFrame();
// Sends one block of the given frame type (length at most 18).
void p25_TxSendBlock(uint16_t type, const uint8_t* bytes, uint32_t length);
// The session's stop: a voice sequence ends with its terminator.
void p25_TxEndSequence();
// Sends a handshake event; returns 1 when the state took it.
uint32_t p25_TxHandshakeEvent(uint32_t event);
uint32_t p25_TxHandshakeState();
// Cancels the transmit handshake with the DSP (timer B's expiry while no
// transmission is active).
void p25_TxHandshakeCancel();

// The serial data port's route and sequencing callback: called with (1,
// DUID, NAC word) at each received frame start, and with 0xFF01/0xFF02 before
// block types 6/5; its result is the route byte. nullptr: none.
using P25SequencerFn = uint8_t (*)(uint32_t one, uint16_t duid, uint16_t nac);
void p25_TxSetSequencer(P25SequencerFn fn);
P25SequencerFn p25_TxSequencerGet();

// Taps: 0 when another callback holds the type's tap.
uint32_t p25_TxTapSet(uint16_t type, P25TxTapFn fn);
void p25_TxTapClear(uint16_t type);

// Test support: the handshake idle and the timers stopped (same machine);
// after a machine power-up the timers of the previous one are forgotten
// instead.
void p25_TxSequencerTestReset();
void p25_TxSequencerTestPowerUp();
// Block and end timer expiries dropped because a stop or restart made them stale.
uint32_t p25_TxSequencerStaleExpiries();
// A new boot: the handshake idle, the previous run's timers forgotten.
void p25_TxSequencerPowerUp();

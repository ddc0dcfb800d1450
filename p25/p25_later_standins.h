// Parts of the P25 link that P25 link control and the receive path call but
// that are not built yet: the channel access machine, the transmit request
// queue, the transmit session and the transmit sequencer's handshake. Each
// is a stand-in with its final name that records what it is given
// (P25LaterFake) and answers as the link expects; the sequencing callback
// store is the real one.
//
// CP task only.
#pragma once

#include <cstdint>
#include <vector>

#include "cp/channel/channel_modes.h"
#include "p25/link/channel_access.h"
#include "p25/link/link_control.h"
#include "p25/link/tx_queue.h"
#include "p25/link/tx_session.h"

/// Channel access machine ///

// Built: p25/link/channel_access.h.

/// Transmit request queue ///

// Built: p25/link/tx_queue.h.

/// Transmit session ///

// Built: p25/link/tx_session.h.

/// Transmit sequencer ///

// Cancels the transmit handshake with the DSP (defined by the sequencer,
// p25/link/tx_sequencer.cpp; timer B's expiry while no
// transmission is active).
void p25_TxHandshakeCancel();

// The serial data port's route and sequencing callback: called with (1,
// DUID, NAC word) at each received frame start, and with 0xFF01/0xFF02 before
// block types 6/5; its result is the route byte. nullptr: none.
using P25SequencerFn = uint8_t (*)(uint32_t one, uint16_t duid, uint16_t nac);
void p25_TxSetSequencer(P25SequencerFn fn);
P25SequencerFn p25_TxSequencerGet();

/// Test record ///

struct P25LaterFake {
  std::vector<ChannelEventRecord> channel_events;
  std::vector<uint32_t> completions;  // statuses
  std::vector<P25TxRequest> sessions;
  std::vector<uint32_t> session_events;
  uint8_t queue_busy = 0;  // answer of p25_TxQueueBusy
};
P25LaterFake* p25_LaterFake();
void p25_LaterFakeReset();

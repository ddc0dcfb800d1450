// The transmit session: carries one transmit request of the link through
// channel access and the transmit sequencer to its completion, gives the
// channel back and reports the result to the link and the transmit queue. A
// request arriving while the previous session winds down is sent on the same
// access (stopping, done) or asks for access again once it is given back. One
// sent on the same access keeps its item until its transmission starts: when
// the previous transmission's transmitter stops first, access is given back
// and asked for again, and the item is sent on the new grant.
//
// Session events: 0 start, 1 access refused, 2 access granted, 3
// transmission started, 4 sequence finished, 5 transmitter stopped, 6
// reception restarted, 7 stop, 8 DSP transmit notice, 9 abort. Events not
// taken are logged by the senders; a start not taken releases the item and
// posts a completion with status 1. A start without an item stops the radio.
//
// Status: 0 success, 1 refused, 2 access lost or given back early, 3
// refused for a reason of the conventional channel operation.
//
// CP task only.
#pragma once

#include <cstdint>

#include "p25/link/channel_access.h"
#include "p25/link/link_control.h"
#include "p25/link/tx_queue.h"
#include "p25/link/tx_sequencer.h"

enum : uint32_t {
  P25_SESSION_START = 0,
  P25_SESSION_REFUSED = 1,
  P25_SESSION_GRANTED = 2,
  P25_SESSION_TX_STARTED = 3,
  P25_SESSION_SEQ_DONE = 4,
  P25_SESSION_TX_STOPPED = 5,
  P25_SESSION_RX_RESTARTED = 6,
  P25_SESSION_STOP = 7,
  P25_SESSION_DSP_TX = 8,
  P25_SESSION_ABORT = 9,
};

enum : uint32_t {
  P25_SESS_IDLE = 0,
  P25_SESS_WAIT_ACCESS = 1,
  P25_SESS_SENDING = 2,
  P25_SESS_ABORT_WAIT = 3,
  P25_SESS_RELEASING = 4,
  P25_SESS_RELEASING_NEXT = 5,
  P25_SESS_DSP_TX = 6,
  P25_SESS_ACTIVE = 7,
  P25_SESS_STOPPING = 8,
  P25_SESS_DONE = 9,
  P25_SESS_STOPPING_NEXT = 10,
};

// Log codes (log_Error line, aux1, aux2).
enum : uint32_t {
  P25_LOG_SESSION_NOT_TAKEN = 5803,  // a session event the state does not take (event, state)
  P25_LOG_SESSION_ITEM_HELD = 5804,  // a start while an item is still held (frame code, type code)
  P25_LOG_SESSION_TYPE_0 = 5805,     // a start with type code 0 (frame code, 0)
  P25_LOG_SESSION_NO_ITEM = 5806,    // an item release with none held (state, 0)
  P25_LOG_SESSION_NO_GRANT = 5807,   // access given back without a grant (state, 0)
  P25_LOG_SESSION_LINK = 5808,       // a link event the link does not take (event, status)
  P25_LOG_SESSION_CANCEL = 5809,     // the handshake did not take the cancel (state, 0)
};

// Starts a session with the link's transmit request (event 0); the
// request's item is the session's from here on.
void p25_TxSessionStart(const P25TxRequest* request);
// Sends an event (3..9); logs one not taken. Returns 1 when taken.
uint32_t p25_TxSessionEvent(uint32_t event);
// Access results: refused with a status (event 1), granted (event 2), lost
// (event 7; status 2 when taken_away is not zero).
void p25_TxSessionAccessRefused(uint32_t status);
void p25_TxSessionAccessGranted(const ConvRequest* grant);
void p25_TxSessionStop(uint32_t taken_away);
// Completion with a status to the link and the queue; end without one.
void p25_TxSessionDone(uint32_t status);
void p25_TxSessionEnded();

uint32_t p25_TxSessionStateGet();
uint32_t p25_TxSessionStatusGet();
P25AccessWord p25_TxSessionAccessWordGet();
// A new boot: idle, no request.
void p25_TxSessionPowerUp();
void p25_TxSessionTestReset();
// Test seam: a state by number with a request held (item may be null) and a
// grant (null: none).
void p25_TxSessionTestSetState(uint32_t state, const P25TxRequest* request, const ConvRequest* grant);
// The session's two entries its neighbours call (p25_TxSessionStart,
// p25_TxSessionEvent), as they reach them: at start-up the machine's own
// (p25_TxSessionEntriesOwn); a unit test of the neighbours that plays the
// session puts its own table here (null: the own again); the table in place
// before is returned.
struct P25SessionEntries {
  void (*start)(const P25TxRequest* request);
  uint32_t (*event)(uint32_t event);
};
const P25SessionEntries* p25_TxSessionEntriesOwn();
const P25SessionEntries* p25_TxSessionEntriesTestSet(const P25SessionEntries* entries);

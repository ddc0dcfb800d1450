// The Phase 2 channel link: channel mode 2 of the channel mode manager, the
// two-slot TDMA voice link between the DSP (modem and MAC framing) and
// trunking. It selects and releases the DSP's link on one logical channel
// (0 or 1), follows the channel's MAC state and current talker, keeps the
// call fields of the shared radio state, and runs the 9 x 9 machine of one
// transmit request from the request to the end of the transmission,
// reporting results to the PERS task. The received blocks (DSP message 92)
// are parsed by p25/phase2/ph2_blocks.h, which calls back into the talker
// check, the status update and the end path below.
//
// Everything runs on the CP task; the DSP messages 87-94 arrive as deferred
// calls (their entries are installed by p25_Ph2LinkRegister) and are dropped
// in CP states 1 (start-up) and 4 (shut down).
//
// Reports to trunking go through cp_OnChannelModeEvent(2, kind, datum):
// kinds 5, 6 and 7 carry a record whose address is resolved with
// p25_LinkReportRecord(datum) while the upcall runs (kind 5 a TrkEvent, 6 a
// P25Ph2BlockNote, 7 a P25Ph2Decision).
//
// Machine cells: a number goes to that state and runs its entry action; "-"
// ignores; L logs the state and event (P25_PH2_LOG_CELL) and drops the
// event; F stops the radio with (state, event). DSP answers and air PDUs
// never reach F: the grant (4) and end answer (6) wherever the plain table
// stops the radio, a refusal (5) in DONE and the end requests (2, 3) in
// ASKING are L cells.
//
//   state \ event   0  1  2  3  4  5  6  7  8
//   0 IDLE          1  -  -  -  L  8  L  F  F
//   1 ASKING        F  F  L  L  L  8  L  F  2
//   2 REQUESTING    F  7  3  3  4  8  L  F  F
//   3 WITHDRAWING   -  -  8  -  -  8  8  F  F
//   4 TRANSMITTING  F  7  5  6  L  8  8  F  F
//   5 ENDING        F  -  -  -  L  8  8  F  F
//   6 ENDING_ALT    F  -  -  -  L  8  8  F  F
//   7 STOPPING      F  -  -  -  L  8  8  F  F
//   8 DONE          F  F  F  F  L  L  L  0  F
#pragma once

#include <cstdint>

#include "cp/channel/channel_modes.h"
#include "cp/upcalls.h"  // p25_Ph2LinkTxEnd

// Machine states.
enum : uint32_t {
  P25_PH2_IDLE = 0,
  P25_PH2_ASKING = 1,
  P25_PH2_REQUESTING = 2,
  P25_PH2_WITHDRAWING = 3,
  P25_PH2_TRANSMITTING = 4,
  P25_PH2_ENDING = 5,
  P25_PH2_ENDING_ALT = 6,
  P25_PH2_STOPPING = 7,
  P25_PH2_DONE = 8,
};
constexpr uint32_t P25_PH2_STATES = 9;

// Machine events.
enum : uint32_t {
  P25_PH2_EV_ACCEPTED = 0,    // an accepted transmit request
  P25_PH2_EV_STOP = 1,        // stop or abort
  P25_PH2_EV_END = 2,         // end request with event (end path)
  P25_PH2_EV_END_ALT = 3,     // end request without event (end path)
  P25_PH2_EV_GRANT = 4,       // message 89 with 0
  P25_PH2_EV_REFUSED = 5,     // messages 89/90 refusing, the decision false, a refused request
  P25_PH2_EV_END_ANSWER = 6,  // message 90 with 0
  P25_PH2_EV_DONE = 7,        // end of DONE
  P25_PH2_EV_DECIDED = 8,     // trunking's positive decision
};
constexpr uint32_t P25_PH2_EVENTS = 9;
constexpr uint32_t P25_PH2_NO_EVENT = 10;  // the last-event word outside a dispatch

// Outcomes of a request.
enum : uint32_t { P25_PH2_SUCCESS = 0, P25_PH2_FAILED = 1, P25_PH2_ENDED_BY_PEER = 2 };

// MAC states of the channel.
enum : uint32_t { P25_PH2_MAC_UNKNOWN = 0, P25_PH2_MAC_IDLE = 1, P25_PH2_MAC_ACTIVE = 2, P25_PH2_MAC_HANGTIME = 3 };

// Upcall kinds of the link (cp_OnChannelModeEvent(2, kind, datum)).
enum : uint32_t {
  P25_PH2_UP_TX_STARTED = 0,   // datum 1
  P25_PH2_UP_SIGNAL = 1,       // datum: 2 sync present, 3 sync lost
  P25_PH2_UP_RX_MODE = 2,      // datum: 1 ChannelKind changed
  P25_PH2_UP_ACTIVITY = 3,     // datum 1 (0 from the PTT's second report)
  P25_PH2_UP_EVENT = 5,        // record: TrkEvent
  P25_PH2_UP_BLOCK = 6,        // record: P25Ph2BlockNote
  P25_PH2_UP_DECIDE = 7,       // record: P25Ph2Decision
  P25_PH2_UP_TX_DONE = 8,      // datum 0
  P25_PH2_UP_CRYPTO = 9,       // datum 0
  P25_PH2_UP_CRYPTO_END = 10,  // datum 0
};

// PERS reports.
enum : uint16_t {
  P25_PH2_MSG_TX_ENDED_BY_PEER = 0x0C08,  // body: u32 request code, u32 0x100
  P25_PH2_MSG_TX_DONE = 0x0C09,           // body: u32 request code
  P25_PH2_MSG_TX_REFUSED = 0x0C0A,        // body: u8 request code, u8 0, 2 bytes 0, u32 0x100
  P25_PH2_MSG_TX_GRANTED = 0x0C0B,        // body: u32 request code
  P25_PH2_EVT_NOT_BUSY = 0x0C06,
};
constexpr uint32_t P25_PH2_REPORT_FLAGS = 0x100;  // the u32 of 0x0C08 and 0x0C0A (host order)

// The end-pending record reported when end-pending is 2.
constexpr uint32_t P25_PH2_EVENT_END_PENDING = 0x42;

// Log codes (log_Error line, aux1, aux2).
enum : uint32_t {
  P25_PH2_LOG_CELL = 5836,          // an event a state drops (state, event)
  P25_PH2_LOG_REINIT = 5837,        // a second machine initialisation (state, 0)
  P25_PH2_LOG_STOP_CODE = 5838,     // a stop naming another request (its code, the current code)
  P25_PH2_LOG_OFF = 5839,           // stop, abort, end path or event while the link is off (what, detail)
  P25_PH2_LOG_NOTIFY_KIND = 5840,   // a notice of an unknown kind (kind, flag)
  P25_PH2_LOG_PERIODIC_CUT = 5841,  // periodic data beyond the form's room (length, room)
  P25_PH2_LOG_DSP_VALUE = 5842,     // a DSP status value not known (message, value)
  P25_PH2_LOG_DROPPED = 5843,       // a DSP message in CP state 1 or 4 (message, state)
};
// The "what" of P25_PH2_LOG_OFF.
enum : uint32_t { P25_PH2_OFF_STOP = 1, P25_PH2_OFF_ABORT = 2, P25_PH2_OFF_END = 3, P25_PH2_OFF_EVENT = 4 };

// Kind-6 record: one received block as trunking sees it. The bytes stay the
// link's; valid while the upcall runs.
struct P25Ph2BlockNote {
  uint8_t status_is_2;
  uint16_t block_kind;
  uint16_t logical_channel;
  uint8_t length;        // 23; 2 for kind 3, 18 for kind 4
  const uint8_t* bytes;  // 24 bytes
};

// Kind-7 record: trunking calls decide(1) to let the request go on (event
// 8) or decide(0) to refuse it (outcome 1, event 5).
struct P25Ph2Decision {
  void (*decide)(uint32_t yes);
};

/// Start ///

// Registers the mode 2 operation table and installs the entries of DSP
// messages 87-94 (trunking's start-up calls it).
void p25_Ph2LinkRegister();
const ChannelModeOps* p25_Ph2LinkOps();

/// Machine, end path, talker check, status update (also the block parser's) ///

void p25_Ph2LinkEvent(uint32_t event);
// code 0: none. Logged when the link is off.
void p25_Ph2LinkEnd(uint32_t code, bool with_event);
// source 0: none.
void p25_Ph2LinkBlockSeen(uint32_t call_type, bool present, uint32_t source);
void p25_Ph2LinkStatusUpdate(uint32_t n);

/// Conventional request layer (CP state 3, mode 2 active) ///

// The stored parameter of the suspend's opcode 19: nothing stores one, so it
// answers none (false).
bool p25_Ph2SuspendParamGet(uint16_t* value);

/// Request blocks ///

// The 26-byte item of DSP opcode 138 (argument 0) for a call type: u16
// length n, then n block bytes zero-filled to 24. Big-endian fields; the
// WACN/System pair packs into 4 bytes as WACN >> 12, WACN >> 4,
// (WACN << 4) | (System >> 8), System: WACN 0xABCDE with System 0x123 is
// AB CD E1 23.
//
//   call type / form                  n   bytes
//   1 group                           7   0x01, options, group, source(3)
//   1 group, identity                14   0x21, options, group, source(3), WACN/System(4), unit(3)
//   1 group, manufacturer             8   0x80, 0x90, options & 0x40, group, source(3)
//   1 group, manufacturer, identity  15   0xA0, 0x90, options & 0x40, group, source(3), WACN/System(4), unit(3)
//   2 unit-to-unit                    8   0x02, options, target(3), source(3)
//   2 unit-to-unit, identity         15   0x22, options, target(3), source(3), WACN/System(4), unit(3)
//   8                                 7   0x03, options, 0 (2), source(3)
//   any other                         0   -
//
// Options: the low byte of StateFlags. Group forms: manufacturer while
// SiteByte2 is set, identity while cp_SharedStateRoaming; unit-to-unit
// identity while roaming or the registered identity differs. The identity
// is HomeWacn, HomeSystem and RegisteredUnitId; the target TxTargetUnit.
void p25_Ph2RequestBlockBuild(uint32_t call_type, uint32_t source, uint16_t group, uint8_t (&item)[26]);

/// DSP messages (CP task; the decoded records of the DSP intake) ///

void p25_Ph2OnDspMessage(uint32_t id, const uint8_t* record);

/// Link state, read by the block parser and tests ///

struct P25Ph2Talker {
  uint32_t source;
  uint32_t target;
  uint16_t group;
  uint8_t flag;
};

struct P25Ph2View {
  bool on;
  uint32_t state;
  uint32_t previous;
  bool initialised;
  uint32_t last_event;
  uint32_t logical_channel;
  uint32_t outcome;
  uint32_t end_pending;
  uint32_t request_word;
  uint8_t request_code;
  uint8_t request_flags;
  uint32_t source;
  uint16_t group;
  uint32_t mac_state;
  uint32_t talker;
  uint8_t talker_count;
  P25Ph2Talker talkers[2];  // [0] slot word 2, [1] all others
  uint32_t notices;
  uint32_t link_status;
  uint8_t flag_a, flag_b, flag_c;
  uint32_t pending_call_type;
};
P25Ph2View p25_Ph2View();

// The block parser's access to the link state.
bool p25_Ph2LinkOn();
bool p25_Ph2LinkBusy();  // the busy operation: on and not IDLE
uint32_t p25_Ph2LogicalChannel();
void p25_Ph2MacStateSet(uint32_t state);
// The talker record of a block: slot word 2 or the others.
P25Ph2Talker* p25_Ph2TalkerOf(uint32_t slot_word);
// Reports kind with a record through the link upcall (context 2).
void p25_Ph2Report(uint32_t kind, const void* record);
// Reports kind with a plain datum.
void p25_Ph2ReportValue(uint32_t kind, uint32_t datum);

/// Tests ///

void p25_Ph2TestReset();
// Puts the machine into a state (link on), as a table test needs.
void p25_Ph2TestSetState(uint32_t state);
// Sets the status update's three flags and the pending call type.
void p25_Ph2TestSetFlags(uint8_t a, uint8_t b, uint8_t c, uint32_t pending_call_type);
// Sets the MAC state, current talker and link status word.
void p25_Ph2TestSetChannel(uint32_t mac_state, uint32_t talker, uint32_t link_status);
// The cell of (state, event): 0..8 a state, -1 ignored, -2 logged, -3 fatal.
int32_t p25_Ph2Cell(uint32_t state, uint32_t event);

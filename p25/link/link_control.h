// P25 link control: channel mode 1 of the channel mode manager. It owns the
// radio channel while it runs P25 (and the analog side of mixed channels):
// the link-state machine that serialises selection, release and
// transmissions, the choice of receive mode (none, analog, digital) with its
// modem configuration and audio variant, the supervision of the DSP's
// receiver transition, the transmit timers of DSP messages 26 and 27, and the
// reports to trunking through cp_OnChannelModeEvent (first argument 1).
//
// Everything runs on the CP task; DSP messages and timer expiries only post.
//
// The link-state machine is hand-written: each state is a handler that takes
// a link event and returns whether it took it; the next handler is stored
// before the cell's action runs.
//
// Reception itself (DSP commands 99-101) is the receive path's
// (p25/link/rx_path.h): the link starts it with p25_RxStart and cancels it
// with p25_RxCancel; p25_LinkStartReceive and p25_LinkStop below are the
// link's own steps around them.
//
// Fatal stops (info1, info2): an operating mode 4, 5 or above 6 where the link
// selects (mode, 3), resumes (mode, 6) or restarts (mode, 8); a mixed sub-mode
// above 2 in mode 6 at selection (sub-mode, 6); a receive mode 0 at a restart
// in mode 2 or 6 (0, mode); a scan notice code above 3 (code, 0); a signal monitor value
// above 2 (value, 0); the receiver transition timer's expiry (5000, 0); timer
// B's expiry while a transmission is active (10000, 1); an access event the
// channel access machine does not take on resume or restart (event, mode).
#pragma once

#include <cstdint>

#include "cp/upcalls.h"  // p25_LinkPowerUp, p25_LinkResume, p25_LinkRestartPost, the DSP rows

// Link-state machine states.
enum : uint32_t {
  P25_LINK_IDLE = 0,
  P25_LINK_ACTIVE = 1,
  P25_LINK_RELEASING = 2,
  P25_LINK_TX = 3,
  P25_LINK_TX_MORE = 4,
};

// Link events.
enum : uint32_t {
  P25_LEV_TX_REQUEST = 0,    // a transmit request from the transmit queue
  P25_LEV_TX_DONE_MORE = 1,  // the transmit session finished with result 0
  P25_LEV_TX_ENDED = 2,      // the transmit session failed or ended
  P25_LEV_SELECT = 3,
  P25_LEV_RELEASE = 4,
};

// Receive modes (ChannelKind) and signal types (LinkMode) of the shared state.
enum : uint32_t { P25_RX_NONE = 0, P25_RX_ANALOG = 1, P25_RX_DIGITAL = 2 };
enum : uint32_t { P25_SIG_NONE = 0, P25_SIG_ANALOG = 1, P25_SIG_P25 = 2, P25_SIG_ENDED = 3 };

// Kinds of the reports to trunking (cp_OnChannelModeEvent(1, kind, datum)).
enum : uint32_t {
  P25_UP_LINK_STARTED = 0,  // datum 1
  P25_UP_SIGNAL = 1,        // datum: signal type
  P25_UP_RX_MODE = 2,       // datum: 1 the receive mode changed
  P25_UP_CC_VOICE = 3,
  P25_UP_LC = 4,
  P25_UP_EVENT = 5,
  P25_UP_FRAME_NOTE = 6,
  P25_UP_OVERRIDE = 7,
  P25_UP_TX_SEQ_END = 8,
  P25_UP_VOICE_HEADER = 9,
  P25_UP_LINK_STOPPED = 10,
};

// Events of the channel access machine that the link sends.
enum : uint32_t {
  P25_ACC_RX_STARTED = 3,  // reception (re)started
  P25_ACC_RX_ENDED = 4,    // reception ended (the receive path sends it)
  P25_ACC_TX_ASKED = 6,    // the conventional request layer asks to transmit
  P25_ACC_DSP_TX = 7,      // DSP message 27
  P25_ACC_TOLD_INSTEAD = 8,
};

constexpr uint32_t P25_RX_TRANSITION_MS = 5000;
constexpr uint32_t P25_TX_TIMER_A_MS = 1000;
constexpr uint32_t P25_TX_TIMER_B_MS = 10000;
constexpr uint32_t P25_SELECT_BLOCK_BYTES = 60;

// PERS events of the link.
constexpr uint16_t P25_EVT_TX_STARTED = 0x0C4F;
constexpr uint16_t P25_EVT_TX_ENDED = 0x0C50;

// Log line codes (log_Error line, aux1, aux2).
enum : uint32_t {
  P25_LOG_EVENT_NOT_TAKEN = 5587,  // a link event the state does not take (event, state)
  P25_LOG_TX_REJECTED = 5588,      // a transmit request the state does not take (state, item present)
  P25_LOG_TX_NO_ITEM = 5589,       // a rejected transmit request without an item (frame code, type code)
  P25_LOG_MODE1_MODEM = 5590,      // modem configuration asked in operating mode 1 (1, 0)
  P25_LOG_RESUME_DIGITAL = 5591,   // resume with a digital-activity flag above 1 (flag, mode)
  P25_LOG_RESUME_CCH = 5592,       // resume in mode 3 with a control-channel type above 2 (type, 0)
};

// The transmit request of the transmit queue (16 bytes on the target): what
// to send and how to free its item. The link keeps a copy while it
// transmits; the item stays the queue's until the session takes it, or the
// link frees it with release when it rejects the request.
struct P25TxRequest {
  uint32_t frame_code;
  uint32_t type_code;  // 1..7
  void* item;
  void (*release)(void* item);
};

/// Start ///

// Registers the channel mode 1 table (linked mode 0).
void p25_RegisterChannelMode();
// The link's initialisation when trunking applies a P25 configuration: the
// layer reset of the channel helpers (p25_LayerReset, its six steps).
void p25_LinkInit();
// Parts of that reset (p25_LayerReset runs them with the rest): the receive-frame identifiers
// of the shared state (RxMfid, RxAlgorithmId, CallNac 0xFFFF; CallType,
// RxKeyId 0), and the call and receive state (the DSP message entries, the
// link settings with the clear algorithm and key 0, the packet data link's
// sequence state).
void p25_SharedIdsReset();
void p25_LinkStateReset();

/// Link-state machine ///

// Sends a link event; returns 1 when the current state took it. The
// transmit session sends 1 and 2 (done/ended); event 0 goes through
// p25_LinkTxRequest; 3 and 4 through the select and release operations.
uint32_t p25_LinkEvent(uint32_t event);
// Event 0 with a request (copied). Not taken: a transmit completion with
// status 1 is posted to the queue and the request's item released.
uint32_t p25_LinkTxRequest(const P25TxRequest* request);
// The same from any task: copies the request into a deferred call.
void p25_LinkTxRequestPost(const P25TxRequest* request);
uint32_t p25_LinkStateGet();
// The request of the running transmission (frame code 0 and no item when none).
P25TxRequest p25_LinkCurrentTxRequest();

/// Channel mode operations (CP side of the posted select and release) ///

// The select operation's argument block (P25_SELECT_BLOCK_BYTES) is not read.
void p25_OpSelect();
void p25_OpRelease();
void p25_OnScanNotice(uint32_t code);  // 0 hold, 1 restore, 2 drop, 3 drop and idle

/// Receive mode and signal ///

// Receive-mode change (P25_RX_*) with its audio variant, modem configuration
// and report (kind 2), as the rules of the operating mode allow.
void p25_SetRxMode(uint32_t mode);
// Signal event t (P25_SIG_*): stores it, adjusts the front end and receive
// mode, reports kind 1.
void p25_OnSignalType(uint32_t t);
// Signal monitor listener (order 1), active while selected.
void p25_OnSignalMonitor(uint32_t value);
// Modem configuration of the operating mode (the analog modem through
// p25_ApplyModemConfigIndex, the digital front end through p25_ModemSetup
// and p25_SendModemVariant of location/services/p25_channel_helpers.h).
void p25_ApplyModemConfig();

/// Services of the channel helpers ///

// The mode timer's expiry on the CP task: with the signal monitor at 1, no
// signal and the channel mode not busy, analog receive mode (reported 1
// while held); else the receive-mode report 0.
void p25_ModeTimerWork();
// The conventional request layer's transmit request (access event 6); a
// refusal is fatal.
void p25_LinkEvent6Offer();
// Reception ended (access event 4).
void p25_LinkEvent4Offer();

/// Reception ///

// Start of reception after selection and at restarts (operating modes 0, 2,
// 3, 6; 1 only with trunking's data-channel flag): receive mode and front
// end, transmit timers stopped, receiver transition supervised while the
// conventional channel machine transmits, else access event 3; then
// p25_RxStart.
void p25_LinkStartReceive();
// "RxStop", signal event 0, kind 10, p25_RxCancel, trunking's timer stopped.
void p25_LinkStop();

/// Conventional request layer (alternate CP state) ///

void p25_LinkRestart();

/// DSP messages (CP task; rows of the CP task's DSP intake) ///

// Installs the entries of DSP messages 43, 46 and 47 (signal events 2, 3, 1
// while the link is not idle) and of message 73 (the measurement log).
void p25_LinkDspEntriesInstall();

/// Transmit timers ///

// Stops timers A and B, clears the transmit-active flag, ends the
// conventional transmission while the conventional machine transmits.
void p25_StopTxTimers();
// A control-channel transmit start: re-arms timer B (10000 ms, its own
// expiry check).
void p25_TxSupervisionRearm();

/// Tests ///

struct P25LinkView {
  uint32_t state;
  uint8_t hold;
  uint32_t saved_rx_mode;
  uint8_t restore_pending;
  uint8_t forced;
  uint8_t front_end_applied;
  uint8_t tx_active;
  bool transition_running;
  bool carrier_hold_running;
  bool timer_a_running;
  bool timer_b_running;
  uint32_t stale_tx_expiries;  // timer A and B expiries dropped as stale
};
P25LinkView p25_LinkView();
// Back to the start state (timers stopped, flags cleared, state LinkIdle).
void p25_LinkTestReset();
// Sets the forced-mode flag as a resume in an analog-capable mode does.
void p25_LinkTestSetForced(uint8_t on);
// Test support right after a machine power-up: forgets the link's timers,
// which belong to the previous machine's heap (never touched).
void p25_LinkTestForgetTimers();

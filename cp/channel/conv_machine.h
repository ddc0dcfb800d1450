// Conventional channel machine: channel mode 0. It runs the receiver and the
// transmitter of the physical channel for a conventional channel (start-up,
// reception, carrier presence, keying and de-keying) and tells the layer above
// through a table of seven state hooks taken from the channel's configuration
// record. Every RF operation it starts completes through an RF control
// call-back that comes back to the CP task as CP message 0x1000; an 80 ms guard
// timer covers a completion that never arrives.
//
// Also here: the RF status reports of the RF control (four-state status,
// two-state status, supply notice) with their DIAGNOSTICS log records, the
// channel notices 0x0801/0x0802, and the signal average sampled while the path
// arbiter's owner call-back reports 1.
//
// States (cell-coded machine, 11 x 9):
//   0 RECEIVING  1 TRANSMITTING  2 LISTENING  3 RX_RESTART  4 READY
//   5 TX_STARTING  6 TX_STOPPING  7 TX_ENDED  8 RX_STARTING  9 STARTING
//   10 INITIAL
// Events:
//   0 RF_DONE  1 TX_REQUEST  2 TX_END_REQUEST  3 TX_ENDED  4 RECONFIGURE
//   5 SIGNAL_PRESENT  6 SIGNAL_ABSENT  7 (no sender)  8 START
// An invalid event is logged with CP_LINE_CONV_INVALID (state, event) and
// otherwise ignored; the machine never stops the radio.
//
// Contexts: everything runs on the CP task. The RF control's completion
// call-backs (IO_HI) and the guard timer (timer context) only post. The RF
// status reports run in the RF control's task and post where noted.
//
// Records: the selection's ChannelConfigRecord stays its owner's; the machine
// keeps a pointer to it from select until the next select.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/phys_channel.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/iotxrx_ops.h"
#include "radio_hw/upcalls.h"  // cp_PostTemperatureBand, cp_ReportSupplyCondition

// The seven state hooks, called on entry to the state named beside each.
struct ConvStateHooks {
  void (*on_rx_start)();      // RX_STARTING
  void (*on_listening)();     // LISTENING
  void (*on_receiving)();     // RECEIVING
  void (*on_tx_start)();      // TX_STARTING
  void (*on_transmitting)();  // TRANSMITTING
  void (*on_tx_ended)();      // TX_ENDED
  void (*on_tx_stop)();       // TX_STOPPING
};

// Called once on the next entry to LISTENING or READY; a non-null result
// becomes the hook table in use.
using ConvHookProviderFn = const ConvStateHooks* (*)();

enum ConvState : uint32_t {
  CONV_RECEIVING = 0,
  CONV_TRANSMITTING = 1,
  CONV_LISTENING = 2,
  CONV_RX_RESTART = 3,
  CONV_READY = 4,
  CONV_TX_STARTING = 5,
  CONV_TX_STOPPING = 6,
  CONV_TX_ENDED = 7,
  CONV_RX_STARTING = 8,
  CONV_STARTING = 9,
  CONV_INITIAL = 10,
};
constexpr uint32_t CONV_STATES = 11;

enum ConvEvent : uint32_t {
  CONV_EV_RF_DONE = 0,
  CONV_EV_TX_REQUEST = 1,
  CONV_EV_TX_END_REQUEST = 2,
  CONV_EV_TX_ENDED = 3,
  CONV_EV_RECONFIGURE = 4,
  CONV_EV_SIGNAL_PRESENT = 5,
  CONV_EV_SIGNAL_ABSENT = 6,
  CONV_EV_NONE = 7,
  CONV_EV_START = 8,
};
constexpr uint32_t CONV_EVENTS = 9;

constexpr uint32_t CP_CONV_GUARD_MS = 80;
constexpr uint32_t CP_CONV_SAMPLE_MS = 500;
constexpr uint32_t CP_CONV_HOLD_RF = 1;      // audio hold bit of the RF operations
constexpr uint32_t CP_CONV_HOLD_SELECT = 4;  // audio hold bit between release and select

// Log codes.
enum : uint32_t {
  CP_LINE_CONV_INVALID = 5140,        // an invalid event (state, event)
  CP_LINE_CONV_RX_UNEXPECTED = 5141,  // receive completion code 8 or 10 (code, value)
  CP_LINE_CONV_RX_CODE = 5142,        // another unexpected receive completion (code, value)
  CP_LINE_CONV_TX_UNEXPECTED = 5143,  // transmit completion code 8 or 10 (code, value)
  CP_LINE_CONV_TX_CODE = 5144,        // another unexpected transmit completion (code, value)
  CP_LINE_CONV_GUARD = 5145,          // the guard expired outside TX_STOPPING (state, RF ready)
  CP_LINE_CONV_NULL_RECORD = 5146,    // a selection without a record (0, 0)
  CP_LINE_CONV_RECONFIGURE = 5147,    // RECONFIGURE refused during a selection (channel kind, 0)
};

/// Start-up ///

// The conventional start-up of the CP task: mode-0 table, the request layer's
// activity slots, the transmit time-out, the physical channel, the machine and
// the signal average (its owner call-back and timer, once).
void cp_ConvStart();
// The first call starts the machine (INITIAL -> STARTING); every call clears
// the saved guard time and registers the signal listener.
void cp_ConvMachineInit();

/// Events ///

void cp_ConvMachineEvent(uint32_t event);  // 0..8
// Event 1; re-key is marked pending when the machine is then in TX_STOPPING.
// Clears the transmit variant.
void cp_ConvTxRequest();
// As cp_ConvTxRequest, with the transmit variant set (it changes nothing yet).
void cp_ConvTxRequestAlt();
uint8_t cp_ConvTxVariantGet();
// Clears re-key pending; event 2.
void cp_ConvTxEnd();
// 0 without effect while the request layer is busy; else event 4 and 1.
uint32_t cp_ConvReconfigure();
// Signal monitor listener: 1 present -> event 5, 2 absent -> event 6.
void cp_ConvOnSignal(uint32_t kind);
void cp_ConvSetHookProvider(ConvHookProviderFn fn);

/// Queries ///

// 4 before initialisation; RECEIVING 1, TRANSMITTING 2, LISTENING 0,
// TX_STARTING 3, any other state 4.
uint32_t cp_ConvStateCode();
// 1 from the entry of TRANSMITTING to the entry of TX_ENDED.
bool cp_ConvIsTransmitting();

/// RF completions ///

// RF control call-backs (IO_HI): each copies {reserved, code, value} into a
// deferred call of cp_ConvOnRxEvent / cp_ConvOnTxEvent on the CP task.
void cp_ConvPostRxEvent(const RfEvent* event);
void cp_ConvPostTxEvent(const RfEvent* event);
void cp_ConvOnRxEvent(uint32_t code, uint32_t value);
void cp_ConvOnTxEvent(uint32_t code, uint32_t value);
// The completion of the RF operation (CP message 0x1000): clears the saved
// guard time, stops the guard, event 0.
void cp_ConvRfOperationDone();
// CP message 0x1000: completes at once, or after the system has gone quiet
// while a scan holds the channel (the guard paused meanwhile).
void cp_OnConvStepMessage(TaskMessage* m);
void cp_ConvGuardPause();
void cp_ConvGuardResume();
// The guard's expiry on the CP task.
void cp_ConvGuardExpired();

/// Channel mode 0 operations ///

void cp_ConvSelect(void* record);  // a ChannelConfigRecord*
// The hook provider of a selection: reports the selection's completion and
// returns the stored record's hook table (null without a record).
const ConvStateHooks* cp_ConvSelectDone();
void cp_ConvRelease();
void cp_ConvSuspend();
const ChannelModeOps* cp_ConvModeOps();

// Posted by the test console and the serial command protocol.
void cp_SignalMonitorModeSetPost(uint32_t mode);

/// RF status reports ///

// The two-state status (0 or 1) of the RF control, in the caller's task.
void cp_RfTwoStateReport(const uint32_t* status);
// CP messages 0x0801 and 0x0802: PERS events 0x0C04 and 0x0C05.
void cp_ConvMachineMessage(TaskMessage* m);

/// Signal average ///

struct ConvSignalAverage {
  int16_t average;   // tenths of dB; valid while time_ms is not 0
  uint32_t time_ms;  // uptime of the last valid sample, 0 = none
  uint8_t sampling;
};
ConvSignalAverage cp_ConvSignalAverageGet();

/// Test hooks ///

struct ConvMachineView {
  uint32_t state;
  uint32_t previous;
  bool initialised;
  uint32_t last_event;
  uint8_t transmitting;
  uint8_t rekey_pending;
  uint8_t ready_reported;
  const ConvStateHooks* hooks;
  const ChannelConfigRecord* record;
  uint32_t guard_saved_ms;
  bool guard_running;
};
ConvMachineView cp_ConvMachineView();
// Everything back to the boot state (the timers are created again).
void cp_ConvMachineTestReset();
// Sets the transmitting flag alone (for tests of its readers).
void cp_ConvTestSetTransmitting(bool on);
// Puts the started machine into a state without its entry action, with the
// hook table (null: the do-nothing table); the guard is stopped and re-key
// cleared.
void cp_ConvTestSetState(uint32_t state, const ConvStateHooks* hooks);
// The RF control operations the machine asks for; tests put a scripted RF
// fake in their place (null: the real RF control).
struct ConvRfOps {
  void (*startup)(IotxrxHopCallback done);
  void (*rx_start)(RfClient* handle, RfCallback callback);
  void (*tx_prepare)(RfClient* handle, RfCallback callback);
  void (*tx_full)(RfClient* handle, RfCallback callback);
  void (*tx_stop)(RfClient* handle, RfCallback callback);
  void (*rx_when_ready)(RfCallback callback);
  bool (*ready)();
  bool (*rx_configured)(const RfClient* handle);
  int16_t (*level)();
};
void cp_ConvRfOpsSet(const ConvRfOps* ops);

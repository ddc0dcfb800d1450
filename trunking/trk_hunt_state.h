// Hunt state and control channel supervision (CP task): where the trunked
// radio stands between control and traffic channel, the listeners told of
// every change, the three supervision timers, the judgement of each new site
// status against the configured system, and the link events the trunking
// link upcall passes on.
//
// Hunt states: 0 "Unknown Channel", 1 "Goto Control Channel", 2 "On Control
// Channel", 3 "Goto Traffic Channel", 4 "On Traffic Channel". States 1 and 3
// are entered when the radio tunes, 2 and 4 follow acquisition and sync, 0
// follows every loss. A loss of the control channel is never an error: it
// leads to state 0 and a new hunt (trk_HuntControlChannelLost).
//
// Timers (each posts its expiry to the CP task with its start count, so an
// expiry queued before a stop or restart is dropped):
// - supervision: restarted on every control channel message; 400 ms in the
//   secondary control channel trial, 5000 ms while learning, 10000 ms in
//   override mode, 800 ms with the roaming module's fast flag, else 5000 ms.
//   Restarting it stops the hold timer.
// - hold: the configured hold time after a supervision expiry while the link
//   still reports a synchronised channel.
// - traffic: a traffic channel that outlives its call (the configuration's
//   two traffic times, 10000 ms in override mode).
//
// Site report, message 0x1CE9 to the PERS task (52 bytes, big-endian), the
// site ranking form with one record (found) or none (lost):
//   OFFSET SIZE FIELD
//        0    2 size 52
//        2    2 id 0x1CE9
//        4    4 0
//        8    4 MessageAddress {local node, local port, local node, local port}
//       12    2 count: 1 found, 0 lost
//       14    2 position: 0 found, 0xFFFF lost
//       16    2 Site ID (0xFFFF lost)
//       18    2 RFSS ID (0xFFFF lost)
//       20    2 signal value of the roaming module, signed (0 lost)
//       22   30 0
// Example: site 3 of RFSS 2 found at -850 gives 00 34 1C E9 00 00 00 00
// <address> 00 01 00 00 00 03 00 02 FC AE then 30 zero bytes.
//
// Fatal stops (info1, info2): a fourth hunt listener (0x7B31, 0); a traffic
// activity code above 3 (0x7B32, code); a service loss code above 3 (0x7B33,
// code).
#pragma once

#include <cstdint>

#include "trunking/trk_site.h"
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

enum : uint32_t {
  TRK_HUNT_UNKNOWN = 0,
  TRK_HUNT_GOTO_CONTROL = 1,
  TRK_HUNT_ON_CONTROL = 2,
  TRK_HUNT_GOTO_TRAFFIC = 3,
  TRK_HUNT_ON_TRAFFIC = 4,
};

// What a hunt listener is told (by pointer, valid during the call).
struct HuntNotice {
  uint32_t in_service;  // 0 when the new state is 0, else 1
  uint32_t state;
  uint32_t cch_type;
  uint32_t traffic_kind;
};
using TrkHuntListenerFn = void (*)(const HuntNotice* notice);
struct TrkHuntListenerRequest {
  uint32_t notify_now;  // non-zero: called at once with the current notice
  TrkHuntListenerFn listener;
};
constexpr uint32_t TRK_HUNT_LISTENERS = 3;

// A completion: status 0 success.
using TrkDoneFn = void (*)(uint32_t status);

constexpr uint16_t TRK_MSG_SITE_RANKING = 0x1CE9;
constexpr uint32_t TRK_SITE_RANKING_BYTES = 52;
constexpr uint32_t TRK_SITE_FOUND_GAP_MS = 999;  // a found report only after more than this

constexpr uint32_t TRK_FATAL_HUNT_LISTENERS = 0x7B31;
constexpr uint32_t TRK_FATAL_TRAFFIC_ACTIVITY = 0x7B32;
constexpr uint32_t TRK_FATAL_SERVICE_LOSS = 0x7B33;

enum : uint32_t {
  TRK_LOG_RETURN_ON_CONTROL = 7080,  // a return asked while already tuned to the control channel (reason, hunt state)
};

// Loss codes handed to the roaming module.
enum : uint32_t {
  TRK_LOSS_HOLD_SYNCED = 2,   // hold expired while the link kept sync
  TRK_LOSS_SITE_REFUSED = 3,  // the site is not acceptable
  TRK_LOSS_SERVICE = 4,       // the inbound queue lost service
  TRK_LOSS_SILENT = 5,        // supervision expired without sync
};

/// The state ///

uint32_t trk_GetHuntState();
// The text of a hunt state; any other value "Unknown".
const char* trk_HuntStateName(uint32_t state);
uint32_t trk_GetHuntStateTime();  // ms of the last change, low 32 bits
uint32_t trk_GetCchType();        // 0 dedicated, 1 composite, 2 designated
// Stores a changed type and restarts supervision.
void trk_SetCchType(uint32_t type);
// Hunt state 3 or 4 on a composite or designated control channel.
bool trk_IsOnSharedTrafficChannel();
void trk_SetTrafficKind(uint32_t kind);
uint32_t trk_GetTrafficKind();
bool trk_IsTrafficKind1Active();
void trk_SetHoldTime(uint16_t ms);

// Any task: each posts the request to the CP task.
void trk_AddHuntListener(const TrkHuntListenerRequest* request);
void trk_RemoveHuntListener(const TrkHuntListenerRequest* request);

/// Supervision ///

void trk_RestartSupervision();
void trk_StopSupervision();
void trk_StartTrafficTimer();
void trk_StopTrafficTimer();
// Non-zero when a return is under way or not needed.
uint32_t trk_ReturnToControlChannel(uint32_t reason, TrkDoneFn done);
bool trk_IsSiteAcceptable();

/// Link events ///

void trk_OnTrafficSync();
void trk_OnLinkSyncChange(bool synced);
void trk_OnTrafficActivity(uint32_t code);  // 0..3
void trk_OnControlChannelMessage();
void trk_OnServiceLoss(uint32_t code);  // 0..3

/// Site ///

// After every applied RFSS or network status.
void trk_HuntEvaluateSite();
void trk_SendSiteFoundReport();
void trk_SendSiteLostReport();

// Start-up of the hunt module group.
void trk_HuntInit();

// Test support: the state and control channel type set without the
// setter's effects, the listener slots, and the power-up state (forgets
// without freeing what the previous machine held).
void trk_HuntTestSet(uint32_t state, uint32_t cch_type);
uint32_t trk_HuntTestListeners(TrkHuntListenerFn* out);
// Remaining ms of a timer (0 supervision, 1 hold, 2 traffic); 0 when it
// does not run.
uint32_t trk_HuntTestTimerMs(uint32_t which);
// Site evaluations run since power-up.
uint32_t trk_HuntTestEvaluations();
// The configured hold time (ms).
uint16_t trk_HuntTestHoldMs();
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_HuntStatePowerUp();
void trk_HuntStateTestPowerUp();

// Accessory link small services, each with its own static record:
// - the operating-kind tracker: works out how the radio operates for the
//   accessory (the kind of AccOperatingKind below) on every change the call
//   request manager reports, and calls the connection machine's listener
//   when the kind, or in mode 3 with kind 4 the configured channel, or in
//   mode 2 the configured network, changed;
// - the activity exchange: message 22 from the accessory keeps the P25
//   packet data layer's accessory flag set for 25 s after each one; the
//   received position store's store hook sends message 22 to it;
// - the site search (mode 3): a group voice-user word of the type-6 network
//   points the network scan at its site; the search ends with report event
//   1 (and a 4000 ms settle) and, unless report event 4 came, raises the
//   search indication {1, 5, 0} once;
// - the type-6 call start (PERS task): with no current call, a call request
//   of type 1, subtype 5, class 3 on the summary's channel.
//
// Operating kind from the shared state's operating mode (NetworkType):
//   0 -> 2, 1 -> 1, 2 -> 6 on a P25 digital channel (DigitalActive 1) else 5,
//   3 -> 3, 4 and 5 -> 0, 6 -> 4 in accessory mode 3 else 0, above 6 -> 0.
//
// CP task except the call start; listeners and timers post first. Timer
// expiries carry their start count; a stale one is dropped.
#pragma once

#include <cstdint>

#include "trunking/trk_event.h"

using PdAccModeListenerFn = void (*)(uint32_t kind, uint32_t operatingMode);

constexpr uint32_t PD_ACC_ACTIVITY_MS = 25000;
constexpr uint32_t PD_ACC_SEARCH_SETTLE_MS = 4000;
constexpr uint32_t PD_ACC_SEARCH_EVENT = 0x43;  // group voice-user word

enum PdAccSearchState : uint32_t {
  PD_ACC_SEARCH_OFF = 0,
  PD_ACC_SEARCH_IDLE = 1,
  PD_ACC_SEARCH_ARMED = 2,
  PD_ACC_SEARCH_SEARCHING = 3,
  PD_ACC_SEARCH_SETTLING = 4,
};

enum : uint32_t {
  PD_ACC_LOG_TRACK_NO_LISTENER = 12470,  // a kind change without a listener (kind, 0)
};

// The operating kind of an operating mode (the table above).
uint32_t pd_AccOperatingKindOf(uint32_t operatingMode, bool accessoryMode3, bool digital);

/// Operating-kind tracker ///

void pd_AccModeTrackInit(PdAccModeListenerFn listener);
void pd_AccModeTrackPost();       // the call request manager's change call
void pd_AccModeTrackPostAlias();  // the same, for the traffic activity
void pd_AccModeTrack();           // CP task

/// Activity exchange ///

void pd_AccGpsHookInstall();
void pd_AccGpsStoredPost(uint64_t seconds);
void pd_AccActivityRx(const uint8_t* payload);  // message 22, CP side

/// Site search ///

// Subscriptions: event 0x43 and report events 0, 1 and 4 (the attach
// supervision's start in mode 3).
void pd_AccSearchInit();
void pd_AccSearchStart();
void pd_AccSearchStop();
void pd_AccSearchIndicate();
void pd_AccSearchEvent(const TrkEvent* event);  // CP task
void pd_AccSearchReport(uint32_t value);        // CP task

/// Type-6 call start ///

void pd_AccType6CallStart(void* args);  // posted to the PERS task

// Diagnostics and tests.
struct AccServicesView {
  uint32_t lastKind;
  uint16_t lastNetwork;
  uint16_t lastChannel;
  bool activityTimer;
  uint32_t searchState;
  uint8_t searchStarted;
  bool settleTimer;
};
AccServicesView pd_AccServicesView();
void pd_AccServicesTestReset();

// Control channel hunt controller (CP task): the top-level sequencer of
// trunked operation. It takes the trunked channel that channel selection
// chose, starts hunt passes (the trunking operation state runs the
// searches), waits for a candidate control channel to deliver a first
// trunking event, hands the settled site and the selected talkgroup to the
// registration machine, follows its outcomes, the moves to and from traffic
// channels and the loss of the control channel, and carries out stop
// requests (with or without de-registration) and network changes.
//
// One state variable, TrunkingControlState (start 1):
//    0 off                         9 de-registering before a stop
//    1 stopped, waiting for a      10 stopping
//      channel                     11 registration refused
//    2 hunting started             12 operation suspended
//    3 stop asked while hunting    13 operation resuming
//    4 hunt pass                   14 network change
//    5 acquiring (first event)     15 on a traffic channel
//    6 acquired                    16 parked
//    7 registering                 17 spare (as 4 where named)
//    8 in service
//
// Inputs that cross independent requests (an outcome 1-3 in states 2, 3, 10,
// 14 or 15, a de-registration end outside state 9, a candidate in a state
// that does not wait for one) are logged and ignored. A stop of kind 0 or 1
// during a network change (14) is kept and carried out by the stop
// completion instead of the restart; a suspend in service (8) is handled as
// in 7. An unknown stop kind and a state above 17 are broken invariants.
//
// Timers: the acquisition wait (the event bus's await-next, 2000 ms) and
// the 100 ms retry of the stop completion, whose expiry is posted with its
// start count so a stale one is dropped.
//
// Persistent variable 24 (2 bytes, big-endian): the DSP setting sent with
// DSP command 122 on band 13.
//
// Fatal stops (info1, info2): an unknown stop kind (0x7B80, kind); a state
// above 17 (0x7B81, state).
#pragma once

#include <cstdint>

#include "trunking/trk_channel_context.h"  // Sgid
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

enum : uint32_t {
  TRK_CTL_OFF = 0,
  TRK_CTL_STOPPED = 1,
  TRK_CTL_HUNTING = 2,
  TRK_CTL_STOP_HUNTING = 3,
  TRK_CTL_PASS = 4,
  TRK_CTL_ACQUIRING = 5,
  TRK_CTL_ACQUIRED = 6,
  TRK_CTL_REGISTERING = 7,
  TRK_CTL_IN_SERVICE = 8,
  TRK_CTL_DEREGISTERING = 9,
  TRK_CTL_STOPPING = 10,
  TRK_CTL_REFUSED = 11,
  TRK_CTL_SUSPENDED = 12,
  TRK_CTL_RESUMING = 13,
  TRK_CTL_NETWORK_CHANGE = 14,
  TRK_CTL_TRAFFIC = 15,
  TRK_CTL_PARKED = 16,
  TRK_CTL_SPARE = 17,
};
constexpr uint32_t TRK_CTL_STATES = 18;

// Registration outcomes.
enum : uint32_t {
  TRK_OUTCOME_REGISTERING = 0,
  TRK_OUTCOME_FAILED = 1,
  TRK_OUTCOME_REFUSED = 2,
  TRK_OUTCOME_AFFILIATED = 3,
  TRK_OUTCOME_AFFILIATION_LOST = 4,
};

constexpr uint32_t TRK_ACQUIRE_WAIT_MS = 2000;
constexpr uint32_t TRK_STOP_RETRY_MS = 100;
constexpr uint32_t TRK_STOP_KIND1_EXTRA_MS = 1000;
constexpr uint16_t TRK_NV_HUNT_DSP = 24;

constexpr uint32_t TRK_FATAL_HUNT_STOP_KIND = 0x7B80;
constexpr uint32_t TRK_FATAL_HUNT_STATE = 0x7B81;

enum : uint32_t {
  TRK_LOG_HUNT_OUTCOME = 7801,   // an unknown outcome (outcome, state)
  TRK_LOG_HUNT_CROSSED = 7802,   // an input crossing another request, ignored (input, state)
};
// The inputs TRK_LOG_HUNT_CROSSED names.
enum : uint32_t {
  TRK_INPUT_OUTCOME_BASE = 0,  // + outcome 1..3
  TRK_INPUT_DEREGISTERED = 10,
  TRK_INPUT_CANDIDATE = 11,
};

// The stop request: kind 0 stay stopped, 1 off, 2 parked; the wait (ms) a
// de-registration may take.
struct TrkHuntStopRequest {
  uint32_t kind;
  uint32_t wait_ms;
};

void trk_HuntSelectChannel(uint16_t network, uint16_t channel);
void trk_HuntStop(const TrkHuntStopRequest& request);
// The selected talkgroup changed.
void trk_HuntIdentityChanged(const Sgid& identity);
// Roam mode 0, 1 or 2.
void trk_HuntRoamRequest(uint32_t mode);
void trk_HuntOutcome(uint32_t outcome);
void trk_HuntDeregistered(uint8_t timedOut);
void trk_HuntTrafficChannel();
void trk_HuntControlChannelConfirmed();
void trk_HuntControlChannelLost();
void trk_HuntCandidateFound();
void trk_HuntSiteChanged();
bool trk_HuntIsInService();
void trk_HuntCancelAcquisition();
// DSP command 122: {1, variable 24} on band 13, else {0, 0}. Once at
// trunking start.
void trk_HuntDspSetting();
void trk_HuntDspSettingStore(uint16_t value);

uint32_t trk_HuntControlState();

// Test support.
struct HuntControllerView {
  uint32_t state;
  uint16_t network;
  uint16_t channel;
  Sgid identity;
  uint8_t identity_known;
  uint32_t stop_kind;
  uint32_t stop_wait_ms;
  uint32_t roam_mode;
  uint8_t resume;
  uint8_t stop_pending;  // a stop kept during a network change
};
// The controller's record, edited in place.
HuntControllerView* trk_HuntTestEdit();
// Start-up hooks, each set to the controller's own, which does nothing
// (trk_Hunt*NoticeOwn); the test kit and the simulator put theirs in through
// the *TestSet (null: the own again), which returns the one before. Both are
// kept over a power-up.
// Told every input as it arrives, by its function name and up to three
// numbers, so tests of the modules that feed the hunt see what they told it.
using TrkHuntInputNoticeFn = void (*)(const char* input, uint32_t argc, const uint32_t* args);
TrkHuntInputNoticeFn trk_HuntInputNoticeOwn();
TrkHuntInputNoticeFn trk_HuntInputNoticeTestSet(TrkHuntInputNoticeFn fn);
// Told every state entered from another one; the simulator's in-service line
// uses it.
using TrkHuntStateNoticeFn = void (*)(uint32_t previous, uint32_t state);
TrkHuntStateNoticeFn trk_HuntStateNoticeOwn();
TrkHuntStateNoticeFn trk_HuntStateNoticeTestSet(TrkHuntStateNoticeFn fn);
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_HuntPowerUp();
void trk_HuntTestPowerUp();

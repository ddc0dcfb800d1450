// Traffic channel hold (CP task): when call activity shows up where the
// radio expected its control channel, decides whether the channel is a
// known control channel or a traffic channel to be held, asks the activity
// arbiter for the radio, may ask the PERS side for the selected talkgroup's
// own channel pair, tunes there when needed, verifies the channel and then
// holds it ("On Traffic Channel") until activity stops, the hunt interrupts
// it or its timers give up.
//
// States (holdState):
//   0 idle
//   1 waiting for the arbiter and the talkgroup channel answer
//   2 channel unknown: the operation state was asked to search (hunt event 2)
//   3 tuning to the hold channel
//   4 verifying the hold channel (verify timer, 1500 ms)
//   5 given up (the hold entry's control or secondary state failed)
//   6 holding the channel (keep-alives restart supervision)
// Active: 1, 2, 3, 4, 6. Starting: 1..4.
//
// Inputs: the activity events 0x9049 and 0x1849 (subscribed once by
// trk_HoldInstall, handled on a copy posted to the CP task); in state 6 the
// keep-alive events 0x43, 0x9047 and 0x44 on a handle of their own, freed by
// every reset (the install handle is never freed: the hold must keep seeing
// activity after its first reset).
//
// Activity flag bytes: the first flag byte of an activity event is byte 2
// of the received link-control word (the byte after the format and the
// manufacturer), the second byte is byte 3.
//
// Timers: window (10000 ms, started by the hunt at each pass; its expiry
// does nothing, only whether it runs matters), retry (9000 ms) and verify
// (1500 ms). Retry and verify post their expiry with the start count beside
// the software timers, so an expiry queued before a stop, restart or delete
// is dropped.
//
// Arbiter: one client (priority 28 while starting, 6 while verifying); its
// call-backs run on the PERS task and only post (granted → trk_HoldGranted,
// preempt → trk_HoldWithdrawn, ended → nothing). A pre-emption releases the
// claim at once in every state, so the arbiter never has to stop the radio
// for a claim the hold kept; `withdrawn` stays set for the later steps.
//
// Shared state: RoamHold is the hold flag (set while holding, so the
// roaming tests stay false on a channel that names no site); OwnUnitId gets
// the configuration's own unit id when the hold takes a channel.
//
// No fatal paths: every failure ends in a reset and the hunt's
// control-channel-lost input.
#pragma once

#include <cstdint>

#include "trunking/trk_event.h"

constexpr uint32_t TRK_HOLD_WINDOW_MS = 10000;
constexpr uint32_t TRK_HOLD_RETRY_MS = 9000;
constexpr uint32_t TRK_HOLD_VERIFY_MS = 1500;
constexpr uint32_t TRK_HOLD_PRIORITY_START = 28;
constexpr uint32_t TRK_HOLD_PRIORITY_VERIFY = 6;

enum : uint32_t {
  TRK_HOLD_IDLE = 0,
  TRK_HOLD_WAITING = 1,
  TRK_HOLD_SEARCHING = 2,
  TRK_HOLD_TUNING = 3,
  TRK_HOLD_VERIFYING = 4,
  TRK_HOLD_GIVEN_UP = 5,
  TRK_HOLD_HOLDING = 6,
};

// Trunking start: allocates the activity handle once and subscribes the
// activity events; later calls only return.
void trk_HoldInstall();

bool trk_HoldActive();    // states 1, 2, 3, 4, 6
bool trk_HoldStarting();  // states 1..4
// Resets the hold unless it is idle or given up; always 1.
uint32_t trk_HoldEnd();
void trk_HoldReset(uint8_t clearFirst);
// The hunt, at each pass (start 1) or when it suspends (start 0).
void trk_HoldStartWindow(uint8_t start);
// The hunt, on select and stop.
void trk_HoldForget();
// The operation state's hunt events.
void trk_HoldInterrupt();
// The end of a search the hold asked for; again 1 when it found nothing.
void trk_HoldSearchDone(uint8_t again);

// Posted inputs (CP task).
void trk_HoldActivity(const TrkEvent* event);
void trk_HoldKeepAlive(const TrkEvent* event);
void trk_HoldGranted();
void trk_HoldWithdrawn();
// The PERS side's answer: the talkgroup channel pair (0, 0 none).
void trk_HoldGroupChannel(uint32_t rx, uint32_t tx);
// The PERS side found no pair to offer: state 1 gives up (state 5).
void trk_HoldGiveUp();
void trk_HoldTuned(uint32_t ok);
void trk_HoldVerifyExpired();
void trk_HoldRetryExpired();

// The PERS side (PERS task): with the trunked scope and codeplug bit
// 0x1D204 of record 0 set, reads the talkgroup record that channel field
// 0x10525 of the current channel names and posts its pair {0x1CA0A,
// 0x1CA0B} to trk_HoldGroupChannel; otherwise, and for a channel or
// talkgroup record the codeplug does not hold, posts trk_HoldGiveUp.
void pers_HoldTalkgroupChannel();

// Test support.
struct TrafficHoldView {
  uint32_t holdState;
  uint32_t firstRx, firstTx;
  uint32_t holdRx, holdTx;
  uint32_t groupRx, groupTx;
  uint32_t lastTried;
  uint16_t holdEntry;
  uint8_t useGroupChannel;
  uint8_t entryPending;
  uint8_t granted;
  uint8_t withdrawn;
  uint8_t activityFlag;
  uint8_t reportedByte;
  uint16_t activityHandle;   // trk_HoldInstall's
  uint16_t keepAliveHandle;  // state 6's, 0 none
};
// The hold's record, edited in place.
TrafficHoldView* trk_HoldTestEdit();
bool trk_HoldTestWindowRunning();
bool trk_HoldTestRetryRunning();
bool trk_HoldTestVerifyRunning();
// The notice of every state the hold enters, as it enters it: at start-up the
// hold's own, which does nothing (trk_HoldStateNoticeOwn); a test that
// watches the states puts its own here (null: the own again); the one in
// place before is returned.
using TrkHoldStateNoticeFn = void (*)(uint32_t state);
TrkHoldStateNoticeFn trk_HoldStateNoticeOwn();
TrkHoldStateNoticeFn trk_HoldStateNoticeTestSet(TrkHoldStateNoticeFn fn);
// Forgets the hold (its timers and handles went with the earlier heap).
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_HoldPowerUp();
void trk_HoldTestPowerUp();

// Trunking operation state: what the radio does about its control channel.
// Settled (IDLE, BACKGROUND, AVOIDANCE), held on a site the user chose
// (LOCKED), or searching (EXTENDED, SHORT, LEARNING, BANDSCAN,
// SECONDARY_CONTROL_CHANNEL, WAIT, ALWAYS_SITE).
//
// trk_SetTrunkingOperation is the only writer of the operation: it stores
// the new value and runs the entry actions of the new operation, which start
// and stop the searches (channel table hunt, learning scan, band scan,
// secondary control channel trial) and arm the roaming timers. The hunt
// reports its outcomes as hunt events; every search ends in one completion
// (trk_OperationSearchDone, or trk_BandScanDone for the band scan).
//
// A change that must wait for the running search goes through
// trk_DeferUntilStopped: up to three functions run once, in slot order,
// after the operation became STOPPED.
//
// CP task only; the wait timer's expiry only posts.
#pragma once

#include <cstdint>

#include "messages/uimmi_engine.h"

enum TrunkingOperation : uint32_t {
  TRK_OP_UNINITIALISED = 0,
  TRK_OP_INITIALISE = 1,
  TRK_OP_STOPPED = 2,
  TRK_OP_IDLE = 3,
  TRK_OP_LOCKED = 4,
  TRK_OP_UNLOCKED = 5,  // a request only: leaving LOCKED; never stored
  TRK_OP_LEARNING = 6,
  TRK_OP_EXTENDED = 7,
  TRK_OP_SHORT = 8,
  TRK_OP_BACKGROUND = 9,
  TRK_OP_BANDSCAN = 10,
  TRK_OP_SECONDARY_CONTROL_CHANNEL = 11,
  TRK_OP_WAIT = 12,
  TRK_OP_AVOIDANCE = 13,
  TRK_OP_ALWAYS_SITE = 14,
};
constexpr uint32_t TRK_OPERATIONS = 15;

// Hunt events (trk_OperationHuntEvent).
enum : uint32_t {
  TRK_HUNT_EVENT_RESUME = 0,
  TRK_HUNT_EVENT_SEARCH_FAILED = 1,
  TRK_HUNT_EVENT_HOLD_NOT_PREFERRED = 2,
  TRK_HUNT_EVENT_CHANNEL_LOST = 3,
  TRK_HUNT_EVENT_SITE_REJECTED = 4,
};
// Search results (trk_OperationSearchDone).
enum : uint32_t { TRK_SEARCH_FOUND = 0, TRK_SEARCH_NOT_FOUND = 1, TRK_SEARCH_STOPPED = 3 };
// A search completion with one of those results.
using TrkSearchDoneFn = void (*)(uint32_t result);

constexpr uint32_t TRK_DEFERRED_SLOTS = 3;
constexpr uint32_t TRK_WAIT_MS = 250;
constexpr uint32_t TRK_BANDSCAN_LIMIT_MS = 600000;

// PERS message 0x1CE6 (28 bytes, big-endian): +0 u16 size 28, +2 u16 id,
// +4 u32 kind 0, +8 MessageAddress (own node and port both ways), +12 u32
// code, +16 u32 value, +20 and +24 u32 0.
constexpr uint32_t TRK_OPERATION_REPORT_BYTES = 28;
enum : uint32_t {
  TRK_REPORT_SITE_LOCKED = 13,     // value: the Site ID of the entry locked
  TRK_REPORT_BANDSCAN_PROGRESS = 14,  // value: progress; 0xFFFF ends the scan
};

// Log line codes (log_Error): a fourth deferred function (aux1 the
// operation); the fallback frequency's tuning refused (aux1 the frequency).
enum : uint32_t {
  TRK_LOG_DEFERRED_FULL = 534,
  TRK_LOG_FALLBACK_TUNE_REFUSED = 7171,
};
// Fatal stop: SECONDARY_CONTROL_CHANNEL asked in LOCKED while the site list
// is active (info2 0).
constexpr uint32_t TRK_FATAL_LOCKED_SECONDARY = 0x7B72;

using TrkDeferredFn = void (*)();

/// The operation ///

void trk_SetTrunkingOperation(uint32_t operation);
uint32_t trk_GetTrunkingOperation();
// "UNKNOWN" above 14.
const char* trk_TrunkingOperationName(uint32_t operation);

bool trk_IsOperationLocked();
bool trk_IsOperationBackground();
bool trk_IsOperationLearning();
bool trk_IsOperationSecondary();
// True for 1, 5, 6, 7, 8, 10, 11, 12 and any value above 14.
bool trk_IsOperationSearching();

void trk_SetOperationInitialise();
void trk_SetOperationStopped();
void trk_SetOperationUnlocked();
// IDLE, or trk_RunDeferred while a stop is pending.
void trk_SetOperationIdle();
// Keeps the current channel table entry for the lock unless already LOCKED.
void trk_SetOperationLocked();
// Only from IDLE.
void trk_SetOperationAvoidance();
// LEARNING, only from WAIT (the wait timer's posted expiry).
void trk_WaitExpired();

/// Life cycle ///

void trk_OperationInit();
void trk_OperationEnable();
void trk_OperationDisable();
bool trk_OperationEnabled();
// A change waits for the running search to stop (trk_DeferUntilStopped).
bool trk_OperationStopping();

/// Inputs ///

void trk_OperationHuntEvent(uint32_t event);
void trk_OperationSearchDone(uint32_t result);
void trk_OperationAcquired();
void trk_DeferUntilStopped(TrkDeferredFn fn);
void trk_RunDeferred();
// Completion of the first tuning of INITIALISE (status 1 tuned).
void trk_InitialTuneDone(uint32_t ok);
void trk_EnterLearning();
void trk_RequestBandScan();
void trk_EnterBandScan();
void trk_BandScanDone(uint32_t result);
void trk_BandScanProgress(uint32_t value);
void trk_CancelBandScan();

/// Site lock (user commands) ///

void trk_SiteLockToggle();
void trk_SiteLockStep(uint8_t down);
bool trk_LockOnEntry(uint16_t index);
void trk_LockTuneDone(uint32_t ok);

/// Tests ///

struct TrkOperationView {
  uint32_t operation;
  bool enabled;
  bool stopping;
  TrkDeferredFn deferred[TRK_DEFERRED_SLOTS];
  uint16_t lockedEntry;
  bool waitRunning;
};
TrkOperationView trk_OperationTestView();
// Stores an operation without entry actions (fixtures of other modules).
void trk_OperationTestSet(uint32_t operation);
void trk_OperationTestSetEnabled(bool enabled);
// Power-up state (the wait timer forgotten, not freed).
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_OperationPowerUp();
void trk_OperationTestPowerUp();

// The feature session adapter: one call-request session for the PERS-side
// features that need the radio's channel for a while without a call of
// their own (the call features of the packet data channel service and the
// location reporting over data). It opens the session through the call
// request manager, follows it with a four-state machine and hands the
// manager's call-backs to the feature registered last.
//
// States: 0 idle, 1 opening, 2 open, 3 closing.
//   idle    --open-->                      opening
//   opening --granted / reselect done-->   open
//   open    --close-->                     closing
//   closing --close completion, denial, end--> idle
// A call-back the current state does not allow is logged (non-fatal) and
// otherwise ignored; so is a call-back for a handle that is not the
// adapter's (it is still followed).
//
// Users: two slots (primary, secondary); the user registered last is the
// active one, whose operations hear every outcome. A user table is the
// caller's and must outlive its registration. Open or close without an
// active user, and a third user, are fatal.
//
// While the bypass flag is set an open reports success at once without a
// session and a close reports closed at once.
//
// PERS task.
#pragma once

#include <cstdint>

constexpr uint32_t TRK_FEATURE_NO_SESSION = 5;

enum : uint32_t {
  TRK_FEATURE_IDLE = 0,
  TRK_FEATURE_OPENING = 1,
  TRK_FEATURE_OPEN = 2,
  TRK_FEATURE_CLOSING = 3,
};

// The session request the adapter makes of the call request manager.
enum : uint32_t {
  TRK_FEATURE_SESSION_PRIORITY = 8,
  TRK_FEATURE_SESSION_NODE = 4,
  TRK_FEATURE_SESSION_PORT = 2,
  TRK_FEATURE_SESSION_NO_WAIT = 1,
};

enum : uint32_t {
  TRK_LOG_FEATURE_DUPLICATE = 7127,   // a user registered twice (0, 0)
  TRK_LOG_FEATURE_HANDLE = 7128,      // a call-back for another handle (handle, own handle)
  TRK_LOG_FEATURE_STATE = 7129,       // a call-back or close the state does not allow (state, call)
  TRK_LOG_FEATURE_CLOSE = 7130,       // the manager refused the close (handle, 0)
};

enum : uint32_t {
  TRK_FATAL_FEATURE_NO_USER = 0x7B27,  // open or close without an active user (state, 0)
  TRK_FATAL_FEATURE_USERS = 0x7B28,    // a third user (0, 0)
};

struct TrkFeatureUser {
  void (*granted)(uint32_t ok, uint32_t code);
  void (*closed)();
  void (*lost)();
};

// The code a user's granted(0, code) gets for the manager's denial reason:
// 2 -> 1, 3 -> 0, 4 -> 0, 5 -> 2, 6 -> 3, 7 -> 2, any other -> 3.
uint32_t trk_FeatureDenialCode(uint32_t reason);

void trk_FeatureSessionReset();
void trk_FeatureSessionRegister(const TrkFeatureUser* user);
void trk_FeatureSessionUnregister(const TrkFeatureUser* user);
void trk_FeatureSessionSetBypass(uint8_t flag);
void trk_FeatureSessionOpen(uint8_t newSession, uint16_t channel);
void trk_FeatureSessionClose();

// Test support: the state and handle, set or read, the session operations
// handed to the manager and its close completion, and a stand-in for the
// manager (null: the call request manager itself).
struct TrkFeatureManager {
  uint32_t (*open)(uint32_t* handle, uint16_t channel);         // call_OpenSession's answer
  uint32_t (*reselect)(void (*done)(uint32_t refused));         // call_RequestReselect's answer
  void (*unusable)();                                           // call_NotifySelectionUnusable
  uint8_t (*close)(uint32_t handle, void (*closed)(uint32_t h, uint32_t node, uint32_t port, void* user));
};
void trk_FeatureSessionTestSetManager(const TrkFeatureManager* manager);
struct TrkFeatureSessionView {
  uint32_t state;
  uint32_t handle;
  const TrkFeatureUser* active;
};
TrkFeatureSessionView trk_FeatureSessionTestView();
void trk_FeatureSessionTestSet(uint32_t state, uint32_t handle);
struct SessionOps;
const SessionOps* trk_FeatureSessionTestOps();
void trk_FeatureSessionTestCloseDone(uint32_t h);

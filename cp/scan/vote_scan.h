// The vote scan session's interface as the scan router and the network
// context use it: whether a session exists and what it holds, its start and
// stop, the three machines the vote event queue feeds, and the one entry that
// takes every scan request while a session runs. The vote scan is not built
// yet: every function is a stand-in with its final name that answers from,
// and records into, a test-settable record (cp_VoteScanFake). Without a
// test's answers no session exists.
//
// CP task only.
#pragma once

#include <cstdint>

// The requests cp_VoteScanRoute takes besides CP message ids.
enum : uint32_t {
  CP_VOTE_ROUTE_CALL_REQUEST = 1,  // cp_ScanCallRequestPost (arg: entry)
  CP_VOTE_ROUTE_CALL_HOLD = 2,     // cp_ScanCallHoldPost (arg: entry)
  CP_VOTE_ROUTE_PATH_STATE = 3,    // cp_ScanPathStatePost (arg: state)
  CP_VOTE_ROUTE_CONFIG_HOOK = 4,   // cp_ScanChannelConfigHook
};

uint32_t cp_VoteScanActive();
uint32_t cp_VoteScanHoldsChannel();
uint32_t cp_VoteScanBusy();
uint32_t cp_VoteChannelHeld();
uint32_t cp_VoteScanCanFinish();
// A scan request while a session exists: a CP message id (arg: the first
// body word, 0 without one) or one of the CP_VOTE_ROUTE_ requests.
void cp_VoteScanRoute(uint32_t request, uint32_t arg);
void cp_VoteScanStart(uint16_t list, uint16_t selected, bool held);
// The vote scan on a nested vote list the conventional scan landed on (a vote
// handover).
void cp_VoteScanStartScan(uint16_t list);
void cp_VoteScanStop();
void cp_VoteDoneCallbackRun();
void cp_VoteHandBackFlagSet();
void cp_VoteDwellExpired();
// The three machines of the event queue.
void cp_VoteSessionEvent(uint32_t event);
void cp_VoteSampleEvent(uint32_t event);
void cp_VoteChannelEvent(uint32_t event);

struct VoteScanFakeCall {
  const char* op;
  uint32_t arg;
};
struct VoteScanFake {
  uint32_t active;
  uint32_t holds_channel;
  uint32_t busy;
  uint32_t channel_held;
  uint32_t can_finish;
  // Called by each machine stand-in after it logs (lets a test post from
  // inside a drain).
  void (*on_event)(uint32_t machine, uint32_t event);
  uint32_t last_route_arg;  // cp_VoteScanRoute's last arg
  VoteScanFakeCall log[64];
  uint32_t count;
};
VoteScanFake* cp_VoteScanFake();

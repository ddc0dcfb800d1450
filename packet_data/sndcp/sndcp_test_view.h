// Test view of the SNDCP engine's own state (tests and fuzz targets only).
#pragma once

#include <cstdint>

#include "packet_data/sndcp/sndcp_contexts.h"

// The table's entries (null while no table exists).
SndcpContext* sndcp_ContextTableView();

struct SndcpTimingView {
  int32_t readyMs;
  int32_t standbyMs;
  bool readyRunning;
  bool standbyRunning;
  uint32_t readyRemainingMs;
  uint32_t staleExpiries;  // posted expiries dropped as stale
};
SndcpTimingView sndcp_TimingView();

// Received PDUs by the path they took.
struct SndcpRxCounts {
  uint32_t refused;  // empty, or types 6..15
  uint32_t accept;
  uint32_t command;
  uint32_t deactivation;
  uint32_t reject;
  uint32_t userData;
  uint32_t notIntact;
};
SndcpRxCounts* sndcp_RxCounts();

// Whether the trace sinks record exists.
bool sndcp_TraceSinksExist();

// A new machine's heap: forget the sinks record and the timers of the last
// one without freeing them.
void sndcp_TraceTestReset();
void sndcp_StateTestReset();

// ---- Procedures, channel-access client, user data, users ----

struct SndcpProcView {
  bool exists;
  uint32_t state;
  uint32_t kind;  // 0 activation, 1 deactivation
  uint32_t nsapi;
  uint32_t nsapiCounter;
  uint8_t jobsBlocked;
  uint8_t dataBlocked;
  uint32_t requests;  // outstanding establish and release requests
  uint32_t jobs;      // queued
};
SndcpProcView sndcp_ProcTestView();
// Plants an activation procedure (version 2, user 0, notify 0, no cookie)
// in the given state, waiting for nsapi; done gets its completion.
void sndcp_ProcTestWaiting(uint32_t nsapi, uint32_t state,
                           void (*done)(void* cookie, uint32_t failed, uint32_t reason, uint32_t rejectCause,
                                        uint32_t ipAddr, uint16_t mtu));

struct SndcpAccessRecordView {
  uint32_t kind;
  uint32_t token;
  uint32_t value;  // kind 3: A << 8 | B; kind 5: the DAC
  uint8_t active;
  uint8_t activation;
  uint32_t nsapi;
};
// The outstanding records in list order (up to max copied); returns the count.
uint32_t sndcp_AccessTestRecords(SndcpAccessRecordView* out, uint32_t max);
// The bearer slot SNDCP holds (255: none).
uint8_t sndcp_AccessTestHandle();

struct SndcpUserDataView {
  bool linkPresent;
  uint32_t linkState;
  bool txExists;
  uint32_t txState;
  uint32_t pending;
  uint32_t rxRecords;
};
SndcpUserDataView sndcp_UserDataTestView();

struct SnUserOps;
// Whether the engine is up (registered) and a slot filled without bring-up.
bool sndcp_EngineTestUp();
void sndcp_UsersTestOccupy(uint8_t clId, const SnUserOps* ops);

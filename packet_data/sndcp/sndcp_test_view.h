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

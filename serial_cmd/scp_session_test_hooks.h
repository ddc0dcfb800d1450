// Test support only, for the scp session module: the counts it keeps, its
// state, a session without a device, the hooks at its edges and the reset.
// On the board every start finds its statics fresh; a test process that
// boots the firmware several times puts them back first (the boot fixture's
// reset list runs the reset). Only scp_session.cpp defines these; no other
// firmware file includes this.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "serial_cmd/scp_session.h"

// Counts the session keeps: lines that reached the table search, handlers
// that returned 0 and non-zero.
struct ScpCounts {
  uint32_t table_searches;
  uint32_t handlers_ok;
  uint32_t handlers_refused;
};
ScpCounts scp_Counts();

// The session's edges, each set at start-up to its real step. Only the test
// kit puts another in its place: one that notes what passes, then hands it to
// the step it replaced, which each setter returns; null puts the real step
// back.
//   port write      every byte a session sends (frames, idle markers, line
//                   ends, raw writes, the remote session's frames), before
//                   the device; returns the bytes the device took
//   raw write       scp_WritePort, at the call
//   PERS message    scp_OnPersMessage, the PERS hub's hand-over
using ScpPortWriteFn = uint16_t (*)(ScpSession* session, const char* data, uint16_t length);
using ScpRawWriteFn = void (*)(ScpSession* session, const char* data, uint16_t length);
using ScpPersMessageFn = void (*)(TaskMessage* m);
ScpPortWriteFn scp_PortWriteHookSet(ScpPortWriteFn fn);
ScpRawWriteFn scp_RawWriteHookSet(ScpRawWriteFn fn);
ScpPersMessageFn scp_PersMessageHookSet(ScpPersMessageFn fn);

struct ScpModuleState {
  bool* port_active;
  uint16_t* rx_min;
  uint16_t* rx_timeout_ms;
  uint32_t* data_state;
  uint8_t* last_port;
};
ScpModuleState* scp_ModuleStateForTest();

// A session without a device, as the port owner's open would make it with
// the factory defaults: its frames and writes reach only the port write hook.
// Idempotent; sets the transparent flag.
ScpSession* scp_TestSessionOpen(uint8_t transparent = 0);
void scp_TestSessionClose();

// Forgets the session, the timers (an earlier heap's) and the counts: a
// fresh power-up (the hooks stay).
void scp_TestReset();

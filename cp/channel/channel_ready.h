// The conventional channel's readiness call-back and RF path preparation as
// the call services' tone digits use them. The conventional channel has no
// readiness report of its own yet: this is the least form, which keeps one
// pending call-back until a test (or the later channel work) reports the
// channel ready, and a preparation flag that a prepare call sets.
#pragma once

#include <cstdint>

using CpChannelReadyFn = void (*)();

// Registers one one-shot call-back for the channel's readiness; false, with a
// logged fault, while another one is pending.
bool cp_OnChannelReady(CpChannelReadyFn fn);
// The RF path preparation flag, and its preparation (mode 1).
bool cp_RfPathPrepared();
void cp_RfPathPrepare(uint32_t mode);

enum : uint32_t { CP_LOG_READY_PENDING = 5301 };  // a second readiness call-back refused (0, 0)

// Test support: runs and clears the pending call-back (false when none);
// the preparations seen; a reset.
bool cp_ChannelReadyTestFire();
uint32_t cp_RfPathPrepareCount();
void cp_ChannelReadyTestReset();

// Background frequency sweep: while P25 trunking is in its background
// operation, the receive frequency steps through the RF band in 6,250 Hz
// steps; the RF control reports a level at each step (an owner request of
// the signal observers), and where it shows a signal the P25 link listens
// there for a while so that trunking can recognise a control channel. The
// sweep holds the physical channel as an owner of type 2 (its record takes
// the previous owner's contents; only the channel kind is set here: 0 while
// listening, 1 while probing) and reports progress in percent and its end
// through trunking's callbacks.
//
// States: 0 idle, 1 listening, 2 stepping, 3 measuring, 4 probe requested,
// 5 probing (200 ms), 6 probing extended (1000 ms), 7 finishing.
//
// A receive restart the RF control refuses counts as a quiet reading (it
// steps; ten in a row finish), so a receiver that can start nowhere cannot
// keep the sweep stepping with no time passing.
//
// CP task; the RF call-backs run on IO_HI and only post.
#pragma once

#include <cstdint>

#include "cp/channel/phys_channel.h"

constexpr uint32_t CP_SWEEP_STEP_HZ = 6'250;
constexpr uint32_t CP_SWEEP_QUIET_LIMIT = 10;
constexpr uint32_t CP_SWEEP_PROBE_MS = 200;
constexpr uint32_t CP_SWEEP_PROBE_LONG_MS = 1'000;
constexpr uint32_t CP_SWEEP_GAP_BAND = 13;
constexpr uint16_t CP_SWEEP_PROGRESS_END = 0xFFFF;

enum CpSweepState : uint32_t {
  CP_BSWEEP_IDLE = 0,
  CP_BSWEEP_LISTENING = 1,
  CP_BSWEEP_STEPPING = 2,
  CP_BSWEEP_MEASURING = 3,
  CP_BSWEEP_PROBE_REQUESTED = 4,
  CP_BSWEEP_PROBING = 5,
  CP_BSWEEP_PROBING_LONG = 6,
  CP_BSWEEP_FINISHING = 7,
};

// Log codes.
enum : uint32_t {
  CP_BSWEEP_LOG_RUN = 5982,       // trk_SweepRun in state 2 or 3 (state, 0)
  CP_BSWEEP_LOG_STOP = 5983,      // trk_SweepStop in state 0, 2, 3 or 7 (state, 0)
  CP_BSWEEP_LOG_CONFIG = 5984,    // get_config outside states 1 and 4 (state, 0)
  CP_BSWEEP_LOG_RX_EVENT = 5987,  // a receive event in state 0 (code, value)
  CP_BSWEEP_LOG_RUNNING = 5988,   // running outside states 0, 1 and 4 (state, 0)
};

// Fatal stops: an owner registration refused (state, registry answer).

using CpSweepDoneFn = void (*)(uint32_t result);       // 1: the time limit ended it
using CpSweepProgressFn = void (*)(uint32_t percent);  // 0xFFFF at the end

// Trunking drives the sweep through the seven calls below, which carry
// trunking's names; the rest of the module is named for call processing.

// Once only: band limits, callbacks, time limit, timers, trunking listener.
void trk_SweepStart(CpSweepDoneFn done, CpSweepProgressFn progress, uint32_t limit_ms);
void trk_SweepRun();
void trk_SweepStop();
bool trk_SweepIsActive();
// Cancels a running sweep: it ends with result at its next step, as the
// time limit ends it (nothing while idle).
void trk_SweepCancel(uint32_t result);
// The probe's expiry posted at once (its timer stopped): the probe ends
// without waiting out its time.
void trk_SweepProbeNow();
// Trunking's channel listener: LinkMode 2 while probing extends the probe.
struct TrkChannelReport;
void trk_SweepOnTrunkingChange(const TrkChannelReport* report, uint32_t argument);

// The sweep's owner operations on the physical channel (owner type 2).
const ChannelOwnerOps* cp_BackgroundSweepOwnerOps();

// Test view; the reset is for a fresh boot (nothing freed).
struct CpSweepView {
  uint32_t state;
  uint32_t low, high;
  uint8_t gap;
  uint32_t current, origin;
  uint16_t progress;
  uint16_t quiet;
  uint32_t result;
  uint8_t stop;
  uint8_t started;
};
CpSweepView cp_SweepView();
void cp_SweepTestReset();

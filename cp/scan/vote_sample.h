// The vote sample machine (machine 1 of the vote event queue, events 5-23):
// visits and measures the members of the vote list, ranks them and hands the
// best to the voted channel machine. Its record lives on the heap from the
// session start (cp_VoteSampleCreate, made only when absent) to its stop
// (cp_VoteSampleFree).
//
// Timers: the sample dwell timer posts CP message 0x101A (event 21), the step
// timer 0x101D (event 23); 8-byte messages.
//
// How it samples depends on the session's preamble type: without a digital
// preamble the channel sweep visits and measures the members (its result,
// entry and end call-backs below); with a partial or full one the machine
// tunes each member itself with a 750 ms step. It ranks the measured members
// and hands the first to the voted channel machine as its pending member.
//
// PERS report (task 11): 0x0C23, 8 bytes, no body: a sampling pass starts.
//
// Fatal stops (info1, info2): a state above 22 (state, 23); an event, entry
// or measure without a record (0, 23); a refused sweep start (error bits,
// 0x125) or continue (how, 0x125).
//
// CP task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/scan/vote_list.h"

enum : uint16_t {
  CP_MSG_VOTE_SAMPLE_DWELL = 0x101A,
  CP_MSG_VOTE_SAMPLE_STEP = 0x101D,
};

enum : uint32_t {
  CP_LOG_VOTE_THRESHOLD = 5950,        // a threshold level of -499 or above, kept (level, 0)
  CP_LOG_VOTE_SAMPLE_NO_LEVEL = 5951,  // the DSP gave no level for a measure: -2000 kept (member, state)
  CP_LOG_VOTE_NO_CURRENT = 5952,       // a measurement with no current member, ignored (state, event)
};

void cp_VoteSampleCreate();
void cp_VoteSampleFree();
void cp_VoteSampleEvent(uint32_t event);
void cp_VoteSampleStateSet(uint32_t state);
bool cp_VoteSampleMeasure();
// The channel sweep's call-backs.
void cp_VoteSampleSweepResult(uint16_t index, int16_t strength);
void cp_VoteSampleSweepEntry(uint16_t index);
void cp_VoteSampleSweepEnd();
void cp_VoteSampleTimerMessage(TaskMessage* m);  // 0x101A, 0x101D
void cp_VoteSampleSignalSeenSet();
uint16_t cp_VoteSampleDwellGet();  // ms; 0 without a record
uint32_t cp_VoteSampleLevelAbove();
uint8_t cp_VoteSampleIgnoreMatch(uint16_t member);
VoteChannelTuning cp_VoteSampleTuningBuild(uint16_t member, bool sampling);

// For tests.
struct VoteSampleView {
  uint8_t exists;
  uint32_t state;
  uint16_t dwell_ms;
  uint8_t threshold_on;
  int16_t threshold;
  uint8_t signal_seen;
  uint32_t dwell_class;
  uint16_t current;
  uint8_t valid;
  int16_t level;
  uint8_t above;
  uint32_t signal_class;
  VoteChannelTuning tuning;
  uint8_t step_running;
  uint8_t dwell_running;
};
VoteSampleView cp_VoteSampleView();
// A record in state 1 (made when absent) with the threshold given.
void cp_VoteSampleTestPlace(uint8_t threshold_on, int16_t threshold);
// A record (made when absent, with its timers) put in `state` with `current`,
// the dwell and the class at dwell start given, no entry run.
void cp_VoteSampleTestState(uint32_t state, uint16_t current, uint16_t dwell_ms = 0, uint32_t dwell_class = 0);
void cp_VoteSampleTestReset();

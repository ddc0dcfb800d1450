// Learning scan machine: looks for control channels that are not in the
// trunked channel table yet. It takes the trunked frequency list of the
// current system (trk_SystemFrequencyList), measures the signal on its
// frequencies 20 at a time through the CP task's scan measurement, then
// tunes to the strongest one after another and waits up to 1000 ms on each
// for a control channel. One result goes to the starter's completion
// (posted to the CP task): 0 found, 1 nothing found, 3 stopped.
//
// A cell-coded machine (core/state_machine.h), 9 states x 11 events,
// standard codes, invalid-event line TRK_LOG_LEARNING_INVALID (state, last
// event), a fatal cell stops the radio with (state, last event); the
// last-event word reads 12 between dispatches. States: 0 idle, 1 measure
// batch, 2 measuring (stop pending), 3 await hunt release, 4 choose and
// tune, 5 dwell, 6 stopping, 7 stop after measurement, 8 report. Events: 0
// start, 1 stop, 2 batch done or finish, 3 measurement results in, 4 list
// exhausted, 5 tuned, 6 tuning failed, 7 control channel found, 8 hunt
// event, 9 dwell timeout, 10 hunt released (the network start request's
// completion).
//
// Per list index the machine keeps a level (tenths of a dBm, -2000 not
// measured or already tried) and the measurement's second result word
// (`heard`: 1 control channel detected, 2 not a candidate). A frequency is
// measured once: records of control channel type 2, frequencies outside the
// band, frequencies the channel table already has and repeats are left out
// of a batch; a batch with nothing to measure is skipped.
//
// Without a frequency list (its provider is a placeholder) a start waits
// for a stop or a found control channel instead of running the machine.
//
// Refusals: a batch the scan measurement refuses ends the scan with 1, a
// tuning request that is refused counts as a failed tuning (the next
// candidate is tried); neither stops the radio.
//
// CP task only. The measurement, tuning and network start completions and
// the dwell timer only post.
//
// Fatal stops (info1, info2): a batch to measure with codeplug instance 1
// closed (TRK_FATAL_LEARNING_DB, 0); a fatal cell (state, last event).
#pragma once

#include <cstdint>

#include "core/state_machine.h"
#include "trunking/operation_state.h"  // TrkSearchDoneFn
#include "trunking/site_list.h"        // TrkSystemFrequency

constexpr uint32_t TRK_LEARNING_STATES = 9;
constexpr uint32_t TRK_LEARNING_EVENTS = 11;
constexpr uint32_t TRK_LEARNING_BATCH = 20;
constexpr uint32_t TRK_LEARNING_DWELL_MS = 1000;
constexpr int16_t TRK_LEARNING_NO_LEVEL = -2000;

enum : uint32_t {
  TRK_LEARN_IDLE = 0,
  TRK_LEARN_MEASURE = 1,
  TRK_LEARN_MEASURING = 2,
  TRK_LEARN_AWAIT_RELEASE = 3,
  TRK_LEARN_CHOOSE = 4,
  TRK_LEARN_DWELL = 5,
  TRK_LEARN_STOPPING = 6,
  TRK_LEARN_STOP_AFTER_MEASURE = 7,
  TRK_LEARN_REPORT = 8,
};

enum : uint32_t {
  TRK_LEARN_EV_START = 0,
  TRK_LEARN_EV_STOP = 1,
  TRK_LEARN_EV_FINISH = 2,
  TRK_LEARN_EV_RESULTS = 3,
  TRK_LEARN_EV_EXHAUSTED = 4,
  TRK_LEARN_EV_TUNED = 5,
  TRK_LEARN_EV_TUNE_FAILED = 6,
  TRK_LEARN_EV_FOUND = 7,
  TRK_LEARN_EV_HUNT = 8,
  TRK_LEARN_EV_DWELL = 9,
  TRK_LEARN_EV_RELEASED = 10,
};

enum : uint32_t {
  TRK_LOG_LEARNING_INVALID = 699,        // an invalid cell (state, last event)
  TRK_LOG_LEARNING_NO_COMPLETION = 700,  // a result without a completion (result, 0)
};
constexpr uint32_t TRK_FATAL_LEARNING_DB = 0x7BA0;

// Stores done; the first call starts the machine (idle); then dispatches
// the start event at once.
void trk_LearningStart(TrkSearchDoneFn done);
// Posts an event from outside to the CP task: 1 stop, 7 control channel
// found (the result becomes 0 at once), 8 hunt event.
void trk_LearningEvent(uint32_t event);

// A candidate for the channel check: the list index it holds last and that
// record's frequencies and control channel type.
struct TrkLearningSlot {
  uint16_t index;  // 0xFFFF: none yet, the search starts at index 0
  uint32_t rx;
  uint32_t tx;
  uint16_t cchType;
};
// Fills the slot with the next list record after its index (wrapping) whose
// receive frequency is neither the current one nor in the channel table.
// An empty list is taken fresh first. False when the list has nothing to
// measure or a full circle finds no such record.
bool trk_LearningNextCandidate(TrkLearningSlot* slot);

// The machine's definition: its cells, entries and invalid-event line.
const SmCellDef& trk_LearningDef();

// Test support.
struct LearningView {
  uint8_t firstBatch;
  uint8_t requireDetection;  // of the last measurement request
  uint32_t result;
  uint16_t cursor;
  uint16_t count;  // list records taken
  uint16_t batchStart;
  uint16_t batchSize;
  uint8_t waitingWithoutList;  // started while the provider had no list
};
LearningView* trk_LearningTestEdit();
uint32_t trk_LearningTestState();
int16_t trk_LearningTestLevel(uint16_t index);
uint32_t trk_LearningTestHeard(uint16_t index);
// Sets a list index's measurement as the results would.
void trk_LearningTestSetMeasured(uint16_t index, int16_t level, uint32_t heard);
// The included flag of measurement record j of the last batch.
uint8_t trk_LearningTestIncluded(uint32_t j);
// Puts the started machine in state s (previous s too), no entry run.
void trk_LearningTestSet(uint32_t state);
// Dispatches at once (not posted).
void trk_LearningTestDispatch(uint32_t event);
// Forgets the machine (its timer and arrays went with the earlier heap)
// without freeing.
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_LearningPowerUp();
void trk_LearningTestPowerUp();

// Channel table hunt machine: searches the trunked channel table for a
// control channel and reports one result to the trunking operation state.
//
// Modes: 0 extended hunt over every usable entry (EXTENDED and the AVOIDANCE
// re-check), 1 short hunt over the entries already in a search state
// (SHORT), 2 background measurement of the neighbours (BACKGROUND), 3 the
// measurement that moves the radio to a preferred site (ALWAYS_SITE). Each
// pass fills the measurement list with the searchable entries, has it tuned
// over them, lets the site choice pick the best entry and tune to it, and
// judges the outcome.
//
// A cell-coded machine (core/state_machine.h), 5 states x 6 events, standard
// codes, invalid-event line TRK_LOG_TABLE_HUNT_INVALID, no history. States:
// 0 idle, 1 prepare, 2 tune over the candidates, 3 measure and choose,
// 4 stopping. Events: 0 start, 1 retry, 2 stop, 3 step, 4 candidates tuned,
// 5 done.
//
// Results given to the completion (posted to the CP task, before the
// machine's own event 5): 0 found (the radio sits on a usable entry), 1 not
// found, 3 stopped.
//
// A stop while stopping is logged as an invalid event: the operation state
// posts a stop for each deferral made while the machine runs, and all of
// them are served by the one stopped result. A tuning failure reported by
// the site choice counts as a measured pass without a site.
//
// CP task only; the step timer, the measurement list's completion and the
// site choice's completion only post.
//
// Fatal stops (info1, info2): start or stop before initialisation
// (TRK_FATAL_TABLE_HUNT_UNINITIALISED, 0 start / 1 stop); a fatal cell
// (state, last event).
#pragma once

#include <cstdint>

#include "trunking/operation_state.h"

constexpr uint32_t TRK_TABLE_HUNT_STATES = 5;
constexpr uint32_t TRK_TABLE_HUNT_EVENTS = 6;
constexpr uint32_t TRK_TABLE_HUNT_STEP_MS = 250;

enum : uint32_t {
  TRK_HUNT_IDLE = 0,
  TRK_HUNT_PREPARE = 1,
  TRK_HUNT_TUNE = 2,
  TRK_HUNT_MEASURE = 3,
  TRK_HUNT_STOPPING = 4,
};

enum : uint32_t {
  TRK_HUNT_EV_START = 0,
  TRK_HUNT_EV_RETRY = 1,
  TRK_HUNT_EV_STOP = 2,
  TRK_HUNT_EV_STEP = 3,
  TRK_HUNT_EV_TUNED = 4,
  TRK_HUNT_EV_DONE = 5,
};

enum : uint32_t {
  TRK_LOG_TABLE_HUNT_NO_COMPLETION = 285,  // finished without a completion (result, 0)
  TRK_LOG_TABLE_HUNT_INVALID = 324,        // an invalid cell (state, event)
  TRK_LOG_TABLE_HUNT_TUNED_EARLY = 576,    // candidates tuned before initialisation
  TRK_LOG_TABLE_HUNT_STEP_EARLY = 584,     // step expiry before initialisation
};
constexpr uint32_t TRK_FATAL_TABLE_HUNT_UNINITIALISED = 0x7B90;

// Once: stores the completion and creates the step timer; later calls only
// return.
void trk_TableHuntInit(TrkSearchDoneFn done);
void trk_TableHuntStart(uint32_t mode);
void trk_TableHuntStop();
// Initialised and not idle, or a start is posted.
bool trk_TableHuntActive();
// The mode of the last start (running or posted).
uint32_t trk_TableHuntMode();
// Posts event e to the CP task; the posted call dispatches it.
void trk_TableHuntEvent(uint32_t e);
// The site choice's completion (posted): ok 1 the radio stays or has tuned,
// 0 tuning failed.
void trk_HuntMeasured(uint32_t ok);

// Test support.
struct TableHuntView {
  uint32_t requestedMode;
  uint32_t activeMode;
  uint8_t marksCleared;  // the marks were cleared once in this hunt
  uint8_t measuring;
  uint16_t attempts;
  int16_t emptyPasses;
};
TableHuntView* trk_TableHuntTestEdit();
uint32_t trk_TableHuntTestState();
// Forgets the machine (its timer went with the earlier heap) without freeing.
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_TableHuntPowerUp();
void trk_TableHuntTestPowerUp();

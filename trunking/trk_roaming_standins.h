// What the trunking operation state, the site choice, the entry tuning and
// the hunt controller ask of the roaming modules not built yet: the learning
// scan machine, the traffic channel hold,
// the site evaluation with the secondary control channels and the site
// events' affiliation refresh. Stand-ins with their
// final names (marked PLACEHOLDER) that record their calls ("name args") in
// trk_RoamingStandinsFake and answer from it. The hold's activity test
// (trk_HoldActive) is the registration stand-ins'.
//
// The learning scan behaves just enough for the operation state to run its
// search: it waits until it is stopped (event 1: result 3) or its control
// channel is found (event 7: result 0). The channel table hunt is
// table_hunt.h.
//
// CP task only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A search completion: 0 found, 1 not found, 3 stopped.
using TrkSearchDoneFn = void (*)(uint32_t result);

/// Learning scan machine ///

void trk_LearningStart(TrkSearchDoneFn done);
// An event from outside: 1 stop, 7 control channel found, 8 hunt event.
void trk_LearningEvent(uint32_t event);

/// Traffic channel hold ///

// The hold's states 1..4 (starting).
bool trk_HoldStarting();
uint32_t trk_HoldEnd();
void trk_HoldForget();
void trk_HoldStartWindow(uint8_t start);
void trk_HoldSearchDone(uint8_t again);
void trk_HoldInterrupt();

/// Site evaluation and secondary control channels ///

struct RoamingParameters {
  int32_t rssiThreshold;        // tenths of a dB, positive
  uint32_t evaluationPeriodMs;
  uint32_t minDwellMs;
  uint32_t firstEvaluationMs;
  uint32_t flags;
  uint8_t preferredSiteCheck;
  uint8_t demoteOnQualityLoss;
  uint8_t fastPriorityChange;
};
void trk_LoadRoamingParameters(uint16_t network);
const RoamingParameters* trk_GetRoamingParameters();
bool trk_RoamingFlag(uint32_t mask);
bool trk_PreferredSiteCheck();
bool trk_DemoteOnQualityLoss();
bool trk_FastPriorityChange();
// The aligned evaluation schedule's time base cleared (trunking start).
void trk_ClearEvaluationSchedule();
void trk_StartSiteEvaluation();
void trk_StopSiteEvaluation();
void trk_EvaluateSite();
bool trk_ShortenBackgroundEvaluation();
void trk_RequestSiteMeasurement();
bool trk_SiteMeasurementPending();
// The site measurement's arbiter claim released.
void trk_ReleaseSiteMeasurement();
void trk_ClearSecondaryControlChannels();
// The secondary control channel trial; the stand-in's list is always empty,
// so it takes the trial's end at once: the hunt suspended and resumed in
// LOCKED, else SHORT.
void trk_TrySecondaryControlChannels();
bool trk_StartChannelCheck(uint32_t frequency, TrkSearchDoneFn done);
bool trk_ChannelCheckActive();
void trk_CancelChannelCheck();

/// Site list selection: trunking/site_list.h ///
#include "trunking/site_list.h"

/// Site events ///

void trk_SuspendAffiliationRefresh();
void trk_ResumeAffiliationRefresh();

struct TrkRoamingStandinsFake {
  std::vector<std::string> calls;  // "name args" in call order (queries not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  TrkSearchDoneFn learning_done;
  bool learning_active;
  bool hold_starting;
  bool shorten_evaluation;
  bool measurement_pending;
};
TrkRoamingStandinsFake* trk_RoamingStandinsFake();
void trk_RoamingStandinsTestReset();

// Site evaluation and secondary control channels (CP task).
//
// Roaming parameters: loaded from the network's record of codeplug table
// 0x1E6 when the network is configured; the defaults below hold until then.
//   field     width          conversion                  parameter
//   0x1E621   16, signed     x -10                       rssiThreshold [950]
//   0x1E61E   32             s x 1000 (saturating)       evaluationPeriodMs [30000]
//   0x1E620   32             s x 1000 (saturating)       minDwellMs [2000]
//   -         -              -                           firstEvaluationMs [10000]
//   0x1E624   16             x 100 to the channel table  decode threshold
//   0x1E62A   1              non-zero -> flags bit 0     (the traffic channel hold)
//   0x1E629   1              non-zero -> flags bit 1     aligned schedule (bits 0..2)
//   0x1E62B   1              non-zero -> flags bit 2     random avoidance time
//   0x1E62D   1              non-zero -> 1               preferredSiteCheck
//   0x1E62E   1              non-zero -> 1               demoteOnQualityLoss
//   0x1E62F   1              non-zero -> 1               fastPriorityChange
//
// Site evaluation: while the operation is settled (BACKGROUND, AVOIDANCE) or
// about to leave its site (ALWAYS_SITE) the evaluation timer decides when
// the site is compared with its neighbours. Delay: 30000 ms in AVOIDANCE;
// else evaluationPeriodMs once the signal monitor's history is full (and
// the period is not 0); else firstEvaluationMs. With any of flags bits 0..2
// the first two are aligned on multiples of the delay from the schedule
// origin (low 32 bits of the millisecond clock), e.g. period 30 s, origin
// 70 s ago: 20 s.
//
// A due measurement is asked of the activity arbiter with priority 5; it
// starts when granted and the hunt state has been steady for minDwellMs
// (otherwise the evaluation timer runs again for the rest, at least 10 ms).
// When the arbiter withdraws the activity a running channel check is
// cancelled, a background or preferred-site table hunt (modes 2 and 3) is
// stopped, the claim is released at once and the evaluation timer starts
// again: the arbiter stops the radio when a pre-empted claim is kept.
//
// Secondary control channels: up to 10 announced frequencies of the current
// site, tried one by one with the channel check when its control channel is
// lost; the exhausted list ends the trial (LOCKED: the hunt suspended and
// resumed; else SHORT).
//
// Channel check: tunes to one frequency (a given one for receive only, or
// with 0 the learning list's next unknown frequency) and waits for the next
// link mode change; it is good when the link then carries P25 (link mode 2)
// and the receive level is above -rssiAcceptance. States: 0 idle, 1 tuning,
// 2 measuring, 3 cancelled while tuning. The completion runs once.
//
// The evaluation timer and the arbiter call-backs only post to the CP task.
//
// Fatal stop: the roaming parameters read while codeplug instance 1 is
// closed (TRK_FATAL_ROAMING_PARAMETERS_DB, network).
#pragma once

#include <cstdint>

#include "trunking/channel_table.h"
#include "trunking/learning_scan.h"  // TrkLearningSlot
#include "trunking/operation_state.h"
#include "trunking/trk_site.h"

struct RoamingParameters {
  int32_t rssiThreshold;  // tenths of a dB, positive
  uint32_t evaluationPeriodMs;
  uint32_t minDwellMs;
  uint32_t firstEvaluationMs;
  uint32_t flags;
  uint8_t preferredSiteCheck;
  uint8_t demoteOnQualityLoss;
  uint8_t fastPriorityChange;
};

constexpr uint32_t TRK_SECONDARY_SLOTS = 10;
constexpr uint32_t TRK_AVOIDANCE_EVALUATION_MS = 30000;
constexpr uint32_t TRK_FAST_EVALUATION_MS = 2000;
constexpr uint32_t TRK_SHORTENED_EVALUATION_MS = 4000;
constexpr uint32_t TRK_DWELL_REST_MIN_MS = 10;
constexpr uint32_t TRK_SITE_MEASUREMENT_PRIORITY = 5;
// A decode rate above this counts as a good control channel.
constexpr uint32_t TRK_GOOD_DECODE_RATE = 8999;
// The roaming flags.
enum : uint32_t {
  TRK_ROAMING_HOLD_FLAG = 1u << 0,
  TRK_ROAMING_ALIGN_FLAG = 1u << 1,
  TRK_ROAMING_RANDOM_AVOID_FLAG = 1u << 2,
};

enum : uint32_t {
  TRK_CHECK_IDLE = 0,
  TRK_CHECK_TUNING = 1,
  TRK_CHECK_MEASURING = 2,
  TRK_CHECK_CANCELLED = 3,
};

constexpr uint32_t TRK_FATAL_ROAMING_PARAMETERS_DB = 0x7BC3;

/// Roaming parameters ///

void trk_LoadRoamingParameters(uint16_t network);
const RoamingParameters* trk_GetRoamingParameters();
bool trk_RoamingFlag(uint32_t mask);
bool trk_PreferredSiteCheck();
bool trk_DemoteOnQualityLoss();
bool trk_FastPriorityChange();
// Both evaluation delays 2000 ms (the network scan).
void trk_SetFastEvaluation();

/// Site evaluation ///

// The aligned schedule's origin cleared (trunking start).
void trk_ClearEvaluationSchedule();
void trk_StartSiteEvaluation();
void trk_StopSiteEvaluation();
// The evaluation timer's expiry (posted).
void trk_EvaluateSite();
bool trk_ShortenBackgroundEvaluation();
void trk_RequestSiteMeasurement();
bool trk_SiteMeasurementPending();
void trk_ReleaseSiteMeasurement();
// The arbiter's decisions (posted).
void trk_SiteMeasurementGranted();
void trk_SiteMeasurementWithdrawn();
void trk_AvoidanceCheckDone(uint32_t good);
// A neighbour measured by the background sweep.
void trk_BackgroundMeasurementDone(const SiteRecord* site);

/// Secondary control channels ///

void trk_AddSecondaryControlChannel(uint32_t frequency);
void trk_TrySecondaryControlChannels();
void trk_ClearSecondaryControlChannels();
void trk_SecondaryCheckDone(uint32_t good);

/// Channel check ///

// False when a check runs, there is no target or tuning cannot start (fn is
// then never called); else fn gets the result once.
bool trk_StartChannelCheck(uint32_t frequency, TrkSearchDoneFn fn);
bool trk_ChannelCheckActive();
// Tuning: the check is cancelled and ends with 0 when tuned; measuring: it
// ends with 0 now.
void trk_CancelChannelCheck();
void trk_ChannelCheckTuned(uint32_t ok);

/// Tests ///

struct SiteEvaluationView {
  bool measurementPending;
  bool arbiterRequested;
  uint64_t scheduleOrigin;
  TrkSiteKey lastSite;
  uint32_t secondary[TRK_SECONDARY_SLOTS];
  uint8_t cursor;
  uint32_t checkState;
  uint32_t checkFrequency;
};
SiteEvaluationView trk_SiteEvaluationTestView();
// Milliseconds left on the evaluation timer, 0 when it does not run.
uint32_t trk_EvaluationTestRemainingMs();
RoamingParameters* trk_RoamingParametersTestEdit();
// Puts frequency into the first empty slot of the secondary list as it is.
void trk_SecondaryTestFill(uint32_t frequency);
// Sets the check's state without tuning (0 forgets its completion).
void trk_ChannelCheckTestSetState(uint32_t state);
// A check as if its tuning to frequency had been accepted (state 1).
void trk_ChannelCheckTestArm(uint32_t frequency, TrkSearchDoneFn fn);
// Power-up state: defaults, nothing pending, the timer forgotten (not freed).
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_SiteEvaluationPowerUp();
void trk_SiteEvaluationTestPowerUp();
// A measurement due (or not), not yet asked of the arbiter.
void trk_SiteMeasurementTestSetPending(bool pending);

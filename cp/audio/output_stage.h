// Audio output stage machine and output levels.
//
// The status side combines the audio units' switch reports into a summary;
// cp_RecordClassify turns it into an event kind (0 release, 1 full on,
// 2 short burst) for the output stage machine:
//   0 off, 1 starting, 2 releasing, 3 on
// with a 50 ms step timer (starting) and a 50 ms release timer (releasing).
// Reaching on flushes the status slots, which acknowledges pending unit
// switch-ons. Stage values 0, 1, 2 go to the audio service.
//
// The output level (DSP opcode 145) is the volume, raised to the minimum
// level while unit 0 or 1 is on, the fixed level while the special route set
// is active, and 0 with no unit on. CP task only; timers only post.
#pragma once

#include <cstdint>

// The status slots' summary (the PERS status slots combine it): the units
// on and whether any slot's flag A or flag B is set.
struct StatusSlotSummary {
  uint16_t bits;      // OR of the used entries' bits
  uint8_t any_flag_a;
  uint8_t any_flag_b;
};

constexpr uint32_t CP_STAGE_STEP_MS = 50;
constexpr uint32_t CP_STAGE_RELEASE_MS = 50;
constexpr uint8_t CP_LEVEL_CLOSED_CODEPLUG = 32;
constexpr uint32_t CP_LEVEL_MAX_STEP = 20;

enum : uint32_t {
  CP_STAGE_OFF = 0,
  CP_STAGE_STARTING = 1,
  CP_STAGE_RELEASING = 2,
  CP_STAGE_ON = 3,
};

enum : uint32_t {
  CP_STAGE_EVENT_RELEASE = 0,
  CP_STAGE_EVENT_FULL_ON = 1,
  CP_STAGE_EVENT_BURST = 2,
};

enum : uint32_t {
  CP_LOG_LEVEL_STEP = 5570,  // a minimum level step above 20 (step, converted level)
};


void cp_OutputStageInit();
void cp_StateMachineEventSelect(uint32_t kind);
uint32_t cp_RecordClassify(const StatusSlotSummary* summary);  // summary of the status slots
uint16_t cp_RecordKeyGet(const StatusSlotSummary* summary);
void cp_OutputStageUpdate(uint8_t override_on);

void cp_AudioLevelsInit(uint8_t volume);
void cp_AudioVolumeRequest(uint8_t level, uint32_t type);
void cp_AudioVolumeSet(uint8_t level);
void cp_AudioMinLevelSet(uint8_t level);
uint8_t cp_AudioLevel(uint16_t bits);
bool cp_AudioLevelIsLow(uint16_t bits);
void cp_AudioLevelApply(uint16_t summary);
void cp_AudioLevelReapply();
uint8_t cp_AudioLevelFromStep(uint32_t step);

// For tests and diagnostics.
struct CpOutputStageView {
  uint32_t state, pending;
  uint8_t volume, minimum, fixed, locked, unit2_override;
  uint16_t summary;
};
CpOutputStageView cp_OutputStageView();
void cp_OutputStageTestReset();

// Audio profiles and the DSP's tone generators A and B.
//
// Four profiles come from the codeplug at CP start-up (records named by
// field 0x1190B for profiles 0..2, record 0 for profile 3); each gives a
// profile type and, per generator, a sound, a start mode and a condition
// code. The evaluation sets one flag per generator from its condition and
// from the condition request word, sends the flags (opcode 33 for B, 32 for
// A; 0 = flag set) and the profile type (opcode 146). A set of route
// resources switches the resource audio routes.
//
// Everything runs on the CP task; other tasks use the posting functions.
#pragma once

#include <cstdint>

constexpr uint32_t CP_PROFILES = 4;
constexpr uint32_t CP_PROFILE_SOUNDS = 31;
constexpr uint32_t CP_PROFILE_MODES = 6;

// Condition request word bits.
constexpr uint16_t CP_COND_B_OFF = 0x1;
constexpr uint16_t CP_COND_B_ON = 0x2;
constexpr uint16_t CP_COND_A_OFF = 0x4;
constexpr uint16_t CP_COND_A_ON = 0x8;
constexpr uint16_t CP_COND_RESOURCE = 0x10;

// Route resource bits.
constexpr uint32_t CP_RES_CONDITION = 0x1;
constexpr uint32_t CP_RES_CONVENTIONAL = 0x2;
constexpr uint32_t CP_RES_TEST = 0x4;
constexpr uint32_t CP_RES_PLAYBACK = 0x8;  // also switches route entry 36
constexpr uint32_t CP_RES_SPECIAL = 0x10;  // alone: routes on, not applied
constexpr uint32_t CP_RES_SERVICE = 0x20;

enum : uint32_t {
  CP_LOG_PROFILE_SOUND = 5560,  // a sound index above 30 (index, record): sound 0
  CP_LOG_PROFILE_MODE = 5561,   // a mode index above 5 (index, record): start mode 0
  CP_LOG_HW_MODE = 5562,        // an effective mode without a profile type (mode, type)
  CP_LOG_PROFILE_NO_CODEPLUG = 5563,  // loading without codeplug instance 1 (1, 0): silent profiles
};

struct CpAudioProfile {
  uint32_t type;
  uint32_t sound_a, mode_a, cond_a;
  uint32_t sound_b, mode_b, cond_b;
};

struct CpModeFlagRequest {
  uint32_t bit;
  uint32_t op;  // 1 sets, anything else clears
};

void cp_AudioProfilesLoad();
void cp_AudioProfileSelect(uint32_t index);
void cp_AudioProfileHold();
void cp_AudioProfileRelease();
uint32_t cp_HwModeSlotFind(uint32_t type);
void cp_ModeFlagRequestPost(const CpModeFlagRequest& request);
void cp_ModeFlagTempSet();
void cp_ModeFlagTempClear();
void cp_AudioToneEvaluate();
uint32_t cp_AudioProfileTypeSet(uint32_t type);
uint32_t cp_HwModeMap(uint32_t mode, uint32_t flag);
void cp_HwModeRequestPost(uint32_t mode, uint32_t flag);
// The audio test routing of test commands 18 and 19: on enters the RF
// layer's audio test routing once (a second call does nothing), off leaves
// it; both re-apply the routes.
void cp_AudioTestOn();
void cp_AudioTestOff();
// The processor selection of test command 711: a zeroed RF mode request
// (kind 0) posted to IO_HI.
void cp_SelectMpu();
void cp_HwResourceAcquire(uint32_t op, uint32_t mask);
// The trunking guard (any task posts the start; the rest runs on the CP task):
// a one-shot of ms whose expiry releases resource 16; CP event 0x1866
// (cp_TrunkGuardRelease) stops it and releases the resource.
constexpr uint32_t CP_RES_TRUNK_GUARD = 16;
void cp_StartTrunkGuard(uint32_t a, uint32_t ms);
void cp_TrunkGuardRelease();
struct CpTrunkGuardView {
  bool running;
  uint32_t expiries;
};
CpTrunkGuardView cp_TrunkGuardView();
uint32_t cp_AudioOptionGet(uint32_t which);
void cp_AudioOptionsLoad();
void cp_AudioPairSet(uint8_t on);

// For tests and diagnostics.
struct CpProfileView {
  uint32_t index, type;
  uint32_t flag_a, flag_b;
  uint8_t sounds_enabled, held;
  uint16_t base, current, previous;
  uint32_t resources;
  uint8_t resources_pending;
  CpAudioProfile profiles[CP_PROFILES];
};
CpProfileView cp_AudioProfileView();
bool cp_AudioConditionHolds(uint32_t code, uint8_t generator_b);
void cp_AudioProfilesTestReset();

#include "trunking/trk_audio_conditions.h"

#include "platform/hal/hal.h"

namespace {
TrkAudioFake g_fake;
}

TrkAudioFake* trk_AudioFake() { return &g_fake; }

bool trk_UnmuteCondition() {
  PLACEHOLDER("trk_UnmuteCondition");
  return g_fake.unmute_condition;
}

bool trk_UnmuteConditionInMode3() {
  return cp_SharedStateGet()->NetworkType == 3 ? trk_UnmuteCondition() : true;
}

bool trk_UnmuteAllowed() { return true; }

bool trk_IsOnTrunkedOrSpecialChannel() {
  PLACEHOLDER("trk_IsOnTrunkedOrSpecialChannel");
  return cp_SharedStateGet()->NetworkType == 3;
}

bool trk_MuteCondition() {
  PLACEHOLDER("trk_MuteCondition");
  return g_fake.mute_condition;
}

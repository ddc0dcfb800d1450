// The DSP's three sound generators, as the host keeps them: what each plays
// (sound 0..44, 47 = silent) and its argument, re-sent to the DSP whenever one
// changes and after every new route set (the DSP forgets its generators with
// a new route list; dsp_SetAudioRoutes calls dsp_SoundGensRefresh).
//
// Generator 1 can be muted (the serial data port holds the audio path): it
// stays stored and goes out at the first refresh after the mute clears.
//
// State is written by the audio services (CP task) and RF control (IO_HI)
// without a lock: each store is a few words followed by a refresh, whose
// commands are serialised by the DSP command mutex.
#pragma once

#include <cstdint>

#include "radio_hw/dsp_command.h"  // dsp_SoundGensRefresh

constexpr uint32_t DSP_SOUND_SILENT = 47;
constexpr uint32_t DSP_SOUND_MAX = 44;
constexpr uint32_t DSP_SOUND_COUNT = 45;
constexpr uint32_t DSP_SOUND_DEFAULT_ARG = 4;

// Fault-log codes: a sound above 44 stored (sound, argument).
enum : uint32_t {
  DSP_SOUND_LOG_GEN1 = 220,
  DSP_SOUND_LOG_GEN2 = 190,
  DSP_SOUND_LOG_GEN3 = 205,
};

// Levels per sound (4096 is unity): [0] generator 2, [1] generator 1.
extern const int16_t (&g_dsp_SoundLevels)[DSP_SOUND_COUNT][2];

uint32_t dsp_SoundGen1Start(uint32_t sound, uint32_t arg);
uint32_t dsp_SoundGen2Start(uint32_t sound, uint32_t arg);
uint32_t dsp_SoundGen3Start(uint32_t sound, uint32_t arg, uint16_t third, int16_t fourth);
void dsp_SoundGen1Stop();
void dsp_SoundGen2Stop();
void dsp_SoundGen3Stop();
void dsp_SoundGenMute(uint8_t flag);
// Opcode 34 with 2, 1 or 0 (RF control's audio hold); return 0.
uint32_t dsp_SetAudioMode2();
uint32_t dsp_SetAudioMode1();
uint32_t dsp_SetAudioMode0();

// Test support: the sound each generator holds (1..3) and the start values.
uint32_t dsp_SoundGenSound(uint32_t gen);
void dsp_SoundGenTestReset();

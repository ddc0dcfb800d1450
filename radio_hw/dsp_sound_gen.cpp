#include "radio_hw/dsp_sound_gen.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"

namespace {

struct Gen {
  uint32_t sound;
  uint32_t arg;
};

Gen g_gen1{DSP_SOUND_SILENT, DSP_SOUND_DEFAULT_ARG};
Gen g_gen2{DSP_SOUND_SILENT, DSP_SOUND_DEFAULT_ARG};
Gen g_gen3{DSP_SOUND_SILENT, DSP_SOUND_DEFAULT_ARG};
uint16_t g_gen3_third;
int16_t g_gen3_fourth;
uint8_t g_mute1;

constexpr int16_t Row(uint32_t sound, uint32_t col) {
  struct Band {
    uint32_t last;
    int16_t gen2, gen1;
  };
  constexpr Band kBands[] = {{1, 4096, 4096},   {5, 4863, 2814},  {8, 5961, 2289},  {9, 4096, 4096},
                             {13, 5961, 2289},  {15, 2191, 6450}, {17, 4096, 4096}, {25, 6864, 2000},
                             {28, 30228, 500},  {32, 3819, 4096}, {39, 4096, 4096}, {44, 0, 0}};
  for (const Band& b : kBands)
    if (sound <= b.last) return col == 0 ? b.gen2 : b.gen1;
  return 0;
}

struct LevelTable {
  int16_t v[DSP_SOUND_COUNT][2];
};
constexpr LevelTable MakeLevels() {
  LevelTable t{};
  for (uint32_t i = 0; i < DSP_SOUND_COUNT; ++i) {
    t.v[i][0] = Row(i, 0);
    t.v[i][1] = Row(i, 1);
  }
  return t;
}
constexpr LevelTable kLevels = MakeLevels();
static_assert(kLevels.v[27][0] == 30228 && kLevels.v[27][1] == 500 && kLevels.v[44][0] == 0);

void Store(Gen& g, uint32_t sound, uint32_t arg, uint32_t line) {
  if (sound > DSP_SOUND_MAX) log_Error(line, HAL_CALLER(), sound, arg);
  g.sound = sound;
  g.arg = arg;
}

}  // namespace

const int16_t (&g_dsp_SoundLevels)[DSP_SOUND_COUNT][2] = kLevels.v;

void dsp_SoundGensRefresh() {
  if (g_gen1.sound != DSP_SOUND_SILENT && g_mute1 == 0) {
    // The level table has no row past 44.
    if (g_gen1.sound > DSP_SOUND_MAX) SYS_FATAL(g_gen1.sound, 1);
    dsp_Cmd26(static_cast<uint16_t>(g_gen1.sound), static_cast<uint16_t>(g_gen1.arg),
              static_cast<uint16_t>(g_dsp_SoundLevels[g_gen1.sound][1]));
  }
  if (g_gen2.sound != DSP_SOUND_SILENT) {
    if (g_gen2.sound > DSP_SOUND_MAX) SYS_FATAL(g_gen2.sound, 2);
    dsp_Cmd27(static_cast<uint16_t>(g_gen2.sound), static_cast<uint16_t>(g_gen2.arg),
              static_cast<uint16_t>(g_dsp_SoundLevels[g_gen2.sound][0]));
  }
  if (g_gen3.sound != DSP_SOUND_SILENT) {
    dsp_Cmd28(static_cast<uint16_t>(g_gen3.sound), static_cast<uint16_t>(g_gen3.arg), g_gen3_third,
              static_cast<uint16_t>(g_gen3_fourth));
  }
}

uint32_t dsp_SoundGen1Start(uint32_t sound, uint32_t arg) {
  Store(g_gen1, sound, arg, DSP_SOUND_LOG_GEN1);
  dsp_SoundGensRefresh();
  return 1;
}

uint32_t dsp_SoundGen2Start(uint32_t sound, uint32_t arg) {
  Store(g_gen2, sound, arg, DSP_SOUND_LOG_GEN2);
  dsp_SoundGensRefresh();
  return 1;
}

uint32_t dsp_SoundGen3Start(uint32_t sound, uint32_t arg, uint16_t third, int16_t fourth) {
  Store(g_gen3, sound, arg, DSP_SOUND_LOG_GEN3);
  g_gen3_third = third;
  g_gen3_fourth = fourth;
  dsp_SoundGensRefresh();
  return 1;
}

void dsp_SoundGen1Stop() {
  g_gen1.sound = DSP_SOUND_SILENT;
  dsp_Cmd29();
}
void dsp_SoundGen2Stop() {
  g_gen2.sound = DSP_SOUND_SILENT;
  dsp_Cmd30();
}
void dsp_SoundGen3Stop() {
  g_gen3.sound = DSP_SOUND_SILENT;
  dsp_Cmd31();
}

void dsp_SoundGenMute(uint8_t flag) { g_mute1 = flag; }

uint32_t dsp_SetAudioMode2() {
  dsp_SetAudioMode(2);
  return 0;
}
uint32_t dsp_SetAudioMode1() {
  dsp_SetAudioMode(1);
  return 0;
}
uint32_t dsp_SetAudioMode0() {
  dsp_SetAudioMode(0);
  return 0;
}

uint32_t dsp_SoundGenSound(uint32_t gen) {
  return gen == 1 ? g_gen1.sound : gen == 2 ? g_gen2.sound : g_gen3.sound;
}

void dsp_SoundGenTestReset() {
  g_gen1 = g_gen2 = g_gen3 = {DSP_SOUND_SILENT, DSP_SOUND_DEFAULT_ARG};
  g_gen3_third = 0;
  g_gen3_fourth = 0;
  g_mute1 = 0;
}

#include "cp/audio/audio_profiles.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/timer_start_count.h"
#include "core/task.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/audio/audio_units.h"
#include "cp/audio/signal_monitor.h"
#include "drivers/accessory.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/audio_outputs.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "radio_hw/subaudible.h"
#include "storage/codeplug_db.h"


namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kFieldSoundsOff = 0x13A01;
constexpr uint32_t kFieldProfileRecord = 0x1190B;
constexpr uint32_t kFieldType = 0x13B01;
constexpr uint32_t kFieldSoundA = 0x13B02;
constexpr uint32_t kFieldModeA = 0x13B03;
constexpr uint32_t kFieldCondA = 0x13B04;
constexpr uint32_t kFieldSoundB = 0x13B05;
constexpr uint32_t kFieldModeB = 0x13B06;
constexpr uint32_t kFieldCondB = 0x13B07;
constexpr uint32_t kFieldOptionsPresent = 0x12206;
constexpr uint32_t kFieldPairFirst = 0x12210;
constexpr uint32_t kFieldPairSecond = 0x1221A;
constexpr uint32_t kFieldOption90 = 0x12620;
constexpr uint32_t kFieldOptionA = 0x12621;
constexpr uint32_t kFieldOptionB = 0x12622;
constexpr uint32_t kFieldOption91 = 0x12624;
constexpr uint8_t kAccessorySignal = 3;

constexpr uint8_t kSounds[CP_PROFILE_SOUNDS] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 13, 14, 15, 0, 0,
                                                0,  18, 19, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 0};
constexpr uint8_t kModes[CP_PROFILE_MODES] = {0, 1, 3, 2, 6, 7};
constexpr uint8_t kModeTypes[6] = {2, 1, 1, 6, 1, 5};  // modes 1..6

struct State {
  CpAudioProfile profiles[CP_PROFILES];
  CpAudioProfile cur;
  uint32_t index = 3;
  uint32_t flag_a = 1, flag_b = 0;
  uint8_t sounds_enabled = 1;
  uint8_t held = 0;
  uint8_t deferred_pending = 0;
  uint32_t deferred = 0;
  uint16_t base = 0, current = 0, previous = 0;
  uint32_t resources = 0;
  uint8_t resources_pending = 0;
  uint8_t pair_on = 0;
  int16_t pair_first = 0, pair_second = 0;
};
State g;

uint32_t Read(uint32_t id, uint16_t record, uint32_t width = 8, uint8_t is_signed = 0) {
  return db_ReadField(nullptr, id, record, 0, width, is_signed, 0);
}

uint32_t MapSound(uint32_t index, uint16_t record) {
  if (index >= CP_PROFILE_SOUNDS) {
    log_Error(CP_LOG_PROFILE_SOUND, HAL_HERE(), index, record);
    return 0;
  }
  return g.sounds_enabled ? kSounds[index] : 0;
}

uint32_t MapMode(uint32_t index, uint16_t record) {
  if (index >= CP_PROFILE_MODES) {
    log_Error(CP_LOG_PROFILE_MODE, HAL_HERE(), index, record);
    return 0;
  }
  return kModes[index];
}

uint32_t Eval(uint32_t code, uint8_t b) { return cp_AudioConditionHolds(code, b) ? 1 : 0; }

void EvalB() { g.flag_b = Eval(g.cur.cond_b, 1); }
void EvalA() { g.flag_a = Eval(g.cur.cond_a, 0); }

void ApplyChangedBits(uint16_t changed) {
  const uint16_t w = g.current;
  if (changed & CP_COND_B_OFF) {
    if (w & CP_COND_B_OFF) {
      g.flag_b = 0;
    } else if (w & CP_COND_B_ON) {
      g.flag_b = 1;
    } else {
      EvalB();
    }
  }
  if (changed & CP_COND_B_ON) {
    if (w & CP_COND_B_ON) {
      g.flag_b = 1;
    } else if (w & CP_COND_B_OFF) {
      g.flag_b = 0;
    } else {
      EvalB();
    }
  }
  if (changed & CP_COND_A_OFF) g.flag_a = (w & CP_COND_A_OFF) ? 0 : 1;
  if (changed & CP_COND_A_ON) g.flag_a = (w & CP_COND_A_ON) ? 1 : 0;
  if (changed & CP_COND_RESOURCE) cp_HwResourceAcquire((w & CP_COND_RESOURCE) ? 0 : 1, CP_RES_CONDITION);
}

void DetectChanged(uint32_t) { cp_AudioToneEvaluate(); }

void ModeFlagOnCp(void* args) {
  CpModeFlagRequest r;
  std::memcpy(&r, args, sizeof r);
  const uint16_t bit = static_cast<uint16_t>(r.bit < 16 ? 1u << r.bit : 0u);
  if (r.op == 1) {
    g.base |= bit;
    g.current |= bit;
  } else {
    g.base &= static_cast<uint16_t>(~bit);
    g.current &= static_cast<uint16_t>(~bit);
  }
  cp_AudioToneEvaluate();
}

uint32_t EffectiveMode(uint32_t mode, uint32_t flag) {
  if (mode != 5) return mode;
  if (io_AccessoryGetSignal(kAccessorySignal) != 0) return 1;
  return flag ? 6 : 0;
}

void HwModeOnCp(void* args) {
  uint32_t a[2];
  std::memcpy(a, args, sizeof a);
  const uint32_t eff = EffectiveMode(a[0], a[1]);
  const uint32_t type = cp_HwModeMap(a[0], a[1]);
  if (type != 5) ioapas_PostBtAudioState(0);
  if (eff == 0 || eff == 1 || eff == 2 || eff == 4 || eff == 6) {
    (void)cp_AudioProfileTypeSet(type);
  } else {
    log_Error(CP_LOG_HW_MODE, HAL_HERE(), eff, type);
  }
}

void Acquire(uint32_t mask) {
  const uint32_t old = g.resources;
  const uint32_t now = old | mask;
  const bool gained_playback = (mask & CP_RES_PLAYBACK) != 0 && (old & CP_RES_PLAYBACK) == 0;
  if (gained_playback) ioapas_RouteEntry36Off();
  if (old == 0) {
    ioapas_ResourceRoutesOn();
    g.resources = now;
    if (now == CP_RES_SPECIAL) {
      g.resources_pending = 1;
    } else {
      g.resources_pending = 0;
      ioapas_ApplyMode2Routes();
    }
    return;
  }
  g.resources = now;
  if (gained_playback) {
    ioapas_ApplyMode2Routes();
  } else if (g.resources_pending && now != CP_RES_SPECIAL) {
    g.resources_pending = 0;
    ioapas_ApplyMode2Routes();
  }
}

void Release(uint32_t mask) {
  const uint32_t old = g.resources;
  const uint32_t now = old & ~mask;
  const bool released_playback = (mask & CP_RES_PLAYBACK) != 0;
  if (released_playback) ioapas_RouteEntry36On();
  if (now != 0) {
    g.resources = now;
    if (released_playback) ioapas_ApplyMode2Routes();
  } else if (old != 0) {
    ioapas_ResourceRoutesOff();
    g.resources = 0;
    g.resources_pending = 0;
    ioapas_ApplyMode2Routes();
  }
}

}  // namespace

bool cp_AudioConditionHolds(uint32_t code, uint8_t generator_b) {
  const uint32_t signal = cp_SignalMonitorValueGet();
  const uint32_t path_mode = path_ModeWordGet();
  switch (code) {
    case 0: return g.index != 3;
    case 1: return signal == 1 && path_mode != 2;
    case 2: return signal == 1 && path_mode != 2 && sig_SquelchOpenNow();
    case 3: return !path_IsOff();
    case 4: return g.index == 3;
    case 6: return signal == 1 && path_mode == 1;
    case 7: return generator_b != 0 && cp_AudioUnitRequested() && !cp_AudioActiveUnitIs(2);
    default: return false;
  }
}

void cp_AudioProfilesLoad() {
  if (!db_IsInstanceOpen(kInstance)) {
    // A radio not yet programmed starts without instance 1: the profiles
    // stay silent (type 0, no sounds) until the next start.
    log_Error(CP_LOG_PROFILE_NO_CODEPLUG, HAL_HERE(), kInstance, 0);
    g.index = 3;
    g.cur = CpAudioProfile{};
    g.cur.type = 1;
    g.flag_a = 1;
    g.flag_b = 0;
    g.base = g.current = g.previous = 0;
    sig_SetDetectCallback(DetectChanged);
    return;
  }
  if (Read(kFieldSoundsOff, 0) > 1) g.sounds_enabled = 0;
  for (uint32_t i = 0; i < CP_PROFILES; ++i) {
    const uint16_t r = i < 3 ? static_cast<uint16_t>(Read(kFieldProfileRecord, static_cast<uint16_t>(i))) : 0;
    CpAudioProfile& p = g.profiles[i];
    p.type = Read(kFieldType, r);
    p.sound_b = MapSound(Read(kFieldSoundB, r), r);
    p.mode_b = MapMode(Read(kFieldModeB, r), r);
    p.cond_b = Read(kFieldCondB, r);
    p.sound_a = MapSound(Read(kFieldSoundA, r), r);
    p.mode_a = MapMode(Read(kFieldModeA, r), r);
    p.cond_a = Read(kFieldCondA, r);
  }
  g.index = 3;
  g.cur = g.profiles[3];
  g.cur.type = 1;
  g.flag_a = 1;
  g.flag_b = 0;
  if (g.cur.sound_b != 0) {
    ioapas_StartSoundB(static_cast<uint8_t>(g.cur.sound_b), static_cast<uint8_t>(g.cur.mode_b == 6 ? 3 : g.cur.mode_b));
    dsp_Cmd33(1);
  }
  if (g.cur.sound_a != 0) {
    ioapas_StartSoundA(static_cast<uint8_t>(g.cur.sound_a), static_cast<uint8_t>(g.cur.mode_a == 6 ? 0 : g.cur.mode_a));
    dsp_Cmd32(0);
  }
  g.base = g.current = g.previous = 0;
  cp_AudioOptionsLoad();
  sig_SetDetectCallback(DetectChanged);
}

void cp_AudioOptionsLoad() {
  (void)Read(kFieldOptionsPresent, 0);
  g.pair_first = static_cast<int16_t>(Read(kFieldPairFirst, 0, 16, 1));
  g.pair_second = static_cast<int16_t>(Read(kFieldPairSecond, 0, 16, 1));
  dsp_Cmd90(Read(kFieldOption90, 0) != 0 ? 1 : 0);
  dsp_Cmd91(Read(kFieldOption91, 0) == 0 ? 1 : 0);
}

void cp_AudioProfileSelect(uint32_t index) {
  if (g.held) {
    g.deferred = index;
    g.deferred_pending = 1;
    return;
  }
  if (index >= CP_PROFILES) SYS_FATAL(index, CP_PROFILES);
  g.index = index;
  g.cur = g.profiles[index];
  ioapas_SoundReset();
  ioapas_StartSoundA(static_cast<uint8_t>(g.cur.sound_a), static_cast<uint8_t>(g.cur.mode_a));
  ioapas_StartSoundB(static_cast<uint8_t>(g.cur.sound_b), static_cast<uint8_t>(g.cur.mode_b));
  cp_AudioToneEvaluate();
}

void cp_AudioProfileHold() { g.held = 1; }

void cp_AudioProfileRelease() {
  g.held = 0;
  if (g.deferred_pending) {
    g.deferred_pending = 0;
    cp_AudioProfileSelect(g.deferred);
  }
}

uint32_t cp_HwModeSlotFind(uint32_t type) {
  for (uint32_t i = 0; i < CP_PROFILES; ++i) {
    if (g.profiles[i].type == type) return i;
  }
  return 3;
}

void cp_ModeFlagRequestPost(const CpModeFlagRequest& request) {
  void* args = sys_PostCall(TASK_CP, ModeFlagOnCp, sizeof request);
  std::memcpy(args, &request, sizeof request);
  sys_PostCommit(TASK_CP);
}

void cp_ModeFlagTempSet() {
  g.current |= CP_COND_A_OFF | CP_COND_RESOURCE;
  cp_AudioToneEvaluate();
}

void cp_ModeFlagTempClear() {
  g.current = g.base;
  cp_AudioToneEvaluate();
}

void cp_AudioToneEvaluate() {
  if (g.held) return;
  const uint16_t changed = g.previous ^ g.current;
  g.previous = g.current;
  if ((g.current & (CP_COND_B_OFF | CP_COND_B_ON)) == 0 && (changed & (CP_COND_B_OFF | CP_COND_B_ON)) == 0) EvalB();
  if ((g.current & (CP_COND_A_OFF | CP_COND_A_ON)) == 0 && (changed & (CP_COND_A_OFF | CP_COND_A_ON)) == 0) EvalA();
  if (changed != 0) ApplyChangedBits(changed);
  dsp_Cmd33(g.flag_b == 1 ? 0 : 1);
  dsp_Cmd32(g.flag_a == 1 ? 0 : 1);
  (void)cp_AudioProfileTypeSet(g.cur.type);
}

uint32_t cp_AudioProfileTypeSet(uint32_t type) {
  g.cur.type = type;
  switch (type) {
    case 1: ioapas_SetAudioMode(0); return 0;
    case 2: ioapas_SetAudioMode(1); return 1;
    case 5: ioapas_SetAudioMode(2); return 2;
    case 6: ioapas_SetAudioMode(3); return 3;
    default: return type;
  }
}

uint32_t cp_HwModeMap(uint32_t mode, uint32_t flag) {
  const uint32_t eff = EffectiveMode(mode, flag);
  return eff >= 1 && eff <= 6 ? kModeTypes[eff - 1] : 1;
}

void cp_HwModeRequestPost(uint32_t mode, uint32_t flag) {
  const uint32_t a[2] = {mode, flag};
  void* args = sys_PostCall(TASK_CP, HwModeOnCp, sizeof a);
  std::memcpy(args, a, sizeof a);
  sys_PostCommit(TASK_CP);
}

void cp_HwResourceAcquire(uint32_t op, uint32_t mask) {
  if (mask == 0) return;
  if (op == 0) {
    Acquire(mask);
  } else if (op == 1) {
    Release(mask);
  }
}

// ---- Trunking guard ----------------------------------------------------------------
//
// The alert service takes resource 16 (CP event 0x1865) when it asks trunking
// for service code 0x51; only the completion's 0x1866 gives it back. The guard
// bounds the wait: its expiry releases the resource as 0x1866 would.

namespace {

struct TrunkGuard {
  SwTimer* timer;
  SwStartCount starts;
  uint32_t expiries;
};
TrunkGuard g_guard;

void GuardExpiredOnCp(void* args) {
  if (!sys_StartCountCurrent(&g_guard.starts, sys_ValueOf<uint32_t>(args))) return;
  g_guard.expiries++;
  cp_HwResourceAcquire(1, CP_RES_TRUNK_GUARD);
}
void GuardExpired() { sys_PostValue(TASK_CP, GuardExpiredOnCp, sys_StartCountNow(&g_guard.starts)); }

void GuardStartOnCp(void* args) {
  sys_StartCountBump(&g_guard.starts);
  sys_TimerStart(sys_TimerEnsureFn(&g_guard.timer, GuardExpired), sys_ValueOf<uint32_t>(args));
}

}  // namespace

void cp_StartTrunkGuard(uint32_t, uint32_t ms) { sys_PostValue(TASK_CP, GuardStartOnCp, ms); }

void cp_TrunkGuardRelease() {
  sys_StartCountBump(&g_guard.starts);
  sys_TimerStopIfActive(g_guard.timer);
  cp_HwResourceAcquire(1, CP_RES_TRUNK_GUARD);
}

CpTrunkGuardView cp_TrunkGuardView() { return {sys_TimerActive(g_guard.timer), g_guard.expiries}; }

uint32_t cp_AudioOptionGet(uint32_t which) {
  uint32_t id = 0;
  if (which <= 1) {
    id = kFieldOptionA;
  } else if (which == 2) {
    id = kFieldOptionB;
  } else {
    return 0;
  }
  return Read(id, 0) == 1 ? 1 : 0;
}

void cp_AudioPairSet(uint8_t on) {
  g.pair_on = on;
  ioapas_PostCmd88And92(on, on ? g.pair_first : 0, on ? g.pair_second : 0);
}

CpProfileView cp_AudioProfileView() {
  CpProfileView v{};
  v.index = g.index;
  v.type = g.cur.type;
  v.flag_a = g.flag_a;
  v.flag_b = g.flag_b;
  v.sounds_enabled = g.sounds_enabled;
  v.held = g.held;
  v.base = g.base;
  v.current = g.current;
  v.previous = g.previous;
  v.resources = g.resources;
  v.resources_pending = g.resources_pending;
  std::memcpy(v.profiles, g.profiles, sizeof g.profiles);
  return v;
}

void cp_AudioProfilesTestReset() { g = State{}; }

// The audio services ask for a new evaluation when the path changes.
void cp_AudioUpdate() { cp_AudioToneEvaluate(); }

namespace {
bool g_audio_test;
}  // namespace

void cp_AudioTestOn() {
  if (g_audio_test) return;
  g_audio_test = true;
  iotxrx_AudioTestOn();
}

void cp_AudioTestOff() {
  g_audio_test = false;
  iotxrx_AudioTestOff();
}

// A zeroed RF mode request: kind 0, no configurations, no completion.
void cp_SelectMpu() { iotxrx_SetRfMode(0, nullptr, nullptr, nullptr); }

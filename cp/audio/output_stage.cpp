#include "cp/audio/output_stage.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/audio_profiles.h"
#include "cp/upcalls.h"
#include "drivers/board_identity.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_outputs.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/upcalls.h"
#include "storage/codeplug_db.h"


namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kFieldFixedLevel = 0x12202;
constexpr uint32_t kFieldMinimumStep = 0x12209;
constexpr uint16_t kUnit2Only = 0x4;
constexpr uint16_t kUnit4Only = 0x10;
constexpr uint16_t kUnits01 = 0x3;

struct State {
  uint32_t state = CP_STAGE_OFF;
  uint32_t pending = 0;
  SwTimer* step = nullptr;
  SwTimer* release = nullptr;
  uint8_t volume = 0, minimum = 0, fixed = 0, locked = 0, unit2_override = 0;
  uint16_t summary = 0;
};
State g;

void Stage(uint32_t n) { ioapas_SetAudioOutput(n); }

void BadState() { SYS_FATAL(g.state, 4); }

void StepExpired();
void ReleaseExpired();

void StartStep() {
  if (g.step == nullptr) g.step = sys_TimerCreateFn(StepExpired);
  sys_TimerStart(g.step, CP_STAGE_STEP_MS);
}
void StartRelease() {
  if (g.release == nullptr) g.release = sys_TimerCreateFn(ReleaseExpired);
  sys_TimerStart(g.release, CP_STAGE_RELEASE_MS);
}
void StopRelease() {
  if (g.release != nullptr) (void)sys_TimerStop(g.release);
}

void OnEvent(uint32_t kind) {
  switch (g.state) {
    case CP_STAGE_OFF:
      if (kind == CP_STAGE_EVENT_RELEASE) {
        g.pending = 0;
        return;
      }
      if (kind == CP_STAGE_EVENT_FULL_ON) g.pending = 3;
      g.state = CP_STAGE_STARTING;
      Stage(1);
      StartStep();
      return;
    case CP_STAGE_STARTING:
      if (kind == CP_STAGE_EVENT_RELEASE) g.pending = 0;
      if (kind == CP_STAGE_EVENT_FULL_ON) g.pending = 3;
      return;
    case CP_STAGE_RELEASING:
      if (kind == CP_STAGE_EVENT_RELEASE) {
        g.pending = 0;
      } else if (kind == CP_STAGE_EVENT_FULL_ON) {
        g.pending = 3;
        StopRelease();
        g.state = CP_STAGE_ON;
        Stage(2);
        pers_FlushStatusSlots();
      } else {
        StartRelease();
      }
      return;
    case CP_STAGE_ON:
      if (kind == CP_STAGE_EVENT_RELEASE) {
        g.pending = 0;
        g.state = CP_STAGE_RELEASING;
        Stage(1);
        StartRelease();
      } else if (kind == CP_STAGE_EVENT_FULL_ON) {
        g.pending = 3;
        pers_FlushStatusSlots();
      }
      return;
    default: BadState();
  }
}

void OnEventPosted(void* args) {
  uint32_t kind;
  std::memcpy(&kind, args, sizeof kind);
  OnEvent(kind);
}

void OnStep(void*) {
  switch (g.state) {
    case CP_STAGE_OFF: return;
    case CP_STAGE_STARTING:
      if (g.pending == 3) {
        g.state = CP_STAGE_ON;
        Stage(2);
        pers_FlushStatusSlots();
      } else {
        g.state = CP_STAGE_RELEASING;
        StartRelease();
      }
      return;
    default: BadState();
  }
}

void OnRelease(void*) {
  switch (g.state) {
    case CP_STAGE_OFF:
    case CP_STAGE_STARTING:
    case CP_STAGE_ON: return;
    case CP_STAGE_RELEASING:
      g.state = CP_STAGE_OFF;
      g.pending = 0;
      Stage(0);
      return;
    default: BadState();
  }
}

void StepExpired() { sys_PostCallNoArgs(TASK_CP, OnStep); }
void ReleaseExpired() { sys_PostCallNoArgs(TASK_CP, OnRelease); }

}  // namespace

void cp_OutputStageInit() {
  g.state = CP_STAGE_OFF;
  g.pending = 0;
  // The timers are made at their first start and kept.
  if (g.step != nullptr) (void)sys_TimerStop(g.step);
  StopRelease();
  Stage(0);
}

void cp_StateMachineEventSelect(uint32_t kind) {
  if (kind > CP_STAGE_EVENT_BURST) SYS_FATAL(kind, CP_STAGE_EVENT_BURST);
  void* args = sys_PostCall(TASK_CP, OnEventPosted, sizeof kind);
  std::memcpy(args, &kind, sizeof kind);
  sys_PostCommit(TASK_CP);
}

uint32_t cp_RecordClassify(const StatusSlotSummary* s) {
  if (s->any_flag_a) return 0;
  if (s->any_flag_b) return 1;
  if (s->bits == 0) return 0;
  if (s->bits == kUnit2Only && !g.unit2_override) return 0;
  if (s->bits == kUnit4Only) return 2;
  return cp_AudioLevelIsLow(s->bits) ? 0 : 1;
}

uint16_t cp_RecordKeyGet(const StatusSlotSummary* s) { return s->bits; }

void cp_OutputStageUpdate(uint8_t override_on) {
  g.unit2_override = override_on;
  // The status side classifies its current summary, raises the event and,
  // for a release, flushes its slots (only while the slots are enabled).
  pers_UpdateStatusIndicator();
}

uint8_t cp_AudioLevelFromStep(uint32_t step) {
  // step x 12.75, halves away from zero: (step x 51 + 2) / 4.
  const uint32_t level = (step * 51 + 2) / 4;
  if (step > CP_LEVEL_MAX_STEP) log_Error(CP_LOG_LEVEL_STEP, HAL_HERE(), step, level);
  return static_cast<uint8_t>(level & 0xFF);
}

void cp_AudioLevelsInit(uint8_t volume) {
  if (db_IsInstanceOpen(kInstance)) {
    g.fixed = static_cast<uint8_t>(db_ReadField(nullptr, kFieldFixedLevel, 0, 0, 8, 0, 0));
    g.minimum = cp_AudioLevelFromStep(db_ReadField(nullptr, kFieldMinimumStep, 0, 0, 8, 0, 0));
  } else {
    g.fixed = CP_LEVEL_CLOSED_CODEPLUG;
    g.minimum = CP_LEVEL_CLOSED_CODEPLUG;
  }
  ioapas_SendCmd145(0);
  g.volume = volume;
  g.locked = 0;
}

void cp_AudioVolumeRequest(uint8_t level, uint32_t type) {
  if (type == 2) g.locked = 0;
  cp_AudioVolumeSet(g.locked ? g.volume : level);
  if (type == 1) g.locked = 1;
}

void cp_AudioVolumeSet(uint8_t level) {
  g.volume = level;
  pers_UpdateStatusIndicator();
  cp_AudioLevelReapply();
}

void cp_AudioMinLevelSet(uint8_t level) { g.minimum = level; }

uint8_t cp_AudioLevel(uint16_t bits) {
  if (ioapas_IsCommon2On()) return g.fixed;
  if (bits == 0) return 0;
  if ((bits & kUnits01) != 0 && g.volume < g.minimum) return g.minimum;
  return g.volume;
}

bool cp_AudioLevelIsLow(uint16_t bits) { return cp_AudioLevel(bits) <= io_AudioLevelThreshold(); }

void cp_AudioLevelApply(uint16_t summary) {
  g.summary = summary;
  ioapas_SendCmd145(summary != 0 ? cp_AudioLevel(summary) : 0);
  cp_AudioToneEvaluate();
}

void cp_AudioLevelReapply() { cp_AudioLevelApply(g.summary); }

CpOutputStageView cp_OutputStageView() {
  return {g.state, g.pending, g.volume, g.minimum, g.fixed, g.locked, g.unit2_override, g.summary};
}

// A new boot has a new heap: the timers are created again.
void cp_OutputStageTestReset() { g = State{}; }

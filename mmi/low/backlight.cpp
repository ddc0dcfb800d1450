#include "mmi/low/backlight.h"

#include <algorithm>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "mmi/engine/display_link.h"
#include "mmi/engine/lamps.h"
#include "mmi/low/event_records.h"
#include "mmi/low/function_lights.h"
#include "mmi/engine/key_link.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "ui/dialogs/popups.h"

namespace {

constexpr uint8_t kInstance = 2;
constexpr uint32_t kMinTimeoutMs = 1000;
constexpr uint32_t kClosedLevel = 2;
constexpr uint32_t kPopupOn = 3;
constexpr uint32_t kPopupOff = 4;
constexpr uint32_t kItemTimed = 84;
constexpr uint32_t kItemOn = 85;
constexpr uint32_t kItemOff = 1;

constexpr BacklightOutputOps kDefaultOps = {mmi_AccessoryLightSet, mmi_DisplayLightSet, mmi_KeypadLightSet};

struct Outputs {
  uint32_t display;
  uint32_t displayCopy;
  uint32_t keypad;
};

BacklightState g;
Outputs g_out;
SwStartCount g_run;
const BacklightOutputOps* g_ops = &kDefaultOps;

uint32_t ReadField(uint32_t id) { return db_ReadField(nullptr, id, 0, 0, 32, 0, 0); }

bool ReadVar(uint16_t index, uint32_t* value) {
  uint8_t b[4];
  if (!nv_Read(index, b, sizeof b)) return false;
  *value = sys_GetBe32(b);
  return true;
}

void WriteVar(uint16_t index, uint32_t value) {
  if (!nv_BeginUpdate()) return;  // the store is not loaded: nothing to keep yet
  uint8_t b[4];
  sys_PutBe32(b, value);
  nv_Write(index, b, sizeof b);
  nv_EndUpdate(nullptr);
}

// Seconds to milliseconds, saturated: a huge codeplug value stays huge
// instead of wrapping to a short time.
uint32_t TimeoutMs(uint32_t seconds) {
  const uint64_t ms = uint64_t{seconds} * 1000;
  return static_cast<uint32_t>(std::clamp<uint64_t>(ms, kMinTimeoutMs, UINT32_MAX));
}

void Drive(uint32_t on, uint32_t level, uint32_t suppress) {
  const BacklightOutput o = mmi_BacklightMap(on, level, suppress);
  g_out = {o.display, o.display, o.keypad};
  g_ops->accessory(g_out.display);
  g_ops->display(g_out.displayCopy);
  g_ops->keypad(g_out.keypad);
}

void Expired() {
  if ((g.suppress & MMI_BACKLIGHT_SUPPRESS_KEEP_MODE) == 0) {
    uint32_t stored = 0;
    if (ReadVar(MMI_NV_BACKLIGHT_MODE, &stored) && stored != g.mode) g.mode = stored;
  }
  if (g.holdCount == 0 && g.mode != MMI_BACKLIGHT_ON) mmi_BacklightApply(0);
}

// Timer context: the expiry runs on the engine with the count it was posted with.
void PostExpiry() {
  auto* run = static_cast<uint32_t*>(sys_PostCall(
      TASK_UIMMI_ENGINE,
      [](void* args) {
        if (sys_StartCountCurrent(&g_run, *static_cast<uint32_t*>(args))) Expired();
      },
      sizeof(uint32_t)));
  *run = sys_StartCountNow(&g_run);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void TimerStart() {
  if (g.timer == nullptr) return;
  sys_StartCountBump(&g_run);
  sys_TimerStart(g.timer, g.timeoutMs);
}

void TimerStop() {
  if (g.timer == nullptr) return;
  sys_StartCountBump(&g_run);
  (void)sys_TimerStop(g.timer);
}

void PositionLight(bool on) {
  if (on) {
    mmi_IndicatorOnAt(MMI_BACKLIGHT_POSITION);
  } else {
    mmi_IndicatorOffAt(MMI_BACKLIGHT_POSITION);
  }
}

}  // namespace

BacklightOutput mmi_BacklightMap(uint32_t lightOn, uint32_t level, uint32_t suppress) {
  if (suppress != 0 || lightOn == 0) return {0, 3};
  switch (level) {
    case 1:
      return {1, 1};
    case 0:
      log_Error(MMI_LOG_BACKLIGHT_LEVEL0, HAL_HERE(), 0, 0);
      return {0, 3};
    case 3:
      return {3, 3};
    default:
      return {2, 2};
  }
}

void mmi_BacklightInit() {
  const bool open = db_IsInstanceOpen(kInstance);
  g.active = 0;
  if (!ReadVar(MMI_NV_BACKLIGHT_MODE, &g.mode)) {
    g.mode = open ? ReadField(MMI_FIELD_BACKLIGHT_MODE) : MMI_BACKLIGHT_OFF;
    if (open) WriteVar(MMI_NV_BACKLIGHT_MODE, g.mode);
  }
  g.activityTurnsOn = open ? static_cast<uint8_t>(ReadField(MMI_FIELD_ACTIVITY_LIGHTS) & 1) : 0;
  g.holdEnabled = open ? static_cast<uint8_t>(ReadField(MMI_FIELD_HOLDS_COUNT) & 1) : 0;
  g.pendingLevel = MMI_BACKLIGHT_NO_LEVEL;
  g.pendingPersist = 0;
  if (g.mode == MMI_BACKLIGHT_TIMED) g.activityTurnsOn = 1;
  g.minLevel = 1;
  if (!ReadVar(MMI_NV_BACKLIGHT_LEVEL, &g.level)) {
    g.level = open ? std::max<uint32_t>(ReadField(MMI_FIELD_BACKLIGHT_LEVEL), 1) : kClosedLevel;
  }
  g.timeoutMs = open ? TimeoutMs(ReadField(MMI_FIELD_BACKLIGHT_TIMEOUT)) : kMinTimeoutMs;
  g.lightOn = 1;
  g.override = 0;
  g.suppress = 0;
  // Once per start: the state a start finds has no timer (an earlier run's
  // timer, in an in-process restart, is forgotten with its heap).
  sys_StartCountBump(&g_run);
  g.timer = sys_TimerCreateFn(PostExpiry);
  g.holdCount = 0;
}

void mmi_BacklightStart() {
  g.active = 1;
  if (g.mode != MMI_BACKLIGHT_OFF) {
    mmi_IndicationEvent(1, MMI_BACKLIGHT_INDICATION, 1);
    PositionLight(true);
  }
  mmi_BacklightApply(g.mode == MMI_BACKLIGHT_ON ? 1 : 0);
  if (g.pendingLevel != MMI_BACKLIGHT_NO_LEVEL) {
    const uint32_t level = g.pendingLevel;
    g.pendingLevel = MMI_BACKLIGHT_NO_LEVEL;
    (void)mmi_BacklightLevelSet(level, g.pendingPersist);
  }
}

void mmi_BacklightStop() {
  if (g.active == 0) return;
  g.active = 0;
  TimerStop();
  mmi_BacklightApply(0);
}

void mmi_BacklightApply(uint32_t on) {
  g.lightOn = on != 0 ? 1 : 0;
  if (g.override == 0) Drive(g.lightOn, g.level, g.suppress);
}

void mmi_BacklightForce(uint32_t level) {
  g.override = 1;
  Drive(g.lightOn, level, 0);
}

void mmi_BacklightRelease() {
  g.override = 0;
  Drive(g.lightOn, g.level, g.suppress);
}

void mmi_BacklightRestart(uint32_t turnOn) {
  if (g.active == 0 || g.mode != MMI_BACKLIGHT_TIMED) return;
  if (turnOn != 0) mmi_BacklightApply(1);
  TimerStart();
}

void mmi_BacklightOnActivity() { mmi_BacklightRestart(g.activityTurnsOn); }

void mmi_BacklightOnActivityIfEnabled() {
  if (g.activityTurnsOn != 0) mmi_BacklightRestart(1);
}

void mmi_BacklightModeSet(uint32_t mode) {
  TimerStop();
  g.mode = mode;
  switch (mode) {
    case MMI_BACKLIGHT_TIMED:
      mmi_BacklightRestart(1);
      PositionLight(true);
      break;
    case MMI_BACKLIGHT_OFF:
      mmi_BacklightApply(0);
      PositionLight(false);
      break;
    case MMI_BACKLIGHT_ON:
      mmi_BacklightApply(1);
      PositionLight(true);
      break;
    default:
      break;
  }
  WriteVar(MMI_NV_BACKLIGHT_MODE, mode);
}

void mmi_BacklightToggle(uint32_t mode) {
  if (mode == 0) mode = MMI_BACKLIGHT_ON;
  if (g.active == 0) return;
  if (mode == g.mode) {
    mmi_BacklightModeSet(MMI_BACKLIGHT_OFF);
    mmi_IndicationEvent(0, MMI_BACKLIGHT_INDICATION, 0);
    ui_ShowPopupText(kPopupOff);
  } else {
    mmi_BacklightModeSet(mode);
    mmi_IndicationEvent(1, MMI_BACKLIGHT_INDICATION, 0);
    ui_ShowPopupText(kPopupOn);
  }
}

void mmi_BacklightToTimed() {
  if (g.active == 0 || g.mode == MMI_BACKLIGHT_ON) return;
  g.mode = MMI_BACKLIGHT_TIMED;
  mmi_BacklightRestart(1);
}

void mmi_BacklightOn() {
  if (g.active == 0) return;
  g.mode = MMI_BACKLIGHT_ON;
  TimerStop();
  mmi_BacklightApply(1);
}

void mmi_BacklightSuspend(uint32_t bits) {
  if (g.mode == MMI_BACKLIGHT_TIMED) {
    g.mode = MMI_BACKLIGHT_OFF;
    g.suppress |= bits;
    TimerStop();
  }
  if (g.mode != MMI_BACKLIGHT_ON) mmi_BacklightApply(0);
}

void mmi_BacklightSuppress(uint32_t bits) {
  g.suppress |= bits;
  mmi_BacklightApply(0);
}

void mmi_BacklightUnsuppress(uint32_t bits, uint32_t restart) {
  g.suppress &= ~bits;
  mmi_BacklightApply(g.mode != MMI_BACKLIGHT_OFF || restart != 0 ? 1 : 0);
  if (restart != 0) TimerStart();
}

bool mmi_BacklightHold(uint32_t on) {
  if (g.holdEnabled == 0) return false;
  return on != 0 ? mmi_BacklightHoldAdd() : mmi_BacklightHoldRelease();
}

bool mmi_BacklightHoldAdd() {
  if (g.active == 0) return false;
  if (g.holdCount < UINT16_MAX) g.holdCount++;
  if (g.mode == MMI_BACKLIGHT_TIMED) mmi_BacklightApply(1);
  return true;
}

bool mmi_BacklightHoldRelease() {
  if (g.active == 0 || g.holdCount == 0) return false;
  g.holdCount--;
  if (g.holdCount == 0) mmi_BacklightOnActivity();
  return true;
}

bool mmi_BacklightLevelSet(uint32_t level, uint32_t persist) {
  if (g.active == 0) {
    g.pendingLevel = level;
    g.pendingPersist = persist;
    return false;
  }
  g.level = std::max({g.minLevel, level, uint32_t{1}});
  if (g.lightOn != 0) mmi_BacklightApply(1);
  if (persist != 0) WriteVar(MMI_NV_BACKLIGHT_LEVEL, g.level);
  return true;
}

uint32_t mmi_BacklightModeItem() {
  switch (g.mode) {
    case MMI_BACKLIGHT_TIMED:
      return kItemTimed;
    case MMI_BACKLIGHT_ON:
      return kItemOn;
    default:
      return kItemOff;
  }
}

uint32_t mmi_BacklightModeFromItem(uint32_t item) {
  if (item == kItemTimed) return MMI_BACKLIGHT_TIMED;
  if (item == kItemOn) return MMI_BACKLIGHT_ON;
  return MMI_BACKLIGHT_OFF;
}

uint32_t mmi_BacklightMode() { return g.mode; }
uint32_t mmi_BacklightLevel() { return g.level; }
uint32_t mmi_BacklightMinLevel() { return g.minLevel; }

const BacklightState* mmi_BacklightStateGet() { return &g; }

void mmi_BacklightOutputs(uint32_t* display, uint32_t* displayCopy, uint32_t* keypad) {
  *display = g_out.display;
  *displayCopy = g_out.displayCopy;
  *keypad = g_out.keypad;
}

void mmi_BacklightOutputOpsSet(const BacklightOutputOps* ops) { g_ops = ops != nullptr ? ops : &kDefaultOps; }

void mmi_BacklightExpireNow() { PostExpiry(); }

uint32_t mmi_BacklightStaleExpiries() { return g_run.stale; }

void mmi_BacklightTimerTick() { mmi_BacklightOnActivity(); }
void mmi_BacklightLevelStep() { mmi_BacklightRestart(0); }

#include "mmi/engine/power_modes.h"

#include "core/bitfield.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/reboot.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "messages/uimmi_engine.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/display_link.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/low/event_records.h"
#include "mmi/low/uilow_task.h"
#include "pers/core/pers_routing.h"
#include "pers/status/status_slots.h"
#include "platform/kernel/kernel.h"
#include "storage/codeplug_db.h"
#include "ui/framework/screens.h"

namespace {

constexpr uint8_t kSettingsInstance = 2;
constexpr uint32_t kSecondKeyA = 18;
constexpr uint32_t kSecondKeyB = 19;

struct PowerDown {
  int32_t pdState;
  uint32_t secondKey = MMI_NO_SECOND_KEY;
  // Written by the timer context and the engine task under the scheduler lock.
  volatile uint8_t minElapsed;
  volatile uint8_t uilowDone;
  volatile uint8_t complete;
};

PowerDown g;
SwTimer* g_holdTimer;
SwTimer* g_minTimer;
SwStartCount g_holdRun;

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

void PowerDownNow() {
  g.pdState = MMI_PD_POWERING_DOWN;
  mmi_ModeRequestFlagSet(0);
  mmi_EngineModeSet(MMI_MODE_POWER_DOWN, false);
}

// The hold timer's expiry, on the engine task.
void HoldExpired(void* args) {
  if (!sys_StartCountCurrent(&g_holdRun, sys_ValueOf<uint32_t>(args))) return;
  if (mmi_EngineMode() != MMI_MODE_OPERATION || g.pdState == MMI_PD_PLAIN) {
    PowerDownNow();
  } else if (g.pdState == MMI_PD_TWO_KEYS) {
    g.pdState = MMI_PD_ARMED;
  }
}

void HoldTimerFired() { sys_PostValue(TASK_UIMMI_ENGINE, HoldExpired, sys_StartCountNow(&g_holdRun)); }

// Sets one of the two completion flags; the second of them completes the
// power-down and posts 0x801D once the lock is released.
void CompletionFlagSet(volatile uint8_t* own, const volatile uint8_t* other) {
  bool done = false;
  {
    const KernSchedLockGuard lock;
    *own = 1;
    if (*other != 0) {
      g.complete = 1;
      done = true;
    }
  }
  if (done) sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_POWER_DOWN_DONE, 0);
}

void MinTimeElapsed() { CompletionFlagSet(&g.minElapsed, &g.uilowDone); }

void SendUilowOff() { mmi_LocalNoticeSend(TASK_UILOW, MSG_ID_UILOW_OFF, MMI_UILOW_OFF_SIZE); }

// 0x1CB4 with word 12 = 0 and byte 16 = 1 goes on to the application.
void On1CB4(const TaskMessage* m) {
  if (!pers_MessageHas(m, 17)) return;
  const uint8_t* p = Bytes(m);
  if (sys_GetBe32(p + 12) == 0 && p[16] == 1) mmi_OnDisplayControl(m);
}

}  // namespace

void mmi_PowerModesInit() {
  g = PowerDown{};
  // The timers of an earlier start are gone with its timer service.
  g_holdTimer = nullptr;
  g_minTimer = nullptr;
  sys_StartCountBump(&g_holdRun);
}

int32_t mmi_PowerDownState() { return g.pdState; }
uint32_t mmi_PowerDownSecondKey() { return g.secondKey; }

// ---- Power key -------------------------------------------------------------------

void mmi_PowerKeyConfigLoad() {
  g.secondKey = MMI_NO_SECOND_KEY;
  if (db_IsInstanceOpen(kSettingsInstance)) {
    switch (db_ReadField(nullptr, MMI_FIELD_SECOND_POWER_KEY, 0, 0, 32, 0, 0)) {
      case 1:
        g.secondKey = kSecondKeyA;
        break;
      case 2:
        g.secondKey = kSecondKeyB;
        break;
      default:
        break;
    }
  }
  if (g.secondKey != MMI_NO_SECOND_KEY) g.pdState = MMI_PD_TWO_KEYS;
}

void mmi_PowerKeyPressed() {
  sys_StartCountBump(&g_holdRun);
  sys_TimerStart(sys_TimerEnsureFn(&g_holdTimer, HoldTimerFired), MMI_POWER_HOLD_MS);
}

void mmi_PowerKeyReleased() {
  if (g_holdTimer != nullptr) sys_TimerStop(g_holdTimer);
  sys_StartCountBump(&g_holdRun);
  if (g.pdState == MMI_PD_ARMED) g.pdState = MMI_PD_TWO_KEYS;
}

bool mmi_PowerDownKeyCheck(uint32_t code) {
  if (code == g.secondKey && g.pdState == MMI_PD_ARMED) PowerDownNow();
  return g.pdState == MMI_PD_POWERING_DOWN;
}

bool mmi_PowerDownConfigured() { return g.pdState != MMI_PD_PLAIN; }

void mmi_PowerDownFlagSet(uint8_t fromPers) { mmi_ModeRequestFlagSet(fromPers); }

// ---- Mode 1: powering down ---------------------------------------------------------

void mmi_PowerDownEnter(int32_t) {
  {
    const KernSchedLockGuard lock;
    g.minElapsed = 0;
    g.uilowDone = 0;
    g.complete = 0;
  }
  mmi_PowerDownIndicationOn();
  if (ui_IsUp()) ui_Stop(0);
  mmi_BacklightOff();
  sys_TimerStart(sys_TimerEnsureFn(&g_minTimer, MinTimeElapsed), MMI_POWER_DOWN_MIN_MS);
  if (!mmi_ModeRequestFlag()) mmi_PostPersRequest1C66(1);
  sys_SendEvent(TASK_UILOW, MSG_ID_UILOW_SYNC, 0);
}

int32_t mmi_PowerDownLeave() {
  mmi_IndicationEvent(0, MMI_INDICATION_POWER_DOWN, 0);
  if (g_minTimer != nullptr) {
    sys_TimerStop(g_minTimer);
    sys_TimerDelete(&g_minTimer);
  }
  return 0;
}

void mmi_DisplayShutdownConfirmed() {
  if (mmi_EngineMode() != MMI_MODE_POWER_DOWN) return;
  CompletionFlagSet(&g.uilowDone, &g.minElapsed);
}

void mmi_PowerDownComplete() {
  // Both completions arriving together may post the event twice: the second
  // finds the engine off.
  if (mmi_EngineMode() != MMI_MODE_POWER_DOWN) return;
  SendUilowOff();
  mmi_EngineModeSet(MMI_MODE_OFF, true);
}

void mmi_PowerDownMessage(const TaskMessage* m) {
  if (m->id >= 0x8000 && m->id <= 0x83FF) {
    mmi_EngineEventDispatch(m);
    return;
  }
  if (m->id >= 0x8400 && m->id <= 0x87FF) {
    mmi_EngineUilowMessage(m);
    return;
  }
  switch (m->id) {
    case 0x1C01:
      mmi_EngineModeSet(MMI_MODE_OFF, true);
      break;
    case 0x1C02:
      sys_Reboot();
    case 0x1C67:
      mmi_PowerDownOrder(m);
      break;
    case 0x1CB4:
      On1CB4(m);
      break;
    case 0x1CCD:
      pers_SetStatusBits(m);
      break;
    default:
      break;
  }
}

// ---- Mode 12: off ----------------------------------------------------------------

void mmi_OffKey(const KeyEvent& key) {
  if (key.code == 25 && key.action == 4) sys_RebootNow();
}

void mmi_OffMessage(const TaskMessage* m) {
  switch (m->id) {
    case 0x1CA5:
    case MSG_ID_KEY_TIMER:
    case MSG_ID_KEY_CODE:
    case MSG_ID_KEY_OVERRIDE:
      mmi_CommonMessage(m);
      break;
    case 0x1CB4:
      On1CB4(m);
      break;
    case 0x1C02:
      sys_Reboot();
    case MSG_ID_KEY_EVENT:
      mmi_EngineUilowMessage(m);
      break;
    default:
      break;
  }
}

// ---- Mode 10: halted for restart ---------------------------------------------------

void mmi_HaltEnter(int32_t) {
  if (ui_IsUp()) ui_BaseScreenOpen143(1);
  mmi_BacklightOff();
  sys_PostCallNoArgs(TASK_UIMMI_ENGINE, [](void*) { SendUilowOff(); });
}

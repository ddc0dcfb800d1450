#include "ui/lists/key_repeat.h"

#include <cstring>

#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "core/sw_timer.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/preview.h"
#include "storage/nv_store.h"
#include "ui/framework/screens.h"

namespace {

constexpr uint32_t kKeyUp = 15;
constexpr uint32_t kKeyDown = 16;
constexpr uint32_t kFastAbove = 5;

struct Repeat {
  uint16_t count;
  uint8_t fast;
  uint64_t deadline;
  SwTimer* timer;
  SwStartCount run;  // bumped at every start and stop of the repeat
};

struct Once {
  uint8_t armed;
  uint8_t pending;
  uint8_t flag;
};

Repeat g;
Once gOnce;

// ---- Repeat ----

void TickIfCurrent(uint32_t posted) {
  if (sys_StartCountCurrent(&g.run, posted)) ui_KeyRepeatTick();
}

void StopTimer() {
  sys_StartCountBump(&g.run);
  sys_TimerStopIfActive(g.timer);
}

void StartTimer(uint32_t ms) {
  if (g.timer == nullptr) g.timer = sys_TimerCreateFn(ui_KeyRepeatTimer);
  sys_StartCountBump(&g.run);
  sys_TimerStart(g.timer, ms);
}

void Reset() {
  g.count = 0;
  g.fast = 0;
  g.deadline = sys_NowMs();
}

// ---- Selection marks ----

ScreenRecord* RecordOf(QwWindow* w) { return w != nullptr ? ui_ScreenRecord(w) : nullptr; }

void Clear(ScreenRecord* r) {
  r->selMarked = 0;
  r->selConfirmed = 0;
  r->selSuperseded = 0;
}

// Every screen from `from` down to the home screen (the home screen
// included), with a record.
template <typename Fn>
void EachToHome(QwWindow* from, Fn fn) {
  for (QwWindow* w = from; w != nullptr; w = w->parent) {
    ScreenRecord* r = RecordOf(w);
    if (r == nullptr) continue;
    fn(r);
    if (r->item == UI_ITEM_HOME) return;
  }
}

void OnceWrite() {
  if (!nv_BeginUpdate()) return;
  nv_Write(UI_NV_ONCE_FLAG, &gOnce.flag, 1);
  nv_EndUpdate(nullptr);
}

}  // namespace

void ui_KeyRepeatBootReset() {
  g = Repeat{};
  gOnce = Once{};
}

// ---- Repeat ----

bool ui_KeyRepeatNever(uint32_t key) { return key == 0 || (key >= 17 && key <= 22) || key == 30; }

uint32_t ui_KeyRepeatWaitMs(uint64_t now, uint64_t deadline, uint32_t period) {
  // The low 32 bits of the difference, read as signed: right across the
  // 32-bit millisecond wrap; a tick before its deadline has 0 elapsed.
  int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(deadline));
  if (elapsed < 0) elapsed = 0;
  const auto e = static_cast<uint32_t>(elapsed);
  return period > e ? period - e : 0;
}

void ui_KeyRepeatStart() {
  Reset();
  if (g.timer == nullptr) g.timer = sys_TimerCreateFn(ui_KeyRepeatTimer);
}

void ui_KeyRepeatKey(QwWindow*, uint32_t key) {
  g.fast = 0;
  if (ui_KeyRepeatNever(key)) return;
  if (key == kKeyUp || key == kKeyDown) g.fast = 1;
  ui_KeyRepeatSchedule();
}

void ui_KeyRepeatSchedule() {
  if (mmi_EngineMode() == MMI_MODE_ACCESS_CODE) return;
  uint32_t period = UI_REPEAT_NORMAL_MS;
  if (g.count == 0) {
    period = UI_REPEAT_FIRST_MS;
    g.count = 1;
  } else if (g.count > kFastAbove) {
    period = UI_REPEAT_FAST_MS;
  } else if (g.fast != 0) {
    ++g.count;
  }
  StopTimer();
  const uint64_t now = sys_NowMs();
  const uint32_t wait = ui_KeyRepeatWaitMs(now, g.deadline, period);
  g.deadline += period;
  if (wait != 0) {
    StartTimer(wait);
    return;
  }
  sys_RunWhenIdle([](void* posted) { TickIfCurrent(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(posted))); },
                  reinterpret_cast<void*>(static_cast<uintptr_t>(sys_StartCountNow(&g.run))));
}

void ui_KeyRepeatFast(uint32_t) { g.count = UI_REPEAT_FAST_COUNT; }

void ui_KeyRepeatNoDelay(uint32_t) { g.count = 1; }

void ui_KeyRepeatRestart500() {
  StopTimer();
  StartTimer(UI_REPEAT_FIRST_MS);
}

void ui_KeyRepeatStop() {
  StopTimer();
  Reset();
}

void ui_KeyRepeatDelete() {
  sys_StartCountBump(&g.run);
  if (g.timer != nullptr) sys_TimerDelete(&g.timer);
  g.timer = nullptr;
}

void ui_KeyRepeatTimer() {
  void* args = sys_PostCall(
      TASK_UIMMI_ENGINE,
      [](void* a) {
        uint32_t posted = 0;
        std::memcpy(&posted, a, sizeof posted);
        TickIfCurrent(posted);
      },
      sizeof(uint32_t));
  const uint32_t run = sys_StartCountNow(&g.run);
  std::memcpy(args, &run, sizeof run);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

bool ui_KeyRepeatRunning() { return sys_TimerActive(g.timer); }

void ui_KeyRepeatTick() {
  if (mmi_KeyHeld(mmi_LastKeyCode())) sys_SendEvent(TASK_UIMMI_ENGINE, UI_EVENT_KEY_REPEAT, 1);
}

// ---- Selection marks ----

void ui_SelMarkBegin(QwWindow* screen) {
  ScreenRecord* r = RecordOf(screen);
  if (r == nullptr || !mmi_ChannelSelectAllowed()) return;
  r->selMarked = 1;
  r->selConfirmed = mmi_TempChannelActive() ? 1 : 0;
  r->selSuperseded = 0;
  r->selChannel = mmi_CurrentChannel();
  if (screen->parent != nullptr) EachToHome(screen->parent, Clear);
}

void ui_SelMarkSet(ScreenDesc* record) {
  if (record == nullptr) return;
  record->selMarked = 1;
  record->selConfirmed = 0;
}

bool ui_SelMarkAny(QwWindow* screen) {
  bool any = false;
  EachToHome(screen, [&any](ScreenRecord* r) {
    if (r->item != UI_ITEM_HOME && r->selMarked != 0) any = true;
  });
  return any;
}

void ui_SelMarkSupersede() {
  EachToHome(ui_TopScreen(), [](ScreenRecord* r) {
    if (r->selMarked != 0) r->selSuperseded = 1;
  });
}

bool ui_SelMarkEnd(QwWindow* screen) {
  if (screen == nullptr) {
    EachToHome(ui_TopScreen(), Clear);
    return true;
  }
  ScreenRecord* r = RecordOf(screen);
  if (r == nullptr || r->selMarked == 0) return false;
  const bool superseded = r->selSuperseded != 0;
  Clear(r);
  return !superseded;
}

bool ui_ListChannelNotice(ScreenDesc* record, const TaskMessage* m) {
  if (record == nullptr || record->selMarked == 0) return false;
  record->selConfirmed = 1;
  // The channel field: a signed 16-bit word at byte 12; -1 = the current
  // channel.
  int16_t channel = -1;
  if (m != nullptr && m->size >= 14) {
    const auto* p = reinterpret_cast<const uint8_t*>(m);
    channel = static_cast<int16_t>((p[12] << 8) | p[13]);
  }
  record->selChannel = channel == -1 ? mmi_CurrentChannel() : static_cast<uint16_t>(channel);
  return true;
}

bool ui_SelMarkPending(QwWindow* screen) {
  const ScreenRecord* r = RecordOf(screen);
  return r != nullptr && r->selMarked != 0 && r->selConfirmed == 0;
}

uint16_t ui_SelMarkChannel(const ScreenDesc* record) { return record != nullptr ? record->selChannel : 0; }

void ui_SelMarkChannelSet(QwWindow* screen, uint32_t channel) {
  ScreenRecord* r = RecordOf(screen);
  if (r != nullptr) r->selChannel = static_cast<uint16_t>(channel);
}

// ---- Once flag ----

void ui_OnceFlagArm() {
  gOnce.armed = 1;
  uint8_t v = 0;
  if (nv_Read(UI_NV_ONCE_FLAG, &v, 1)) gOnce.flag = v;
}

void ui_OnceFlagDisarm() {
  gOnce.armed = 0;
  gOnce.pending = 0;
}

void ui_OnceFlagClear() {
  if (gOnce.armed == 0) return;
  gOnce.pending = 1;
  gOnce.flag = 0;
  OnceWrite();
}

void ui_OnceFlagConfirm() {
  if (gOnce.pending == 0) return;
  gOnce.flag = 1;
  OnceWrite();
  ui_OnceFlagDisarm();
}

uint8_t ui_OnceFlag() { return gOnce.flag; }

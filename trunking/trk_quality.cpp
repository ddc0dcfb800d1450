#include "trunking/trk_quality.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "cp/channel/channel_modes.h"
#include "cp/core/shared_state.h"
#include "pers/pers_cp_services.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/nv_store.h"
#include "trunking/channel_table.h"
#include "trunking/entry_tuning.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_site.h"
#include "trunking/unit_services_send.h"
#include "trunking/operation_state.h"

namespace {

constexpr uint32_t kTrunked = 3;
constexpr uint32_t kHuntGotoTraffic = 3;
constexpr uint32_t kHuntOnTraffic = 4;
// QoS record reasons of a quality that fell to its threshold.
constexpr uint8_t kQosControl = 0;
constexpr uint8_t kQosTraffic = 4;

// A clamped quality offered (on a traffic channel, or from a full control
// channel window): the first fall to its threshold writes a QoS record.
void QualityOffer(uint16_t quality, bool onTraffic) {
  if (trk_QosEdge(quality, onTraffic)) trk_LogQos(onTraffic ? kQosTraffic : kQosControl);
}
constexpr uint32_t kFullAfter = 99;  // the window is full once the slot after index 99 is written
constexpr uint32_t kRound = 0x4000;
constexpr uint32_t kScaleShift = 15;

uint32_t Scale(uint32_t size) { return (TRK_QUALITY_MAX * 32768u + size / 2) / size; }

struct Window {
  uint8_t slots[TRK_WINDOW_MAX];  // 1 lost, 0 received
  uint16_t index;
  uint16_t lost;
  uint16_t size;
  uint32_t scale;
  uint16_t rate;
  uint8_t full;
  uint8_t enabled;
  uint8_t report;
  SwTimer* loss_timer;  // created at the first reset
  SwStartCount loss_starts;
  uint32_t reset_ms;
};

struct Link {
  uint16_t quality;
  uint16_t second;
  uint16_t signal;
};

struct Counters {
  uint8_t counted;    // this traffic session was counted
  uint8_t secondary;  // the secondary event was seen in this session
  uint8_t first;      // no traffic event counted since power-up
};

struct State {
  Window w;
  Link link;
  uint16_t limit;  // read by any task under the interrupt lock
  Counters c;
};

State Fresh() {
  State s{};
  s.w.size = TRK_WINDOW_MIN;
  s.w.scale = Scale(TRK_WINDOW_MIN);
  s.w.rate = TRK_QUALITY_MAX;
  s.link = {TRK_QUALITY_UNKNOWN, TRK_QUALITY_B_UNKNOWN, 0};
  s.limit = TRK_QUALITY_UNKNOWN;
  s.c.first = 1;
  return s;
}
State g = Fresh();

void SetLimit(uint16_t limit) {
  const uint32_t level = kern_InterruptDisable();
  g.limit = limit;
  kern_InterruptRestore(level);
}

bool Trunked() { return cp_SharedStateGet()->NetworkType == kTrunked; }

uint16_t Clamp(uint16_t value, uint16_t limit) {
  if (limit == TRK_QUALITY_UNKNOWN) return TRK_QUALITY_UNKNOWN;
  return value < limit ? value : limit;
}

/// Loss timer ///

void LossPosted(void* args) {
  uint32_t starts = 0;
  std::memcpy(&starts, args, sizeof starts);
  if (!sys_StartCountCurrent(&g.w.loss_starts, starts)) return;  // a message came, or the timer restarted
  trk_ControlMessageLost();
}

// Timer context: only posts.
void LossExpired() {
  const uint32_t starts = sys_StartCountNow(&g.w.loss_starts);
  void* args = sys_PostCall(TASK_CP, LossPosted, sizeof starts);
  std::memcpy(args, &starts, sizeof starts);
  sys_PostCommit(TASK_CP);
}

void LossStart() {
  sys_StartCountBump(&g.w.loss_starts);
  sys_TimerStart(g.w.loss_timer, TRK_LOSS_MS);
}

void LossStop() {
  sys_StartCountBump(&g.w.loss_starts);
  sys_TimerStopIfActive(g.w.loss_timer);
}

void WindowReset() {
  std::memset(g.w.slots, 0, sizeof g.w.slots);
  g.w.index = 0;
  g.w.lost = 0;
  g.w.full = 0;
  g.w.report = 0;
  g.w.rate = TRK_QUALITY_MAX;
  SetLimit(TRK_QUALITY_UNKNOWN);
  if (g.w.loss_timer == nullptr) g.w.loss_timer = sys_TimerCreateFn(LossExpired);
  LossStop();
  g.w.reset_ms = static_cast<uint32_t>(sys_NowMs());
}

// The slot counts only while the control channel is the radio's own: no
// search, no other channel mode, not on or going to a traffic channel, no
// PERS event fan-out and no override mode.
bool WindowCounts() {
  if (g.w.enabled == 0 || trk_IsOperationSearching() || cp_IsChannelModeBusy()) return false;
  const uint32_t hunt = trk_GetHuntState();
  if (hunt == kHuntGotoTraffic || hunt == kHuntOnTraffic) return false;
  return pers_IsEventFanoutEnabled() == 0 && trk_GetOverrideMode() == 0;
}

void SendReport(uint8_t received) {
  alignas(8) uint8_t m[TRK_QUALITY_REPORT_SIZE];
  sys_EventPut(m, TRK_MSG_QUALITY_REPORT, received);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

/// Counters ///

uint32_t ReadCounter(uint16_t item) {
  uint32_t v = 0;
  (void)nv_Read(item, &v, sizeof v);
  return v;
}

// Each changed variable is saved at once, in its own update session.
void Save(uint16_t item, const void* value, uint16_t size) {
  if (!nv_BeginUpdate()) return;
  nv_Write(item, value, size);
  nv_EndUpdate(nullptr);
}

void Increment(uint16_t item) {
  const uint32_t v = ReadCounter(item) + 1;
  Save(item, &v, sizeof v);
}

void SetCounting(uint8_t on) { Save(TRK_NV_COUNTING, &on, sizeof on); }

}  // namespace

/// Link quality ///

void trk_SetLinkQuality(const uint8_t* record) {
  const uint16_t quality = sys_GetBe16(record);
  const uint16_t signal = sys_GetBe16(record + 4);
  g.link.second = sys_GetBe16(record + 2);
  g.link.quality = quality;
  if (signal != g.link.signal) trk_UnitSignalStrengthSet(static_cast<uint32_t>(signal) * 15 / 2);
  g.link.signal = signal;
  if (!Trunked() || trk_GetHuntState() == kHuntOnTraffic) SetLimit(quality);
}

uint16_t trk_GetQualityParamB() { return g.link.second; }
uint16_t trk_GetSignalStrength() { return g.link.signal; }
uint16_t trk_GetControlChannelRate() { return g.w.rate; }

uint16_t trk_GetQualityLimit(uint16_t value) {
  uint16_t limit = g.link.quality;
  if (Trunked() && trk_GetHuntState() != kHuntOnTraffic) limit = g.w.full != 0 ? g.w.rate : TRK_QUALITY_UNKNOWN;
  return Clamp(value, limit);
}

uint16_t trk_ClampToQualityLimit(uint16_t value) {
  const uint32_t level = kern_InterruptDisable();
  const uint16_t limit = g.limit;
  kern_InterruptRestore(level);
  return Clamp(value, limit);
}

/// Control channel window ///

void trk_ControlMessageResult(uint8_t received) {
  received = received != 0 ? 1 : 0;
  if (trk_GetHuntState() == kHuntOnTraffic) QualityOffer(trk_GetQualityLimit(TRK_QUALITY_MAX), true);
  if (!WindowCounts()) return;
  Window& w = g.w;
  if (w.slots[w.index] != 0) {
    if (w.lost == 0) {
      log_Error(TRK_LOG_LOST_COUNT, HAL_HERE(), w.full, w.index);
    } else {
      --w.lost;
    }
  }
  w.slots[w.index] = received ^ 1;
  if (received != 0) {
    LossStop();
  } else {
    ++w.lost;
    LossStart();
  }
  if (w.index >= kFullAfter) w.full = 1;
  if (++w.index >= w.size) w.index = 0;
  const uint32_t counted = w.size > w.lost ? w.size - w.lost : 0;
  uint32_t rate = (counted * w.scale + kRound) >> kScaleShift;
  if (rate > TRK_QUALITY_MAX) rate = TRK_QUALITY_MAX;
  w.rate = static_cast<uint16_t>(rate);
  SetLimit(w.full != 0 ? w.rate : TRK_QUALITY_UNKNOWN);
  // Each rate scores the current entries; a full window offers its quality.
  trk_UpdateQualityScores(w.rate, w.full);
  if (w.full != 0) QualityOffer(trk_GetQualityLimit(TRK_QUALITY_MAX), false);
  if (w.report != 0) SendReport(received);
}

void trk_ControlMessageLost() { trk_ControlMessageResult(0); }

void trk_SetControlWindowTime(uint32_t ms) {
  uint32_t size = ms / TRK_LOSS_MS + TRK_WINDOW_MIN;
  if (size > TRK_WINDOW_MAX) size = TRK_WINDOW_MAX;
  if (size == g.w.size) return;
  g.w.size = static_cast<uint16_t>(size);
  g.w.scale = Scale(size);
  WindowReset();
}

void trk_EnableControlWindow(uint8_t enable) {
  WindowReset();
  if (enable != 0) g.w.enabled = 1;
}

void trk_StartControlWindow() {
  if (g.w.enabled == 0) trk_EnableControlWindow(1);
}

void trk_StopControlWindow() {
  if (g.w.enabled == 0) return;
  WindowReset();
  g.w.enabled = 0;
}

void trk_SetMessageReport(uint8_t on) { g.w.report = on != 0 ? 1 : 0; }

/// Traffic counters ///

void trk_CountersLoad() {
  // The store answers the defaults (zero) for variables never saved; the
  // getters read the store, so loading only checks that it answers.
  uint8_t on = 0;
  (void)nv_Read(TRK_NV_COUNTING, &on, sizeof on);
  for (uint16_t item = TRK_NV_COUNTER_FIRST_PLAIN; item <= TRK_NV_COUNTER_TRAFFIC; ++item) (void)ReadCounter(item);
}

void trk_CountersArm() {
  g.c.counted = 0;
  g.c.secondary = 0;
  g.c.first = 1;
}

void trk_CounterTrafficEvent() {
  if (trk_CountersEnabled() != 1 || g.c.counted != 0) return;
  g.c.counted = 1;
  Increment(TRK_NV_COUNTER_TRAFFIC);
  if (g.c.secondary == 0) Increment(TRK_NV_COUNTER_PLAIN);
  if (g.c.first == 0) return;
  g.c.first = 0;
  Increment(TRK_NV_COUNTER_FIRST);
  if (g.c.secondary == 0) Increment(TRK_NV_COUNTER_FIRST_PLAIN);
}

void trk_CounterSecondaryEvent() { g.c.secondary = 1; }

void trk_CounterSessionReset() {
  g.c.counted = 0;
  g.c.secondary = 0;
}

void trk_CountersReset() {
  const uint32_t zero = 0;
  for (uint16_t item = TRK_NV_COUNTER_FIRST_PLAIN; item <= TRK_NV_COUNTER_TRAFFIC; ++item) Save(item, &zero, sizeof zero);
}

void trk_CountersEnable() { SetCounting(1); }
void trk_CountersDisable() { SetCounting(0); }

uint8_t trk_CountersEnabled() {
  uint8_t on = 0;
  (void)nv_Read(TRK_NV_COUNTING, &on, sizeof on);
  return on;
}

uint32_t trk_GetTrafficEvents() { return ReadCounter(TRK_NV_COUNTER_TRAFFIC); }
uint32_t trk_GetTrafficEventsPlain() { return ReadCounter(TRK_NV_COUNTER_PLAIN); }
uint32_t trk_GetFirstTrafficEvents() { return ReadCounter(TRK_NV_COUNTER_FIRST); }
uint32_t trk_GetFirstTrafficEventsPlain() { return ReadCounter(TRK_NV_COUNTER_FIRST_PLAIN); }

void trk_QualityInit() { g = Fresh(); }

TrkQualityView trk_QualityView() {
  return {g.w.size,        g.w.index,      g.w.lost,   g.w.rate,    g.limit,
          g.w.full,        g.w.enabled,    g.w.report, g.link.quality, g.link.signal,
          g.c.counted,     g.c.secondary,  g.c.first};
}

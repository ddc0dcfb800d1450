#include "mmi/low/indications.h"


#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "drivers/leds.h"
#include "mmi/engine/indication_map.h"
#include "mmi/engine/lamps.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kSettingsInstance = 2;
constexpr uint32_t kIdNone = MMI_INDICATION_NONE;
constexpr uint32_t kIdLast = MMI_INDICATION_COUNT - 1;
constexpr uint32_t kIdBackAfterOff = 134;  // its removal re-activates it at the next refresh
constexpr uint32_t kIdEndNotice = 14;
constexpr uint32_t kReportKind = 9;

struct Pattern {
  uint16_t period;
  uint16_t on;
};
constexpr Pattern kPatterns[] = {{200, 200}, {4000, 100}, {1700, 100}, {600, 100}};
constexpr uint8_t kLampOfChannel[] = {8, 7, 6, 0, 1, 2, 3};
static_assert(sizeof kPatterns / sizeof kPatterns[0] == 4, "patterns 0..3");
static_assert(sizeof kLampOfChannel == MMI_CHANNELS, "one lamp per channel");

struct Entry {
  Entry* next;
  uint32_t id;
  uint32_t ticks;     // duration x 5 refreshes; 0 endless
  uint16_t lampTime;  // duration x 250 ms, kept to 16 bits
  uint32_t pattern;
};

struct Channel {
  Entry* head;
  uint32_t countdown;
  uint8_t running;
  uint32_t shown;
  uint8_t endedThisTick;
};

struct State {
  Channel channels[MMI_CHANNELS];
  uint8_t activatePending[MMI_INDICATION_COUNT];
  uint8_t deactivatePending[MMI_INDICATION_COUNT];
  uint32_t suspend;
  bool started;
  bool driverWasNotReady;  // the driver was not ready at an earlier refresh
  SwTimer* refresh;
  SwStartCount refreshRun;
};

State g;

void RestartCountdown(Channel& c) {
  c.countdown = c.head != nullptr ? c.head->ticks : 0;
  c.running = c.countdown != 0 ? 1 : 0;
}

void Report(uint32_t channel, uint32_t value) {
  alignas(8) uint8_t p[INDICATOR_REPORT_SIZE] = {};
  auto* m = reinterpret_cast<TaskMessage*>(p);
  m->size = INDICATOR_REPORT_SIZE;
  m->id = MSG_ID_MEASURE_ANSWER;
  m->kind = MSG_KIND_PLAIN;
  p[8] = sys_LocalNodeId();
  p[10] = sys_LocalNodeId();
  sys_PutBe32(p + 12, kReportKind);
  sys_PutBe32(p + 16, channel);
  sys_PutBe32(p + 20, value);
  sys_SendCopy(TASK_PERS, m);
}

uint32_t ReadSetting(uint32_t field, uint16_t record, uint32_t width) {
  return db_ReadField(nullptr, field, record, 0, width, 0, 0);
}

// An id of a record or message: 203 is none; above it is logged.
bool IdUsable(uint32_t id) {
  if (id <= kIdLast) return true;
  if (id != kIdNone) log_Error(MMI_LOG_INDICATION_ID, HAL_CALLER(), id, 0);
  return false;
}

void RefreshBody() {
  // 1: count the heads down; an ended head gives way to the next entry.
  for (Channel& c : g.channels) {
    if (c.head == nullptr) {
      c.running = 0;
      continue;
    }
    if (c.running == 0 || c.countdown == 0) continue;
    if (--c.countdown != 0) continue;
    Entry* ended = c.head;
    c.head = ended->next;
    const uint32_t id = ended->id;
    sys_Free(ended);
    RestartCountdown(c);
    mmi_IndicationEnded(id);
    c.endedThisTick = 1;
  }
  // 2: show the heads; darken the emptied channels.
  for (uint32_t ch = 0; ch < MMI_CHANNELS; ch++) {
    Channel& c = g.channels[ch];
    const uint8_t lamp = kLampOfChannel[ch];
    if (c.head != nullptr && c.head->id != c.shown) {
      c.shown = c.head->id;
      if (g.suspend != 0) continue;
      const Pattern& p = kPatterns[c.head->pattern];
      mmi_LampLight(lamp, p.on, static_cast<uint16_t>(p.period - p.on), c.head->lampTime);
      mmi_IndicatorReport(ch, c.head->pattern + 1);
    } else if (c.head == nullptr && c.shown != kIdNone) {
      c.shown = kIdNone;
      if (g.suspend != 0) continue;
      if (c.endedThisTick == 0) mmi_LampDark(lamp);
      c.endedThisTick = 0;
      mmi_IndicatorReport(ch, 0);
    }
  }
  // 3: the removals and re-activations left for this refresh.
  for (uint32_t id = 0; id <= kIdLast; id++) {
    if (g.deactivatePending[id] != 0) {
      g.deactivatePending[id] = 0;
      mmi_IndicatorDeactivate(id);
    }
    if (g.activatePending[id] != 0) {
      g.activatePending[id] = 0;
      mmi_IndicatorActivate(id);
    }
  }
}

void RefreshExpired() {
  if (!io_IndicatorDriverReady()) {
    // Paused, not stopped: the lamp test and the direct lamp control end.
    g.driverWasNotReady = true;
  } else {
    if (g.driverWasNotReady) {
      g.driverWasNotReady = false;
      for (Channel& c : g.channels) c.shown = kIdNone;
    }
    mmi_IndicatorRefresh();
  }
  sys_StartCountBump(&g.refreshRun);
  sys_TimerStart(g.refresh, MMI_REFRESH_MS);
}

// Timer context: the refresh is the engine's.
void RefreshFired() {
  auto* run = static_cast<uint32_t*>(sys_PostCall(
      TASK_UIMMI_ENGINE,
      [](void* args) {
        if (sys_StartCountCurrent(&g.refreshRun, *static_cast<uint32_t*>(args))) RefreshExpired();
      },
      sizeof(uint32_t)));
  *run = sys_StartCountNow(&g.refreshRun);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

}  // namespace

void mmi_IndicationProcess(const MmiEventRecord* record) {
  const uint32_t id = record->value;
  if (!IdUsable(id)) return;
  const bool on = record->on != 0;
  if (on) {
    if (!mmi_NoticesEnabled() && id != kIdEndNotice) return;
    if (id >= 54 && id <= 61 && !mmi_GroupEnabled()) return;
  }
  mmi_IndicationChain(id, on ? 1 : 0, record->arg);
}

void mmi_IndicationChain(uint32_t id, uint32_t on, uint32_t arg) {
  const uint32_t first = on;
  uint32_t state = on;
  for (; id <= kIdLast; id++) {
    if (state != 0) {
      mmi_IndicationActivate(id, arg);
    } else {
      mmi_IndicationDeactivate(id, arg);
    }
    const uint32_t chain = mmi_IndicationExtra(id);
    if (chain == 0) return;
    if (chain == 2) state = 0;
    if (chain == 3) state = first != 0 ? 0 : 1;
  }
}

void mmi_IndicationActivate(uint32_t id, uint32_t arg) {
  if (!IdUsable(id)) return;
  if (arg != 1 && mmi_IndicationValue(id) != 0) mmi_IndicationNoticeSend(id, 0);
  if (mmi_IndicationLedFlag(id) == 1) mmi_IndicatorActivate(id);
}

void mmi_IndicationDeactivate(uint32_t id, uint32_t) {
  if (!IdUsable(id)) return;
  if (mmi_IndicationValue(id) != 0) mmi_IndicationNoticeSend(id, 1);
  if (mmi_IndicationLedFlag(id) == 1) mmi_IndicatorDeactivate(id);
}

void mmi_IndicatorActivate(uint32_t id) {
  if (!IdUsable(id)) return;
  const uint32_t record = mmi_IndicationLedIndex(id);
  if (record == MMI_LED_INDEX_NONE || !db_IsInstanceOpen(kSettingsInstance)) return;
  const auto r = static_cast<uint16_t>(record);
  const uint32_t channel = ReadSetting(MMI_FIELD_CHANNEL, r, 16);
  if (channel >= MMI_CHANNELS) return;
  if (!mmi_LampKnown(kLampOfChannel[channel]) && id != 11 && id != 12 && id != 13) return;
  const uint32_t pattern = ReadSetting(MMI_FIELD_PATTERN, r, 16);
  if (pattern > 3) return;
  const uint32_t duration = ReadSetting(MMI_FIELD_DURATION, r, 32);
  if (g.activatePending[id] == 0) mmi_IndicatorListInsert(channel, id, duration, pattern);
  g.deactivatePending[id] = 0;
}

void mmi_IndicatorDeactivate(uint32_t id) {
  if (!IdUsable(id)) return;
  for (uint32_t ch = 0; ch < MMI_CHANNELS; ch++) {
    Channel& c = g.channels[ch];
    bool listed = false;
    for (const Entry* e = c.head; e != nullptr; e = e->next) listed = listed || e->id == id;
    if (!listed) continue;
    if (c.shown == kIdNone) {
      g.deactivatePending[id] = 1;
      continue;
    }
    mmi_IndicatorListRemove(ch, id, id);
    g.activatePending[id] = id == kIdBackAfterOff ? 1 : 0;
  }
}

void mmi_IndicatorListInsert(uint32_t channel, uint32_t id, uint32_t duration, uint32_t pattern) {
  if (channel >= MMI_CHANNELS) return;
  Channel& c = g.channels[channel];
  Entry** link = &c.head;
  while (*link != nullptr && (*link)->id < id) link = &(*link)->next;
  if (*link != nullptr && (*link)->id == id) {
    if (*link == c.head) RestartCountdown(c);
    return;
  }
  auto* e = static_cast<Entry*>(sys_Malloc(sizeof(Entry)));
  e->next = *link;
  e->id = id;
  e->ticks = duration * MMI_TICKS_PER_UNIT;
  e->lampTime = static_cast<uint16_t>(duration * MMI_LAMP_MS_PER_UNIT);
  e->pattern = pattern;
  *link = e;
  if (e == c.head) RestartCountdown(c);
}

void mmi_IndicatorListRemove(uint32_t channel, uint32_t fromId, uint32_t toId) {
  if (channel >= MMI_CHANNELS) return;
  Channel& c = g.channels[channel];
  const Entry* oldHead = c.head;
  Entry** link = &c.head;
  while (*link != nullptr) {
    Entry* e = *link;
    if (e->id >= fromId && e->id <= toId) {
      *link = e->next;
      sys_Free(e);
    } else {
      link = &e->next;
    }
  }
  if (c.head != oldHead) RestartCountdown(c);
}

void mmi_IndicatorListsClear() {
  for (uint32_t ch = 0; ch < MMI_CHANNELS; ch++) mmi_IndicatorListRemove(ch, 0, kIdLast);
}

bool mmi_IndicationIsListed(uint32_t id) {
  for (const Channel& c : g.channels) {
    for (const Entry* e = c.head; e != nullptr; e = e->next) {
      if (e->id == id) return true;
    }
  }
  return false;
}

void mmi_IndicationEnded(uint32_t id) {
  if (!IdUsable(id)) return;
  if (mmi_IndicationLedFlag(id) == 1 && mmi_IndicationIsListed(id)) return;
  if (mmi_IndicationExtra(id) == 2) {
    for (uint32_t next = id + 1; next <= kIdLast; next++) {
      mmi_IndicationActivate(next, 1);
      if (mmi_IndicationExtra(next) != 1) break;
    }
  }
  if (id == kIdEndNotice) sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_INDICATION14_ENDED, 0);
}

void mmi_OnIndicationExpired(const TaskMessage* m) {
  if (m->size < INDICATION_EXPIRED_SIZE) {
    log_Error(MMI_LOG_EXPIRED_SHORT, HAL_CALLER(), m->size, 0);
    return;
  }
  mmi_IndicationEnded(sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 8));
}

void mmi_IndicatorsSuspend(uint32_t on, uint32_t reason) {
  if (on == 0) {
    g.suspend &= ~reason;
    return;
  }
  if (reason == 0) return;
  if (g.suspend == 0) {
    mmi_IndicatorListsClear();
    mmi_IndicatorRefresh();
  }
  g.suspend |= reason;
}

void mmi_IndicatorReport(uint32_t channel, uint32_t value) {
  if (mmi_IndicatorReportsEnabled()) Report(channel, value);
}

void mmi_IndicatorReportAll() {
  for (uint32_t ch = 0; ch < MMI_CHANNELS; ch++) {
    const Entry* head = g.channels[ch].head;
    mmi_IndicatorReport(ch, head != nullptr ? head->pattern + 1 : 0);
  }
}

void mmi_IndicatorRefresh() { RefreshBody(); }

void mmi_IndicationInit() {
  // The state a start finds: empty lists, nothing pending or shown, no
  // suspension. It runs once per start, so entries and a timer of a restart's
  // earlier run are forgotten with their heap, never freed.
  g = State{};
  for (Channel& c : g.channels) c.shown = kIdNone;
  mmi_LampDriverInit();
  mmi_NoticeSwitchesInit();
  g.refresh = sys_TimerCreateFn(RefreshFired);
  sys_TimerStart(g.refresh, MMI_REFRESH_MS);
  g.started = true;
}

bool mmi_IndicationStarted() { return g.started; }

uint32_t mmi_IndicatorShown(uint32_t channel) { return channel < MMI_CHANNELS ? g.channels[channel].shown : kIdNone; }

uint32_t mmi_IndicatorListIds(uint32_t channel, uint32_t* ids, uint32_t max) {
  uint32_t n = 0;
  if (channel >= MMI_CHANNELS) return 0;
  for (const Entry* e = g.channels[channel].head; e != nullptr && n < max; e = e->next) ids[n++] = e->id;
  return n;
}

void mmi_IndicationsTestReset() {
  mmi_IndicatorListsClear();
  if (g.refresh != nullptr) sys_TimerDelete(&g.refresh);
  g = State{};
  for (Channel& c : g.channels) c.shown = kIdNone;
}

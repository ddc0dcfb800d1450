#include "location/areas/area_actions.h"

#include <algorithm>
#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "cp/network/selected_channel.h"
#include "location/areas/position_messages.h"
#include "location/areas/stored_positions.h"
#include "location/gps/location_client.h"
#include "pers/status/location_trigger.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_zones.h"

namespace {

// Output lines of kinds 6 and 7 by parameter 0..5.
constexpr uint32_t kSwitchLines[6] = {13, 14, 15, 16, 48, 49};
constexpr uint32_t kOutputLineMax = 65;  // kinds 8 and 9

// What the fix call-back posts to the PERS task.
struct FixPost {
  uint16_t id;
  uint32_t reasons;
  uint32_t status;
  GpsCoordParts lon, lat;
};

struct Collected {
  LocRule rules[LOC_RULES_COLLECT_MAX];
  uint16_t count;
};

struct State {
  uint16_t subscription;
  uint8_t validFix, seenFix, haveLast, queryBusy, firstRun;
  int32_t lastLat, lastLon;
  uint16_t areaCount;
  uint16_t current[LOC_AREA_CURRENT_MAX];
  uint16_t currentCount;
  uint16_t ruled[LOC_AREA_RULED_MAX];
  uint16_t ruledCount;
  LocSelection applied, pending, zero;
  uint16_t selectedItem;  // the item of the last kind-3 selection
  uint8_t noticeState;
  LocSelectionListener listener;
  LocIoCallback output;
  SwTimer* rerun;
  SwStartCount rerunStarts;
  uint32_t activityChannel;  // the selected channel when the last request was queued
  uint32_t queries;
};
State g;

bool Contains(const uint16_t* list, uint16_t n, uint16_t v) { return std::find(list, list + n, v) != list + n; }

void Remove(uint16_t* list, uint16_t* n, uint16_t v) {
  uint16_t* end = std::remove(list, list + *n, v);
  *n = static_cast<uint16_t>(end - list);
}

void PostActionRun() {
  sys_PostCallNoArgs(TASK_PERS, [](void*) { loc_ActionRun(); });
}

// ---- Fix subscription -----------------------------------------------------------------------

void OnFix(void* args) {
  const FixPost p = sys_ValueOf<FixPost>(args);
  if ((p.reasons & ~uint32_t{LOC_TRIGGER_REFERENCE}) == 0 || g.subscription == 0 || p.id != g.subscription ||
      loc_StoredStop())
    return;
  loc_PositionEvaluate(p.status == 1, &p.lon, &p.lat);
}

// GPS engine context, under the subscription table's mutex: copy and post.
void FixArrived(const LocationReportFix* r) {
  FixPost p{r->id, r->reasons, r->fix.status,
            {r->fix.lonDegrees, r->fix.lonMinutes, r->fix.lonMinuteFraction, r->fix.lonHemisphere},
            {r->fix.latDegrees, r->fix.latMinutes, r->fix.latMinuteFraction, r->fix.latHemisphere}};
  sys_PostValue(TASK_PERS, OnFix, p);
}

void Unsubscribe() {
  if (g.subscription != 0) (void)location_client_unregister(g.subscription);
  g.subscription = 0;
}

// ---- Selections -------------------------------------------------------------------------------

void RerunExpired(void* args) {
  if (!sys_StartCountCurrent(&g.rerunStarts, sys_ValueOf<uint32_t>(args))) return;
  loc_ActionRun();
}
void RerunFired() { sys_PostValue(TASK_PERS, RerunExpired, sys_StartCountNow(&g.rerunStarts)); }

bool SameSelection(const LocSelection& a, const LocSelection& b) {
  if (a.kind != b.kind || a.count != b.count) return false;
  for (uint8_t i = 0; i < a.count; ++i)
    if (a.items[i] != b.items[i]) return false;
  return true;
}

bool Notify(const LocSelection& s) {
  if (g.listener == nullptr) return false;
  LocModeEvent e{};
  e.kind = s.kind >= 1 && s.kind <= 5 ? s.kind - 1 : 5;
  e.flag = g.noticeState = s.kind != 0 ? 1 : 0;
  e.count = s.count < LOC_SELECTION_ITEMS ? s.count : LOC_SELECTION_ITEMS;
  std::memcpy(e.parameters, s.items, sizeof(uint16_t) * e.count);
  g.listener(&e);
  return true;
}

// ---- Rules ------------------------------------------------------------------------------------

void Collect(Collected* c, const LocRule* rules, uint16_t first, uint16_t n, uint32_t kinds_mask, uint16_t area) {
  for (uint16_t i = 0; i < n; ++i) {
    const LocRule& r = rules[first + i];
    if (kinds_mask != 0 && (r.kind >= 32 || (kinds_mask >> r.kind & 1u) == 0)) continue;
    if (c->count == LOC_RULES_COLLECT_MAX) {
      log_Error(LOC_LOG_RULES_FULL, HAL_HERE(), area, LOC_RULES_COLLECT_MAX);
      return;
    }
    c->rules[c->count++] = r;
  }
}

constexpr uint32_t kSelectionKinds = 0x3E;  // kinds 1..5

// The selection rules of the listed areas (or the global ones), reduced to
// the one that is queued, or a run of kind-5 rules.
void SelectionRulesQueue(const uint16_t* areas, uint16_t n, const GpsCoordParts* lon, const GpsCoordParts* lat) {
  uint16_t areaCount = 0, ruleCount = 0;
  const LocArea* table = loc_Areas(&areaCount);
  const LocRule* rules = loc_Rules(&ruleCount);
  static Collected c;
  c.count = 0;
  for (uint16_t i = 0; i < n; ++i)
    Collect(&c, rules, table[areas[i]].entryFirst, table[areas[i]].entryCount, kSelectionKinds, areas[i]);
  if (c.count == 0) {
    uint16_t globals = 0;
    const LocRule* global = loc_GlobalRules(&globals);
    if (global != nullptr) Collect(&c, global, 0, globals, kSelectionKinds, LOC_RULE_GLOBAL);
  }
  if (c.count == 0) return;
  uint16_t kind34 = 0;
  for (uint16_t i = 0; i < c.count; ++i) kind34 += c.rules[i].kind == 3 || c.rules[i].kind == 4;
  int chosen = -1;
  if (kind34 > 1) {
    // Several channel or list rules: the one the radio is on already wins.
    const uint16_t channel = cp_SelectedChannelGet();
    for (uint16_t i = 0; i < c.count && chosen < 0; ++i) {
      const LocRule& r = c.rules[i];
      uint16_t home = 0;
      if ((r.kind == 3 && r.parameter == channel) ||
          (r.kind == 4 && cfg_GetListHomeEntry(r.parameter, &home) && home == channel))
        chosen = i;
    }
  }
  if (chosen < 0) chosen = 0;
  uint16_t last = static_cast<uint16_t>(chosen);
  if (c.rules[chosen].kind == 5)
    while (last + 1 < c.count && c.rules[last + 1].kind == 5) ++last;
  for (uint16_t i = static_cast<uint16_t>(chosen); i <= last; ++i) {
    const LocActionRequest wanted{c.rules[i].kind, c.rules[i].parameter, c.rules[i].area};
    loc_ActionQueue(&wanted, LOC_SELECTION_LIMIT_MS, lon, lat);
  }
}

void RequestsToGate(const Collected& c, const GpsCoordParts* lon, const GpsCoordParts* lat) {
  LocTriggerEntry entries[LOC_RULES_COLLECT_MAX];
  uint32_t n = 0;
  for (uint16_t i = 0; i < c.count; ++i)
    if (c.rules[i].kind >= 13 && c.rules[i].kind <= 15) entries[n++] = {c.rules[i].kind, c.rules[i].parameter};
  if (n == 0) return;
  uint8_t a[LOC_SOURCE_RECORD_BYTES], b[LOC_SOURCE_RECORD_BYTES];
  static_assert(sizeof(GpsCoordParts) == LOC_SOURCE_RECORD_BYTES);
  std::memcpy(a, lon, sizeof a);
  std::memcpy(b, lat, sizeof b);
  pers_LocTriggerSourceKinds(entries, n, a, b);
}

// ---- Messages of the immediate actions ----------------------------------------------------

uint8_t* HeapMessage(uint16_t id, uint16_t size, uint8_t port_a) {
  auto* m = static_cast<uint8_t*>(sys_Malloc(size));
  sys_AddressedPut(m, size, id, MSG_KIND_HEAP_BUILT, {4, port_a, 4, 2});
  return m;
}
void Send(uint8_t* m) {
  auto* t = reinterpret_cast<TaskMessage*>(m);
  sys_SendMessage(TASK_PERS, t->id, t);
}

void Output(uint32_t line, uint8_t on) {
  if (g.output == nullptr || line == 0) return;
  const LocIoRecord r{line, on};
  g.output(&r);
}

// ---- Executor ---------------------------------------------------------------------------------

bool Expired(const LocAction& a) { return a.started != 0 && sys_NowMs() - a.startMs > a.limitMs; }

void Start(LocAction* a) {
  if (a->started != 0) return;
  a->started = 1;
  a->startMs = sys_NowMs();
}

// Drops the head and, for kinds 16 and 1..5, the following ones of its kind.
void DropHead() {
  const uint32_t kind = loc_ActionAt(0)->kind;
  loc_ActionDropHead();
  if (kind != 16 && (kind < 1 || kind > 5)) return;
  while (loc_ActionCount() != 0 && loc_ActionAt(0)->kind == kind) loc_ActionDropHead();
}

// One step of the executor; false when the run ends.
bool RunHead() {
  LocAction* head = loc_ActionAt(0);
  switch (head->kind) {
    case 13:
    case 14:
    case 15: {
      if (pers_LocTriggerHold() != 0) return false;
      if (Expired(*head)) {
        loc_ActionDropHead();
        return true;
      }
      const LocTriggerEntry e{head->kind, head->parameter};
      const bool wasStarted = head->started != 0;
      pers_LocTriggerEvaluate(&e);
      head = loc_ActionAt(0);  // the gate's steps may have run the queue
      if (!wasStarted && head != nullptr && head->kind == e.kind) Start(head);
      return false;
    }
    case 16: {
      if (head->started != 0) {
        if (loc_PositionMessageInFlight() != 0) return false;
        DropHead();
        return true;
      }
      LocRule list[LOC_POSITION_SENT_MAX];
      uint16_t n = 0;
      for (uint32_t i = 0; i < loc_ActionCount() && n < LOC_POSITION_SENT_MAX && loc_ActionAt(i)->kind == 16; ++i) {
        const LocAction* a = loc_ActionAt(i);
        list[n++] = {16, static_cast<uint16_t>(a->parameter), a->area};
      }
      loc_PositionMessageSend(list, n);
      Start(head);
      return false;
    }
    case 17:
      loc_StoredAreaLeft(static_cast<uint16_t>(head->parameter), &head->lon, &head->lat);
      loc_ActionDropHead();
      return true;
    case 18:
      loc_StoredAreaEntered(static_cast<uint16_t>(head->parameter), &head->lon, &head->lat);
      loc_ActionDropHead();
      return true;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
      if (head->started != 0) {
        if (!Expired(*head)) return false;
        DropHead();
        return true;
      }
      LocSelection s{};
      s.lon = head->lon;
      s.lat = head->lat;
      s.kind = head->kind;
      for (uint32_t i = 0; i < loc_ActionCount() && s.count < LOC_SELECTION_ITEMS && loc_ActionAt(i)->kind == s.kind;
           ++i)
        s.items[s.count++] = static_cast<uint16_t>(loc_ActionAt(i)->parameter);
      if (s.kind == 3) g.selectedItem = s.items[0];
      if (loc_SelectionApply(&s, false)) {
        Start(head);
        return false;
      }
      DropHead();
      return true;
    }
    default:
      log_Error(LOC_LOG_ACTION_KIND, HAL_HERE(), head->kind, head->parameter);
      loc_ActionDropHead();
      return true;
  }
}

bool ReadRow(uint32_t count_id, uint32_t field, uint16_t row, uint32_t* out) {
  if (row >= db_GetRecordCount(nullptr, count_id)) {
    log_Error(LOC_LOG_REQUEST_ROW, HAL_HERE(), row, count_id >> 8);
    return false;
  }
  *out = db_ReadField(nullptr, field, row, 0, 32, 0, 0);
  return true;
}

}  // namespace

// ---- Engine ----------------------------------------------------------------------------------

void loc_AreaTrackStop() {
  Unsubscribe();
  loc_AreaTablesFree();
  loc_ActionClear();
  sys_StartCountBump(&g.rerunStarts);
  if (g.rerun != nullptr) (void)sys_TimerStop(g.rerun);
  const State keep = g;
  g = {};
  g.listener = keep.listener;
  g.output = keep.output;
  g.rerun = keep.rerun;
  g.rerunStarts = keep.rerunStarts;
  g.applied = keep.applied;
  g.pending = keep.pending;
  g.queries = keep.queries;
}

void loc_AreaTrackStart(uint16_t area_count, uint32_t word_a, uint32_t word_b, uint8_t flag) {
  loc_AreaTrackStop();
  loc_StoredPointsRestore();
  g.areaCount = area_count;
  const LocAreaRecord* r = loc_AreaRecordGet();
  if (area_count != 0) {
    for (uint16_t i = 0; i < r->areaCount; ++i) {
      const uint16_t a = r->areas[i];
      if (a >= area_count || Contains(g.ruled, g.ruledCount, a)) continue;
      g.ruled[g.ruledCount++] = a;
    }
    std::memcpy(g.current, g.ruled, sizeof(uint16_t) * g.ruledCount);
    g.currentCount = g.ruledCount;
    std::sort(g.current, g.current + g.currentCount);
  }
  loc_ActionClear();
  loc_PositionGlobalRulesReset();
  const uint32_t kind = r->selectionKind;
  if (flag != 0 && kind >= 1 && kind <= 5) {
    bool hold = false;
    if (kind == 1 || kind == 3 || kind == 4) hold = word_a != 1;
    if (kind == 2) hold = word_a != 0;
    if (kind == 5 && word_a != 0) {
      uint8_t out = 0;
      uint16_t out2 = 0;
      hold = cfg_ListItemCheck(r->firstItem, &out, &out2) != 0 && out2 == word_b;
    }
    if (hold) loc_HoldPositionSet(&r->lat, &r->lon);
  }
  pers_LocTriggerArm();
  loc_PositionStateClear();
  g.firstRun = 1;
}

void loc_AreaTrackLoaded() {
  loc_HoldPositionEvaluate();
  loc_AreaSubscribe();
  (void)Notify(g.applied);
}

void loc_AreaSubscribe() {
  Unsubscribe();
  const uint16_t id = location_client_register(FixArrived, LOC_TRIGGER_FIX | LOC_TRIGGER_AVAILABILITY, 1);
  if (id == 0) {
    log_Error(LOC_LOG_SUBSCRIBE, HAL_HERE(), 0, 0);
    return;
  }
  (void)location_client_set_interval(id, LOC_SUBSCRIPTION_MS, LOC_TRIGGER_FIX | LOC_TRIGGER_AVAILABILITY);
  g.subscription = id;
}

void loc_PositionEvaluate(bool valid, const GpsCoordParts* lon, const GpsCoordParts* lat) {
  if (!valid) {
    if (g.validFix == 0 && g.seenFix != 0) return;
    (void)loc_SelectionApply(&g.zero, true);
    g.validFix = 0;
    loc_PositionFixState(0);
    if (g.seenFix != 0) return;
    g.seenFix = 1;
  } else if (g.validFix == 0 || g.seenFix == 0) {
    const LocSelection pending = g.pending;
    (void)loc_SelectionApply(&pending, true);
    g.validFix = 1;
    g.seenFix = 1;
    loc_PositionFixState(1);
  }
  const int32_t x = loc_PackCoordinate(lon, 4);
  const int32_t y = loc_PackCoordinate(lat, 2);
  if (g.haveLast != 0 && std::abs(int64_t{x} - g.lastLon) <= LOC_MOVE_UNITS &&
      std::abs(int64_t{y} - g.lastLat) <= LOC_MOVE_UNITS)
    return;
  g.lastLon = x;
  g.lastLat = y;
  g.haveLast = 1;
  if (g.queryBusy != 0) return;
  g.queryBusy = 1;
  ++g.queries;
  if (!loc_AreaQuery(lon, lat, x, y, 1, 0, nullptr, loc_TransitionsApply)) g.queryBusy = 0;
}

void loc_TransitionsApply(const uint16_t* matches, uint16_t count, const GpsCoordParts* lon,
                          const GpsCoordParts* lat) {
  g.queryBusy = 0;
  uint16_t areaCount = 0, ruleCount = 0;
  const LocArea* table = loc_Areas(&areaCount);
  const LocRule* rules = loc_Rules(&ruleCount);
  if (matches == nullptr || loc_StoredStop() || table == nullptr || rules == nullptr) return;
  loc_StoredPointsPrune(lat, lon);
  for (uint16_t a = 0; a < areaCount && a < g.areaCount; ++a) {
    if (loc_StoredPointExists(a)) continue;  // within the hysteresis radius of its last transition
    const bool inside = Contains(matches, count, a);
    const bool listed = Contains(g.current, g.currentCount, a);
    if (inside && !listed && g.currentCount < LOC_AREA_CURRENT_MAX) {
      uint16_t* at = std::lower_bound(g.current, g.current + g.currentCount, a);
      std::memmove(at + 1, at, sizeof(uint16_t) * (g.current + g.currentCount - at));
      *at = a;
      ++g.currentCount;
      loc_StoredPointNote(a, lon, lat, false);
    } else if (!inside && listed) {
      Remove(g.current, &g.currentCount, a);
      loc_StoredPointNote(a, lon, lat, false);
    }
  }
  uint16_t list[LOC_AREA_RULED_MAX];
  uint16_t n = 0;
  for (uint16_t i = 0; i < g.currentCount && n < LOC_AREA_RULED_MAX; ++i)
    if (g.current[i] < areaCount) list[n++] = g.current[i];

  static Collected entry, exit;
  entry.count = exit.count = 0;
  uint16_t entered[LOC_AREA_RULED_MAX], left[LOC_AREA_RULED_MAX];
  uint16_t enteredCount = 0, leftCount = 0;
  for (uint16_t i = 0; i < n; ++i) {
    const LocArea& a = table[list[i]];
    if (!Contains(g.ruled, g.ruledCount, list[i])) {
      Collect(&entry, rules, a.entryFirst, a.entryCount, 0, list[i]);
      if (enteredCount < LOC_AREA_RULED_MAX) entered[enteredCount++] = list[i];
    } else if (g.firstRun != 0) {
      Collect(&entry, rules, a.entryFirst, a.entryCount, LOC_FIRST_RUN_KINDS, list[i]);
    }
  }
  g.firstRun = 0;
  for (uint16_t i = 0; i < g.ruledCount; ++i) {
    const uint16_t r = g.ruled[i];
    if (Contains(list, n, r) || r >= areaCount) continue;
    Collect(&exit, rules, table[r].exitFirst, table[r].exitCount, 0, r);
    if (leftCount < LOC_AREA_RULED_MAX) left[leftCount++] = r;
  }
  std::memcpy(g.ruled, list, sizeof(uint16_t) * n);
  g.ruledCount = n;

  LocRule messages[LOC_POSITION_SENT_MAX];
  uint16_t messageCount = 0;
  const uint8_t change = loc_PositionRulesCollect(list, n, messages, LOC_POSITION_SENT_MAX, &messageCount);
  if (change == 1) loc_PositionRulesQueue(messages, messageCount, lon, lat);

  loc_ImmediateActionsRun(exit.rules, exit.count);
  RequestsToGate(exit, lon, lat);
  for (uint16_t i = 0; i < leftCount; ++i) {
    const LocActionRequest wanted{17, left[i], left[i]};
    loc_ActionQueue(&wanted, 0, lon, lat);
  }
  SelectionRulesQueue(list, n, lon, lat);
  loc_ImmediateActionsRun(entry.rules, entry.count);
  RequestsToGate(entry, lon, lat);
  if (change == 2) loc_PositionRulesQueue(messages, messageCount, lon, lat);
  for (uint16_t i = 0; i < enteredCount; ++i) {
    const LocActionRequest wanted{18, entered[i], entered[i]};
    loc_ActionQueue(&wanted, 0, lon, lat);
  }
  loc_ActionRun();
}

void loc_ImmediateActionsRun(const LocRule* rules, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    const uint32_t p = rules[i].parameter;
    switch (rules[i].kind) {
      case 6:
      case 7:
        if (p < sizeof kSwitchLines / sizeof kSwitchLines[0]) Output(kSwitchLines[p], rules[i].kind == 6 ? 1 : 0);
        break;
      case 8:
      case 9:
        if (p <= kOutputLineMax) Output(p, rules[i].kind == 8 ? 1 : 0);
        break;
      case 10: {
        uint8_t* m = HeapMessage(LOC_MSG_REQUEST_RESULT_1C5B, 24, 2);
        sys_PutBe32(m + 12, 18);
        sys_PutBe32(m + 16, 1);
        Send(m);
        break;
      }
      case 11:
      case 12: {
        uint8_t* m = HeapMessage(LOC_MSG_SWITCH_1C5E, SUP_SWITCH_BYTES, 2);
        m[SUP_SWITCH_AT_WANTED] = rules[i].kind == 11 ? 1 : 0;
        sys_PutBe32(m + SUP_SWITCH_AT_REQUESTER, 2);
        Send(m);
        break;
      }
      case 19:
      case 20:
        loc_PositionSwitch(rules[i].kind == 19 ? 1 : 0);
        break;
      case 21:
      case 22:
      case 23: {
        uint8_t* m = HeapMessage(LOC_MSG_PROFILE_1D65, LOC_PROFILE_STEP_BYTES, 7);
        sys_PutBe32(m + LOC_PROFILE_STEP_AT_WORD, rules[i].kind == 21 ? p + 2 : rules[i].kind == 22 ? p + 8 : 1);
        Send(m);
        break;
      }
      default:
        break;  // queued kinds and selections
    }
  }
}

void loc_ActionRun() {
  // Every step either ends the run or removes the head: bounded by the queue.
  for (uint32_t guard = 0; loc_ActionCount() != 0 && guard <= LOC_QUEUE_MAX; ++guard)
    if (!RunHead()) return;
}

bool loc_SelectionApply(const LocSelection* s, bool force) {
  const LocSelection in = *s;
  bool changed = true;
  if (in.kind != 0) {
    g.pending = in;
    changed = !SameSelection(in, g.applied);
  } else {
    g.pending = g.applied;
  }
  if (!changed && !force) return false;
  g.applied = in;
  const bool accepted = Notify(in);
  if (accepted) {
    loc_AreaRecordSelectionWrite(in.kind, in.items[0], &in.lon, &in.lat);
    if (g.rerun == nullptr) g.rerun = sys_TimerCreate(RerunFired);
    sys_StartCountBump(&g.rerunStarts);
    sys_TimerStart(g.rerun, LOC_SELECTION_RERUN_MS);
  }
  return accepted && changed;
}

void loc_SelectionListenerSet(LocSelectionListener fn) {
  sys_PostValue(TASK_PERS, [](void* args) { g.listener = sys_ValueOf<LocSelectionListener>(args); }, fn);
}

void loc_OutputFunctionSet(LocIoCallback fn) { g.output = fn; }
uint8_t loc_SelectionNoticeAvailable() { return g.noticeState; }
bool loc_AreaTrackFixValid() { return g.validFix != 0; }

// ---- Gate side -------------------------------------------------------------------------------

void loc_TriggersEvaluate() { loc_ActionRun(); }

void loc_TriggerReportDone() {
  while (loc_ActionCount() != 0) {
    const LocAction* head = loc_ActionAt(0);
    if (head->started == 0 || head->kind < 13 || head->kind > 15) return;
    loc_ActionDropHead();
  }
}

void loc_TriggerRearm() { PostActionRun(); }

// The length of the wait does not count: only how much of the head action's
// limit is left.
bool loc_TriggerAcceptWait(uint32_t) {
  const LocAction* head = loc_ActionAt(0);
  if (head == nullptr) return false;
  const uint64_t age = head->started != 0 ? sys_NowMs() - head->startMs : 0;
  return int64_t{head->limitMs} - static_cast<int64_t>(age) > LOC_GATE_WAIT_LEFT_MS;
}

void loc_TriggerCheck(const LocTriggerEntry* entry, uint32_t interval_ms, const uint8_t* record_a,
                      const uint8_t* record_b) {
  GpsCoordParts lon, lat;
  std::memcpy(&lon, record_a, sizeof lon);
  std::memcpy(&lat, record_b, sizeof lat);
  const LocActionRequest wanted{entry->kind, entry->value};
  loc_ActionQueue(&wanted, interval_ms, &lon, &lat);
  g.activityChannel = cp_SelectedChannelGet();
}

uint32_t loc_CurrentChannelValue() {
  return cp_SelectedChannelGet();
}

uint32_t loc_ActivityChannelValue() {
  return g.activityChannel;
}

LocChannelRecord loc_CurrentChannelRecord() {
  if (g.applied.kind == 3) return {3, g.selectedItem};
  if (g.applied.kind == 4) return {4, g.applied.items[0]};
  return {0, 0};
}

bool loc_FillReportRequest(uint8_t* request, const LocTriggerEntry* entry) {
  if (entry->kind != 14 && entry->kind != 15) return false;
  const uint16_t row = static_cast<uint16_t>(entry->value);
  uint32_t targetRow = 0, mode = 0, addressRow = 0;
  if (!ReadRow(LOC_CP_REQUEST_COUNT, LOC_CP_REQUEST_TARGET, row, &targetRow) ||
      !ReadRow(LOC_CP_REQUEST_COUNT, LOC_CP_REQUEST_MODE, row, &mode) ||
      !ReadRow(LOC_CP_REQUEST_COUNT, LOC_CP_REQUEST_ADDRESS, row, &addressRow))
    return false;
  uint32_t address = 0, target = 0;
  uint8_t flag = 1;
  switch (mode) {
    case 0:
      break;
    case 1:
      if (!ReadRow(0x1CAFF, 0x1CA02, static_cast<uint16_t>(addressRow), &address)) return false;
      break;
    case 2:
      if (!ReadRow(0x1CCFF, 0x1CC02, static_cast<uint16_t>(addressRow), &address)) return false;
      flag = 0;
      break;
    default:
      log_Error(LOC_LOG_REQUEST_MODE, HAL_HERE(), row, mode);
      return false;
  }
  const bool status = entry->kind == 14;
  if (!ReadRow(status ? 0x1D0FF : 0x1CEFF, status ? 0x1D000 : 0x1CE00, static_cast<uint16_t>(targetRow), &target))
    return false;
  sys_PutBe32(request + 12, status ? 8 : 2);
  sys_PutBe32(request + 20, address);
  request[24] = flag;
  sys_PutBe16(request + 26, static_cast<uint16_t>(target));
  return true;
}

bool loc_TriggerEnabled() {
  return loc_GateFlagA() != 0;
}

bool loc_TriggerForced() {
  return loc_GateFlagB() != 0;
}

LocTrackView loc_AreaTrackView() {
  LocTrackView v{};
  v.subscription = g.subscription;
  v.validFix = g.validFix;
  v.seenFix = g.seenFix;
  v.haveLast = g.haveLast;
  v.queryBusy = g.queryBusy;
  v.firstRun = g.firstRun;
  v.lastLat = g.lastLat;
  v.lastLon = g.lastLon;
  std::memcpy(v.current, g.current, sizeof v.current);
  v.currentCount = g.currentCount;
  std::memcpy(v.ruled, g.ruled, sizeof v.ruled);
  v.ruledCount = g.ruledCount;
  v.queries = g.queries;
  v.applied = g.applied;
  v.pending = g.pending;
  return v;
}

LocSelectionListener loc_SelectionListenerForTest() { return g.listener; }
LocIoCallback loc_OutputFunctionForTest() { return g.output; }

void loc_AreaTrackTestReset() { g = {}; }

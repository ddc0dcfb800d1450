#include "cp/audio/tone_sequence_decoder.h"

#include <cstring>

#include "core/fault_log.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

struct Segment {
  uint16_t mask;
  uint16_t duration;
};

struct Group {
  uint16_t first;
  uint16_t second;
  uint8_t long_ok;
  uint8_t pair_ok;
};

enum Variant : uint32_t { VARIANT_0, VARIANT_1, VARIANT_TABLE, VARIANT_NONE };

struct Decoder {
  SeqToneParams settings;
  SeqToneResultFn result;
  int32_t compensation;
  // Decode stages.
  uint32_t state = 1;
  uint16_t group_count;
  Group groups[SEQ_TONE_GROUPS];
  uint16_t gap;
  // Recorder.
  uint32_t rec_state;
  uint16_t current;
  Segment segs[SEQ_TONE_SEGMENTS];
  uint32_t count;
  uint16_t carry;
  uint8_t first_code = 1;
  uint8_t waiting;
  SwTimer* activity_timer;
  SwTimer* segment_timer;
  SwTimer* retry_timer;
  SwTimer* silence_timer;
  // Call-backs and the reporting gate.
  SeqToneReporterFn reporter;
  SeqToneActivityFn activity;
  SeqTonePauseFn pause;
  uint8_t enabled = 1;
};

Decoder g;

void SegmentNoticeOwn(uint16_t, uint16_t) {}
SeqToneSegmentNoticeFn g_segment_notice = SegmentNoticeOwn;

Variant VariantOf(const SeqToneParams& s) {
  if (s.table_loaded != 0) return VARIANT_TABLE;
  if (s.variant == 1) return VARIANT_1;
  if (s.variant == 0) return VARIANT_0;
  return VARIANT_NONE;
}

bool In(uint32_t d, uint16_t lo, uint16_t hi) { return d >= lo && d <= hi; }
bool InFirst(uint32_t d) { return In(d, g.settings.first_min, g.settings.first_max); }
bool InSecond(uint32_t d) { return In(d, g.settings.second_min, g.settings.second_max); }
bool InLong(uint32_t d) { return In(d, g.settings.long_min, g.settings.long_max); }
bool InGap(uint32_t d) { return In(d, g.settings.gap_min, g.settings.gap_max); }
bool Widened() {
  const Variant v = VariantOf(g.settings);
  return v == VARIANT_0 || v == VARIANT_TABLE;
}

uint16_t PositionOf(uint16_t mask, uint32_t group) { return static_cast<uint16_t>((mask >> (3 * group)) & 7); }

// The decode table's entries of group g with the given positions (second 0:
// a single entry); null when there is none.
const SeqToneEntry* EntryOf(uint32_t group, uint16_t first, uint16_t second, bool single) {
  for (uint32_t i = 4 * group; i < 4 * group + 4 && i < SEQ_TONE_ENTRIES; ++i) {
    const SeqToneEntry& e = g.settings.table[i];
    if (e.first == 0 || e.first != first || (e.single != 0) != single) continue;
    if (!single && second != 0 && e.second != second) continue;
    return &e;
  }
  return nullptr;
}

bool OptionSet(uint32_t option) { return option <= 2 && g.settings.options[option] != 0; }

void ClearGroups() { std::memset(g.groups, 0, sizeof g.groups); }

// The decode stages' own reset: the recorder keeps its segments (an abort
// reached while the segment list is being closed must not empty the list
// under the closing step).
void DecodeReset() {
  g.state = 1;
  g.gap = 0;
  ClearGroups();
}

void Abort() {
  if (g.state >= 1 && g.state <= 3) {
    DecodeReset();
  } else {
    log_Error(CP_LOG_SEQ_LATE_ABORT, HAL_HERE(), g.state, 0);
  }
}

void Decoded(uint32_t group) {
  const SeqToneResult r = {g.groups[group].first, g.groups[group].second, g.gap, static_cast<uint16_t>(group)};
  if (g.result != nullptr) g.result(&r);
  g.state = 5;
  g.first_code = 1;
  DecodeReset();
}

void FirstCode(uint16_t mask, uint32_t d) {
  const Variant v = VariantOf(g.settings);
  g.state = 2;
  bool any = false;
  for (uint32_t i = 0; i < g.group_count; ++i) {
    Group& grp = g.groups[i];
    const uint16_t pos = PositionOf(mask, i);
    if (pos != 0) grp.first = pos;
    if (v == VARIANT_TABLE) {
      grp.long_ok = EntryOf(i, grp.first, 0, true) != nullptr && InLong(d) ? 1 : 0;
      grp.pair_ok = EntryOf(i, grp.first, 0, false) != nullptr && InFirst(d) ? 1 : 0;
      if (grp.long_ok == 0 && grp.pair_ok == 0) grp.first = 0;
    } else if (v == VARIANT_0 || v == VARIANT_1) {
      const bool keep =
          grp.first == 2 ? (v == VARIANT_1 || InLong(d)) : (grp.first == 1 || grp.first == 3) && InFirst(d);
      if (!keep) grp.first = 0;
    } else {
      grp.first = 0;
    }
    any = any || grp.first != 0;
  }
  if (!any) {
    Abort();
    return;
  }
  switch (v) {
    case VARIANT_0: {
      if (g.settings.options[2] != 0) {
        for (uint32_t i = 0; i < g.group_count; ++i) {
          if (g.groups[i].first == 2) return Decoded(i);
        }
      }
      for (uint32_t i = 0; i < g.group_count; ++i) {
        if (g.groups[i].first == 1 || g.groups[i].first == 3) return;  // wait for the second code
      }
      Abort();
      return;
    }
    case VARIANT_1:
      return;
    case VARIANT_TABLE: {
      for (uint32_t i = 0; i < g.group_count; ++i) {
        if (g.groups[i].long_ok == 0) continue;
        const SeqToneEntry* e = EntryOf(i, g.groups[i].first, 0, true);
        if (e != nullptr && OptionSet(e->option)) return Decoded(i);
      }
      for (uint32_t i = 0; i < g.group_count; ++i) {
        if (g.groups[i].pair_ok != 0) return;
      }
      Abort();
      return;
    }
    case VARIANT_NONE:
      Abort();
      return;
  }
}

bool GroupDecodes(Variant v, const Group& grp, uint32_t i) {
  const uint16_t f = grp.first, s = grp.second;
  if (f == 0 || s == 0) return false;
  switch (v) {
    case VARIANT_1:
      return (f == 1 && s == 2 && OptionSet(0)) || (f == 1 && s == 4 && OptionSet(1)) ||
             (f == 3 && s == 4 && OptionSet(2));
    case VARIANT_0:
      return (f == 1 && s == 2 && OptionSet(0)) || (f == 3 && s == 2 && OptionSet(1));
    case VARIANT_TABLE: {
      const SeqToneEntry* e = EntryOf(i, f, s, false);
      return e != nullptr && OptionSet(e->option);
    }
    case VARIANT_NONE:
      return false;
  }
  return false;
}

void SecondCode(uint16_t mask, uint32_t d) {
  const Variant v = VariantOf(g.settings);
  g.state = 4;
  for (uint32_t i = 0; i < g.group_count; ++i) {
    Group& grp = g.groups[i];
    const uint16_t pos = PositionOf(mask, i);
    if (pos != 0) grp.second = pos;
    if (v == VARIANT_0 || v == VARIANT_1) {
      if (!((grp.second == 2 || grp.second == 4) && InSecond(d))) grp.second = 0;
    } else if (v == VARIANT_TABLE && grp.pair_ok != 0 && grp.second != 0) {
      if (EntryOf(i, grp.first, grp.second, false) != nullptr && !InSecond(d)) grp.second = 0;
    }
  }
  for (uint32_t i = 0; i < g.group_count; ++i) {
    if (GroupDecodes(v, g.groups[i], i)) return Decoded(i);
  }
  // Not a second code of this call: perhaps the first code of the next.
  ClearGroups();
  g.state = 1;
  FirstCode(mask, d);
}

void Stages(uint16_t mask, uint32_t d) {
  if (mask == SEQ_TONE_ABORT) {
    Abort();
    return;
  }
  if (mask == SEQ_TONE_SILENCE) {
    switch (g.state) {
      case 2:
        g.state = 3;
        g.gap = 0xFFFF;
        return;
      case 3:
        DecodeReset();
        return;
      case 1:
        return;
      default:
        log_Error(CP_LOG_SEQ_UNEXPECTED, HAL_HERE(), g.state, mask);
        return;
    }
  }
  switch (g.state) {
    case 1:
      FirstCode(mask, d);
      return;
    case 2:
    case 3:
      SecondCode(mask, d);
      return;
    default:
      log_Error(CP_LOG_SEQ_UNEXPECTED, HAL_HERE(), g.state, mask);
      return;
  }
}

void Accept(Segment s) {
  const uint32_t d = s.duration;
  const bool in_call = g.state >= 2 && g.state <= 4;
  bool inside;
  if (!in_call) {
    if (s.mask == SEQ_TONE_SILENCE || s.mask == SEQ_TONE_ABORT) return;
    inside = InFirst(d) || (Widened() && InLong(d));
  } else if (s.mask == SEQ_TONE_SILENCE) {
    inside = InGap(d);
  } else {
    inside = InFirst(d) || InSecond(d) || (Widened() && InLong(d));
  }
  if (!inside) {
    Abort();
    return;
  }
  Stages(s.mask, d);
}

uint16_t Sum(uint32_t a, uint32_t b, uint32_t c = 0) {
  const uint32_t t = a + b + c;
  return static_cast<uint16_t>(t > 0xFFFF ? 0xFFFF : t);
}

void Close(bool full) {
  Segment* s = g.segs;
  const uint32_t n = g.count;
  if (n == 0) return;
  if (n == 1) {
    const Segment a = s[0];
    g.count = 0;
    Accept(a);
  } else if (n == 2) {
    const Segment a = s[0], b = s[1];
    if (b.duration > SEQ_TONE_SEGMENT_LIMIT_MS) {
      g.count = 0;
      Accept(a);
      Accept(b);
    } else if (a.mask != g.current) {
      s[0] = b;
      g.count = 1;
      Accept(a);
    } else {
      g.carry = Sum(g.carry, a.duration, b.duration);
      g.count = 0;
    }
  } else {
    const Segment a = s[0], b = s[1], c = s[2], d = s[3];
    const uint16_t m = n == 4 ? d.mask : g.current;
    if (m == b.mask) {
      if (c.mask != a.mask || b.duration >= SEQ_TONE_SEGMENT_LIMIT_MS) {
        if (full) {
          s[0] = b;
          s[1] = c;
          s[2] = d;
          g.count = 3;
        } else {
          g.carry = Sum(g.carry, b.duration, c.duration);
          g.count = 0;
        }
        Accept(a);
      } else if (!full) {
        // A short break between two pieces of one code.
        g.carry = Sum(g.carry, c.duration);
        g.count = 0;
        Accept({a.mask, Sum(a.duration, b.duration)});
      } else if (a.mask == g.current) {
        s[0] = {a.mask, Sum(a.duration, b.duration, c.duration)};
        s[1] = d;
        g.count = 2;
      } else {
        s[0] = {d.mask, Sum(d.duration, c.duration)};
        g.count = 1;
        Accept({a.mask, Sum(a.duration, b.duration)});
      }
    } else if (c.mask != a.mask) {
      s[0] = c;
      if (full) s[1] = d;
      g.count = full ? 2 : 1;
      Accept(a);
      Accept(b);
    } else {
      if (full) s[0] = d;
      g.count = full ? 1 : 0;
      Accept({a.mask, Sum(a.duration, b.duration, c.duration)});
    }
  }
  for (uint32_t i = g.count; i < SEQ_TONE_SEGMENTS; ++i) g.segs[i] = {0, 0};
}

void DeleteTimer(SwTimer** t) {
  if (*t != nullptr) sys_TimerDelete(t);
}

void StartTimer(SwTimer** t, SwTimerFn expiry, uint32_t ms) {
  if (*t == nullptr) *t = sys_TimerCreateFn(expiry);
  sys_TimerStart(*t, ms);
}

// A posted expiry whose timer was deleted or restarted since is stale.
bool Stale(SwTimer* t) { return t == nullptr || sys_TimerIsRunning(t) != 0; }

void RecorderReset(bool abort) {
  g.rec_state = 0;
  DeleteTimer(&g.segment_timer);
  DeleteTimer(&g.retry_timer);
  DeleteTimer(&g.silence_timer);
  DeleteTimer(&g.activity_timer);
  g.first_code = 1;
  g.count = 0;
  g.current = 0;
  g.carry = 0;
  g.waiting = 0;
  std::memset(g.segs, 0, sizeof g.segs);
  if (g.pause != nullptr) g.pause(0);
  if (abort) Abort();
}

bool AskActivity() { return g.activity != nullptr && g.activity() != 0; }

void OnActivityExpired(void*) {
  if (Stale(g.activity_timer)) return;
  RecorderReset(true);
}
void OnSegmentExpired(void*) {
  if (Stale(g.segment_timer)) return;
  cp_SeqToneSegmentsClose();
}
void OnRetryExpired(void*) {
  if (Stale(g.retry_timer)) return;
  (void)AskActivity();
  g.waiting = 0;
}
void OnSilenceExpired(void*) {
  if (Stale(g.silence_timer)) return;
  if (g.rec_state == 2) RecorderReset(true);
}
void ActivityExpiry() { sys_PostCallNoArgs(TASK_CP, OnActivityExpired); }
void SegmentExpiry() { sys_PostCallNoArgs(TASK_CP, OnSegmentExpired); }
void RetryExpiry() { sys_PostCallNoArgs(TASK_CP, OnRetryExpired); }
void SilenceExpiry() { sys_PostCallNoArgs(TASK_CP, OnSilenceExpired); }

uint32_t ResultCode(const SeqToneResult& r, bool* report) {
  *report = true;
  switch (VariantOf(g.settings)) {
    case VARIANT_0:
      if (r.first == 1 && r.second == 2) return 0;
      if (r.first == 3 && r.second == 2) return 1;
      if (r.first == 2 && r.second == 0) return 2;
      break;
    case VARIANT_1:
      if (g.settings.gap_min != 0 && r.gap != 0xFFFF) break;
      if (r.first == 1 && r.second == 2) return 0;
      if (r.first == 1 && r.second == 4) return 1;
      if (r.first == 3 && r.second == 4) return 2;
      break;
    case VARIANT_TABLE: {
      if (r.group >= SEQ_TONE_GROUPS) break;
      const SeqToneEntry* e = EntryOf(r.group, r.first, r.second, r.second == 0);
      if (e != nullptr && e->option <= 2) return e->option;
      break;
    }
    case VARIANT_NONE:
      break;
  }
  *report = false;
  return 0;
}

void OnResult(void* arg) {
  SeqToneResult r;
  std::memcpy(&r, arg, sizeof r);
  if (g.enabled == 0) return;
  bool report = false;
  const uint32_t code = ResultCode(r, &report);
  if (report && g.reporter != nullptr) g.reporter(code);
}

}  // namespace

void cp_SeqToneDecoderSettingsSet(const SeqToneParams* params, uint16_t comp_a, uint16_t comp_b, uint32_t latency) {
  g.settings = *params;
  // c = B - A x 0.2, truncated: 40 ms with the usual 50 and 50.
  g.compensation = latency != 0 ? static_cast<int32_t>(static_cast<double>(comp_b) - comp_a * 0.2) : 0;
}

void cp_SeqToneResultFnSet(SeqToneResultFn fn) { g.result = fn; }

void cp_SeqToneGroupsSet(uint16_t count) {
  if (count > SEQ_TONE_GROUPS) {
    log_Error(CP_LOG_SEQ_GROUPS, HAL_HERE(), count, 0);
    count = SEQ_TONE_GROUPS;  // four group records exist
  }
  g.group_count = count;
  ClearGroups();
  cp_SeqToneDecoderReset();
}

void cp_SeqToneCallbacksSet(SeqToneReporterFn reporter, SeqToneActivityFn activity, SeqTonePauseFn pause) {
  g.reporter = reporter;
  g.activity = activity;
  g.pause = pause;
}

void cp_SeqToneSegment(uint16_t mask, uint16_t duration) {
  g_segment_notice(mask, duration);
  int32_t d = duration;
  if (g.current == SEQ_TONE_SILENCE) {
    d += g.compensation;
  } else if (mask == SEQ_TONE_SILENCE) {
    d -= g.compensation;
  }
  if (d < 0) d = 0;
  if (d > 0xFFFF) d = 0xFFFF;
  Segment ended = {g.current, static_cast<uint16_t>(d)};
  g.current = mask;
  if (mask == SEQ_TONE_ABORT) {
    if (g.rec_state <= 2) RecorderReset(true);
    return;
  }
  if (mask == SEQ_TONE_SILENCE) {
    if (g.rec_state == 1) {
      g.rec_state = 2;
      DeleteTimer(&g.activity_timer);
      StartTimer(&g.segment_timer, SegmentExpiry, SEQ_TONE_SEGMENT_LIMIT_MS);
      StartTimer(&g.silence_timer, SilenceExpiry, g.settings.gap_max + 100u);
    }
  } else if (g.rec_state <= 2) {
    g.rec_state = 1;
    StartTimer(&g.activity_timer, ActivityExpiry, SEQ_TONE_ACTIVITY_MS);
    if (g.first_code != 0) {
      g.first_code = 0;
      StartTimer(&g.segment_timer, SegmentExpiry, SEQ_TONE_SEGMENT_LIMIT_MS);
      if (AskActivity()) {
        g.waiting = 0;
      } else {
        StartTimer(&g.retry_timer, RetryExpiry, SEQ_TONE_RETRY_MS);
        g.waiting = 1;
      }
    } else {
      StartTimer(&g.segment_timer, SegmentExpiry, SEQ_TONE_SEGMENT_LIMIT_MS);
      if (g.waiting == 0) (void)AskActivity();
    }
    if (g.pause != nullptr) g.pause(1);
  }
  if (ended.duration > SEQ_TONE_SEGMENT_LIMIT_MS) Close(false);
  ended.duration = Sum(ended.duration, g.carry);
  g.carry = 0;
  if (g.count >= SEQ_TONE_SEGMENTS) Close(true);  // a full close always leaves room; kept as a bound
  g.segs[g.count++] = ended;
  if (g.count == SEQ_TONE_SEGMENTS) Close(true);
}

void cp_SeqToneSegmentIn(uint16_t mask, uint16_t duration) { cp_SeqToneSegment(mask, duration); }
void cp_SeqToneSilenceIn(uint16_t duration) { cp_SeqToneSegment(SEQ_TONE_SILENCE, duration); }

void cp_SeqToneSegmentsClose() { Close(false); }

void cp_SeqToneDecoderReset() {
  if (g.rec_state <= 2) RecorderReset(false);
  DecodeReset();
}

bool cp_SeqToneRecorderIdle() { return g.rec_state == 0; }
bool cp_SeqToneIdleState() { return g.state < 2 || g.state > 4; }
void cp_SeqToneEnable(uint8_t on) { g.enabled = on; }
uint8_t cp_SeqToneEnabled() { return g.enabled; }

void cp_SeqToneResultPost(const SeqToneResult* result) {
  void* args = sys_PostCall(TASK_CP, OnResult, sizeof *result);
  std::memcpy(args, result, sizeof *result);
  sys_PostCommit(TASK_CP);
}

SeqToneDecoderView cp_SeqToneDecoderView() { return {g.state, g.rec_state, g.count, g.current, g.gap, g.compensation}; }

SeqToneSegmentNoticeFn cp_SeqToneSegmentNoticeOwn() { return SegmentNoticeOwn; }
SeqToneSegmentNoticeFn cp_SeqToneSegmentNoticeTestSet(SeqToneSegmentNoticeFn fn) {
  return sys_HookSet(g_segment_notice, fn, SegmentNoticeOwn);
}

// The heap is rebuilt with each machine power-up: the timers are dropped, not freed.
void cp_SeqToneDecoderTestReset() { g = Decoder{}; }

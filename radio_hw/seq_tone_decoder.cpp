#include "radio_hw/seq_tone_decoder.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "radio_hw/seq_tone_config.h"
#include "radio_hw/received_report.h"
#include "radio_hw/seq_tone_encoder.h"
#include "radio_hw/subaudible.h"
#include "radio_hw/seq_tone_decoder_test_hooks.h"
#include "radio_hw/upcalls.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t kFieldSysKey = 0x11D00;
constexpr uint32_t kFieldSysTemplate = 0x11D02;
constexpr uint32_t kFieldStored1 = 0x11D03;
constexpr uint32_t kFieldStored2 = 0x11D04;
constexpr uint32_t kFieldStored3 = 0x11D06;

constexpr uint32_t kBufEntries = 49;   // u32 entries of each 49-word buffer
constexpr uint32_t kListEntries = 50;  // template and pattern: 49 and the end mark
constexpr uint32_t kShapeBytes = 52;
constexpr uint32_t kSymbolsMax = 13;   // a 14th symbol aborts the sequence
constexpr uint32_t kBuildMax = 100;    // a pass's pattern while it is built (49 + 25 markers fit)
constexpr uint32_t kMarker = 5;
constexpr uint32_t kSymbolMarker = 12;

struct Stored {
  uint32_t kind;
  uint32_t symbols[SEQ_STORED_MAX];
  uint32_t length;
  uint32_t result;
};

struct Positions {
  uint32_t count;
  uint32_t at[SEQ_POSITIONS_MAX];
};

struct State {
  uint32_t state;
  uint32_t* symbols;
  uint32_t index;
  uint32_t* received;
  uint32_t received_count;
  uint32_t sequences;
  uint32_t* tmpl;
  uint32_t* pattern;
  uint32_t pattern_length;
  uint32_t tmpl_full;     // values before the runs of 3 were joined
  uint32_t tmpl_length;   // stored entries
  uint32_t tmpl_twos;
  uint32_t tmpl_pause;    // longest run of 3
  uint8_t* shape_rx;
  uint8_t* shape_pat;
  uint32_t shape_rx_length;
  uint32_t shape_pat_length;
  Positions* positions;
  uint32_t previous = SEQ_SYM_NONE;
  uint8_t idle = 1;
  uint32_t hold_counter;
  uint8_t final_flag;
  uint8_t stop;
  SwTimer* inter_digit;
  SwTimer* end;
  Stored* stored;
  uint32_t record;
  uint8_t report[SEQ_REPORT_BYTES];
  uint32_t reports;
};
State g;

uint32_t* AllocList(uint32_t* existing, uint32_t entries, uint32_t which) {
  if (existing != nullptr) SYS_FATAL(which, entries);
  auto* p = static_cast<uint32_t*>(sys_Malloc(entries * sizeof(uint32_t)));
  for (uint32_t i = 0; i < entries; i++) p[i] = SEQ_SYM_END;
  return p;
}

void FreeList(uint32_t** p) {
  sys_Free(*p);
  *p = nullptr;
}

void RequireBuffers() {
  if (g.symbols == nullptr || g.received == nullptr) SYS_FATAL(g.symbols != nullptr, g.received != nullptr);
}

void StopTimer(SwTimer* t) {
  if (t != nullptr) (void)sys_TimerStop(t);
}

void StartTimer(SwTimer** t, uint16_t event, uint32_t ms) {
  if (*t == nullptr) *t = sys_TimerCreateEvent(event, TASK_CP);
  sys_TimerStart(*t, ms);
}

void Activity(uint32_t on) {
  if (SeqActivityFn fn = sig_SeqActivityCallback(); fn != nullptr) fn(on);
}

void ResetReceived() {
  g.received[0] = SEQ_SYM_END;
  g.received_count = 0;
  g.sequences = 0;
}

void Abort() {
  g.index = 0;
  g.state = SEQ_RX_ABORTED;
  g.hold_counter = 0;
  RequireBuffers();
  ResetReceived();
  g.symbols[0] = SEQ_SYM_END;
  g.idle = 1;
  Activity(0);
}

void OnSymbol(uint32_t s) {
  const SeqSystemConfig& c = *sig_SeqSettings();
  g.state = SEQ_RX_COLLECTING;
  if (g.idle != 0) {
    g.idle = 0;
    if (SeqStartFn fn = sig_SeqStartCallback(); fn != nullptr) fn();
    Activity(1);
  }
  StopTimer(g.end);
  cp_HoldTimerStop();
  RequireBuffers();
  g.symbols[g.index] = s;
  if (c.hold_enable != 0) {
    g.hold_counter++;
    if (g.hold_counter == (c.hold_count & 0xFu)) cp_SignallingHoldTake();
  }
  if (g.index >= kSymbolsMax) {
    Abort();
    return;
  }
  const bool group = s == c.group_symbol;
  const bool group_flag = (c.symbol_flags & 0x80) != 0;
  if (s == g.previous) {
    if ((g.index >= 2 && !group) || (group && group_flag)) {
      Abort();
      return;
    }
  } else {
    if (s == c.repeat_symbol && g.index >= 1) g.symbols[g.index] = g.previous;
    g.index++;
    g.symbols[g.index] = SEQ_SYM_END;
  }
  g.previous = s;
}

void Reset() {
  ResetReceived();
  g.final_flag = 0;
}

// Drops everything up to and including the first gap; false when no gap is left.
bool DropOldest() {
  uint32_t gap = 0;
  while (gap < g.received_count && g.received[gap] != SEQ_SYM_GAP) gap++;
  if (gap >= g.received_count) return false;
  const uint32_t keep = g.received_count - (gap + 1);
  memmove(g.received, g.received + gap + 1, keep * sizeof(uint32_t));
  g.received[keep] = SEQ_SYM_END;
  g.received_count = keep;
  if (g.sequences > 0) g.sequences--;
  return true;
}

// ---- Work patterns ----------------------------------------------------------------

struct List {
  uint32_t n;
  uint32_t v[kBuildMax];
};

void Remove(List* l, uint32_t value) {
  uint32_t out = 0;
  for (uint32_t i = 0; i < l->n; i++)
    if (l->v[i] != value) l->v[out++] = l->v[i];
  l->n = out;
}

void Trim(List* l) {
  uint32_t first = 0;
  while (first < l->n && l->v[first] == 3) first++;
  uint32_t last = l->n;
  while (last > first && l->v[last - 1] == 3) last--;
  memmove(l->v, l->v + first, (last - first) * sizeof(uint32_t));
  l->n = last - first;
}

// A marker after each run of value that a pause, a status entry or the end follows.
void Markers(List* l, uint32_t value) {
  List out{};
  for (uint32_t i = 0; i < l->n; i++) {
    out.v[out.n++] = l->v[i];
    const bool run_ends = l->v[i] == value && (i + 1 == l->n || l->v[i + 1] == 3 || l->v[i + 1] == 2);
    if (run_ends && out.n < kBuildMax) out.v[out.n++] = kMarker;
  }
  *l = out;
}

bool Adjacent(const List& t) {
  for (uint32_t i = 1; i < t.n; i++)
    if ((t.v[i - 1] == 0 && t.v[i] == 1) || (t.v[i - 1] == 1 && t.v[i] == 0)) return true;
  return false;
}

int32_t LastOf(const List& t, uint32_t value) {
  int32_t at = -1;
  for (uint32_t i = 0; i < t.n; i++)
    if (t.v[i] == value) at = static_cast<int32_t>(i);
  return at;
}

// Builds pass p's work pattern; false when the pass has none (passes 6 and 8
// need identities that are not adjacent).
bool BuildPass(uint32_t pass, List* l) {
  List t{};
  for (uint32_t i = 0; i < g.tmpl_length && i < kListEntries; i++) t.v[t.n++] = g.tmpl[i];
  const bool adjacent = Adjacent(t);
  *l = t;
  switch (pass) {
    case 0:
      return true;
    case 1:
      Remove(l, 2);
      break;
    case 2:
      Markers(l, 0);
      return true;
    case 3:
      Markers(l, 1);
      return true;
    case 4:
      Remove(l, 2);
      Markers(l, 0);
      break;
    case 5:
      Remove(l, 2);
      Markers(l, 1);
      break;
    case 6:
    case 8:
      if (adjacent) return false;
      Remove(l, 1);
      if (LastOf(t, 0) < LastOf(t, 1)) Remove(l, 2);
      if (pass == 8) Markers(l, 0);
      break;
    default:  // 7, 9
      Remove(l, 2);
      if (!adjacent) Remove(l, 1);
      if (pass == 9) Markers(l, 0);
      break;
  }
  Trim(l);
  return true;
}

// ---- Search -------------------------------------------------------------------------

// All occurrences of pat (m bytes, alphabet 0..2) in text (n bytes) by
// Boyer-Moore with the bad-character and the good-suffix rules; the first
// SEQ_POSITIONS_MAX are kept.
void Search(const uint8_t* text, uint32_t n, const uint8_t* pat, uint32_t m, Positions* out) {
  out->count = 0;
  if (m == 0 || m > n || m > kShapeBytes - 2) return;
  int32_t last[3] = {-1, -1, -1};
  for (uint32_t i = 0; i < m; i++) last[pat[i] % 3] = static_cast<int32_t>(i);
  // Good suffix (strong rule): shift[j] for a mismatch at j - 1.
  int32_t border[kShapeBytes + 1];
  uint32_t shift[kShapeBytes + 1] = {};
  int32_t i = static_cast<int32_t>(m);
  int32_t j = static_cast<int32_t>(m) + 1;
  border[i] = j;
  while (i > 0) {
    while (j <= static_cast<int32_t>(m) && pat[i - 1] != pat[j - 1]) {
      if (shift[j] == 0) shift[j] = static_cast<uint32_t>(j - i);
      j = border[j];
    }
    i--;
    j--;
    border[i] = j;
  }
  j = border[0];
  for (i = 0; i <= static_cast<int32_t>(m); i++) {
    if (shift[i] == 0) shift[i] = static_cast<uint32_t>(j);
    if (i == j) j = border[j];
  }
  uint32_t s = 0;
  while (s + m <= n) {
    int32_t k = static_cast<int32_t>(m) - 1;
    while (k >= 0 && pat[k] == text[s + static_cast<uint32_t>(k)]) k--;
    if (k < 0) {
      if (out->count < SEQ_POSITIONS_MAX) out->at[out->count++] = s;
      s += shift[0];
    } else {
      const int32_t bad = k - last[text[s + static_cast<uint32_t>(k)] % 3];
      const auto good = static_cast<int32_t>(shift[k + 1]);
      s += static_cast<uint32_t>(bad > good ? bad : good);
    }
  }
}

uint32_t Compare(const uint32_t* called, uint32_t called_n, const Stored& st, const SeqSystemConfig& c) {
  const uint32_t n = called_n > st.length ? called_n : st.length;
  bool group_diff = false;
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t rx = i < called_n ? called[i] : SEQ_SYM_NONE;
    const uint32_t want = i < st.length ? st.symbols[i] : SEQ_SYM_NONE;
    if (want == SEQ_SYM_VALUE && i < called_n) continue;
    if (rx == want) continue;
    if (rx == c.group_symbol) {
      group_diff = true;
      continue;
    }
    if (i < 3 || c.late_mismatch == 0 || (group_diff && (c.symbol_flags & 0x80) == 0)) return 4;
    return 3;
  }
  return group_diff ? 1 : 0;
}

void Report(uint32_t cls, uint32_t marker, const uint32_t* status, uint32_t ns, const uint32_t* calling, uint32_t ncg,
            const uint32_t* called, uint32_t ncd, uint32_t kind) {
  uint16_t network = SEQ_NO_NETWORK;
  if (cp_PendingChannelGet(&network) == 0) return;
  if (!sig_SquelchOpenDefault()) return;
  if (marker != 0 && (sig_SeqSettings()->call_flags & 0x40) == 0) return;
  ns = ns > RX_REPORT_SHORT_ROOM ? RX_REPORT_SHORT_ROOM : ns;
  ncg = ncg > RX_REPORT_TEXT_ROOM ? RX_REPORT_TEXT_ROOM : ncg;
  ncd = ncd > RX_REPORT_TEXT_ROOM ? RX_REPORT_TEXT_ROOM : ncd;
  RxReport r{};
  r.source = g.record;
  r.channel = network;
  r.type = cls;
  r.delivery = marker;
  for (uint32_t i = 0; i < ns; i++) r.shortDigits[i] = static_cast<uint8_t>(status[i]);
  for (uint32_t i = 0; i < ncg; i++) r.first[i] = static_cast<uint8_t>(calling[i]);
  for (uint32_t i = 0; i < ncd; i++) r.second[i] = static_cast<uint8_t>(called[i]);
  r.shortCount = static_cast<uint8_t>(ns);
  r.firstLength = static_cast<uint8_t>(ncg);
  r.secondLength = static_cast<uint8_t>(ncd);
  r.result = kind;
  auto* m = static_cast<TaskMessage*>(sys_Malloc(SEQ_REPORT_BYTES));
  auto* b = reinterpret_cast<uint8_t*>(m);
  sig_RxReportPut(b, r);
  memcpy(g.report, b, SEQ_REPORT_BYTES);
  g.reports++;
  sys_SendMessage(TASK_PERS, SEQ_REPORT_ID, m);  // frees m
}

// One pass over an occurrence list: the first occurrence whose markers meet a
// received 12 is classified and reported.
bool Evaluate(const List& pat) {
  const SeqSystemConfig& c = *sig_SeqSettings();
  bool marker = false;
  for (uint32_t j = 0; j < pat.n; j++) marker = marker || pat.v[j] == kMarker;
  for (uint32_t o = 0; o < g.positions->count; o++) {
    const uint32_t p = g.positions->at[o];
    bool ok = true;
    for (uint32_t j = 0; j < pat.n && ok; j++)
      if (pat.v[j] == kMarker) ok = p + j < g.received_count && g.received[p + j] == kSymbolMarker;
    if (!ok) continue;
    uint32_t called[kBufEntries], calling[kBufEntries], status[kBufEntries];
    uint32_t ncd = 0, ncg = 0, ns = 0;
    for (uint32_t j = 0; j < pat.n && p + j < g.received_count; j++) {
      const uint32_t s = g.received[p + j];
      if (pat.v[j] == 0) called[ncd++] = s;
      if (pat.v[j] == 1) calling[ncg++] = s;
      if (pat.v[j] == 2) status[ns++] = s;
    }
    uint32_t best = 5;
    uint32_t kind = 0;
    for (uint32_t k = 0; k < 3 && g.stored != nullptr; k++) {
      g.stored[k].result = Compare(called, ncd, g.stored[k], c);
      if (g.stored[k].result < best) {
        best = g.stored[k].result;
        kind = g.stored[k].kind;
      }
    }
    const uint32_t cls = best == 0 ? 1 : best == 1 ? 2 : best == 3 ? 4 : (c.class5 != 0 ? 5 : 6);
    Report(cls, marker ? 1 : 0, status, ns, calling, ncg, called, ncd, best <= 1 ? kind : 0);
    return true;
  }
  return false;
}

bool RunPass(uint32_t pass) {
  const SeqSystemConfig& c = *sig_SeqSettings();
  List l{};
  if (!BuildPass(pass, &l)) return false;
  if (l.n > SEQ_PATTERN_MAX) {
    log_Error(SEQ_LOG_PATTERN_LONG, HAL_CALLER(), pass, l.n);
    return false;
  }
  for (uint32_t i = 0; i < l.n; i++) g.pattern[i] = l.v[i];
  g.pattern[l.n] = SEQ_SYM_END;
  g.pattern_length = l.n;
  g.shape_pat[0] = 1;
  for (uint32_t i = 0; i < l.n; i++) g.shape_pat[1 + i] = l.v[i] == 3 ? 1 : 2;
  g.shape_pat[l.n + 1] = 1;
  g.shape_pat[l.n + 2] = 0;
  g.shape_pat_length = l.n + 2;
  const bool fits = g.shape_rx_length >= g.shape_pat_length && (l.n == g.tmpl_length || c.ten_passes != 0);
  if (!fits && g.final_flag == 0 && g.sequences != 1) return false;
  Search(g.shape_rx, g.shape_rx_length, g.shape_pat, g.shape_pat_length, g.positions);
  return Evaluate(l);
}

}  // namespace

// ---- Lifecycle ------------------------------------------------------------------------

void sig_SeqCompareBuffersInit() {
  if (g.shape_rx != nullptr || g.shape_pat != nullptr || g.positions != nullptr) SYS_FATAL(0, kShapeBytes);
  g.shape_rx = static_cast<uint8_t*>(sys_Malloc(kShapeBytes));
  g.shape_pat = static_cast<uint8_t*>(sys_Malloc(kShapeBytes));
  g.positions = static_cast<Positions*>(sys_Malloc(sizeof(Positions)));
  static_assert(sizeof(Positions) == 100);
  sig_SeqCompareReset();
}

void sig_SeqCompareBuffersFree() {
  sys_Free(g.shape_rx);
  sys_Free(g.shape_pat);
  sys_Free(g.positions);
  g.shape_rx = nullptr;
  g.shape_pat = nullptr;
  g.positions = nullptr;
}

void sig_SeqCompareReset() {
  g.shape_rx_length = 0;
  g.shape_pat_length = 0;
  if (g.positions != nullptr) g.positions->count = 0;
}

void sig_SeqDecoderAlloc() {
  g.received = AllocList(g.received, kBufEntries, 1);
  g.pattern = AllocList(g.pattern, kListEntries, 2);
  g.tmpl = AllocList(g.tmpl, kListEntries, 3);
  g.symbols = AllocList(g.symbols, kBufEntries, 4);
  g.index = 0;
}

void sig_SeqDecoderFree() {
  StopTimer(g.inter_digit);
  StopTimer(g.end);
  FreeList(&g.symbols);
  FreeList(&g.received);
  FreeList(&g.pattern);
  FreeList(&g.tmpl);
  // Queued DSP messages and timer events may still arrive: state 1 ignores them.
  g.state = SEQ_RX_FINISHED;
  g.index = 0;
  g.received_count = 0;
  g.sequences = 0;
}

bool sig_SeqPatternReady() { return g.tmpl != nullptr; }

void sig_SeqTemplateParse(const uint32_t* values, uint32_t count) {
  if (g.tmpl == nullptr) SYS_FATAL(0, 3);
  count = count > SEQ_TEMPLATE_MAX ? SEQ_TEMPLATE_MAX : count;
  uint32_t n = 0, twos = 0, run = 0, pause = 0;
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t v = values[i];
    run = v == 3 ? run + 1 : 0;
    if (run > pause) pause = run;
    if (v == 2) twos++;
    if (v == 3 && n > 0 && g.tmpl[n - 1] == 3) continue;
    g.tmpl[n++] = v;
  }
  g.tmpl[n] = SEQ_SYM_END;
  g.tmpl_full = count;
  g.tmpl_length = n;
  g.tmpl_twos = twos;
  g.tmpl_pause = pause;
}

void sig_SeqTemplateLoad(uint16_t network) {
  uint32_t values[SEQ_TEMPLATE_MAX];
  const uint16_t system = sig_SeqSystemOf(network);
  const uint16_t n = db_ReadArray(nullptr, kFieldSysTemplate, system, SEQ_TEMPLATE_MAX, DB_ARRAY_U32, values, 0);
  sig_SeqTemplateParse(values, n);
}

void sig_SeqLoad(uint32_t record) {
  g.record = record;
  RequireBuffers();
  ResetReceived();
  g.symbols[0] = SEQ_SYM_END;
  g.index = 0;
  sig_SeqClearTextOverride();
  uint16_t network = SEQ_NO_NETWORK;
  (void)cp_PendingChannelGet(&network);
  const uint16_t own = sig_SeqSystemOf(network);
  const uint32_t key = db_ReadField(nullptr, kFieldSysKey, own, 0, 16, 0, 0);
  uint16_t first = 0;
  uint16_t last = db_GetRecordCount(nullptr, kFieldSysKey);  // bisection over all records
  if (!db_FindRecordsByValue(nullptr, kFieldSysKey, key, &first, &last)) SYS_FATAL(key, 0x1D);
  if (g.stored == nullptr) g.stored = static_cast<Stored*>(sys_Malloc(3 * sizeof(Stored)));
  const uint32_t fields[3] = {kFieldStored1, kFieldStored2, kFieldStored3};
  for (uint32_t k = 0; k < 3; k++) {
    Stored& entry = g.stored[k];
    entry = Stored{};
    entry.kind = k + 1;
    entry.length = db_ReadArray(nullptr, fields[k], first, SEQ_STORED_MAX, DB_ARRAY_U32, entry.symbols, 0);
  }
  g.state = SEQ_RX_COLLECTING;
  g.previous = SEQ_SYM_NONE;
  g.idle = 1;
  g.hold_counter = 0;
  g.final_flag = 0;
  g.stop = 0;
}

uint32_t sig_SeqStoredGet(uint32_t kind, uint32_t* out) {
  if (g.stored == nullptr || kind < 1 || kind > 3) return 0;
  const Stored& s = g.stored[kind - 1];
  memcpy(out, s.symbols, s.length * sizeof(uint32_t));
  return s.length;
}

void sig_SeqStoredFree() {
  sys_Free(g.stored);
  g.stored = nullptr;
}

// ---- Collector ------------------------------------------------------------------------

void sig_SeqSymbolIn(uint16_t symbol) {
  if (g.state == SEQ_RX_FINISHED || g.state == SEQ_RX_ABORTED) return;
  // A tone on the channel reaches here whether or not an analog signalling
  // session is open; without one the decoder has no buffers to collect into.
  if (g.symbols == nullptr || g.received == nullptr) {
    log_Error(SEQ_LOG_NO_BUFFERS, HAL_HERE(), symbol, g.state);
    return;
  }
  OnSymbol(symbol & 0xFFu);
}

void sig_SeqToneEnd() {
  const SeqSystemConfig& c = *sig_SeqSettings();
  if (g.state == SEQ_RX_ABORTED) {
    g.state = SEQ_RX_RESTARTING;
    g.previous = SEQ_SYM_GAP;
    return;
  }
  if (g.state != SEQ_RX_COLLECTING) return;
  g.state = SEQ_RX_TONE_ENDED;
  if (c.hold_enable != 0) cp_HoldTimerStart(uint32_t{c.longest_pause} * c.length_b + c.length_a);
  g.previous = SEQ_SYM_GAP;
  RequireBuffers();
  if (g.index == 0) return;
  g.symbols[g.index] = SEQ_SYM_END;
  g.sequences++;
  uint32_t at = g.received_count;
  for (uint32_t i = 0; i < g.index && at < SEQ_RX_ENTRIES; i++) g.received[at++] = g.symbols[i];
  if (at < SEQ_RX_ENTRIES) g.received[at++] = SEQ_SYM_GAP;
  g.received[at] = SEQ_SYM_END;
  g.received_count = at;
  g.index = 0;
  g.symbols[0] = SEQ_SYM_END;
  if (g.received_count < g.tmpl_length) {
    if (g.received_count + g.tmpl_twos >= g.tmpl_length) {
      const int32_t units = static_cast<int32_t>(g.tmpl_full) - static_cast<int32_t>(g.received_count) + 3;
      const uint32_t ms = static_cast<uint32_t>(units > 0 ? units : 0) * sig_SeqLongerLength();
      if (ms != 0) {
        StartTimer(&g.inter_digit, SEQ_EVENT_INTER_DIGIT, ms);
      } else {
        sys_SendEvent(TASK_CP, SEQ_EVENT_INTER_DIGIT, 0);
      }
    }
  } else if (g.state == SEQ_RX_TONE_ENDED) {
    sig_SeqIdentify();
  }
  StartTimer(&g.end, SEQ_EVENT_END, (g.tmpl_pause + 1) * c.length_b);
}

void sig_SeqInterDigitExpired() {
  if (g.state == SEQ_RX_COLLECTING || g.state == SEQ_RX_TONE_ENDED) sig_SeqIdentify();
}

void sig_SeqEndExpired() {
  if (g.state == SEQ_RX_TONE_ENDED || g.state == SEQ_RX_IDENTIFYING) sig_SeqRxFinish();
  sig_SeqHoldExpired();
}

void sig_SeqHoldExpired() {
  cp_HoldTimerStop();
  cp_SignallingHoldRelease();
  g.hold_counter = 0;
}

void sig_SeqIdentify() {
  g.state = SEQ_RX_IDENTIFYING;
  StopTimer(g.inter_digit);
  RequireBuffers();
  bool found = false;
  if (g.received_count != 0) {
    // Each round either finds, stops or drops a sequence, so the received count bounds it.
    for (uint32_t round = 0; round <= kBufEntries; round++) {
      found = sig_SeqMatch();
      if (!found && g.received_count > g.tmpl_length) {
        if (!DropOldest()) Reset();
      } else if (!found) {
        g.stop = 1;
      }
      if (g.received_count < g.tmpl_length || found || g.stop != 0) break;
    }
    g.stop = 0;
  }
  if (found || g.final_flag != 0 || g.received_count == 0) Reset();
}

void sig_SeqRxFinish() {
  g.state = SEQ_RX_FINISHED;
  g.previous = SEQ_SYM_NONE;
  g.final_flag = 1;
  sig_SeqIdentify();
  // Identification passes through state 4; the collector stays finished, so
  // symbols are ignored until the next load restarts it.
  g.state = SEQ_RX_FINISHED;
  g.idle = 1;
  Activity(0);
}

bool sig_SeqMatch() {
  if (g.received_count == 0) return false;
  if (g.shape_rx == nullptr || g.pattern == nullptr || g.tmpl == nullptr) SYS_FATAL(0, kShapeBytes);
  g.shape_rx[0] = 1;
  for (uint32_t i = 0; i < g.received_count; i++) g.shape_rx[1 + i] = g.received[i] == SEQ_SYM_GAP ? 1 : 2;
  g.shape_rx[g.received_count + 1] = 0;
  g.shape_rx_length = g.received_count + 1;
  const uint32_t passes = sig_SeqSettings()->ten_passes != 0 ? 10 : 5;
  for (uint32_t p = 0; p < passes; p++)
    if (RunPass(p)) return true;
  return false;
}

// ---- Test views -----------------------------------------------------------------------

SeqDecoderView sig_SeqDecoderView() {
  auto left = [](SwTimer* t) { return t != nullptr && sys_TimerIsRunning(t) != 0 ? sys_TimerRemainingMs(t) : 0u; };
  return {g.state,        g.symbols,  g.index, g.received,         g.received_count, g.sequences,
          g.hold_counter, g.previous, g.idle,  left(g.inter_digit), left(g.end)};
}

uint32_t sig_SeqPassPattern(uint32_t pass, uint32_t* out) {
  List l{};
  if (!BuildPass(pass, &l)) return 0;
  memcpy(out, l.v, l.n * sizeof(uint32_t));
  return l.n;
}

const uint8_t* sig_SeqLastReport() { return g.report; }
uint32_t sig_SeqReportCount() { return g.reports; }

// The heap is rebuilt with each machine power-up, so the pointers are dropped, not freed.
void sig_SeqDecoderTestReset() { g = State{}; }

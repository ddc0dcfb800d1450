#include "cp/scan/vote_list.h"

#include <cstring>

#include "core/fatal.h"
#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/core/cp_messages.h"
#include "cp/network/network_context.h"
#include "cp/network/network_record.h"
#include "cp/scan/scan_lines.h"
#include "cp/scan/vote_hold.h"
#include "cp/scan/vote_scan.h"
#include "cp/network/trunking_types.h"
#include "cp/upcalls.h"
#include "radio_hw/iotxrx_band.h"
#include "radio_hw/iotxrx_signal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kFieldEntryChannel = 0x10701;
constexpr uint32_t kFieldRaster = 0x10501;     // inverts the raster flag
constexpr uint32_t kFieldRxOption2 = 0x10504;  // 1 bit
constexpr uint32_t kFieldFrequency = 0x10510;  // Hz
constexpr uint32_t kFieldModem = 0x10511;      // modem configuration index
constexpr uint32_t kFieldPenalty = 0x10513;    // the penalty when penalties are off
constexpr uint32_t kFieldPenaltyOn = 0x10515;  // penalties on (network types 1 and 2)
constexpr uint32_t kFieldNetPenaltyOff = 0x11504;
constexpr uint32_t kPenaltyStart = 8;
constexpr uint32_t kPenaltyStep = 4;
constexpr uint32_t kPenaltyRiseLimit = 16;  // at most this before a rise
constexpr uint32_t kPenaltyDecayAbove = 11;

struct Header {
  uint16_t cursor;
  uint16_t sample_start;
  uint16_t position;
  uint16_t tuned;    // VOTE_NONE none
  uint16_t current;  // VOTE_NONE none
  uint16_t count;
};

// The one heap block.
struct VoteList {
  Header h;
  VoteMember members[VOTE_LIST_CAPACITY];
  SweepEntry entries[VOTE_LIST_CAPACITY];
  SweepResult results[VOTE_LIST_CAPACITY];
};

struct State {
  VoteList* list;
  SwTimer* decay;
  SwTimer* ignore;
  uint32_t ref;
};
State g;

constexpr VoteMember kTemplate = {0, 0, 0, 0, 0, VOTE_NO_LEVEL, 0, VOTE_NO_LEVEL, 0, 0, 0};

VoteMember& M(uint16_t i) {
  if (i >= VOTE_LIST_CAPACITY || g.list == nullptr) SYS_FATAL(i, VOTE_NONE);
  return g.list->members[i];
}
SweepEntry& E(uint16_t i) {
  (void)M(i);
  return g.list->entries[i];
}
const SweepResult* DoneResult(uint16_t i) {
  (void)M(i);
  const SweepResult& r = g.list->results[i];
  return r.done != 0 ? &r : nullptr;
}
uint16_t Count() { return g.list != nullptr ? g.list->h.count : 0; }

void RequireOpen(uint8_t instance, uint32_t field) {
  if (!db_IsInstanceOpen(instance)) SYS_FATAL(instance, field);
}
uint32_t ChannelField(uint32_t id, uint16_t rec) { return db_ReadField(nullptr, id, rec, 0, 32, 0, 0); }

void PostDecay() { cp_SendWords(TASK_CP, CP_MSG_VOTE_DECAY, nullptr, 0); }
void PostIgnoreEnd() { cp_SendWords(TASK_CP, CP_MSG_VOTE_IGNORE_END, nullptr, 0); }

// Penalties count for every member except those on networks of type 1 and 2,
// where both the network and the channel must ask for them.
bool PenaltyEnabled(uint16_t entry, uint16_t channel) {
  const uint16_t type = cfg_GetChannelNetworkType(channel);
  if (type != 1 && type != 2) return true;
  const uint16_t net = cfg_GetEntryNetwork(entry);
  return db_ReadField(nullptr, kFieldNetPenaltyOff, net, 0, 32, 0, 0) == 0 &&
         ChannelField(kFieldPenaltyOn, channel) != 0;
}

void AddMember(const CfgListMember& node, void*) {
  VoteList& l = *g.list;
  if (l.h.count >= VOTE_LIST_CAPACITY) SYS_FATAL(VOTE_LIST_CAPACITY + 1, g.ref & 0xFFFF);
  const uint16_t i = l.h.count++;
  VoteMember m = kTemplate;
  m.entry = node.item;
  m.penalty_enabled = 1;
  m.penalty = kPenaltyStart;
  SweepEntry e{0, 0, 0, 0, 0, 0, 0, 1};
  // An item that names no zone-channel entry (flash contents) has no channel
  // fields: the member stays, and tuning it stops the radio.
  uint16_t channel = CFG_NONE;
  const uint16_t entries = db_GetRecordCount(nullptr, kFieldEntryChannel);
  if (node.item < entries) channel = cfg_GetEntryChannel(node.item);
  if (cfg_IsValidChannelIndex(channel, nullptr)) {
    m.penalty_enabled = PenaltyEnabled(node.item, channel) ? 1 : 0;
    if (m.penalty_enabled == 0) m.penalty = ChannelField(kFieldPenalty, channel);
    e.modem_index = ChannelField(kFieldModem, channel);
    e.rx_frequency = ChannelField(kFieldFrequency, channel);
    const bool on_raster = iotxrx_IsFrequencyOnRaster(e.rx_frequency) != (ChannelField(kFieldRaster, channel) != 0);
    e.rx_option1 = on_raster ? 1 : 0;
    e.rx_option2 = static_cast<uint8_t>(ChannelField(kFieldRxOption2, channel) & 1);
  }
  e.rf_param_a = m.penalty_enabled;
  e.rf_param_b = m.penalty;
  l.members[i] = m;
  l.entries[i] = e;
  l.results[i] = SweepResult{0, VOTE_NO_LEVEL, 0, 0};
}

void PenaltySet(uint16_t i, uint32_t penalty) {
  M(i).penalty = penalty;
  E(i).rf_param_b = penalty;
}

// The window test for a level against member i's ignore level.
bool Holds(uint16_t i, int16_t level) {
  const VoteMember& m = M(i);
  const int32_t t = 10 * static_cast<int32_t>(cp_VoteIgnoreTolerance(m.ignore_level));
  return m.ignore_level - t <= level && level <= m.ignore_level + t;
}
// Ignored and still inside the window: left out of the vote.
bool HeldOut(uint16_t i) { return M(i).ignored != 0 && cp_VoteIgnoreHolds(i); }

bool AnyIgnored() {
  for (uint16_t i = 0; i < Count(); ++i)
    if (g.list->members[i].ignored != 0) return true;
  return false;
}

int16_t DspLevel() {
  uint8_t b[2] = {0, 0};
  if (iotxrx_QueryDsp39(b) != 0) return VOTE_NO_LEVEL;
  return static_cast<int16_t>(b[0] << 8 | b[1]);
}

// Member i from k = 1..count on after start (wrapping, start itself last)
// that passes ok; VOTE_NONE when none.
template <typename Ok>
uint16_t NextAfter(uint16_t start, Ok ok) {
  const uint16_t n = Count();
  for (uint16_t k = 1; k <= n; ++k) {
    const auto j = static_cast<uint16_t>((start + k) % n);
    if (ok(g.list->members[j])) return j;
  }
  return VOTE_NONE;
}

}  // namespace

void cp_VoteListRefSet(uint32_t ref) { g.ref = ref; }
uint32_t cp_VoteListRefGet() { return g.ref; }

uint32_t cp_VoteListFieldGet(uint32_t field) {
  const auto instance = static_cast<uint8_t>(field >> 16);
  RequireOpen(instance, field);
  return db_ReadField(nullptr, field, static_cast<uint16_t>(g.ref), 0, 16, 0, 0);
}

int32_t cp_VoteListFieldGetSigned(uint32_t field) {
  const auto instance = static_cast<uint8_t>(field >> 16);
  RequireOpen(instance, field);
  return static_cast<int32_t>(db_ReadField(nullptr, field, static_cast<uint16_t>(g.ref), 0, 16, 1, 0));
}

uint32_t cp_VoteIgnoreTolerance(int16_t ignore_level) { return ignore_level < -1249 ? 5 : 4; }

uint16_t cp_VoteListBuild() {
  RequireOpen(kInstance, 0);
  if (g.list == nullptr) {
    g.list = static_cast<VoteList*>(sys_Malloc(sizeof(VoteList)));
    std::memset(g.list, 0, sizeof(VoteList));
  }
  g.list->h.tuned = VOTE_NONE;
  g.list->h.current = VOTE_NONE;
  g.list->h.count = 0;
  cp_NetworkRecordCacheClear();
  // The shared walk stops at node 0 (a head of 0 is a list without members)
  // and at the head; one node more than the capacity reaches the fatal stop.
  (void)cfg_WalkListMembers(static_cast<uint16_t>(g.ref), VOTE_LIST_CAPACITY + 1, AddMember, nullptr);
  if (!sys_TimerIsValid(g.decay)) {
    g.decay = sys_TimerCreateFn(PostDecay);
    sys_TimerStartPeriodic(g.decay, VOTE_DECAY_MS);
  }
  (void)sys_TimerEnsureFn(&g.ignore, PostIgnoreEnd);
  return g.list->h.count;
}

void cp_VoteListFree() {
  if (g.decay != nullptr) sys_TimerDelete(&g.decay);
  if (g.ignore != nullptr) sys_TimerDelete(&g.ignore);
  sys_Free(g.list);
  g.list = nullptr;
}

uint16_t cp_VoteListCountGet() { return Count(); }

uint16_t cp_VoteListUsableCountGet() {
  uint16_t n = 0;
  for (uint16_t i = 0; i < Count(); ++i) n += g.list->members[i].excluded == 0 ? 1 : 0;
  return n;
}

uint16_t cp_VoteMemberChannelGet(uint16_t i) { return M(i).entry; }

uint16_t cp_VoteMemberFind(uint16_t entry) {
  for (uint16_t i = 0; i < Count(); ++i)
    if (g.list->members[i].entry == entry) return i;
  return VOTE_NONE;
}

uint16_t cp_VoteListCurrentGet() {
  const uint16_t current = g.list != nullptr ? g.list->h.current : VOTE_NONE;
  if (current >= VOTE_LIST_CAPACITY) SYS_FATAL(current, 0);
  return current;
}
void cp_VoteListCurrentRestore() {
  if (g.list != nullptr) g.list->h.current = g.list->h.tuned;
}
void cp_VoteListCurrentClear() {
  if (g.list != nullptr) g.list->h.current = VOTE_NONE;
}

uint16_t cp_VoteListNextUsable(uint16_t i) {
  if (i >= Count()) return 0;
  const uint16_t j = NextAfter(i, [](const VoteMember& m) { return m.excluded == 0; });
  return j == i || j == VOTE_NONE ? i : j;
}

void cp_VoteListFirstUsable(uint16_t* out) {
  uint16_t first = 0;
  for (uint16_t i = 0; i < Count(); ++i) {
    if (g.list->members[i].excluded == 0) {
      first = i;
      break;
    }
  }
  if (g.list != nullptr) {
    g.list->h.cursor = first;
    if (first < Count()) g.list->members[first].visited = 1;
  }
  *out = first;
}

bool cp_VoteListNextUnvisited(uint16_t* out) {
  if (Count() == 0) {
    *out = 0;
    return false;
  }
  Header& h = g.list->h;
  uint16_t j = NextAfter(h.cursor, [](const VoteMember& m) { return m.excluded == 0 && m.visited == 0; });
  if (j == VOTE_NONE) j = cp_VoteListNextUsable(h.cursor);
  h.cursor = j;
  VoteMember& m = M(j);
  const bool fresh = m.visited == 0;
  m.visited = 1;
  *out = j;
  return fresh;
}

void cp_VoteListPositionSet(uint16_t i, uint16_t* out) {
  if (g.list != nullptr) {
    g.list->h.position = i;
    g.list->h.sample_start = cp_VoteChannelCurrentGet();
  }
  *out = i;
}

bool cp_VoteListNextUnmeasured(uint16_t* out) {
  if (Count() == 0) {
    *out = 0;
    return false;
  }
  Header& h = g.list->h;
  const auto fresh = [](const VoteMember& m) { return m.excluded == 0 && m.measured == 0; };
  uint16_t j = h.sample_start < Count() && fresh(g.list->members[h.sample_start]) ? h.sample_start
                                                                                  : NextAfter(h.position, fresh);
  if (j == VOTE_NONE) j = cp_VoteListNextUsable(h.position);
  h.position = j;
  *out = j;
  return M(j).measured == 0;
}

void cp_VoteVisitedClear() {
  for (uint16_t i = 0; i < Count(); ++i) g.list->members[i].visited = 0;
}

void cp_VoteSamplesClear() {
  for (uint16_t i = 0; i < Count(); ++i) {
    VoteMember& m = g.list->members[i];
    m.measured = 0;
    m.valid = 0;
    m.level = VOTE_NO_LEVEL;
  }
}

void cp_VoteMemberSampleSet(uint16_t i, uint8_t valid, int16_t level) {
  VoteMember& m = M(i);
  m.measured = 1;
  m.valid = valid;
  m.level = level;
}

void cp_VoteMemberResultCopy(uint16_t i) {
  const SweepResult* r = DoneResult(i);
  if (r == nullptr) return;
  // Valid is the sweep's activity indication: the sweep never writes the
  // result's word, so a test of the word would never make a member valid.
  cp_VoteMemberSampleSet(i, r->activity == 1 ? 1 : 0, r->strength);
}

bool cp_VoteResultLevelGet(uint16_t i, int16_t* out) {
  const SweepResult* r = DoneResult(i);
  *out = r != nullptr ? r->strength : VOTE_NO_LEVEL;
  return r != nullptr && r->strength != VOTE_NO_LEVEL;
}
bool cp_VoteResultActivityAny(uint16_t i) {
  const SweepResult* r = DoneResult(i);
  return r != nullptr && r->activity != 0;
}
bool cp_VoteResultActivityHit(uint16_t i) {
  const SweepResult* r = DoneResult(i);
  return r != nullptr && r->activity == 1;
}
bool cp_VoteResultWordAny(uint16_t i) {
  const SweepResult* r = DoneResult(i);
  return r != nullptr && r->word != 0;
}
bool cp_VoteResultWordOne(uint16_t i) {
  const SweepResult* r = DoneResult(i);
  return r != nullptr && r->word == 1;
}

SweepEntry* cp_VoteMeasureTableGet() { return g.list != nullptr ? g.list->entries : nullptr; }
SweepResult* cp_VoteResultTableGet() { return g.list != nullptr ? g.list->results : nullptr; }

void cp_VoteMeasureEnableAll() {
  for (uint16_t i = 0; i < Count(); ++i) g.list->entries[i].enabled = g.list->members[i].excluded == 0 ? 1 : 0;
}
void cp_VoteMeasureDisable(uint16_t i) { E(i).enabled = 0; }

uint8_t cp_VoteMemberPenaltyEnabledGet(uint16_t i) { return M(i).penalty_enabled; }
uint32_t cp_VoteMemberPenaltyGet(uint16_t i) { return M(i).penalty; }
uint32_t cp_VoteMemberRankGet(uint16_t i) { return M(i).rank; }

void cp_VoteMemberPenalty(uint16_t i) {
  const VoteMember& m = M(i);
  if (m.penalty_enabled != 0 && m.penalty <= kPenaltyRiseLimit) PenaltySet(i, m.penalty + kPenaltyStep);
}

void cp_VotePenaltyDecay() {
  for (uint16_t i = 0; i < Count(); ++i) {
    const VoteMember& m = g.list->members[i];
    if (m.penalty_enabled != 0 && m.penalty > kPenaltyDecayAbove) PenaltySet(i, m.penalty - kPenaltyStep);
  }
}

void cp_VoteMemberIgnore(uint16_t i, int16_t level) {
  VoteMember& m = M(i);
  m.ignored = 1;
  m.ignore_level = level;
  if (!sys_TimerActive(g.ignore) && sys_TimerIsValid(g.ignore)) sys_TimerStart(g.ignore, VOTE_IGNORE_MS);
  cp_ScanLineIgnored();
}

void cp_VoteMemberUnignore(uint16_t i) {
  VoteMember& m = M(i);
  m.ignored = 0;
  m.ignore_level = VOTE_NO_LEVEL;
  if (!AnyIgnored()) sys_TimerStopIfActive(g.ignore);
  cp_ScanLineIgnored();
}

void cp_VoteIgnoreClearAll() {
  for (uint16_t i = 0; i < Count(); ++i) {
    g.list->members[i].ignored = 0;
    g.list->members[i].ignore_level = VOTE_NO_LEVEL;
  }
  cp_ScanLineIgnored();
}

uint8_t cp_VoteMemberIgnoredGet(uint16_t i) { return M(i).ignored; }

uint8_t cp_VoteMemberIgnoreGet(uint16_t i, int16_t* level) {
  *level = M(i).ignore_level;
  return M(i).ignored;
}

bool cp_VoteIgnoreHolds(uint16_t i) { return Holds(i, M(i).level); }

void cp_VoteMemberResultRecord(uint16_t i, bool measured_now, bool flag) {
  (void)M(i);
  if (!measured_now) {
    if (cp_VoteSignalDecodable() != 0) {
      cp_VoteMemberIgnore(i, DspLevel());
      return;
    }
    const uint32_t value = cp_VoteSignalValueGet();
    if (value == 1) {
      if (!flag) cp_VoteMemberIgnore(i, DspLevel());
      return;
    }
    if (value != 2) return;
  }
  if (M(i).ignored != 0) cp_VoteMemberUnignore(i);
}

bool cp_VoteMemberTune(uint16_t i, const VoteChannelTuning* tuning) {
  const VoteMember& m = M(i);
  if (i >= Count() || m.excluded != 0) return false;
  if (m.entry == 0xFFFF) SYS_FATAL(i, 0xFFFF);
  cp_ScanRxConfigSet(&tuning->rx);
  ScanHandover h{};
  h.active = 1;
  h.mode2_request = tuning->mode2_request;
  h.alt_request = tuning->alt_request;
  h.alt_value = tuning->alt_value;
  cp_ScanHandoverSet(&h);
  cp_ScanTuneHintsClear();
  cp_NetworkSelectRequest(cfg_GetEntryChannel(m.entry), 0);
  g.list->h.tuned = i;
  return true;
}

uint32_t cp_VoteExcludeCurrent() {
  if (cp_VoteCallBusyGet()) return 5;
  uint32_t b = 0;
  if (cp_VoteChannelHeldGet() == 0) {
    b = 2;
  } else if (cp_VoteListUsableCountGet() <= 1) {
    b = 1;
  }
  const bool busy = cp_VoteSessionBusy() != 0;
  const bool pending = cp_VoteHoldPendingGet() != 0;
  if (!busy && b == 0 && !pending) {
    const uint16_t current = cp_VoteChannelCurrentGet();
    M(current).excluded = 1;
    E(current).enabled = 0;
    cp_VoteDwellOver();
    uint16_t first = 0;
    cp_VoteListFirstUsable(&first);
    cp_VoteChannelCurrentSet(first);
  }
  if (pending) return 4;
  if (busy) return 3;
  return b;
}

uint8_t cp_VoteBetterMemberExists(uint16_t i, int16_t level) {
  // Inside its own ignore window the level of member i says nothing: any
  // usable sample then counts as better.
  const bool any = M(i).ignored != 0 && Holds(i, level);
  for (uint16_t j = 0; j < Count(); ++j) {
    const VoteMember& m = g.list->members[j];
    if (m.measured == 0 || m.valid == 0 || HeldOut(j)) continue;
    if (any || m.level > level) return m.valid;
  }
  return 0;
}

void cp_VoteListRank() {
  const uint16_t n = Count();
  for (uint16_t i = 0; i < n; ++i) g.list->members[i].rank = 0;
  for (uint16_t a = 0; a < n; ++a) {
    VoteMember& ma = g.list->members[a];
    if (ma.measured == 0 || ma.valid == 0 || ma.level == VOTE_NO_LEVEL || HeldOut(a)) continue;
    uint32_t taken = 0;
    uint32_t largest = 0;
    for (uint16_t i = 0; i < a; ++i) {
      VoteMember& mi = g.list->members[i];
      if (mi.rank == 0) continue;
      if (mi.rank > largest) largest = mi.rank;
      if (mi.level < ma.level) {
        if (taken == 0 || mi.rank < taken) taken = mi.rank;
        ++mi.rank;
      }
    }
    ma.rank = taken != 0 ? taken : largest + 1;
  }
  cp_ScanLineRanking();
}

uint16_t cp_VoteNextRanked(uint16_t member) {
  const uint32_t rank = M(member).rank;
  const uint32_t want = rank == 0 ? 1 : rank + 1;
  for (uint16_t i = 0; i < Count(); ++i)
    if (g.list->members[i].rank == want) return i;
  return VOTE_NONE;
}

void cp_VoteListTimerMessage(TaskMessage* m) {
  if (cp_VoteScanActive() == 0) return;
  if (m->id == CP_MSG_VOTE_DECAY) {
    cp_VotePenaltyDecay();
  } else if (m->id == CP_MSG_VOTE_IGNORE_END) {
    cp_VoteIgnoreClearAll();
  }
}

VoteMember cp_VoteMemberGet(uint16_t i) { return M(i); }
uint16_t cp_VoteListCursorGet() { return g.list != nullptr ? g.list->h.cursor : 0; }
uint16_t cp_VoteListTunedGet() { return g.list != nullptr ? g.list->h.tuned : VOTE_NONE; }
bool cp_VoteIgnoreTimerRunning() { return sys_TimerActive(g.ignore); }

// The heap and the timers start fresh with the machine: nothing is freed here.
void cp_VoteListTestReset() { g = {}; }

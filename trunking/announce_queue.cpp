#include "trunking/announce_queue.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/core/cp_task.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"
#include "mmi/engine/indication_map.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_zones.h"

namespace {

// ---- Codeplug fields -----------------------------------------------------------------

constexpr uint32_t kToneCount = 0x104FF;
constexpr uint32_t kToneEnabled = 0x10400;
constexpr uint32_t kToneFirstSegment = 0x10401;
constexpr uint32_t kToneResumable = 0x10402;
constexpr uint32_t kToneSet = 0x10403;
constexpr uint32_t kToneId = 0x10404;
constexpr uint32_t kToneB = 0x10405;
constexpr uint32_t kToneA = 0x10406;
constexpr uint32_t kToneMode = 0x10407;
constexpr uint32_t kTonePriority = 0x10408;
constexpr uint32_t kToneSegments = 0x10409;
constexpr uint32_t kToneVolume0 = 0x1040A;
constexpr uint32_t kToneVolume1 = 0x1040B;
constexpr uint32_t kToneLevel = 0x1040C;
constexpr uint32_t kDefaultVolume0 = 0x1260F;
constexpr uint32_t kDefaultVolume1 = 0x12610;
constexpr uint32_t kDefaultLevel = 0x12209;
constexpr uint32_t kSegmentCount = 0x13CFF;
constexpr uint32_t kSegmentPattern = 0x13C00;
constexpr uint32_t kSegmentBits = 0x13C01;
constexpr uint32_t kSegmentFreqA = 0x13C02;
constexpr uint32_t kSegmentBitMs = 0x13C03;
constexpr uint32_t kSegmentFreqB = 0x13C04;
constexpr uint32_t kSlotResumable = 0x1F400;
constexpr uint32_t kSlotB = 0x1F402;
constexpr uint32_t kSlotA = 0x1F403;
constexpr uint32_t kSlotMode = 0x1F404;
constexpr uint32_t kSlotPriority = 0x1F405;
constexpr uint32_t kChannelAnnouncement = 0x1052D;
constexpr uint32_t kZoneListAnnouncement = 0x11032;
constexpr uint32_t kZoneListZone = 0x11021;
constexpr uint32_t kZoneListNumber = 0x11020;
constexpr uint32_t kKind2Value = 0x1F100;
constexpr uint32_t kKind2Count = 0x1F1FF;
constexpr uint32_t kKind3Value = 0x10803;
constexpr uint32_t kKind3Count = 0x108FF;
constexpr uint32_t kKind8Other = 0x1F800;
constexpr uint32_t kKind8Zero = 0x1F801;
constexpr uint32_t kKind9Value = 0x12629;
constexpr uint32_t kKind10Values = 0x1DC09;
constexpr uint32_t kNoticeValue = 0x10B00;
constexpr uint32_t kNoticeResume1 = 0x10B01;
constexpr uint32_t kNoticeResume3 = 0x10B03;
constexpr uint32_t kNoticeCount = 0x10BFF;

constexpr uint32_t kTypeTone = 1;
constexpr uint32_t kTypeAnnouncement = 2;
constexpr uint32_t kTypeKind3 = 3;
constexpr uint32_t kKind3Slot = 3;
constexpr uint32_t kPlayModeAlternate = 4;
constexpr uint32_t kCategoryNotice = 9;
constexpr uint32_t kToneQuick = 81;
constexpr uint32_t kToneLatch = 78;
constexpr uint32_t kToneKeepLevels = 98;
constexpr uint32_t kVolumeDefault = 6;
constexpr uint32_t kLevelDefault = 21;
constexpr uint32_t kLevelMax = 20;
constexpr uint32_t kAudioGapMs = 50;
constexpr uint32_t kKind10Count = 3;
constexpr uint16_t kNone = 0xFFFF;

// Category 1..11 -> announcement slot.
constexpr uint8_t kSlotOfCategory[12] = {0, 1, 2, 4, 13, 14, 12, 11, 6, 8, 10, 9};
// Segment frequency codes 0..11 -> Hz.
constexpr uint16_t kFrequencyOfCode[12] = {0, 3000, 5000, 8000, 10000, 15000, 20000, 6000, 8200, 9000, 11000, 12000};
// Tones a stop request ends; announcements always stop.
constexpr uint16_t kStoppableTones[] = {84, 86, 92, 93, 94, 48, 49, 53, 54, 55, 56, 64};
// Tones heard in quiet mode.
constexpr uint16_t kQuietTones[] = {81, 82, 34, 35};

struct PlayItem {
  uint32_t type;
  uint32_t category;
  uint32_t key;
  uint8_t active;
  uint32_t priority;
  AnnounceDoneFn doneFn;
  uint16_t callerValue;
  uint32_t mode;
  uint8_t resumable;
  uint16_t record;    // tone record (type 1) or announcement slot
  ToneStep* steps;    // heap, type 1 while current
};

struct AnnounceQueue {
  PlayItem current;
  PlayItem queue[TRK_ANNOUNCE_ENTRIES];
  uint16_t settings = TRK_ALERT_TONES_ON;
  uint8_t quiet;
  uint8_t suspended;
  uint8_t latch78;
  uint8_t somethingQueued;
  void (*suspendCallback)();
  SwTimer* suspendTimer;
  SwStartCount suspendStarts;
  AnnounceStartedFn started;
  AudioRequest lastRequest;
  AnnounceLevels lastLevels;
};
AnnounceQueue g;

// Requests ended unplayed because the codeplug was closed (counted, not
// logged: the user interface sends them at every start).
uint32_t g_closedDrops;

// What the CP task keeps (written only by the posted calls below).
uint8_t g_cpFlag;
uint32_t g_cpLevel;

// The audio completions run on the CP task: the value of the item each
// type is playing is kept for them when its request is queued.
uint16_t g_playingValue[4];

void AssertPers() {
  if (sys_CurrentContextId() != TASK_PERS) SYS_FATAL(sys_CurrentContextId(), 0);
}

uint32_t Read(uint32_t id, uint16_t record, uint32_t bits) { return cfg_Read(id, record, bits); }
uint16_t Count(uint32_t table) {
  (void)cfg_Read(kDefaultLevel, 0, 8);  // a closed database stops here
  return db_GetRecordCount(nullptr, table);
}

bool InList(uint32_t key, const uint16_t* list, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (list[i] == key) return true;
  }
  return false;
}

// ---- Settings ------------------------------------------------------------------------

uint32_t SelectionMode() { return (g.settings >> 6) & 3u; }
uint32_t LevelSelection() { return SelectionMode() == 2 ? (g.settings >> 11) & 3u : (g.settings >> 8) & 3u; }
bool SelectionEnable() {
  return SelectionMode() == 2 ? (g.settings & TRK_ALERT_TONES_ON) != 0 : (g.settings & TRK_ALERT_ENABLE2) != 0;
}

void CpFlagSet(void* args) { g_cpFlag = sys_ValueOf<uint8_t>(args); }
void CpLevelSet(void* args) { g_cpLevel = sys_ValueOf<uint32_t>(args); }

uint8_t MirrorValue() {
  return (g.settings & TRK_ALERT_RESTRICT_A) != 0 || g.quiet != 0 || (g.settings & TRK_ALERT_TONES_ON) == 0 ? 1 : 0;
}

// Every change of bits 13..15 or of the quiet byte is mirrored to the CP
// task.
void SetSettings(uint16_t settings) {
  constexpr uint16_t kMirrored = TRK_ALERT_RESTRICT_A | TRK_ALERT_RESTRICT_B | TRK_ALERT_TONES_ON;
  const bool changed = ((settings ^ g.settings) & kMirrored) != 0;
  g.settings = settings;
  if (changed) sys_PostValue(TASK_CP, CpFlagSet, MirrorValue());
}
void SetBit(uint16_t bit, bool on) { SetSettings(on ? g.settings | bit : g.settings & ~bit); }
void SetField(uint32_t shift, uint32_t value) {
  SetSettings(static_cast<uint16_t>((g.settings & ~(3u << shift)) | (value & 3u) << shift));
}

// ---- Items ---------------------------------------------------------------------------

// The audio service keeps reading a step list after it reported the item's
// end (a late segment report reads it again), so the list is not a heap
// block freed at the finish but this one buffer, rewritten only for the next
// tone, when the previous one has ended.
constexpr uint32_t kMaxSteps = 32;
ToneStep g_steps[kMaxSteps];

void FreeSteps(PlayItem& item) { item.steps = nullptr; }

// The tone record of a tone ID: the customised set first, then the default.
uint16_t ToneRecord(uint32_t toneId) {
  const uint16_t n = Count(kToneCount);
  constexpr uint32_t kSets[] = {1, 0};  // customised, default
  for (uint32_t set : kSets) {
    for (uint16_t r = 0; r < n; r++) {
      if (Read(kToneSet, r, 8) == set && Read(kToneId, r, 16) == toneId) return r;
    }
  }
  return kNone;
}

bool MayBeHeard(const PlayItem& item) {
  if (g.suspended != 0) return false;
  uint32_t a = 0, b = 0, e = 1;
  if (item.type == kTypeTone) {
    a = Read(kToneA, item.record, 1);
    b = Read(kToneB, item.record, 1);
    e = Read(kToneEnabled, item.record, 1);
    if (item.key == kToneLatch) g.latch78 = 1;
  } else {
    a = Read(kSlotA, item.record, 1);
    b = Read(kSlotB, item.record, 1);
  }
  const bool s = item.mode == kPlayModeAlternate ? SelectionEnable() : (g.settings & TRK_ALERT_TONES_ON) != 0;
  bool heard;
  if ((g.settings & TRK_ALERT_RESTRICT_A) != 0) {
    heard = s && a != 0 && e != 0;
  } else if ((g.settings & TRK_ALERT_RESTRICT_B) == 0) {
    heard = s && e != 0;
  } else {
    heard = s && b != 0 && e != 0;
  }
  if (g.latch78 != 0) return false;
  if (g.quiet != 0 && !(item.type == kTypeTone && InList(item.key, kQuietTones, 4))) return false;
  return heard;
}

uint32_t Level(uint32_t field) { return (field * 25 + 1) / 2; }  // round(field x 12.5)

// The level pair goes to the audio service's level setting as its 12-byte
// record: u32 word (0 for level selection 1, else 1), u32 level, byte 10 the
// volume step.
void ApplyLevels(const PlayItem& item) {
  if (item.type == kTypeTone && item.key == kToneKeepLevels) return;
  const uint32_t selection = LevelSelection();
  const uint32_t defaultVolume = Read(selection == 1 ? kDefaultVolume1 : kDefaultVolume0, 0, 8);
  uint32_t volume = kVolumeDefault;
  uint32_t levelField = Read(kDefaultLevel, 0, 8);
  if (item.type == kTypeTone) {
    volume = Read(selection == 1 ? kToneVolume1 : kToneVolume0, item.record, 8);
    const uint32_t own = Read(kToneLevel, item.record, 8);
    if (own > kLevelMax && own != kLevelDefault) log_Error(TRK_LOG_ANNOUNCE_LEVEL, HAL_HERE(), own, item.key);
    if (own != kLevelDefault) levelField = own;
  }
  if (volume == kVolumeDefault) volume = defaultVolume;
  const uint32_t level = Level(levelField);
  const uint32_t word = selection == 1 ? 0 : 1;
  uint8_t record[12] = {};
  sys_PutBe32(record, word);
  sys_PutBe32(record + 4, level);
  record[10] = static_cast<uint8_t>(volume);
  ioapas_SetToneLevel(record);
  g.lastLevels = {word, volume, level};
  sys_PostValue(TASK_CP, CpLevelSet, level);
}

// ---- Audio completions (CP task) -------------------------------------------------------

void SendEnd(uint16_t value, uint32_t status, uint32_t type) {
  uint8_t m[24] = {};
  const TaskMessage head = {sizeof m, TRK_MSG_ANNOUNCE_END, 0};
  std::memcpy(m, &head, sizeof head);
  m[8] = sys_LocalNodeId();
  m[10] = sys_LocalNodeId();
  sys_PutBe16(m + 12, value);
  sys_PutBe32(m + 16, status);
  sys_PutBe32(m + 20, type);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

uint32_t MapStatus(const uint32_t* status) { return *status <= 7 ? *status : 255; }
void ToneDone(const uint32_t* s) { SendEnd(g_playingValue[1], MapStatus(s), kTypeTone); }
void AnnouncementDone(const uint32_t* s) { SendEnd(g_playingValue[2], MapStatus(s), kTypeAnnouncement); }
void Kind3Done(const uint32_t* s) { SendEnd(g_playingValue[3], MapStatus(s), kTypeKind3); }
constexpr AudioDoneFn kCompletion[4] = {nullptr, ToneDone, AnnouncementDone, Kind3Done};

// ---- Queue ---------------------------------------------------------------------------

// The queue kick. Its message 0x2000 is not routed to the queue by the
// PERS hub yet (its indexed step takes the id as its own index 0), so the
// kick is posted as the deferred call the message would end in.
void KickPosted(void*) { trk_AnnounceProcess(); }
void Kick() { sys_PostCallNoArgs(TASK_PERS, KickPosted); }

void RecomputeQueued() {
  g.somethingQueued = 0;
  for (const PlayItem& e : g.queue) {
    if (e.active != 0 && e.key != 0) g.somethingQueued = 1;
  }
}

void ClearQueue() {
  for (PlayItem& e : g.queue) e = {};
  g.somethingQueued = 0;
}

void StopAudio() { ioapas_AbortAudioRequests(nullptr); }

// Builds the tone's segment list; null when its records cannot be played.
ToneStep* BuildSteps(uint16_t record) {
  const uint32_t first = Read(kToneFirstSegment, record, 16);
  const uint32_t n = Read(kToneSegments, record, 8);
  const uint16_t have = Count(kSegmentCount);
  if (n == 0 || n > kMaxSteps || first + n > have) {
    log_Error(TRK_LOG_ANNOUNCE_SEGMENTS, HAL_HERE(), first, n);
    return nullptr;
  }
  ToneStep* steps = g_steps;
  for (uint32_t i = 0; i < n; i++) {
    const auto r = static_cast<uint16_t>(first + i);
    const uint32_t a = Read(kSegmentFreqA, r, 8);
    const uint32_t b = Read(kSegmentFreqB, r, 8);
    if (a >= 12 || b >= 12) {
      log_Error(TRK_LOG_ANNOUNCE_SEGMENTS, HAL_HERE(), r, a << 8 | b);
      return nullptr;
    }
    steps[i] = {static_cast<uint16_t>(Read(kSegmentPattern, r, 16)), static_cast<uint8_t>(Read(kSegmentBits, r, 8)),
                kFrequencyOfCode[a], kFrequencyOfCode[b], static_cast<uint16_t>(Read(kSegmentBitMs, r, 16)),
                static_cast<uint8_t>(i == 0 ? n - 1 : 0)};
  }
  return steps;
}

void EndItem(PlayItem item) {
  if (item.key == 0) return;
  if (item.resumable != 0 && MayBeHeard(item)) {
    trk_AnnounceQueue(item.type, item.category, item.key, item.doneFn, item.callerValue, 0);
    return;
  }
  if (item.doneFn != nullptr) item.doneFn(item.key, item.type, item.callerValue);
}

void SuspendCheck() {
  if (g.current.active != 0 || g.suspendCallback == nullptr) return;
  g.suspended = 1;
  void (*cb)() = g.suspendCallback;
  g.suspendCallback = nullptr;
  cb();
}

void FinishCurrent() {
  PlayItem item = g.current;
  FreeSteps(g.current);
  g.current = {};
  RecomputeQueued();
  item.steps = nullptr;
  EndItem(item);
  if (g.suspended != 0 || g.suspendCallback != nullptr) SuspendCheck();
}

// Starts the current item; false when it ended at once.
bool Start(PlayItem& item) {
  AudioRequest r{};
  r.kind = item.type;
  r.callback = item.type <= 3 ? kCompletion[item.type] : nullptr;
  r.gap_ms = kAudioGapMs;
  if (item.type == kTypeTone) {
    item.steps = BuildSteps(item.record);
    if (item.steps == nullptr) return false;
    r.param.tones = item.steps;
    r.flags = item.key == kToneQuick ? 1 : 0;
  } else {
    r.param.slot = item.type == kTypeAnnouncement ? static_cast<uint16_t>(item.key >> 16) : 0;
  }
  if (!MayBeHeard(item)) return false;
  ApplyLevels(item);
  g_playingValue[item.type <= 3 ? item.type : 0] = item.callerValue;
  g.lastRequest = r;
  if (ioapas_QueueAudioRequests(1, &r) != AUD_QUEUE_OK) return false;
  if (g.started != nullptr) g.started(item.type, item.type == kTypeTone ? item.key : item.key >> 16, item.category);
  return true;
}

int Best() {
  int best = -1;
  for (uint32_t i = 0; i < TRK_ANNOUNCE_ENTRIES; i++) {
    if (g.queue[i].active != 0 && (best < 0 || g.queue[i].priority > g.queue[best].priority)) best = static_cast<int>(i);
  }
  return best;
}

// ---- 0x1CA0 --------------------------------------------------------------------------

void RequestDone(uint32_t, uint32_t type, uint16_t value) { SendEnd(value, TRK_ANNOUNCE_REQUEST_DONE, type); }

// Record m - 1 (or m) of a table with count records; 0xFFFF when outside.
uint16_t RecordOf(uint32_t m, uint32_t countField, bool minusOne) {
  if (minusOne && m == 0) return kNone;
  const uint32_t r = minusOne ? m - 1 : m;
  return r < Count(countField) ? static_cast<uint16_t>(r) : kNone;
}

uint32_t ZoneChannelValue(uint16_t o, uint16_t m) {
  if (m == kNone) return 0;
  const uint16_t entry = cfg_FindZoneChannelEntry(o, m, false);
  if (entry != CFG_NONE) {
    const uint16_t channel = cfg_GetEntryChannel(entry);
    const uint32_t v = channel != CFG_NONE ? Read(kChannelAnnouncement, channel, 16) : 0;
    if (v != 0) return v;
  }
  const uint16_t list = cfg_FindSorted(kZoneListZone, o, kZoneListNumber, m);
  return list != CFG_NONE ? Read(kZoneListAnnouncement, list, 16) : 0;
}

// The value a 0x1CA0 request names. m comes from any sender: a record or
// element outside its table resolves to 0 instead of reading beyond it.
uint32_t Resolve(uint32_t type, uint32_t kind, uint16_t m, uint16_t o) {
  if (type == kTypeKind3) return m;
  if (type == kTypeTone) return mmi_IndicationValue(m);
  if (type != kTypeAnnouncement) return 0;
  uint16_t r = kNone;
  switch (kind) {
    case 1: return ZoneChannelValue(o, m);
    case 2: r = RecordOf(m, kKind2Count, true); return r != kNone ? Read(kKind2Value, r, 16) : 0;
    case 3: r = RecordOf(m, kKind3Count, true); return r != kNone ? Read(kKind3Value, r, 16) : 0;
    case 8:
      if (m != 49) return 0;
      return Read(o != 0 ? kKind8Other : kKind8Zero, 0, 16);
    case 9: return Read(kKind9Value, 0, 16);
    case 10: {
      if (m == 0 || m > kKind10Count) return 0;
      uint16_t values[kKind10Count] = {};
      const uint16_t n = db_ReadArray(nullptr, kKind10Values, 0, kKind10Count, DB_ARRAY_U16, values, 0);
      return m <= n ? values[m - 1] : 0;
    }
    case 11: r = RecordOf(m, kNoticeCount, false); return r != kNone ? Read(kNoticeValue, r, 16) : 0;
    default: return 0;
  }
}

void SuspendExpired(void* args);
void SuspendFired(uint32_t*) { sys_PostValue(TASK_PERS, SuspendExpired, sys_StartCountNow(&g.suspendStarts)); }
void SuspendExpired(void* args) {
  if (!sys_StartCountCurrent(&g.suspendStarts, sys_ValueOf<uint32_t>(args))) return;
  if (g.current.active != 0) {
    g.suspended = 1;
    sys_StartCountBump(&g.suspendStarts);
    sys_TimerStart(g.suspendTimer, TRK_ANNOUNCE_SUSPEND_STEP_MS);
    return;
  }
  SuspendCheck();
}

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }
uint32_t W(const TaskMessage* m, uint32_t at) { return m->size >= at + 4 ? sys_GetBe32(Bytes(m) + at) : 0; }
uint16_t H(const TaskMessage* m, uint32_t at) { return m->size >= at + 2 ? sys_GetBe16(Bytes(m) + at) : 0; }
uint8_t B(const TaskMessage* m, uint32_t at) { return m->size > at ? Bytes(m)[at] : 0; }

}  // namespace

/// Requests ///

void trk_AnnounceQueue(uint32_t type, uint32_t category, uint32_t key, AnnounceDoneFn doneFn, uint16_t callerValue,
                       uint32_t) {
  AssertPers();
  if (g.suspended != 0) return;
  // Indications can ask for tones before the codeplug is open (start-up, a
  // test radio without one): the request ends unplayed instead of stopping
  // the radio.
  if (!db_IsInstanceOpen(1)) {
    g_closedDrops++;
    if (doneFn != nullptr) doneFn(key, type, callerValue);
    return;
  }
  PlayItem item{type, category, key, 1, 1, doneFn, callerValue, 0, 0, 0, nullptr};
  if (type == kTypeTone) {
    item.record = ToneRecord(key);
    if (item.record == kNone) return;
    item.priority = Read(kTonePriority, item.record, 16);
    item.mode = Read(kToneMode, item.record, 16);
    item.resumable = static_cast<uint8_t>(Read(kToneResumable, item.record, 1));
    if (item.mode == kPlayModeAlternate && g.current.active != 0) return;
    if (key == kToneQuick) {
      ClearQueue();
      trk_AnnounceStopCurrent();
    }
  } else if (type == kTypeAnnouncement || type == kTypeKind3) {
    item.record = type == kTypeKind3 ? kKind3Slot : (category < 12 ? kSlotOfCategory[category] : 0);
    item.priority = Read(kSlotPriority, item.record, 16);
    item.mode = Read(kSlotMode, item.record, 16);
    item.resumable = static_cast<uint8_t>(Read(kSlotResumable, item.record, 1));
    if (type == kTypeAnnouncement && category == kCategoryNotice && callerValue < Count(kNoticeCount) &&
        (Read(kNoticeResume1, callerValue, 1) != 0 || Read(kNoticeResume3, callerValue, 16) != 0)) {
      item.resumable = 1;
    }
  }
  PlayItem* slot = nullptr;
  for (PlayItem& e : g.queue) {
    if (e.active == 0) {
      slot = &e;
      break;
    }
  }
  if (slot == nullptr) {
    PlayItem* lowest = &g.queue[0];
    for (PlayItem& e : g.queue) {
      if (e.priority < lowest->priority) lowest = &e;
    }
    if (item.priority <= lowest->priority) return;
    slot = lowest;
  }
  *slot = item;
  if (key != 0) g.somethingQueued = 1;
  Kick();
}

void trk_AnnounceTone(uint32_t toneId, AnnounceDoneFn doneFn, uint16_t value, uint32_t flag) {
  trk_AnnounceRequest(kTypeTone, 0, toneId, doneFn, value, flag);
}

void trk_AnnounceRequest(uint32_t type, uint32_t category, uint32_t key, AnnounceDoneFn doneFn, uint16_t value,
                         uint32_t flag) {
  if (key == 0) {
    if (doneFn != nullptr) doneFn(0, type, value);
    return;
  }
  trk_AnnounceQueue(type, category, key, doneFn, value, flag);
}

void trk_AnnounceCancel(uint32_t type, uint32_t key) {
  for (PlayItem& e : g.queue) {
    if (e.active != 0 && e.type == type && e.key == key) e = {};
  }
  RecomputeQueued();
  if (g.current.active != 0 && g.current.type == type && g.current.key == key) trk_AnnounceStopCurrent();
}

void trk_AnnounceStopCurrent() {
  if (g.current.active == 0) return;
  g.current.resumable = 0;
  if (g.current.type == kTypeTone && !InList(g.current.key, kStoppableTones, sizeof kStoppableTones / 2)) return;
  StopAudio();
}

void trk_AnnounceStopAll() {
  ClearQueue();
  trk_AnnounceStopCurrent();
}

void trk_AnnounceProcess() {
  AssertPers();
  int best = Best();
  if (best >= 0 && g.current.active != 0 && g.queue[best].priority > g.current.priority &&
      g.current.resumable != 0) {
    StopAudio();
  }
  while ((best = Best()) >= 0 && g.current.active == 0) {
    g.current = g.queue[best];
    g.queue[best] = {};
    if (!Start(g.current)) FinishCurrent();
  }
}

void trk_AnnounceFinish(const TaskMessage* m) {
  if (W(m, 16) == TRK_ANNOUNCE_REQUEST_DONE) return;
  if (g.current.active != 0) FinishCurrent();
  trk_AnnounceProcess();
}

void trk_AnnounceSuspend(const AnnounceSuspendRequest* request) {
  g.suspendCallback = request->callback;
  if (request->immediate != 0) {
    trk_AnnounceStopCurrent();
    g.suspended = 1;
    SuspendCheck();
    return;
  }
  if (g.suspendTimer == nullptr) g.suspendTimer = sys_TimerCreateArg(SuspendFired, 0);
  sys_StartCountBump(&g.suspendStarts);
  sys_TimerStart(g.suspendTimer, TRK_ANNOUNCE_SUSPEND_STEP_MS);
}

void trk_AnnounceClearLatch() { g.latch78 = 0; }
void trk_AnnounceSetStartedObserver(AnnounceStartedFn fn) { g.started = fn; }

// The CP task routes 0x1874 only in its trunking (alternate) state and stops
// the radio on an unrouted id in the others, so the event goes only there.
void trk_NotifySelectionIfUnset(uint32_t a, uint32_t b) {
  if ((a == 0 || b == 0) && cp_CpStateGet() == CP_STATE_ALTERNATE) {
    sys_SendEvent(TASK_CP, TRK_EVT_SELECTION_UNSET, 0);
  }
}

void trk_AnnounceStart() {
  ClearQueue();
  g.suspended = 0;
  g.latch78 = 0;
  g.suspendCallback = nullptr;
}

/// Messages ///

// 0x1CA0 {12 u32 type, 16 u32 kind, 20 u16 m, 22 u16 o, 24 u32 action}.
void trk_AnnounceMessage1CA0(const TaskMessage* m) {
  const uint32_t type = W(m, UI_NOTICE_AT_CATEGORY);
  const uint32_t kind = W(m, UI_NOTICE_AT_TYPE);
  const uint32_t action = W(m, UI_NOTICE_AT_FORCED);
  if (action == 2) return trk_AnnounceStopAll();
  if (action > 1) return;
  // The user interface reports its indications and states from its start,
  // before the codeplug may be open: such a request ends unplayed.
  if (!db_IsInstanceOpen(1)) {
    g_closedDrops++;
    if (action == 0) RequestDone(0, type, 0);
    return;
  }
  const uint32_t value = Resolve(type, kind, H(m, UI_NOTICE_AT_FIRST), H(m, UI_NOTICE_AT_SECOND));
  const uint32_t key = type == kTypeTone ? value : value << 16;
  if (action == 1) {
    if (value != 0) trk_AnnounceCancel(type, key);
    return;
  }
  trk_AnnounceRequest(type, kind, key, RequestDone, static_cast<uint16_t>(value), 1);
}

void trk_AnnounceMessage1CA1(const TaskMessage* m) {
  const uint32_t command = W(m, UI_SETTING_NOTICE_AT_CODE);
  switch (command) {
    case 0: case 1: SetBit(TRK_ALERT_RESTRICT_A, command == 0); return;
    case 2: case 3: SetBit(TRK_ALERT_RESTRICT_B, command == 2); return;
    case 4: SetBit(TRK_ALERT_TONES_ON, true); return;
    case 5:
      SetBit(TRK_ALERT_TONES_ON, false);
      trk_AnnounceStopAll();
      return;
    case 6: case 7: SetBit(TRK_ALERT_ENABLE2, command == 6); return;
    case 8: case 9:
      SetField(8, command - 8);
      if (g.current.active != 0) ApplyLevels(g.current);
      return;
    case 10: case 11:
      SetField(11, command - 10);
      if (SelectionMode() == 2) SetField(8, command - 10);
      if (g.current.active != 0) ApplyLevels(g.current);
      return;
    default:
      log_Error(TRK_LOG_ANNOUNCE_COMMAND, HAL_HERE(), command, 0);
      return;
  }
}

// 0x1C6E, a head's report (messages/pers.h): tones on, enable 2, restricted
// B, selection mode, restricted A, level selection.
void trk_AnnounceMessage1C6E(const TaskMessage* m) {
  if (B(m, HEAD_REPORT_AT_TONES) != 0) {
    SetBit(TRK_ALERT_TONES_ON, true);
  } else {
    SetBit(TRK_ALERT_TONES_ON, false);
    trk_AnnounceStopAll();
  }
  SetBit(TRK_ALERT_ENABLE2, W(m, HEAD_REPORT_AT_ENABLE2) != 0);
  SetBit(TRK_ALERT_RESTRICT_B, B(m, HEAD_REPORT_AT_RESTRICT_B) != 0);
  SetBit(TRK_ALERT_RESTRICT_A, B(m, HEAD_REPORT_AT_RESTRICT_A) != 0);
  const uint32_t mode = W(m, HEAD_REPORT_AT_MODE);
  if (mode <= 2) SetField(6, mode);
  if (mode == 1) SetField(8, 1);
  if (mode == 0) SetField(8, 0);
  const uint32_t level = B(m, HEAD_REPORT_AT_LEVEL) != 0 ? 1 : 0;
  SetField(11, level);
  if (SelectionMode() == 2) SetField(8, level);
}

void trk_AnnounceSetQuiet(uint8_t value) {
  const bool changed = value != g.quiet;
  g.quiet = value;
  if (changed) sys_PostValue(TASK_CP, CpFlagSet, MirrorValue());
}

void zone_Event2000(TaskMessage*) { trk_AnnounceProcess(); }
void zone_Message1CA2(TaskMessage* m) { trk_AnnounceFinish(m); }

uint8_t trk_AnnounceCpFlag() { return g_cpFlag; }
uint32_t trk_AnnounceCpLevel() { return g_cpLevel; }

/// Test support ///

AnnounceView trk_AnnounceView() {
  uint32_t queued = 0;
  for (const PlayItem& e : g.queue) queued += e.active != 0 ? 1 : 0;
  return {g.settings,    g.quiet,          g.suspended, g.latch78, queued, g.current.active != 0 ? g.current.type : 0,
          g.current.key, g.current.record, g_closedDrops};
}

void trk_AnnouncePowerUp() {
  g = {};
  g_cpFlag = 0;
  g_cpLevel = 0;
}

void trk_AnnounceTestReset() {
  FreeSteps(g.current);
  if (g.suspendTimer != nullptr) sys_TimerDelete(&g.suspendTimer);
  g = {};
  g_cpFlag = 0;
  g_cpLevel = 0;
}

void trk_AnnounceTestSetSettings(uint16_t settings) { g.settings = settings; }
AnnounceLevels trk_AnnounceLastLevels() { return g.lastLevels; }
const AudioRequest* trk_AnnounceLastAudioRequest() { return &g.lastRequest; }

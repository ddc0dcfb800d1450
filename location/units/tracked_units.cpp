#include "location/units/tracked_units.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "calls/channel_selection.h"
#include "messages/pers.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "drivers/rtc.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_fix.h"
#include "location/units/received_positions.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "trunking/identity_texts.h"
#include "trunking/trk_channel_context.h"

namespace {

constexpr uint32_t kIdMax = 0xFFFFFE;
constexpr uint32_t kRecent = 3;
constexpr uint32_t kAnswerMax = 511;
constexpr uint32_t kSourceAt = 8;     // 0x2C41's source record
constexpr uint32_t kStateAt = 8 + 36;
constexpr uint32_t kNoticeTextAt = 50;
constexpr uint32_t kRequestBytes = LOCATION_REQUEST_AT_TEXT;  // 0x1CFD through the text length
constexpr uint32_t kRequestTextMax = LOCATION_REQUEST_TEXT_MAX;

struct Recent {
  bool inUse;
  uint32_t id;
  char name[LOC_UNIT_NAME_MAX + 1];
  char* text;
};

struct Units {
  TrackedUnitRecord unit[LOC_UNITS];
  uint32_t watch[LOC_WATCH_MAX];
  uint32_t watchCount;
  uint32_t watchLimit;
  uint32_t indexLimit;
  uint32_t minimumAge;
  Recent recent[kRecent];
  uint32_t recentNext;
  uint32_t target;
  uint32_t shown;
  SwTimer* locate;
  SwStartCount locateCount;
  char* answer;
  bool answerRequested;
};
Units g_u;

uint32_t NowSeconds() { return static_cast<uint32_t>(sys_NowMs() / 1000); }

// ---- Entries -----------------------------------------------------------------------

void ClearEntry(TrackedUnitRecord* e) {
  sys_Free(e->text);
  *e = TrackedUnitRecord{};
  e->state = LOC_UNIT_CLEARED;
}

char* CopyText(const char* text) {
  const size_t n = strnlen(text, LOC_UNIT_TEXT_MAX);
  auto* c = static_cast<char*>(sys_Malloc(static_cast<uint32_t>(n + 1)));
  if (c == nullptr) return nullptr;
  std::memcpy(c, text, n);
  c[n] = '\0';
  return c;
}

uint32_t FindById(uint32_t id) {
  for (uint32_t i = 0; i < LOC_UNITS; i++)
    if (g_u.unit[i].inUse != 0 && g_u.unit[i].id == id) return i;
  return LOC_UNITS;
}

// The entry for id: its own, else the first free one, else the not-watched
// one received longest ago.
uint32_t EntryFor(uint32_t id) {
  uint32_t e = FindById(id);
  if (e < LOC_UNITS) return e;
  for (uint32_t i = 0; i < LOC_UNITS; i++)
    if (g_u.unit[i].inUse == 0) return i;
  for (uint32_t i = 0; i < LOC_UNITS; i++) {
    const TrackedUnitRecord& u = g_u.unit[i];
    if (loc_WatchListContains(u.id)) continue;
    if (e == LOC_UNITS || u.receiveTime < g_u.unit[e].receiveTime) e = i;
  }
  return e;
}

// Takes an entry for id (an id already there keeps its entry and text).
uint32_t TakeEntry(uint32_t id) {
  const uint32_t e = EntryFor(id);
  if (e >= LOC_UNITS) return e;
  TrackedUnitRecord& u = g_u.unit[e];
  if (u.inUse != 0 && u.id == id) return e;
  ClearEntry(&u);
  u.inUse = 1;
  u.id = id;
  return e;
}

// ---- Messages ------------------------------------------------------------------------

uint8_t* NewMessage(uint16_t id, uint32_t size) {
  auto* b = static_cast<uint8_t*>(sys_Malloc(size));
  if (b == nullptr) return nullptr;
  std::memset(b, 0, size);
  *reinterpret_cast<TaskMessage*>(b) = {static_cast<uint16_t>(size), id, MSG_KIND_HEAP_BUILT};
  b[8] = sys_LocalNodeId();
  b[9] = sys_LocalPortId();
  b[10] = sys_LocalNodeId();
  b[11] = sys_LocalPortId();
  return b;
}

void Send(uint8_t* b) {
  if (b == nullptr) return;
  auto* m = reinterpret_cast<TaskMessage*>(b);
  sys_SendMessage(TASK_PERS, m->id, m);
}

void PostStatus(uint32_t code, uint8_t argument) {
  uint8_t* b = NewMessage(LOC_MSG_UNIT_STATUS, LOC_UNIT_STATUS_BYTES);
  if (b == nullptr) return;
  sys_PutBe32(b + 12, code);
  b[16] = argument;
  Send(b);
}

void PostByte(uint16_t id, uint8_t value) {
  uint8_t* b = NewMessage(id, LOC_UNITS_NOTICE_BYTES);
  if (b == nullptr) return;
  b[LOC_UNITS_NOTICE_AT_VALUE] = value;
  Send(b);
}

// ---- The watch list ------------------------------------------------------------------

void WatchSave(bool added) {
  uint8_t b[LOC_WATCH_LIST_BYTES] = {};
  for (uint32_t i = 0; i < LOC_WATCH_MAX; i++) sys_PutBe32(b + 4 * i, i < g_u.watchCount ? g_u.watch[i] : 0);
  if (nv_BeginUpdate()) {
    nv_Write(LOC_NV_WATCH_LIST, b, sizeof b);
    nv_EndUpdate(nullptr);
  } else {
    log_Error(LOC_LOG_UNITS_NV, HAL_HERE(), 0, 0);
  }
  PostByte(LOC_MSG_WATCH_CHANGED, added ? 1 : 0);
}

void WatchInsertFront(uint32_t id) {
  for (uint32_t i = g_u.watchCount; i > 0; i--) g_u.watch[i] = g_u.watch[i - 1];
  g_u.watch[0] = id;
  g_u.watchCount++;
}

bool WatchRemove(uint32_t id) {
  for (uint32_t i = 0; i < g_u.watchCount; i++) {
    if (g_u.watch[i] != id) continue;
    for (uint32_t k = i + 1; k < g_u.watchCount; k++) g_u.watch[k - 1] = g_u.watch[k];
    g_u.watch[--g_u.watchCount] = 0;
    return true;
  }
  return false;
}

uint32_t LimitField(uint32_t field) {
  if (!db_IsInstanceOpen(1) || !db_FieldExists(nullptr, field, 0)) return LOC_WATCH_MAX;
  const uint32_t v = db_ReadField(nullptr, field, 0, 0, 8, 0, 0);
  return v > LOC_WATCH_MAX ? LOC_WATCH_MAX : v;
}

// ---- Display texts ---------------------------------------------------------------------

// "name\nid", or the id alone when the unit has no name or its name is its
// id; at most size - 1 characters.
uint32_t DisplayText(const TrackedUnitRecord& u, char* out, uint32_t size) {
  if (size == 0) return 0;
  char id[12];
  (void)std::snprintf(id, sizeof id, "%u", static_cast<unsigned>(u.id));
  const char* name = u.name;
  int n = 0;
  if (name[0] == '\0' || std::strcmp(name, id) == 0) {
    n = std::snprintf(out, size, "%s", id);
  } else {
    n = std::snprintf(out, size, "%s\n%s", name, id);
  }
  if (n < 0) n = 0;
  return static_cast<uint32_t>(n) < size ? static_cast<uint32_t>(n) : size - 1;
}

// ---- The position message ----------------------------------------------------------------

bool NetworkShowsUnits() {
  if (!db_IsInstanceOpen(1)) return false;
  const uint16_t network = trk_GetCurrentNetworkIndex();
  if (!db_FieldExists(nullptr, LOC_FIELD_NET_UNIT_VIEW, network)) return false;
  return db_ReadField(nullptr, LOC_FIELD_NET_UNIT_VIEW, network, 0, 16, 0, 0) != 0;
}

void SendPosition(uint32_t kind, uint32_t entry) {
  if (entry >= LOC_UNITS) return;
  const TrackedUnitRecord& u = g_u.unit[entry];
  loc_UnitPositionSend(kind, entry, u.text, u.receiveTime);
}

// ---- The locate timer ------------------------------------------------------------------

void LocateStop() {
  (void)sys_StartCountBump(&g_u.locateCount);
  if (g_u.locate != nullptr) sys_TimerDelete(&g_u.locate);
  g_u.target = LOC_NO_TARGET;
}

void LocateTick() {
  if (g_u.target == LOC_NO_TARGET) return LocateStop();
  const uint32_t e = FindById(g_u.target);
  if (e < LOC_UNITS) SendPosition(12, e);
}

void LocateExpired() {
  sys_PostValue(
      TASK_PERS,
      [](void* a) {
        if (sys_StartCountCurrent(&g_u.locateCount, sys_ValueOf<uint32_t>(a))) LocateTick();
      },
      sys_StartCountNow(&g_u.locateCount));
}

void LocateStart(uint32_t id) {
  g_u.target = id;
  g_u.shown = id;
  g_u.answerRequested = true;
  if (g_u.locate == nullptr) g_u.locate = sys_TimerCreate(LocateExpired);
  (void)sys_StartCountBump(&g_u.locateCount);
  if (g_u.locate != nullptr) sys_TimerStartPeriodic(g_u.locate, LOC_LOCATE_PERIOD_MS);
  const uint32_t e = FindById(id);
  if (e < LOC_UNITS) SendPosition(12, e);
}

// ---- Requests -----------------------------------------------------------------------------

void Add(uint32_t kind, uint32_t value, const char* name) {
  uint32_t id = 0;
  const uint32_t code = loc_UnitWatchCheckNamed(kind, value, name, &id);
  if (code != LOC_WATCH_OK) return PostStatus(LOC_UNIT_NOT_ADDED, static_cast<uint8_t>(code));
  WatchInsertFront(id);
  const uint32_t e = TakeEntry(id);
  if (e < LOC_UNITS && name != nullptr && name[0] != '\0' && g_u.unit[e].name[0] == '\0')
    std::memcpy(g_u.unit[e].name, name, strnlen(name, LOC_UNIT_NAME_MAX));
  WatchSave(true);
  PostStatus(LOC_UNIT_ADDED, 0);
}

void SendList() {
  uint8_t* b = NewMessage(LOC_MSG_UNIT_LIST, LOC_UNIT_LIST_BYTES);
  if (b == nullptr) return;
  sys_PutBe32(b + LOC_UNIT_LIST_AT_KIND, 1);
  sys_PutBe32(b + LOC_UNIT_LIST_AT_SUB, 2);
  uint32_t n = 0;
  for (uint32_t i = 0; i < LOC_UNITS && n < LOC_WATCH_MAX; i++) {
    const TrackedUnitRecord& u = g_u.unit[i];
    if (u.inUse == 0) break;
    if (u.text == nullptr || !loc_WatchListContains(u.id)) continue;
    loc_UnitRecordPut(b + LOC_UNIT_LIST_AT_RECORDS + n * LOC_UNIT_RECORD_BYTES, u);
    n++;
  }
  Send(b);
}

void StoreRecent(uint32_t id) {
  const uint32_t e = FindById(id);
  if (e >= LOC_UNITS || g_u.unit[e].text == nullptr) return;
  if (NowSeconds() - g_u.unit[e].receiveTime >= LOC_RECENT_TEXT_S) return;
  LocReceivedSender s{};
  s.id = id;
  s.nameLength = static_cast<uint8_t>(strnlen(g_u.unit[e].name, LOC_RECEIVED_NAME_MAX));
  std::memcpy(s.name, g_u.unit[e].name, s.nameLength);
  loc_ReceivedPositionStore(&s, g_u.unit[e].text, false);
}

void Request(uint32_t kind, uint32_t value, const char* text) {
  switch (kind) {
    case 0:
      return Add(8, value, nullptr);
    case 2:
      if (value < LOC_WATCH_MAX && g_u.unit[value].inUse != 0) {
        ClearEntry(&g_u.unit[value]);
        PostByte(LOC_MSG_UNITS_CHANGED, 1);
      }
      return;
    case 5:
      return SendList();
    case 6:
      if (value == LOC_NO_ENTRY) return;
      if (value >= LOC_UNITS || g_u.unit[value].inUse == 0) {
        return log_Error(LOC_LOG_UNITS_INDEX, HAL_HERE(), kind, value);
      }
      return LocateStart(g_u.unit[value].id);
    case 7:
      return LocateStop();
    case 8:
      return Add(8, value, text);
    case 10:
      return Add(10, value, nullptr);
    case 9:
      if (value < LOC_UNITS && g_u.unit[value].inUse != 0 && WatchRemove(g_u.unit[value].id)) {
        WatchSave(false);
        return PostStatus(LOC_UNIT_REMOVED, 0);
      }
      return PostStatus(LOC_UNIT_NOT_REMOVED, 5);
    case 11:
      return loc_UnitShowIfDue(3, value);
    case 12:
      return LocateStart(value);
    case 13:
      return StoreRecent(value);
    default:
      return;
  }
}

// ---- The answer text and the recent texts ------------------------------------------------

void AnswerTake(const char* text) {
  const size_t add = strnlen(text, LOC_UNIT_TEXT_MAX);
  const size_t have = g_u.answer != nullptr && !g_u.answerRequested ? std::strlen(g_u.answer) : 0;
  const size_t n = have + add > kAnswerMax ? kAnswerMax : have + add;
  auto* c = static_cast<char*>(sys_Malloc(static_cast<uint32_t>(n + 1)));
  if (c == nullptr) return;
  if (have != 0) std::memcpy(c, g_u.answer, have);
  std::memcpy(c + have, text, n - have);
  c[n] = '\0';
  sys_Free(g_u.answer);
  g_u.answer = c;
  g_u.answerRequested = false;
}

void RecentTake(const TrackedUnitRecord& u) {
  uint32_t slot = kRecent;
  for (uint32_t i = 0; i < kRecent; i++)
    if (g_u.recent[i].inUse && g_u.recent[i].id == u.id) slot = i;
  if (slot == kRecent) {
    slot = g_u.recentNext;
    g_u.recentNext = (g_u.recentNext + 1) % kRecent;
  }
  Recent& r = g_u.recent[slot];
  sys_Free(r.text);
  r = Recent{};
  r.inUse = true;
  r.id = u.id;
  std::memcpy(r.name, u.name, sizeof r.name);
  r.text = u.text != nullptr ? CopyText(u.text) : nullptr;
}

uint32_t FixTime() {
  struct tm t{};
  if (!gps_UtcTimeGet(&t)) return 0;
  const int64_t s = io_RtcMakeTime(&t);
  return s < 0 ? 0 : static_cast<uint32_t>(s);
}

bool Fits(const TaskMessage* m, uint32_t size) {
  if (m != nullptr && m->size >= size) return true;
  log_Error(LOC_LOG_UNITS_SHORT, HAL_HERE(), m != nullptr ? m->id : 0, m != nullptr ? m->size : 0);
  return false;
}

// The list's n-th entry: LOC_UNITS when there is none.
uint32_t NthEntry(uint32_t listKind, uint32_t index) {
  if (listKind == LOC_LIST_WATCHED) return index < g_u.watchCount ? FindById(g_u.watch[index]) : LOC_UNITS;
  uint32_t n = 0;
  for (uint32_t i = 0; i < LOC_UNITS; i++) {
    const TrackedUnitRecord& u = g_u.unit[i];
    if (u.inUse == 0) continue;
    if (listKind == LOC_LIST_NOT_WATCHED && loc_WatchListContains(u.id)) continue;
    if (n++ == index) return i;
  }
  return LOC_UNITS;
}

uint16_t ListCount(uint32_t listKind) {
  uint16_t n = 0;
  while (n < LOC_UNITS && NthEntry(listKind, n) < LOC_UNITS) n++;
  return n;
}

void ListItem(uint32_t listKind, uint16_t index, uint8_t max_len, char* text, uint8_t* len, uint8_t* icon,
              uint32_t* value) {
  *len = 0;
  *icon = 0;
  *value = 0;
  if (max_len != 0) text[0] = '\0';
  const uint32_t e = NthEntry(listKind, index);
  if (e >= LOC_UNITS) {
    // The list changed after it was counted: an empty item, not a stop.
    if (listKind != LOC_LIST_WATCHED || index != 0) log_Error(LOC_LOG_UNITS_INDEX, HAL_HERE(), listKind, index);
    return;
  }
  const TrackedUnitRecord& u = g_u.unit[e];
  *len = static_cast<uint8_t>(DisplayText(u, text, max_len));
  *icon = u.text != nullptr ? 1 : 0;
  *value = u.id;
}

}  // namespace

// ---- Start and notices ---------------------------------------------------------------------

void loc_UnitsInit() {
  loc_UnitsTestReset();
  g_u.watchLimit = LimitField(LOC_FIELD_WATCH_LIMIT);
  g_u.indexLimit = LimitField(LOC_FIELD_INDEX_LIMIT);
  g_u.minimumAge = db_IsInstanceOpen(1) && db_FieldExists(nullptr, LOC_FIELD_MINIMUM_AGE, 0)
                       ? db_ReadField(nullptr, LOC_FIELD_MINIMUM_AGE, 0, 0, 16, 0, 0)
                       : 0;
  uint8_t b[LOC_WATCH_LIST_BYTES] = {};
  (void)nv_Read(LOC_NV_WATCH_LIST, b, sizeof b);
  for (uint32_t i = 0; i < LOC_WATCH_MAX; i++) {
    const uint32_t id = sys_GetBe32(b + 4 * i);
    if (id == 0 || id > kIdMax || g_u.watchCount >= g_u.watchLimit || loc_WatchListContains(id)) continue;
    g_u.watch[g_u.watchCount++] = id;
    (void)TakeEntry(id);
  }
}

void loc_UnitTextNotice(TaskMessage* m) {
  if (!Fits(m, kNoticeTextAt)) return;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m);
  const uint8_t* source = b + kSourceAt;
  // The radio's own sending: {own id, u32 mode 0..5, u8 1, u8 1}; a
  // received record holds its name length and name there instead.
  if (sys_GetBe32(source + 4) <= 5 && source[8] == 1 && source[9] == 1) return;
  char text[LOC_UNIT_TEXT_MAX + 1] = {};
  if (m->size > kNoticeTextAt) {
    const uint32_t room = m->size - kNoticeTextAt;
    std::memcpy(text, b + kNoticeTextAt, strnlen(reinterpret_cast<const char*>(b + kNoticeTextAt),
                                                 room < LOC_UNIT_TEXT_MAX ? room : LOC_UNIT_TEXT_MAX));
  }
  const uint32_t state = sys_GetBe32(b + kStateAt);
  if (state == LOC_UNIT_ANSWER) return AnswerTake(text);
  const uint32_t id = sys_GetBe32(source) & 0xFFFFFF;
  const uint32_t e = TakeEntry(id);
  if (e >= LOC_UNITS) return;
  TrackedUnitRecord& u = g_u.unit[e];
  const uint8_t nameLength = source[4] < LOC_UNIT_NAME_MAX ? source[4] : LOC_UNIT_NAME_MAX;
  std::memset(u.name, 0, sizeof u.name);
  std::memcpy(u.name, source + 5, strnlen(reinterpret_cast<const char*>(source + 5), nameLength));
  u.state = state;
  sys_Free(u.text);
  u.text = CopyText(text);
  u.fixTime = FixTime();
  u.receiveTime = NowSeconds();
  PostByte(LOC_MSG_UNITS_CHANGED, 1);
  if ((state == LOC_UNIT_REPORT || state == LOC_UNIT_ANSWERED) && g_u.target == id) {
    SendPosition(12, e);
    LocateStop();
  }
  if (state == LOC_UNIT_REPORT) {
    SendPosition(1, e);
    RecentTake(u);
  }
}

void loc_UnitsRequest(TaskMessage* m) {
  if (!Fits(m, kRequestBytes)) return;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m);
  char text[kRequestTextMax + 1] = {};
  if (m->size > kRequestBytes) {
    const uint8_t length = b[LOCATION_REQUEST_AT_TEXT_LENGTH];
    uint32_t n = length < kRequestTextMax ? length : kRequestTextMax;
    if (n > m->size - kRequestBytes) n = m->size - kRequestBytes;
    std::memcpy(text, b + kRequestBytes, strnlen(reinterpret_cast<const char*>(b + kRequestBytes), n));
  }
  Request(sys_GetBe32(b + LOCATION_REQUEST_AT_KIND), sys_GetBe32(b + LOCATION_REQUEST_AT_VALUE), text);
}

// ---- Position messages ---------------------------------------------------------------------

void loc_UnitPositionSend(uint32_t kind, uint32_t entry, const char* text, uint32_t receiveTime) {
  if (entry >= LOC_UNITS) return;
  const TrackedUnitRecord& u = g_u.unit[entry];
  if (g_u.target != LOC_NO_TARGET && u.id != g_u.target) return;
  uint8_t* b = NewMessage(LOC_MSG_UNIT_LOCATION, LOC_UNIT_LOCATION_BYTES);
  if (b == nullptr) return;
  sys_PutBe32(b + 12, kind);
  sys_PutBe32(b + 16, u.id);
  b[20] = static_cast<uint8_t>(DisplayText(u, reinterpret_cast<char*>(b + 22), LOC_UNIT_DISPLAY_CHARS));
  b[21] = loc_UnitWatchCheck(8, u.id) == LOC_WATCH_OK ? 1 : 0;
  GpsFix fix{};
  if (text != nullptr && text[0] != '\0') {
    gps_sentence_pick(text, &fix);
  } else {
    gps_FixClear(&fix);
  }
  loc_PositionBlockFill(b + LOC_UNIT_BLOCK_AT, &fix, NowSeconds() - receiveTime);
  Send(b);
}

void loc_UnitShowIfDue(uint32_t kind, uint32_t id) {
  if (!NetworkShowsUnits() || trk_ChannelContextGet().contextLoaded == 0) return;
  g_u.shown = id;
  const uint32_t e = FindById(id);
  if (e >= LOC_UNITS || g_u.unit[e].text == nullptr) return;
  if (g_u.minimumAge >= NowSeconds() - g_u.unit[e].receiveTime) SendPosition(kind, e);
}

void loc_UnitsClearAll() {
  for (uint32_t& id : g_u.watch) id = 0;
  g_u.watchCount = 0;
  for (TrackedUnitRecord& u : g_u.unit) ClearEntry(&u);
  WatchSave(false);
}

// ---- Watch checks and list access ----------------------------------------------------------

uint32_t loc_UnitWatchCheckNamed(uint32_t kind, uint32_t value, const char* name, uint32_t* id) {
  uint32_t unit = 0;
  if (kind == 10) {
    if (value >= g_u.indexLimit || value >= LOC_UNITS || g_u.unit[value].inUse == 0) return LOC_WATCH_NO_ENTRY;
    unit = g_u.unit[value].id;
  } else if (name != nullptr && name[0] != '\0') {
    if (!db_IsInstanceOpen(1) || cfg_UnitIdFromText(call_GetCurrentChannel(), name, &unit, 0) != 0)
      return LOC_WATCH_INVALID;
  } else {
    unit = value;
  }
  if (unit == 0 || unit > kIdMax || unit == (trk_GetOwnUnitId() & 0xFFFFFF)) return LOC_WATCH_INVALID;
  if (id != nullptr) *id = unit;
  if (loc_WatchListContains(unit)) return LOC_WATCH_ALREADY;
  if (g_u.watchCount >= g_u.watchLimit) return LOC_WATCH_FULL;
  return LOC_WATCH_OK;
}

uint32_t loc_UnitWatchCheck(uint32_t kind, uint32_t value) {
  return loc_UnitWatchCheckNamed(kind, value, nullptr, nullptr);
}

bool loc_WatchListContains(uint32_t id) {
  for (uint32_t i = 0; i < g_u.watchCount; i++)
    if (g_u.watch[i] == id) return true;
  return false;
}

uint32_t loc_WatchListCount() { return g_u.watchCount > 0 ? g_u.watchCount : 1; }

uint32_t loc_UnitIndexFind(uint32_t listKind, uint32_t index) {
  const uint32_t e = NthEntry(listKind, index);
  return e < LOC_UNITS ? e : LOC_NO_ENTRY;
}

uint16_t loc_StoreSection1Count() { return ListCount(LOC_LIST_ALL); }
uint16_t loc_StoreSection2Count() { return ListCount(LOC_LIST_NOT_WATCHED); }

void loc_StoreItem(uint16_t index, uint8_t max_len, char* text, uint8_t* len, uint8_t* icon, uint32_t* value) {
  ListItem(LOC_LIST_WATCHED, index, max_len, text, len, icon, value);
}
void loc_StoreSection1Item(uint16_t index, uint8_t max_len, char* text, uint8_t* len, uint8_t* icon, uint32_t* value) {
  ListItem(LOC_LIST_ALL, index, max_len, text, len, icon, value);
}
void loc_StoreSection2Item(uint16_t index, uint8_t max_len, char* text, uint8_t* len, uint8_t* icon, uint32_t* value) {
  ListItem(LOC_LIST_NOT_WATCHED, index, max_len, text, len, icon, value);
}

// ---- Test support ------------------------------------------------------------------------

const TrackedUnitRecord* loc_UnitEntry(uint32_t entry) { return entry < LOC_UNITS ? &g_u.unit[entry] : nullptr; }
uint32_t loc_UnitLocateTarget() { return g_u.target; }
const char* loc_UnitAnswerText() { return g_u.answer != nullptr ? g_u.answer : ""; }
const char* loc_UnitRecentText(uint32_t slot, uint32_t* id) {
  if (slot >= kRecent || !g_u.recent[slot].inUse) return nullptr;
  if (id != nullptr) *id = g_u.recent[slot].id;
  return g_u.recent[slot].text;
}

void loc_UnitsTestReset() {
  // The heap blocks belong to the machine that is starting again: a new
  // start forgets them (the heap itself starts afresh).
  g_u = Units{};
  for (TrackedUnitRecord& u : g_u.unit) u.state = LOC_UNIT_CLEARED;
  g_u.watchLimit = LOC_WATCH_MAX;
  g_u.indexLimit = LOC_WATCH_MAX;
  g_u.target = LOC_NO_TARGET;
  g_u.shown = LOC_NO_TARGET;
}

void loc_UnitRecordPut(uint8_t* at, const TrackedUnitRecord& u) {
  std::memset(at, 0, LOC_UNIT_RECORD_BYTES);
  at[0] = u.inUse;
  sys_PutBe32(at + LOC_UNIT_RECORD_AT_ID, u.id);
  std::memcpy(at + LOC_UNIT_RECORD_AT_NAME, u.name, LOC_UNIT_NAME_MAX + 1);
  sys_PutBe32(at + LOC_UNIT_RECORD_AT_STATE, u.state);
  sys_PutBe32(at + LOC_UNIT_RECORD_AT_FIX_TIME, u.fixTime);
  sys_PutBe32(at + LOC_UNIT_RECORD_AT_RECEIVE_TIME, u.receiveTime);
}

TrackedUnitRecord loc_UnitRecordGet(const uint8_t* at) {
  TrackedUnitRecord u{};
  u.inUse = at[0];
  u.id = sys_GetBe32(at + LOC_UNIT_RECORD_AT_ID);
  std::memcpy(u.name, at + LOC_UNIT_RECORD_AT_NAME, LOC_UNIT_NAME_MAX);
  u.name[LOC_UNIT_NAME_MAX] = '\0';
  u.state = sys_GetBe32(at + LOC_UNIT_RECORD_AT_STATE);
  u.fixTime = sys_GetBe32(at + LOC_UNIT_RECORD_AT_FIX_TIME);
  u.receiveTime = sys_GetBe32(at + LOC_UNIT_RECORD_AT_RECEIVE_TIME);
  return u;
}

#include "location/units/received_positions.h"

#include <cstring>

#include "calls/activity_stack.h"
#include "calls/session_objects.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "core/post_value.h"
#include "location/gps/gps_arith.h"
#include "location/gps/gps_fix.h"
#include "location/gps_listeners.h"
#include "location/transports/transport_select.h"
#include "location/units/tracked_units.h"
#include "platform/hal/hal.h"
#include "radio_hw/event_listeners.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "trunking/cfg_network.h"

namespace {

constexpr uint32_t kNameField = 15;
constexpr uint32_t kTextField = 241;
constexpr uint32_t kFieldCallOption = 0x11544;
constexpr uint32_t kCallCommand = 12;
constexpr uint32_t kNoKeyResult = 5;
constexpr uint32_t kWatchById = 8;

struct Store {
  SwTimer* guard = nullptr;
  SwStartCount guardCount{};
  bool guardRunning = false;
  uint32_t guardId = 0;
  bool guardHadText = false;
  bool stored = false;  // a store since power-on
  uint32_t storeSeconds = 0;
  bool viewOpen = false;
  LocViewCallback view = nullptr;
  LocDataCallback data = nullptr;
  LocValueCallback value = nullptr;
  LocStoreTimeCallback storeTime = nullptr;
};
Store g_rp;

uint32_t NowSeconds() { return static_cast<uint32_t>(sys_NowMs() / 1000); }

uint8_t NameLength(const char* name, uint32_t given) {
  const size_t n = strnlen(name, given < LOC_RECEIVED_NAME_MAX ? given : LOC_RECEIVED_NAME_MAX);
  return static_cast<uint8_t>(n);
}

void PutAddress(uint8_t* b) {
  b[8] = sys_LocalNodeId();
  b[9] = LOC_RECEIVED_PORT;
  b[10] = sys_LocalNodeId();
  b[11] = LOC_RECEIVED_PORT;
}

uint8_t* NewMessage(uint16_t id, uint32_t size) {
  auto* b = static_cast<uint8_t*>(sys_Malloc(size));
  if (b == nullptr) return nullptr;
  std::memset(b, 0, size);
  *reinterpret_cast<TaskMessage*>(b) = {static_cast<uint16_t>(size), id, MSG_KIND_HEAP_BUILT};
  return b;
}

void Send(uint8_t* b) {
  auto* m = reinterpret_cast<TaskMessage*>(b);
  sys_SendMessage(TASK_PERS, m->id, m);
}

void PutName(uint8_t* at, const LocReceivedSender& s) {
  const uint8_t n = NameLength(s.name, s.nameLength);
  at[0] = n;
  std::memcpy(at + 1, s.name, n);
}

// ---- The duplicate guard -----------------------------------------------------------

void GuardExpired() {
  sys_PostValue(
      TASK_PERS,
      [](void* a) {
        if (!sys_StartCountCurrent(&g_rp.guardCount, sys_ValueOf<uint32_t>(a))) return;
        g_rp.guardRunning = false;
        if (g_rp.guard != nullptr) sys_TimerDelete(&g_rp.guard);
      },
      sys_StartCountNow(&g_rp.guardCount));
}

void GuardStart(uint32_t id) {
  if (g_rp.guard == nullptr) g_rp.guard = sys_TimerCreate(GuardExpired);
  (void)sys_StartCountBump(&g_rp.guardCount);
  sys_TimerStart(g_rp.guard, LOC_RECEIVED_GUARD_MS);
  g_rp.guardRunning = true;
  g_rp.guardId = id;
}

// ---- The position block ------------------------------------------------------------

void PutFixFields(uint8_t* p, const GpsFix& f) {
  sys_PutBe32(p, f.status);
  p[4] = f.hour;
  p[5] = f.minute;
  p[6] = f.second;
  p[7] = f.year;
  p[8] = f.month;
  p[9] = f.day;
  sys_PutBe16(p + 10, f.latDegrees);
  sys_PutBe16(p + 12, f.latMinutes);
  sys_PutBe16(p + 14, f.latMinuteFraction);
  sys_PutBe32(p + 16, f.latHemisphere);
  sys_PutBe16(p + 20, f.lonDegrees);
  sys_PutBe16(p + 22, f.lonMinutes);
  sys_PutBe16(p + 24, f.lonMinuteFraction);
  sys_PutBe32(p + 28, f.lonHemisphere);
  sys_PutBe16(p + 32, static_cast<uint16_t>(f.speedKnots));
  sys_PutBe16(p + 34, f.speedTenths);
  sys_PutBe16(p + 36, static_cast<uint16_t>(f.courseDegrees));
  sys_PutBe16(p + 38, f.courseTenths);
  sys_PutBe16(p + 40, static_cast<uint16_t>(f.variationDegrees));
  sys_PutBe16(p + 42, f.variationTenths);
  sys_PutBe32(p + 44, f.variationDirection);
  sys_PutBe16(p + 48, static_cast<uint16_t>(f.altitudeMetres));
  sys_PutBe16(p + 50, f.altitudeTenths);
  sys_PutBe16(p + 52, f.hdop);
  sys_PutBe16(p + 54, f.hdopTenths);
  sys_PutBe16(p + 56, f.satellitesInFix);
  sys_PutBe16(p + 58, f.satellitesLatest);
}

void PostUnitPosition(uint32_t mode, const LocReceivedSender& s, const GpsFix& fix) {
  uint8_t* b = NewMessage(LOC_MSG_UNIT_POSITION, LOC_UNIT_POSITION_BYTES);
  if (b == nullptr) return;
  PutAddress(b);
  sys_PutBe32(b + LOC_UNIT_POSITION_AT_MODE, mode);
  sys_PutBe32(b + LOC_UNIT_POSITION_AT_ID, s.id);
  b[LOC_UNIT_POSITION_AT_WATCH] = loc_UnitWatchCheck(kWatchById, s.id) == 0 ? 1 : 0;
  PutName(b + LOC_UNIT_POSITION_AT_NAME, s);
  loc_PositionBlockFill(b + LOC_POSITION_BLOCK_AT, &fix, g_rp.stored ? NowSeconds() - g_rp.storeSeconds : 0xFFFFFFFFu);
  Send(b);
}

void FixFromText(const char* text, GpsFix* fix) {
  if (text == nullptr || text[0] == 0) {
    gps_FixClear(fix);
    return;
  }
  gps_sentence_pick(text, fix);
}

// ---- Variable 56 -------------------------------------------------------------------

struct Record {
  uint32_t id;
  char name[kNameField];
  char text[kTextField];
};

void RecordWrite(const Record& r) {
  uint8_t b[LOC_RECEIVED_RECORD_BYTES] = {};
  sys_PutBe32(b, r.id);
  std::memcpy(b + 4, r.name, kNameField);
  std::memcpy(b + 4 + kNameField, r.text, kTextField);
  if (!nv_BeginUpdate()) return;
  nv_Write(LOC_NV_RECEIVED_POSITION, b, sizeof b);
  nv_EndUpdate(nullptr);
}

bool RecordRead(Record* r) {
  uint8_t b[LOC_RECEIVED_RECORD_BYTES] = {};
  if (!nv_Read(LOC_NV_RECEIVED_POSITION, b, sizeof b)) return false;
  r->id = sys_GetBe32(b);
  std::memcpy(r->name, b + 4, kNameField);
  std::memcpy(r->text, b + 4 + kNameField, kTextField);
  r->name[kNameField - 1] = 0;  // whatever the flash held
  r->text[kTextField - 1] = 0;
  return true;
}

bool Fits(const TaskMessage* m, uint32_t size) {
  if (m != nullptr && m->size >= size) return true;
  log_Error(LOC_LOG_RECEIVED_SHORT, HAL_HERE(), m != nullptr ? m->id : 0, m != nullptr ? m->size : 0);
  return false;
}

const uint8_t* Body(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

}  // namespace

void loc_PositionBlockFill(uint8_t* block, const GpsFix* fix, uint32_t ageSeconds) {
  std::memset(block, 0, LOC_POSITION_BLOCK_BYTES);
  sys_PutBe32(block, GPS_FIX_NONE);
  if (fix->status != GPS_FIX_NONE) {
    PutFixFields(block, *fix);
    block[84] = fix->hasRmc;
    block[85] = fix->hasGga;
    GpsFix own{};
    (void)gps_GetLatestFix(&own);
    if (own.status != GPS_FIX_NONE) {
      block[68] = 1;
      const uint64_t metres = gps_DistanceMetres(fix, &own);
      sys_PutBe32(block + 72, metres > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(metres));
      sys_PutBe16(block + 76, gps_BearingBetweenFixes(&own, fix));
    }
  }
  sys_PutBe32(block + 80, ageSeconds);
}

bool loc_ReceivedDuplicateCheck(uint32_t id, const char* text) {
  const bool hasText = text != nullptr && text[0] != 0;
  if (g_rp.guardRunning && g_rp.guardId == id) {
    if (g_rp.guardHadText || !hasText) return true;
    g_rp.guardHadText = true;
    return false;
  }
  g_rp.guardHadText = hasText;
  return false;
}

void loc_ReceivedPositionStore(const LocReceivedSender* sender, const char* text, bool show) {
  if (sender == nullptr || loc_ReceivedDuplicateCheck(sender->id, text)) return;
  Record r{};
  r.id = sender->id;
  const uint8_t n = NameLength(sender->name, sender->nameLength);
  std::memcpy(r.name, sender->name, n);
  if (text != nullptr) std::memcpy(r.text, text, strnlen(text, LOC_RECEIVED_TEXT_MAX));
  GpsFix fix{};
  FixFromText(r.text, &fix);
  RecordWrite(r);
  g_rp.stored = true;
  g_rp.storeSeconds = NowSeconds();
  if (g_rp.storeTime != nullptr) g_rp.storeTime(g_rp.storeSeconds);
  GuardStart(sender->id);
  LocReceivedSender s{};
  s.id = r.id;
  s.nameLength = n;
  std::memcpy(s.name, r.name, n);
  PostUnitPosition(show ? LOC_RECEIVED_SHOW : LOC_RECEIVED_QUIET, s, fix);
}

void loc_ReceivedPositionShow() {
  Record r{};
  GpsFix fix{};
  LocReceivedSender s{};
  if (!RecordRead(&r)) {
    gps_FixClear(&fix);
    return PostUnitPosition(LOC_RECEIVED_NONE, s, fix);
  }
  s.id = r.id;
  s.nameLength = NameLength(r.name, kNameField);
  std::memcpy(s.name, r.name, s.nameLength);
  FixFromText(r.text, &fix);
  PostUnitPosition(LOC_RECEIVED_STORED, s, fix);
}

void loc_ReceivedViewState(uint32_t mode, const LocReceivedSender* sender) {
  if (mode == LOC_VIEW_OPEN) {
    if (g_rp.viewOpen) return;
    g_rp.viewOpen = true;
  } else if (mode != LOC_VIEW_REFRESH) {
    if (!g_rp.viewOpen) return;
    g_rp.viewOpen = false;
    (void)call_RequestActivityClose(LOC_CLOSE_REASON_VIEW);
  }
  uint8_t* b = NewMessage(LOC_MSG_VIEW_STATE, LOC_VIEW_STATE_BYTES);
  if (b != nullptr) {
    PutAddress(b);
    sys_PutBe32(b + LOC_VIEW_STATE_AT_MODE, mode);
    if (sender != nullptr) {
      sys_PutBe32(b + LOC_VIEW_STATE_AT_ID, sender->id);
      PutName(b + LOC_VIEW_STATE_AT_NAME, *sender);
    }
    Send(b);
  }
  path_NotifyEventListeners(g_rp.viewOpen ? LOC_EVENT_VIEW_OPEN : LOC_EVENT_VIEW_CLOSED);
}

void loc_ReceivedCallbacksSet(LocViewCallback view, LocDataCallback data, LocValueCallback value) {
  g_rp.view = view;
  g_rp.data = data;
  g_rp.value = value;
}

void loc_ReceivedStoreCallbackSet(LocStoreTimeCallback fn) { g_rp.storeTime = fn; }

void loc_ReceivedViewOpen() {
  if (g_rp.view != nullptr && !g_rp.viewOpen) {
    g_rp.view(1);
  } else {
    loc_ReceivedViewState(2, nullptr);
  }
}

bool loc_ReceivedViewFlag() { return g_rp.viewOpen; }

void loc_ReceivedDataCall(uint32_t value) {
  if (g_rp.data != nullptr) g_rp.data(value);
}

void loc_ReceivedRequestMessage(TaskMessage* m) {
  if (!Fits(m, REQUEST_WORDS_BYTES)) return;
  const uint8_t* b = Body(m);
  const uint32_t kind = sys_GetBe32(b + REQUEST_WORDS_AT_FIRST);
  if (kind == 0) return loc_ReceivedPositionShow();
  if (kind != 1) return;
  if (loc_DataKeyLookup(nullptr)) {
    loc_ReceivedDataCall(sys_GetBe32(b + REQUEST_WORDS_AT_SECOND));
    return loc_ReceivedViewState(LOC_VIEW_REFRESH, nullptr);
  }
  uint8_t* n = NewMessage(LOC_MSG_NO_KEY, LOC_NO_KEY_BYTES);
  if (n == nullptr) return;
  sys_AddressedPut(n, LOC_NO_KEY_BYTES, LOC_MSG_NO_KEY, MSG_KIND_HEAP_BUILT, {4, 2, sys_LocalNodeId(), 2});
  sys_PutBe32(n + LOC_NO_KEY_AT_RESULT, kNoKeyResult);
  Send(n);
}

void loc_ReceivedViewMessage(TaskMessage* m) {
  if (!Fits(m, 21)) return;
  const uint8_t* b = Body(m);
  const uint32_t kind = sys_GetBe32(b + LOC_VIEW_STATE_AT_MODE);
  if (kind == 1) {
    if (g_rp.viewOpen && g_rp.view != nullptr) g_rp.view(0);
  } else if (kind == 3) {
    LocReceivedSender s{};
    s.id = sys_GetBe32(b + LOC_VIEW_STATE_AT_ID);
    // The name's length and bytes come from the sender: bounded by the
    // field and by the message.
    const uint8_t given = b[LOC_VIEW_STATE_AT_NAME];
    uint32_t n = given < LOC_RECEIVED_NAME_MAX ? given : LOC_RECEIVED_NAME_MAX;
    if (n > m->size - (LOC_VIEW_STATE_AT_NAME + 1)) n = m->size - (LOC_VIEW_STATE_AT_NAME + 1);
    std::memcpy(s.name, b + LOC_VIEW_STATE_AT_NAME + 1, n);
    s.nameLength = static_cast<uint8_t>(n);
    if (g_rp.value != nullptr) g_rp.value(&s);
  } else if (kind == 0 && !g_rp.viewOpen) {
    uint16_t address = 0;
    if (!call_GetPendingAddress(&address) || !cfg_HasRecord(kFieldCallOption, address) ||
        db_ReadField(nullptr, kFieldCallOption, address, 0, 1, 0, 0) == 0)
      return;
    uint8_t* c = NewMessage(LOC_MSG_CALL_COMMAND, LOC_CALL_COMMAND_BYTES);
    if (c == nullptr) return;
    sys_AddressedPut(c, LOC_CALL_COMMAND_BYTES, LOC_MSG_CALL_COMMAND, MSG_KIND_HEAP_BUILT, {b[8], b[9], 0, 0});
    sys_PutBe32(c + LOC_CALL_COMMAND_AT_CODE, kCallCommand);
    Send(c);
  }
}

void loc_ReceivedGuardMessage(TaskMessage* m) {
  if (!Fits(m, 20)) return;
  const uint8_t* b = Body(m);
  if (sys_GetBe32(b + LOC_UNIT_POSITION_AT_MODE) == 0) GuardStart(sys_GetBe32(b + LOC_UNIT_POSITION_AT_ID));
}

void loc_ReceivedTestReset() { g_rp = Store{}; }

bool loc_ReceivedGuardRunning() { return g_rp.guardRunning; }

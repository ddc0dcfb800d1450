#include "cp/network/zone_memory.h"
#include "cp/upcalls.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kZoneTable = 0x108FF;
constexpr uint32_t kFieldOption = 0x12628;
constexpr uint32_t kFieldListKind = 0x11006;
constexpr uint16_t kIndexMask = 0x7FFF;

struct State {
  uint8_t active;
  uint8_t in_use;
  uint8_t allowed;
  uint16_t pending;
  uint16_t count;  // the table's zone count
  uint16_t entries[CP_ZONE_MEMORY_ENTRIES];
};
State g_s;

void Reset() {
  g_s = State{};
  g_s.pending = CP_ZONE_MEMORY_EMPTY;
  for (uint16_t& e : g_s.entries) e = CP_ZONE_MEMORY_EMPTY;
}

[[maybe_unused]] const bool g_reset = (Reset(), true);

void RequireOpen(uint32_t id) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
}

// True when variable 100 held a table; fills count and entries either way.
bool Load() {
  uint8_t buf[CP_ZONE_MEMORY_BYTES];
  const bool stored = nv_Read(CP_ZONE_MEMORY_VARIABLE, buf, sizeof buf);
  g_s.count = sys_GetBe16(buf);
  for (uint16_t i = 0; i < CP_ZONE_MEMORY_ENTRIES; ++i) g_s.entries[i] = sys_GetBe16(buf + 2 + 2 * i);
  return stored;
}

void Clear(uint16_t count) {
  g_s.count = count;
  for (uint16_t& e : g_s.entries) e = CP_ZONE_MEMORY_EMPTY;
  pos_TableSave();
}

}  // namespace

void cp_ZoneMemoryActivate(uint8_t a, uint8_t b) {
  if (g_s.active != 0) return;
  g_s.active = 1;
  g_s.allowed = (b != 0 && a == 0) ? 1 : 0;
  RequireOpen(kZoneTable);
  const uint16_t zones = db_GetRecordCount(nullptr, kZoneTable);
  const uint32_t option = db_ReadField(nullptr, kFieldOption, 0, 0, 32, 0, 0);
  if (zones <= 1 || option == 0 || g_s.allowed == 0) return;
  if (!Load() || g_s.count == 0 || g_s.count != zones) Clear(zones);
  g_s.in_use = g_s.count > 1 ? 1 : 0;
  const uint16_t pending = g_s.pending;
  g_s.pending = CP_ZONE_MEMORY_EMPTY;
  if (pending == CP_ZONE_MEMORY_EMPTY) return;
  if ((pending & CP_ZONE_MEMORY_LIST) != 0) {
    cp_ZoneMemoryStoreList(pending & kIndexMask);
  } else {
    cp_ZoneMemoryStoreEntry(pending);
  }
}

uint32_t cp_ZoneMemoryGet(uint16_t zone, uint16_t* index, uint8_t* is_list) {
  if (g_s.active == 0 || g_s.in_use == 0) return 0;
  if (zone >= CP_ZONE_MEMORY_ENTRIES) {
    log_Error(CP_LOG_ZONE_GET_INDEX, HAL_HERE(), zone, 0);
    return 0;
  }
  const uint16_t e = g_s.entries[zone];
  if (e == CP_ZONE_MEMORY_EMPTY) return 0;
  if (index != nullptr) *index = e & kIndexMask;
  if (is_list != nullptr) *is_list = (e & CP_ZONE_MEMORY_LIST) != 0 ? 1 : 0;
  return 1;
}

uint32_t cp_ZoneRememberedChannel(uint16_t index, uint16_t* channel, uint8_t* flag) {
  return cp_ZoneMemoryGet(index, channel, flag);
}

void cp_ZoneMemoryStoreEntry(uint16_t entry) {
  if (g_s.active == 0) {
    g_s.pending = entry;
    return;
  }
  // Zone key 0 wraps to index 0xFFFF, which the store step logs and ignores.
  pos_TableSet(static_cast<uint16_t>(cfg_GetEntryZoneId(entry) - 1), entry);
}

void cp_ZoneMemoryStoreList(uint16_t record) {
  const uint16_t value = record | CP_ZONE_MEMORY_LIST;
  if (g_s.active == 0) {
    g_s.pending = value;
    return;
  }
  uint32_t type = 0;
  if (!cfg_GetListField11002(record, &type)) return;  // beyond the list table
  RequireOpen(kFieldListKind);
  if (type != 1 && db_ReadField(nullptr, kFieldListKind, record, 0, 32, 0, 0) != 0) return;
  pos_TableSet(static_cast<uint16_t>(cfg_GetZoneListZoneId(record) - 1), value);
}

void pos_TableSet(uint16_t index, uint16_t value) {
  if (g_s.active == 0 || g_s.in_use == 0) return;
  if (index >= CP_ZONE_MEMORY_ENTRIES) {
    log_Error(CP_LOG_ZONE_INDEX, HAL_HERE(), index, value);
    return;
  }
  if (g_s.entries[index] == value) return;
  g_s.entries[index] = value;
  pos_TableSave();
}

void pos_TableSave() {
  uint8_t buf[CP_ZONE_MEMORY_BYTES];
  sys_PutBe16(buf, g_s.count);
  for (uint16_t i = 0; i < CP_ZONE_MEMORY_ENTRIES; ++i) sys_PutBe16(buf + 2 + 2 * i, g_s.entries[i]);
  if (!nv_BeginUpdate()) return;
  nv_Write(CP_ZONE_MEMORY_VARIABLE, buf, sizeof buf);
  nv_EndUpdate(nullptr);
}

void cp_ZoneMemoryReset() { Reset(); }

void cp_ZoneMemoryTestReset() { Reset(); }

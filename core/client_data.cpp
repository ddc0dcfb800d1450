#include "core/client_data.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kUnit = 8;
constexpr uint32_t kHeaderSize = 40;
constexpr uint32_t kRecordSize = 44;
constexpr uint32_t kMinUnits = 6;
constexpr uint32_t kSpareReserve = 64;  // units left unshared
constexpr uint32_t kGuardFront = 0xC0FFEEEE;
constexpr uint32_t kGuardBack = 0xDECAFBAD;

// Header and record field offsets.
constexpr uint32_t kHMagic = 0, kHAreaStart = 4, kHAlloc = 8, kHUnits = 12, kHVersion = 16, kHWipe = 20,
                   kHTable = 24, kHCount = 28, kHReason = 32;
constexpr uint32_t kRData = 0, kRName = 4, kRSize = 36, kRVersion = 40, kRZeroed = 42, kRInvalidate = 43;

const ClientDataClient kClients[] = {{SYS_EVENT_JOURNAL, 0, SYS_EVENT_JOURNAL_SIZE, 0}};

uint8_t* g_area;
uint32_t g_target;
uint32_t g_units;
bool g_set_up;


uint32_t AreaBytes() { return g_units * kUnit; }
uint32_t HeaderOffset() { return AreaBytes() - kHeaderSize; }
uint8_t* Header() { return g_area + HeaderOffset(); }

// A region as read back from the area, every part checked to lie inside it.
struct Region {
  uint8_t* record;
  uint32_t data_off;  // byte offset of the data in the area
  uint32_t bytes;     // data size
};

// Byte offset of a stored target-style address, or false when it does not
// point into the area.
bool OffsetOf(uint32_t addr, uint32_t* off) {
  if (addr < g_target || addr - g_target >= AreaBytes()) return false;
  *off = addr - g_target;
  return true;
}

// The record table of a stored layout: false when the header is not an
// intact version-4 header of this area or the table does not fit.
bool StoredTable(uint32_t* table_off, uint32_t* count) {
  const uint8_t* h = Header();
  if (sys_GetBe32(h + kHMagic) != SYS_CLIENT_MAGIC || sys_GetBe32(h + kHVersion) != SYS_CLIENT_LAYOUT_VERSION) return false;
  if (sys_GetBe32(h + kHAreaStart) != g_target || sys_GetBe32(h + kHUnits) != g_units) return false;
  if (!OffsetOf(sys_GetBe32(h + kHTable), table_off)) return false;
  *count = sys_GetBe32(h + kHCount);
  return static_cast<uint64_t>(*table_off) + static_cast<uint64_t>(*count) * kRecordSize <= HeaderOffset();
}

bool GuardsOk(uint32_t data_off, uint32_t bytes) {
  const uint8_t* front = g_area + data_off - 2 * 4;
  const uint8_t* back = g_area + data_off + bytes;
  return sys_GetBe32(front) == 0 && sys_GetBe32(front + 4) == kGuardFront && sys_GetBe32(back) == 0 && sys_GetBe32(back + 4) == kGuardBack;
}

// Reads record i of a table already checked by StoredTable.
bool ReadRegion(uint32_t table_off, uint32_t i, Region* r) {
  r->record = g_area + table_off + i * kRecordSize;
  if (r->record[kRName + SYS_CLIENT_NAME_SIZE - 1] != '\0') return false;
  uint32_t off = 0;
  if (!OffsetOf(sys_GetBe32(r->record + kRData), &off) || off % kUnit != 0 || off < kUnit) return false;
  const uint64_t bytes = static_cast<uint64_t>(sys_GetBe32(r->record + kRSize)) * kUnit;
  // Guards and data must end below the table.
  if (static_cast<uint64_t>(off) + bytes + kUnit > table_off) return false;
  r->data_off = off;
  r->bytes = static_cast<uint32_t>(bytes);
  return GuardsOk(off, r->bytes);
}

const char* NameOf(const Region& r) { return reinterpret_cast<const char*>(r.record + kRName); }

void WriteGuardsAndZero(uint32_t data_off, uint32_t bytes) {
  uint8_t* front = g_area + data_off - kUnit;
  sys_PutBe32(front, 0);
  sys_PutBe32(front + 4, kGuardFront);
  std::memset(g_area + data_off, 0, bytes);
  sys_PutBe32(g_area + data_off + bytes, 0);
  sys_PutBe32(g_area + data_off + bytes + 4, kGuardBack);
}

// Step 1 of the start: the reason the stored layout cannot be kept, 0 when
// it can.
uint32_t KeepReason(const ClientDataClient* clients, uint32_t count, uint32_t not_power_up) {
  if (not_power_up == 0) return CLIENT_REASON_POWER_UP;
  uint32_t table_off = 0;
  uint32_t n = 0;
  if (!StoredTable(&table_off, &n)) return CLIENT_REASON_INVALID;
  for (uint32_t i = 0; i < n; i++) {
    Region r{};
    if (!ReadRegion(table_off, i, &r)) return CLIENT_REASON_INVALID;
  }
  if (Header()[kHWipe] != 0) return CLIENT_REASON_WIPE;
  if (n < count) return CLIENT_REASON_TOO_FEW;
  for (uint32_t c = 0; c < count; c++) {
    bool found = false;
    for (uint32_t i = 0; i < n && !found; i++) {
      Region r{};
      ReadRegion(table_off, i, &r);
      if (std::strcmp(NameOf(r), clients[c].name) != 0) continue;
      found = true;
      if (r.bytes < clients[c].size) return CLIENT_REASON_TOO_SMALL;
    }
    if (!found) return CLIENT_REASON_MISSING;
  }
  return CLIENT_REASON_KEPT;
}

void Keep(const ClientDataClient* clients, uint32_t count) {
  uint32_t table_off = 0;
  uint32_t n = 0;
  StoredTable(&table_off, &n);
  for (uint32_t i = 0; i < n; i++) {
    Region r{};
    ReadRegion(table_off, i, &r);
    r.record[kRZeroed] = 0;
    for (uint32_t c = 0; c < count; c++) {
      if (std::strcmp(NameOf(r), clients[c].name) != 0) continue;
      if (sys_GetBe16(r.record + kRVersion) != clients[c].version || r.record[kRInvalidate] != 0) {
        WriteGuardsAndZero(r.data_off, r.bytes);
        sys_PutBe16(r.record + kRVersion, clients[c].version);
        r.record[kRZeroed] = 1;
        r.record[kRInvalidate] = 0;
      }
    }
  }
  sys_PutBe32(Header() + kHReason, CLIENT_REASON_KEPT);
}

void NewLayout(const ClientDataClient* clients, uint32_t count, uint32_t reason) {
  const uint32_t table_bytes = (count * kRecordSize + kUnit - 1) / kUnit * kUnit;
  if (static_cast<uint64_t>(table_bytes) + kHeaderSize > AreaBytes()) SYS_FATAL(0, 0);
  const uint32_t table_off = HeaderOffset() / kUnit * kUnit - table_bytes;
  uint64_t need = 0;
  uint64_t weights = 0;
  for (uint32_t c = 0; c < count; c++) {
    need += (static_cast<uint64_t>(clients[c].size) + kUnit - 1) / kUnit + 2;
    weights += clients[c].weight;
  }
  const uint64_t room = table_off / kUnit;
  if (need > room) SYS_FATAL(0, 0);
  const uint64_t spare = g_units - (AreaBytes() - table_off) / kUnit - need;
  std::memset(g_area + table_off, 0, AreaBytes() - table_off);
  uint32_t alloc = table_off;
  for (uint32_t c = 0; c < count; c++) {
    const ClientDataClient& cl = clients[c];
    uint64_t units = (static_cast<uint64_t>(cl.size) + kUnit - 1) / kUnit;
    if (spare > kSpareReserve && weights > 0) units += (spare - kSpareReserve) * cl.weight / weights;
    if (units + 2 <= 2 || std::strlen(cl.name) >= SYS_CLIENT_NAME_SIZE) SYS_FATAL(0, 0);
    alloc -= static_cast<uint32_t>((units + 2) * kUnit);
    const uint32_t data_off = alloc + kUnit;
    const uint32_t bytes = static_cast<uint32_t>(units * kUnit);
    WriteGuardsAndZero(data_off, bytes);
    uint8_t* rec = g_area + table_off + c * kRecordSize;
    sys_PutBe32(rec + kRData, g_target + data_off);
    std::strncpy(reinterpret_cast<char*>(rec + kRName), cl.name, SYS_CLIENT_NAME_SIZE);
    sys_PutBe32(rec + kRSize, static_cast<uint32_t>(units));
    sys_PutBe16(rec + kRVersion, cl.version);
    rec[kRZeroed] = 1;
    rec[kRInvalidate] = 0;
  }
  uint8_t* h = Header();
  sys_PutBe32(h + kHMagic, SYS_CLIENT_MAGIC);
  sys_PutBe32(h + kHAreaStart, g_target);
  sys_PutBe32(h + kHAlloc, g_target + alloc);
  sys_PutBe32(h + kHUnits, g_units);
  sys_PutBe32(h + kHVersion, SYS_CLIENT_LAYOUT_VERSION);
  h[kHWipe] = 0;
  sys_PutBe32(h + kHTable, g_target + table_off);
  sys_PutBe32(h + kHCount, count);
  sys_PutBe32(h + kHReason, reason);
  // The new layout must pass the check a later start makes.
  if (KeepReason(clients, count, 1) != CLIENT_REASON_KEPT) SYS_FATAL(0, 0);
}

bool FindRegion(const char* name, Region* out) {
  uint32_t table_off = 0;
  uint32_t n = 0;
  if (!g_set_up || name == nullptr || !StoredTable(&table_off, &n)) return false;
  for (uint32_t i = 0; i < n; i++) {
    Region r{};
    if (ReadRegion(table_off, i, &r) && std::strcmp(NameOf(r), name) == 0) {
      *out = r;
      return true;
    }
  }
  return false;
}

}  // namespace

void sys_ClientDataRegister(uint32_t not_power_up) {
  auto* area = static_cast<uint8_t*>(hal_BootAddr(HAL_CLIENT_DATA_AREA));
  sys_ClientDataInit(area, HAL_CLIENT_DATA_AREA, HAL_CLIENT_DATA_SIZE / kUnit, kClients,
                     sizeof kClients / sizeof kClients[0], not_power_up);
}

void sys_ClientDataInit(uint8_t* area, uint32_t area_target, uint32_t units, const ClientDataClient* clients,
                        uint32_t count, uint32_t not_power_up) {
  // Start-up runs before the scheduler; a second set-up while the system runs
  // is misuse. (A new boot of the machine in the same process runs start-up
  // again before its scheduler and sets the area up anew.)
  if ((g_set_up && kern_Started()) || units < kMinUnits || area == nullptr) SYS_FATAL(0, 0);
  g_area = area;
  g_target = area_target;
  g_units = units;
  g_set_up = false;
  const uint32_t reason = KeepReason(clients, count, not_power_up);
  if (reason == CLIENT_REASON_KEPT) {
    Keep(clients, count);
  } else {
    NewLayout(clients, count, reason);
  }
  g_set_up = true;
}

void* sys_ClientDataFind(const char* name, uint32_t* size, uint32_t* zeroed) {
  Region r{};
  if (!FindRegion(name, &r)) SYS_FATAL(0, 0);
  *size = r.bytes;
  *zeroed = r.record[kRZeroed];
  return g_area + r.data_off;
}

int sys_ClientDataExists(const char* name) {
  Region r{};
  return FindRegion(name, &r) ? 1 : 0;
}

void sys_ClientDataWipeAll() {
  if (g_set_up) Header()[kHWipe] = 1;
}

int sys_ClientDataInvalidate(const char* name) {
  Region r{};
  if (!FindRegion(name, &r)) return 0;
  r.record[kRInvalidate] = 1;
  return 1;
}

uint32_t sys_ClientDataReason() { return g_set_up ? sys_GetBe32(Header() + kHReason) : 0; }

ClientDataCursor sys_ClientDataFirst() {
  ClientDataCursor c{0, 0, nullptr};
  uint32_t table_off = 0;
  uint32_t n = 0;
  Region r{};
  if (!g_set_up || !StoredTable(&table_off, &n) || n == 0 || !ReadRegion(table_off, 0, &r)) return c;
  c.remaining = n - 1;
  c.name = NameOf(r);
  return c;
}

int sys_ClientDataNext(ClientDataCursor* cursor) {
  uint32_t table_off = 0;
  uint32_t n = 0;
  Region r{};
  if (cursor->name == nullptr || !StoredTable(&table_off, &n) || cursor->index + 1 >= n ||
      !ReadRegion(table_off, cursor->index + 1, &r)) {
    cursor->name = nullptr;
    cursor->remaining = 0;
    return 0;
  }
  cursor->index++;
  cursor->remaining = n - 1 - cursor->index;
  cursor->name = NameOf(r);
  return 1;
}

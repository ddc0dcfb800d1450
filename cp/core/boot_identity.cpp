#include "cp/core/boot_identity.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/flash_regions.h"
#include "core/identity.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/port_channel.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/upcalls.h"
#include "drivers/board_bringup.h"
#include "drivers/key_slot.h"
#include "pers/core/identity_query.h"
#include "platform/hal/hal.h"

namespace {

/// Boot information block ///

constexpr uint32_t kRegion = 1;
constexpr uint32_t kMagic[3] = {0x2A2F6942, 0x6262456C, 0x2F2A5343};
constexpr uint32_t kHeaderBytes = 12;
constexpr uint32_t kNamedMax = 20;  // a named record, padded
constexpr uint8_t kTypeFirst = 'T';
constexpr uint8_t kTypeEnd = 0;
constexpr uint8_t kTypeItem = 16;
constexpr uint32_t kItemRecordBytes = 28;
constexpr uint32_t kItemOffset = 4;
constexpr uint32_t kItemBytes = 16;
constexpr uint32_t kIdOffset = 20;
constexpr uint32_t kFlagOffset = 24;
constexpr uint8_t kItemKind = 1;

// Reads n bytes at off within the block's size; the reason on failure.
uint32_t Read(uint32_t off, uint32_t n, uint32_t size, uint8_t* dst) {
  if (off > size || n > size - off) return CP_BOOT_BAD_BOUND;
  return sys_FlashRead(kRegion, 0, off, n, dst) != 0 ? 0 : CP_BOOT_BAD_READ;
}

// A named record at off: its type and padded length (type, name, NUL).
uint32_t ReadNamed(uint32_t off, uint32_t size, uint8_t* type, uint32_t* length) {
  if (off >= size) return CP_BOOT_BAD_BOUND;
  const uint32_t n = size - off < kNamedMax ? size - off : kNamedMax;
  uint8_t b[kNamedMax];
  if (const uint32_t r = Read(off, n, size, b); r != 0) return r;
  *type = b[0];
  for (uint32_t i = 1; i < n; ++i) {
    if (b[i] != '\0') continue;
    *length = (i + 1 + 3) & ~3u;  // at most kNamedMax
    return *length <= size - off ? 0 : CP_BOOT_BAD_BOUND;
  }
  return n < kNamedMax ? CP_BOOT_BAD_BOUND : CP_BOOT_BAD_NAME;
}

// The item records of the groups from off until size; 0 when the walk ended
// where it should.
uint32_t WalkGroups(uint32_t* off, uint32_t size) {
  while (*off < size) {
    uint8_t head[4];
    if (const uint32_t r = Read(*off, sizeof head, size, head); r != 0) return r;
    *off += sizeof head;
    for (uint32_t i = 0; i < head[0]; ++i) {
      uint8_t rec[kItemRecordBytes];
      if (const uint32_t r = Read(*off, 1, size, rec); r != 0) return r;
      if (rec[0] == kTypeEnd) return 0;
      if (rec[0] != kTypeItem) return CP_BOOT_BAD_TYPE;
      if (const uint32_t r = Read(*off, sizeof rec, size, rec); r != 0) return r;
      if (rec[kFlagOffset] != 1) return CP_BOOT_BAD_FLAG;
      const uint32_t id = sys_GetBe32(rec + kIdOffset);
      if (!io_KeySlotStore(kItemKind, id, rec + kItemOffset, kItemBytes)) return CP_BOOT_BAD_STORE;
      *off += sizeof rec;
    }
  }
  return 0;
}

// 0 when the walk ended where it should or found no block.
uint32_t Walk(uint32_t* off) {
  const uint32_t region_size = sys_FlashRegionBlocks(kRegion) << sys_FlashRegionBlockShift(kRegion);
  uint32_t size = region_size;
  uint8_t header[kHeaderBytes];
  if (const uint32_t r = Read(0, sizeof header, size, header); r != 0) return r;
  for (uint32_t i = 0; i < 3; ++i) {
    if (sys_GetBe32(header + 4 * i) != kMagic[i]) return 0;  // no block
  }
  *off = kHeaderBytes;
  uint8_t type = 0;
  uint32_t length = 0;
  {
    uint8_t first = 0;
    if (Read(*off, 1, size, &first) != 0 || first != kTypeFirst) return 0;  // no block
  }
  if (const uint32_t r = ReadNamed(*off, size, &type, &length); r != 0) return r;
  *off += length;
  uint8_t word[4];
  if (const uint32_t r = Read(*off, sizeof word, size, word); r != 0) return r;
  const uint32_t region = sys_GetBe32(word);
  uint32_t named_size = 0;
  if (sys_FlashRegionInfo(1, &region, nullptr, &named_size) == 0) return CP_BOOT_BAD_REGION;
  size = named_size < region_size ? named_size : region_size;
  *off += sizeof word;
  if (const uint32_t r = ReadNamed(*off, size, &type, &length); r != 0) return r;
  io_BoardVariantHook(type);
  *off += length;
  return WalkGroups(off, size);
}

/// Peer node table ///

constexpr uint32_t kExpectedMax = SYS_PLATFORM_ENTRIES - 1;

struct Table {
  bool located;
  bool complete;
  uint8_t missing_variant;
  uint32_t missing_kind;  // CP_NODE_KIND_*: which name is missing
  SwTimer* timer;
};
Table g_t;
uint8_t g_expected[kExpectedMax];
uint8_t g_expected_count;

bool Empty(const char* name) { return name[0] == '\0'; }

PlatformEntry* EntryFor(uint8_t variant) {
  PlatformEntry* e = sys_PlatformEntries();
  for (uint32_t i = 0; i < SYS_PLATFORM_ENTRIES; ++i) {
    if (e[i].variant == variant) return &e[i];
  }
  for (uint32_t i = 1; i < SYS_PLATFORM_ENTRIES; ++i) {
    if (e[i].variant == SYS_PLATFORM_ENTRY_FREE) {
      e[i].variant = variant;
      return &e[i];
    }
  }
  return nullptr;
}

void QuerySend(uint32_t kind) {
  alignas(8) uint8_t m[PERS_IDENTITY_QUERY_BYTES];
  auto* head = reinterpret_cast<TaskMessage*>(m);
  *head = {PERS_IDENTITY_QUERY_BYTES, CP_MSG_NODE_QUERY, MSG_KIND_PLAIN};
  const uint8_t own = sys_LocalNodeId();
  pers_IdentityQueryPut(m, {{own, 2, own, 2}, kind});
  sys_SendCopy(TASK_PERS, head);
}

void Evaluate() {
  for (uint32_t i = 0; i < g_expected_count; ++i) {
    const uint8_t v = g_expected[i];
    const PlatformEntry* e = EntryFor(v);
    // The instance name is asked for first.
    const bool instance_missing = e == nullptr || Empty(e->instance_name);
    if (instance_missing || Empty(e->platform_name)) {
      g_t.complete = false;
      g_t.missing_variant = v;
      g_t.missing_kind = instance_missing ? CP_NODE_KIND_INSTANCE : CP_NODE_KIND_PLATFORM;
      QuerySend(g_t.missing_kind);
      return;
    }
  }
  g_t.complete = true;
  if (g_t.timer != nullptr) sys_TimerDelete(&g_t.timer);
}

void TimedOutOnPers(void*) {
  if (!g_t.complete) SYS_FATAL(g_t.missing_variant, g_t.missing_kind);
}

void TimedOut() { sys_PostCallNoArgs(TASK_PERS, &TimedOutOnPers); }

void ReportOnPers(void* args) {
  const auto* r = static_cast<const uint8_t*>(args);
  if (!g_t.located) return;
  const uint32_t kind = sys_GetBe32(r + 12);
  if (kind != CP_NODE_KIND_PLATFORM && kind != CP_NODE_KIND_INSTANCE) return;
  const uint32_t variant = sys_VariantFromNodeId(r[10]);
  const char* name = reinterpret_cast<const char*>(r + 18);
  PlatformEntry* e = sys_PlatformEntries();
  for (uint32_t i = 1; i < SYS_PLATFORM_ENTRIES; ++i) {
    if (e[i].variant != variant) continue;
    const bool instance = kind == CP_NODE_KIND_INSTANCE;
    if (!Empty(instance ? e[i].instance_name : e[i].platform_name)) continue;
    sys_PlatformEntryNameSet(i, instance ? 1 : 0, name, SYS_PLATFORM_NAME_BYTES);
    Evaluate();
    return;
  }
}

}  // namespace

void cp_IdentityBlockLoad() { sys_ImageInfoRead(); }

void cp_BootInfoWalk() {
  uint32_t off = 0;
  const uint32_t reason = Walk(&off);
  if (reason == 0) return;
  // Offsets and reasons only: the records carry key material.
  log_Error(CP_LOG_BOOT_DAMAGED, HAL_HERE(), off, reason);
  io_KeySlotMarkDamaged();
}

// The DATABASE task's start calls this name after clearing the key slots.
void cp_StartupRecordRead() { cp_BootInfoWalk(); }

void cp_NodeTableInit() {
  // Run again, the table starts over: the old timer goes with it.
  if (g_t.timer != nullptr) sys_TimerDelete(&g_t.timer);
  g_t = Table{};
  sys_PlatformEntrySet(0, static_cast<uint8_t>(io_GetPlatformVariant()), sys_PlatformName(), sys_InstanceName());
  for (uint32_t i = 1; i < SYS_PLATFORM_ENTRIES; ++i) sys_PlatformEntrySet(i, SYS_PLATFORM_ENTRY_FREE, "", "");
  g_t.timer = sys_TimerCreateFn(&TimedOut);
  sys_TimerStart(g_t.timer, CP_NODE_TIMEOUT_MS);
  g_t.located = true;
  Evaluate();
}

void cp_NodeReportPost(const uint8_t* report) {
  void* args = sys_PostCall(TASK_PERS, &ReportOnPers, CP_NODE_REPORT_BYTES);
  std::memcpy(args, report, CP_NODE_REPORT_BYTES);
  sys_PostCommit(TASK_PERS);
}

uint32_t cp_BootInfoValid() { return g_t.located && g_t.complete ? 1 : 0; }

const char* cp_BootInfoEntryFind(uint8_t variant) { return sys_PlatformEntryInstance(variant); }
const char* sys_BootInfoEntryGet(uint8_t variant) { return sys_PlatformEntryName(variant); }

void cp_NodeTableExpectedSet(const uint8_t* variants, uint32_t count) {
  g_expected_count = static_cast<uint8_t>(count < kExpectedMax ? count : kExpectedMax);
  for (uint32_t i = 0; i < g_expected_count; ++i) g_expected[i] = variants[i];
}

void cp_NodeTableTestReset() {
  g_t = Table{};
  g_expected_count = 0;
}

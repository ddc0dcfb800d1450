#include "trunking/cfg_trunked_members.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_network.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kEntryTable = 0x107FF;

struct TrunkedScan {
  uint16_t first;
  uint16_t count;
};

void CountTrunked(const CfgListMember& m, void* ctx) {
  auto* scan = static_cast<TrunkedScan*>(ctx);
  if (m.kind == CFG_MEMBER_NESTED || !cfg_IsEntryP25Trunked(m.item)) return;
  if (scan->count == 0) scan->first = m.item;
  if (scan->count != 0xFFFF) scan->count++;
}

TrunkedScan ScanList(uint16_t list) {
  TrunkedScan scan{CFG_NONE, 0};
  cfg_WalkListMembers(list, 0xFFFF, CountTrunked, &scan);
  return scan;
}

}  // namespace

uint16_t cfg_GetEntryNetworkType(uint16_t entry) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, kEntryTable);
  // Callers pass "none" (0xFFFF) entries through; a read beyond the table
  // would stop the radio.
  const bool listed = entry < db_GetRecordCount(nullptr, kEntryTable);
  return listed ? cfg_GetChannelNetworkType(cfg_GetEntryChannel(entry)) : CFG_NONE;
}

bool cfg_IsEntryP25Trunked(uint16_t entry) { return cfg_GetEntryNetworkType(entry) == CFG_NETWORK_P25_TRUNKED; }

bool cfg_FindListTrunkedMember(uint16_t list, uint16_t* out) {
  if (cfg_CountListMembers(list) == 0) {
    log_Error(CFG_LOG_TRUNKED_EMPTY_RING, HAL_HERE(), list, 0);
    if (out != nullptr) *out = CFG_NONE;
    return false;
  }
  const TrunkedScan scan = ScanList(list);
  if (out != nullptr) *out = scan.first;
  return scan.count != 0;
}

uint16_t cfg_CountListTrunkedMembers(uint16_t list) { return ScanList(list).count; }

uint16_t cfg_ScanListTrunkedMembers(uint16_t list, uint16_t* others) {
  const uint16_t all = cfg_CountListMembers(list);
  const uint16_t trunked = ScanList(list).count;
  if (others != nullptr) *others = static_cast<uint16_t>(all - trunked);
  return trunked;
}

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
  uint32_t trunked;
  uint32_t other;
  bool broken;
};

TrunkedScan ScanList(uint16_t list) {
  TrunkedScan scan{CFG_NONE, 0, 0, false};
  const CfgRingWalk w = cfg_WalkListRing(
      list, 0xFFFF,
      [](const CfgListMember& m, void* ctx) {
        auto* s = static_cast<TrunkedScan*>(ctx);
        uint8_t trunked = 0;
        uint16_t count = 0;
        const uint16_t value = cfg_ResolveListMember(m.node, &trunked, &count);
        if (trunked == 0) {
          s->other += count;
          return;
        }
        if (s->trunked == 0) s->first = value;
        s->trunked++;
      },
      &scan);
  // An overrun ring was logged by the walk; it answers none.
  if (w.broken) return {CFG_NONE, 0, 0, true};
  return scan;
}

uint16_t Clamp(uint32_t v) { return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v); }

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
  if (out != nullptr) *out = CFG_NONE;
  if (cfg_WalkListRing(list, 1, nullptr, nullptr).visited == 0) {
    log_Error(CFG_LOG_TRUNKED_EMPTY_RING, HAL_HERE(), list, 0);
    return false;
  }
  const TrunkedScan scan = ScanList(list);
  if (out != nullptr) *out = scan.first;
  return scan.trunked != 0;
}

uint16_t cfg_CountListTrunkedMembers(uint16_t list) { return Clamp(ScanList(list).trunked); }

uint16_t cfg_ScanListTrunkedMembers(uint16_t list, uint16_t* outTrunked, uint16_t* outOther) {
  const TrunkedScan scan = ScanList(list);
  if (outTrunked != nullptr) *outTrunked = Clamp(scan.trunked);
  if (outOther != nullptr) *outOther = Clamp(scan.other);
  return scan.first;
}

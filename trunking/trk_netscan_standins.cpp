#include "trunking/trk_netscan_standins.h"

#include <algorithm>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

TrkNetScanFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }

template <typename M, typename K, typename V>
V Find(const M& map, K key, V none) {
  const auto it = map.find(key);
  return it != map.end() ? it->second : none;
}

}  // namespace

TrkNetScanFake* trk_NetScanFake() { return &g; }
void trk_NetScanStandinsTestReset() { g = {}; }

void trk_NetScanEnded() {
  PLACEHOLDER("trk_NetScanEnded");
  Record("trk_NetScanEnded");
}


uint16_t trk_KeyGroupGet(const TrkTalkgroupKey& key) {
  PLACEHOLDER("trk_KeyGroupGet");
  return key.group;
}

TrkTalkgroupKey trk_GroupKeyGet(uint16_t tg) {
  PLACEHOLDER("trk_GroupKeyGet");
  return Find(g.group_keys, tg, TrkTalkgroupKey{tg, 0, 0});
}





bool trk_NetScanMeasureBlocked() {
  PLACEHOLDER("trk_NetScanMeasureBlocked");
  return g.measure_blocked;
}

uint16_t trk_ScanHoldTimeGet() {
  PLACEHOLDER("trk_ScanHoldTimeGet");
  return g.hold_ms;
}

uint16_t trk_ScanDwellTimeGet() {
  PLACEHOLDER("trk_ScanDwellTimeGet");
  return g.dwell_ms;
}

uint16_t trk_GroupClassGet(uint16_t tg) {
  PLACEHOLDER("trk_GroupClassGet");
  return Find(g.alias_classes, tg, uint16_t{0});
}

TrkAliasFlags trk_GroupAliasFlagsGet(uint16_t tg) {
  PLACEHOLDER("trk_GroupAliasFlagsGet");
  return Find(g.alias_flags, tg, TrkAliasFlags{0, 0});
}

uint16_t trk_GroupChannelFind(uint16_t tg) {
  PLACEHOLDER("trk_GroupChannelFind");
  return Find(g.group_channels, tg, uint16_t{0xFFFF});
}

bool trk_IsBlocking() {
  PLACEHOLDER("trk_IsBlocking");
  return g.blocking;
}

uint32_t trk_SubModeGet() {
  PLACEHOLDER("trk_SubModeGet");
  return g.sub_mode;
}


#include "cp/netscan/net_scan_select_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
PersNetScanSelectFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
std::string Num(uint32_t v) { return std::to_string(v); }
}  // namespace

PersNetScanSelectFake* pers_NetScanSelectFake() { return &g; }
void pers_NetScanSelectStandinsTestReset() { g = {}; }

void pers_NetScanReselectA() {
  PLACEHOLDER("pers_NetScanReselectA");
  Record("pers_NetScanReselectA");
}
void pers_NetScanReselectB() {
  PLACEHOLDER("pers_NetScanReselectB");
  Record("pers_NetScanReselectB");
}
void pers_NetScanReselectC() {
  PLACEHOLDER("pers_NetScanReselectC");
  Record("pers_NetScanReselectC");
}
void pers_NetScanSelectMember(uint16_t channel) {
  PLACEHOLDER("pers_NetScanSelectMember");
  Record("pers_NetScanSelectMember " + Num(channel));
}
void pers_NetScanSelectEntry(uint16_t listChannel, uint16_t member, uint8_t flag) {
  PLACEHOLDER("pers_NetScanSelectEntry");
  Record("pers_NetScanSelectEntry " + Num(listChannel) + " " + Num(member) + " " + Num(flag));
}
void pers_NetScanChangeComplete() {
  PLACEHOLDER("pers_NetScanChangeComplete");
  Record("pers_NetScanChangeComplete");
}

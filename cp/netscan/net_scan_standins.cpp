#include "cp/netscan/net_scan_standins.h"

#include "core/bitfield.h"
#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
CpNetScanFake g;
std::string Args(const uint8_t* key, const uint8_t* site, uint8_t priority) {
  return std::to_string(sys_GetBe16(key)) + " " + std::to_string(sys_GetBe32(site)) + " " +
         std::to_string(priority);
}
}  // namespace

CpNetScanFake* cp_NetScanFake() { return &g; }
void cp_NetScanFakeReset() { g = {}; }

void cp_NetworkScanStart(const uint8_t* key, const uint8_t* site, uint8_t priority, uint32_t a, uint32_t b) {
  PLACEHOLDER("cp_NetworkScanStart");
  sys_StandinRecord(g, "cp_NetworkScanStart " + Args(key, site, priority) + " " + std::to_string(a) + " " +
                           std::to_string(b));
}

void cp_NetworkScanUpdate(const uint8_t* key, const uint8_t* site, uint8_t priority) {
  PLACEHOLDER("cp_NetworkScanUpdate");
  sys_StandinRecord(g, "cp_NetworkScanUpdate " + Args(key, site, priority));
}

// The network scan towards a site the trunking layer reported, which the
// network scan does not offer yet: stand-ins with their final names (marked
// PLACEHOLDER) that record each call in cp_NetScanFake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// key: 8 bytes {u16 channel, u16 0, u32 0}; site: 12 bytes {u32 site,
// u32 System ID, u32 WACN}; big-endian.
void cp_NetworkScanStart(const uint8_t* key, const uint8_t* site, uint8_t priority, uint32_t a, uint32_t b);
void cp_NetworkScanUpdate(const uint8_t* key, const uint8_t* site, uint8_t priority);

struct CpNetScanFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
};
CpNetScanFake* cp_NetScanFake();
void cp_NetScanFakeReset();

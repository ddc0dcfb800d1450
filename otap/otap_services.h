// Over-the-air programming services the PERS task's start-up and dispatch
// call. Not built yet: stand-ins with their final names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// No over-the-air update is pending until the service exists (tests set one).
bool otap_IsUpdatePending();
void otap_UpdatePendingTestSet(bool pending);
void otap_PostStatus(uint32_t status);
void otap_OnServiceMode(uint32_t reason);
void otap_PostStart(uint32_t flag);
void otap_Message1D14(uint32_t value);
void otap_EntityStartPost();

// A bearer that over-the-air programming may use, as its up notice carries
// it (copied whole into the posted call):
//   offset size field
//   0      1    kind: 0 the serial data port, 1 the over-the-air IP bearer
//   2      2    MTU (bytes)
//   4      4    line rate (bit/s)
//   8      4    metric
//   12     2    programming profile
// 16 bytes with the padding at 1 and 14.
struct OtapBearerInfo {
  uint8_t kind;
  uint16_t mtu;
  uint32_t rate;
  uint32_t metric;
  uint16_t profile;
};
static_assert(offsetof(OtapBearerInfo, mtu) == 2 && offsetof(OtapBearerInfo, rate) == 4 &&
              offsetof(OtapBearerInfo, metric) == 8 && offsetof(OtapBearerInfo, profile) == 12 &&
              sizeof(OtapBearerInfo) == 16);
// Bearer notices to the FS_CLIENT task; the id is the IPv4 address of the
// bearer's own end. Not built yet: they record
// "otap_BearerUpPost <id hex> <kind> <mtu> <rate> <metric> <profile>" and
// "otap_BearerDownPost <id hex>".
void otap_BearerUpPost(uint32_t id, const OtapBearerInfo* info);
void otap_BearerDownPost(uint32_t id);

// Test support: the stand-ins above record their calls here ("name args",
// a message by its id in hex) and answer from it.
struct OtapPersFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
OtapPersFake* otap_PersFake();
void otap_PersFakeReset();

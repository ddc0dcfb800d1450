#include "location/loc_data_link.h"

#include "cp/network/data_service.h"
#include "platform/hal/hal.h"

namespace {
LocLinkRequestFake g_fake;
}  // namespace

LocLinkRequestFake* loc_LinkRequestFake() { return &g_fake; }

void loc_PostLinkRequest(uint32_t sap, uint32_t mfid, ByteStream* datagram, uint32_t mode, uint32_t dest_llid,
                         uint32_t key_ref, uint8_t preamble) {
  PLACEHOLDER("loc_PostLinkRequest");
  const uint8_t keep = g_fake.keep;
  g_fake = {g_fake.calls + 1, sap, mfid, datagram, mode, dest_llid, key_ref, preamble, keep};
  if (keep == 0) pd_ServiceSend(sap, mfid, datagram, mode, dest_llid, key_ref);
}

// What the over-the-air programming fuzz targets share: a running radio
// whose entity 0x123456 is started on the bridge's bearer and registered
// with the programming server (profile 0's address), the UDP bearer's
// socket calls answered by a fake that reports as the socket layer does,
// and the receive entry the PDUs of an input go through.
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz/fuzz_kit.h"
#include "otap/udp_bearer.h"

namespace fz {

constexpr uint32_t kOtapEntity = 0x123456;
constexpr uint32_t kOtapServer = 0x0AFE0002;  // profile 0's addresses A and B
constexpr uint16_t kOtapPortA = 49200;
constexpr uint16_t kOtapPortB = 49201;

// Started once per process; a finding (target "otap") when the entity is
// not registered on an open bearer afterwards.
extern const Start kOtapRegistered;
// Hands bytes to otap_PduReceive on FS_CLIENT as sent from from, then runs
// the virtual clock for step_ms.
void OtapReceive(const OtapEndpoint& from, const std::vector<uint8_t>& bytes, uint32_t step_ms);

}  // namespace fz

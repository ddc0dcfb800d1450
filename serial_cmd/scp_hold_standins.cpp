#include "serial_cmd/scp_hold_standins.h"

#include "platform/hal/hal.h"

namespace {
ScpHoldFake g;
}  // namespace

ScpHoldFake* scp_HoldFake() { return &g; }

uint8_t scp_HoldFlag() {
  PLACEHOLDER("scp_HoldFlag");
  return g.hold;
}

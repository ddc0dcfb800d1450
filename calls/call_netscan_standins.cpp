#include "calls/call_netscan_standins.h"

#include "platform/hal/hal.h"

namespace {

CallNetScanFake g;

}  // namespace

CallNetScanFake* call_NetScanFake() { return &g; }
void call_NetScanStandinsTestReset() { g = {}; }

bool call_SessionsBusy() {
  PLACEHOLDER("call_SessionsBusy");
  return g.sessions_busy;
}

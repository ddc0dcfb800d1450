#include "calls/call_netscan_standins.h"

namespace {

CallNetScanFake g;

}  // namespace

CallNetScanFake* call_NetScanFake() { return &g; }
void call_NetScanStandinsTestReset() { g = {}; }

#include "calls/call_request_standins.h"

namespace {

CallRequestFake g;

}  // namespace

CallRequestFake* call_RequestFake() { return &g; }
void call_RequestStandinsTestReset() { g = {}; }

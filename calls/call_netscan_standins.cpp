#include "calls/call_netscan_standins.h"

#include "calls/call_request_standins.h"
#include "calls/channel_selection.h"
#include "core/msg.h"
#include "core/standin_calls.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

CallNetScanFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }

std::string Num(uint32_t v) { return std::to_string(v); }

}  // namespace

CallNetScanFake* call_NetScanFake() { return &g; }
void call_NetScanStandinsTestReset() { g = {}; }

void call_ScanStartReport(uint16_t list, uint16_t selected, uint16_t selected2) {
  PLACEHOLDER("call_ScanStartReport");
  Record("call_ScanStartReport " + Num(list) + " " + Num(selected) + " " + Num(selected2));
}

void call_ScanRefuse(uint16_t list, uint32_t code) {
  PLACEHOLDER("call_ScanRefuse");
  Record("call_ScanRefuse " + Num(list) + " " + Num(code));
}

void call_ScanEndReport(uint16_t list) {
  PLACEHOLDER("call_ScanEndReport");
  Record("call_ScanEndReport " + Num(list));
}

void call_ScanLandingReport(uint16_t entry, uint32_t cls, uint32_t from_grant, uint32_t one, uint8_t first) {
  PLACEHOLDER("call_ScanLandingReport");
  Record("call_ScanLandingReport " + Num(entry) + " " + Num(cls) + " " + Num(from_grant) + " " + Num(one) + " " +
         Num(first));
}

void call_CallEndReport(uint32_t reason) {
  PLACEHOLDER("call_CallEndReport");
  Record("call_CallEndReport " + Num(reason));
}

void call_CallReleaseReport() {
  PLACEHOLDER("call_CallReleaseReport");
  Record("call_CallReleaseReport");
}

void call_ReleaseNotify() {
  PLACEHOLDER("call_ReleaseNotify");
  Record("call_ReleaseNotify");
}


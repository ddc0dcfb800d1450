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

void call_ArbiterRequest(ArbiterClient* client, uint32_t priority) {
  PLACEHOLDER("call_ArbiterRequest");
  Record("call_ArbiterRequest " + Num(priority));
  g.arbiter = client;
}

void call_ArbiterRequestTagged(ArbiterClient* client, uint32_t priority, uint32_t tag) {
  PLACEHOLDER("call_ArbiterRequestTagged");
  Record("call_ArbiterRequestTagged " + Num(priority) + " " + Num(tag));
  client->tag = tag;
  g.arbiter = client;
  if (g.hold_tagged) return;
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    if (g.arbiter != nullptr && g.arbiter->granted != nullptr) g.arbiter->granted(g.arbiter->tag);
  });
}

void call_ArbiterRelease(ArbiterClient*) {
  PLACEHOLDER("call_ArbiterRelease");
  Record("call_ArbiterRelease");
}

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

bool call_SessionsBusy() {
  PLACEHOLDER("call_SessionsBusy");
  return g.sessions_busy;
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


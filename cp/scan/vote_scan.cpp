#include "cp/scan/vote_scan.h"

#include "platform/hal/hal.h"

namespace {
VoteScanFake g;

void Note(const char* op, uint32_t arg = 0) {
  if (g.count < sizeof g.log / sizeof g.log[0]) g.log[g.count++] = {op, arg};
}
void Machine(const char* op, uint32_t machine, uint32_t event) {
  Note(op, event);
  if (g.on_event != nullptr) g.on_event(machine, event);
}
}  // namespace

VoteScanFake* cp_VoteScanFake() { return &g; }

uint32_t cp_VoteScanActive() {
  PLACEHOLDER("cp_VoteScanActive");
  return g.active;
}
uint32_t cp_VoteScanHoldsChannel() {
  PLACEHOLDER("cp_VoteScanHoldsChannel");
  return g.holds_channel;
}
uint32_t cp_VoteScanBusy() {
  PLACEHOLDER("cp_VoteScanBusy");
  return g.busy;
}
uint32_t cp_VoteChannelHeld() {
  PLACEHOLDER("cp_VoteChannelHeld");
  return g.channel_held;
}
uint32_t cp_VoteScanCanFinish() {
  PLACEHOLDER("cp_VoteScanCanFinish");
  return g.can_finish;
}
void cp_VoteScanRoute(uint32_t request, uint32_t arg) {
  PLACEHOLDER("cp_VoteScanRoute");
  Note("route", request);
  g.last_route_arg = arg;
}
void cp_VoteScanStart(uint16_t list, uint16_t selected, bool held) {
  PLACEHOLDER("cp_VoteScanStart");
  Note(held ? "start_held" : "start", uint32_t{list} << 16 | selected);
}
void cp_VoteScanStartScan(uint16_t list) {
  PLACEHOLDER("cp_VoteScanStartScan");
  Note("start_scan", list);
}
void cp_VoteScanStop() {
  PLACEHOLDER("cp_VoteScanStop");
  Note("stop");
}
void cp_VoteDoneCallbackRun() {
  PLACEHOLDER("cp_VoteDoneCallbackRun");
  Note("done_callback");
}
void cp_VoteHandBackFlagSet() {
  PLACEHOLDER("cp_VoteHandBackFlagSet");
  Note("hand_back");
}
void cp_VoteDwellExpired() {
  PLACEHOLDER("cp_VoteDwellExpired");
  Note("dwell_expired");
}
void cp_VoteSessionEvent(uint32_t event) {
  PLACEHOLDER("cp_VoteSessionEvent");
  Machine("session", 0, event);
}
void cp_VoteSampleEvent(uint32_t event) {
  PLACEHOLDER("cp_VoteSampleEvent");
  Machine("sample", 1, event);
}
void cp_VoteChannelEvent(uint32_t event) {
  PLACEHOLDER("cp_VoteChannelEvent");
  Machine("channel", 2, event);
}

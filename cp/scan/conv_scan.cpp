#include "cp/scan/conv_scan.h"

#include "platform/hal/hal.h"

namespace {
ConvScanFake g;

void Note(const char* op, uint32_t arg = 0) {
  if (g.count < sizeof g.log / sizeof g.log[0]) g.log[g.count++] = {op, arg};
}
}  // namespace

ConvScanFake* cp_ConvScanFake() { return &g; }

void cp_ConvScanInit() {
  PLACEHOLDER("cp_ConvScanInit");
  Note("init");
}
void cp_ConvScanEvent(uint32_t event) {
  PLACEHOLDER("cp_ConvScanEvent");
  Note("event", event);
}
void cp_ConvScanStart(bool scan, uint16_t list, uint16_t selected) {
  PLACEHOLDER("cp_ConvScanStart");
  Note(scan ? "start" : "start_held", uint32_t{list} << 16 | selected);
}
void cp_ConvScanStopRequest(void (*)()) {
  PLACEHOLDER("cp_ConvScanStopRequest");
  Note("stop_request");
}
void cp_ConvScanResume() {
  PLACEHOLDER("cp_ConvScanResume");
  Note("resume");
}
uint16_t cp_ConvScanListGet() {
  PLACEHOLDER("cp_ConvScanListGet");
  return g.list;
}
void cp_ConvScanLandedNote() {
  PLACEHOLDER("cp_ConvScanLandedNote");
  Note("landed_note");
}
uint32_t cp_ConvScanValid() {
  PLACEHOLDER("cp_ConvScanValid");
  return g.valid;
}
uint32_t cp_ConvScanStateGet() {
  PLACEHOLDER("cp_ConvScanStateGet");
  return g.state;
}
uint32_t cp_ConvScanActive() {
  PLACEHOLDER("cp_ConvScanActive");
  return g.valid == 0 || g.state != 0 ? 1 : 0;
}
uint8_t cp_ConvScanSuspendedGet() {
  PLACEHOLDER("cp_ConvScanSuspendedGet");
  return g.suspended;
}
void cp_ConvScanSuspendedClear() {
  PLACEHOLDER("cp_ConvScanSuspendedClear");
  g.suspended = 0;
  Note("suspended_clear");
}
uint32_t cp_ConvScanVoteHandoverGet() {
  PLACEHOLDER("cp_ConvScanVoteHandoverGet");
  return g.vote_handover;
}
uint8_t cp_ConvScanHoldGet() {
  PLACEHOLDER("cp_ConvScanHoldGet");
  return g.hold;
}
void cp_ConvScanHoldSet(uint8_t on) {
  PLACEHOLDER("cp_ConvScanHoldSet");
  g.hold = on;
  Note("hold", on);
}
uint8_t cp_ConvScanCallHoldGet() {
  PLACEHOLDER("cp_ConvScanCallHoldGet");
  return g.call_hold;
}
void cp_ConvScanCallHoldSet(uint8_t on) {
  PLACEHOLDER("cp_ConvScanCallHoldSet");
  g.call_hold = on;
  Note("call_hold", on);
}
void cp_ConvScanCallHold2Set(uint8_t on) {
  PLACEHOLDER("cp_ConvScanCallHold2Set");
  Note("call_hold2", on);
}
void cp_ConvScanCallLandingSet(uint8_t on) {
  PLACEHOLDER("cp_ConvScanCallLandingSet");
  Note("call_landing", on);
}
void cp_ConvScanStopCallbackClear() {
  PLACEHOLDER("cp_ConvScanStopCallbackClear");
  Note("stop_callback_clear");
}
void cp_ConvScanRetuneRequest() {
  PLACEHOLDER("cp_ConvScanRetuneRequest");
  Note("retune");
}
void cp_ConvScanTuneComplete() {
  PLACEHOLDER("cp_ConvScanTuneComplete");
  Note("tune_complete");
}
void cp_ConvScanPriorityResult(const uint8_t*, uint32_t size) {
  PLACEHOLDER("cp_ConvScanPriorityResult");
  Note("priority_result", size);
}
uint32_t cp_ConvScanHasActivityMember() {
  PLACEHOLDER("cp_ConvScanHasActivityMember");
  return g.activity_member;
}
uint32_t cp_ConvScanHasHomeActivity() {
  PLACEHOLDER("cp_ConvScanHasHomeActivity");
  return g.home_activity;
}
void cp_ConvScanRequestedSet(const ScanMember& member) {
  PLACEHOLDER("cp_ConvScanRequestedSet");
  Note("requested", member.entry);
}
void cp_ConvScanNewSelectionSet(uint16_t entry) {
  PLACEHOLDER("cp_ConvScanNewSelectionSet");
  Note("new_selection", entry);
}
void cp_ConvScanNewVoteListSet(uint16_t list) {
  PLACEHOLDER("cp_ConvScanNewVoteListSet");
  Note("new_vote_list", list);
}
uint32_t cp_ConvScanDeferring() {
  PLACEHOLDER("cp_ConvScanDeferring");
  return g.deferring;
}
void cp_ConvScanDeferredSet(uint32_t event) {
  PLACEHOLDER("cp_ConvScanDeferredSet");
  Note("deferred", event);
}
void cp_ConvScanLatchSet(uint32_t result) {
  PLACEHOLDER("cp_ConvScanLatchSet");
  Note("latch", result);
}
void cp_ConvScanChannelClear() {
  PLACEHOLDER("cp_ConvScanChannelClear");
  Note("channel_clear");
}
void cp_ConvScanHangStartOrResume() {
  PLACEHOLDER("cp_ConvScanHangStartOrResume");
  Note("hang_start");
}
void cp_ConvScanHangStop() {
  PLACEHOLDER("cp_ConvScanHangStop");
  Note("hang_stop");
}
void cp_ConvScanHangHoldSet(uint8_t on) {
  PLACEHOLDER("cp_ConvScanHangHoldSet");
  Note("hang_hold", on);
}
void cp_ConvScanHangRestart() {
  PLACEHOLDER("cp_ConvScanHangRestart");
  Note("hang_restart");
}
uint8_t cp_ConvScanHangExpiredGet() {
  PLACEHOLDER("cp_ConvScanHangExpiredGet");
  return g.hang_expired;
}
void cp_ConvScanHangExpiredClear() {
  PLACEHOLDER("cp_ConvScanHangExpiredClear");
  g.hang_expired = 0;
  Note("hang_expired_clear");
}
void cp_ConvScanPriorityPause() {
  PLACEHOLDER("cp_ConvScanPriorityPause");
  Note("priority_pause");
}
void cp_ConvScanPriorityResume() {
  PLACEHOLDER("cp_ConvScanPriorityResume");
  Note("priority_resume");
}

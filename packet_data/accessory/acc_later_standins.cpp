#include "packet_data/accessory/acc_later_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
PdAccLaterFake g_later;
void Note(const std::string& call) { sys_StandinRecord(g_later, call); }
}  // namespace

PdAccLaterFake* pd_AccLaterFake() { return &g_later; }
void pd_AccLaterFakeReset() { g_later = {}; }

bool pd_AccConnIsActive() {
  PLACEHOLDER("pd_AccConnIsActive");
  return g_later.conn_active;
}
bool pd_AccConnIsLinked() {
  PLACEHOLDER("pd_AccConnIsLinked");
  return g_later.conn_linked;
}
void pd_AccConnRequestPost(const uint16_t* kind) {
  PLACEHOLDER("pd_AccConnRequestPost");
  Note("pd_AccConnRequestPost " + std::to_string(*kind));
}
void pd_AccRestartCommandPost() {
  PLACEHOLDER("pd_AccRestartCommandPost");
  Note("pd_AccRestartCommandPost");
}
void pd_AccRegRestart() {
  PLACEHOLDER("pd_AccRegRestart");
  Note("pd_AccRegRestart");
}
void pd_AccAttachInit() {
  PLACEHOLDER("pd_AccAttachInit");
  Note("pd_AccAttachInit");
}
void pd_AccAttachStart(uint32_t value) {
  PLACEHOLDER("pd_AccAttachStart");
  Note("pd_AccAttachStart " + std::to_string(value));
}
void pd_AccAttachStopAlias() {
  PLACEHOLDER("pd_AccAttachStopAlias");
  Note("pd_AccAttachStopAlias");
}
void pd_AccLinkStateSet(uint32_t state) {
  PLACEHOLDER("pd_AccLinkStateSet");
  Note("pd_AccLinkStateSet " + std::to_string(state));
}
void pd_AccReportEvent0Post() {
  PLACEHOLDER("pd_AccReportEvent0Post");
  Note("pd_AccReportEvent0Post");
}
void pd_AccAttachHeardEvent(const TrkEvent* event) {
  PLACEHOLDER("pd_AccAttachHeardEvent");
  Note("pd_AccAttachHeardEvent " + std::to_string(trk_EventId(event)));
}
void pd_AccModeTrackPostAlias() {
  PLACEHOLDER("pd_AccModeTrackPostAlias");
  Note("pd_AccModeTrackPostAlias");
}
void pd_AccSearchStart() {
  PLACEHOLDER("pd_AccSearchStart");
  Note("pd_AccSearchStart");
}
void pd_AccSearchStop() {
  PLACEHOLDER("pd_AccSearchStop");
  Note("pd_AccSearchStop");
}
void pd_AccType6CallStart(void*) {
  PLACEHOLDER("pd_AccType6CallStart");
  Note("pd_AccType6CallStart");
}
void pd_AccTrunkInit() {
  PLACEHOLDER("pd_AccTrunkInit");
  Note("pd_AccTrunkInit");
}

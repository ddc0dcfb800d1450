#include "trunking/trk_core_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

TrkCoreStandinsFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }

}  // namespace

TrkCoreStandinsFake* trk_CoreStandinsFake() { return &g; }
void trk_CoreStandinsTestReset() { g = {}; }

void trk_StopSupervision() {
  PLACEHOLDER("trk_StopSupervision");
  Record("trk_StopSupervision");
}

void trk_OnTrafficActivity(uint32_t code) {
  PLACEHOLDER("trk_OnTrafficActivity");
  Record("trk_OnTrafficActivity " + std::to_string(code));
}

void trk_OnTrafficSync() {
  PLACEHOLDER("trk_OnTrafficSync");
  Record("trk_OnTrafficSync");
}

uint32_t trk_ReturnToControlChannel(uint32_t reason, TrkDoneFn done) {
  PLACEHOLDER("trk_ReturnToControlChannel");
  Record("trk_ReturnToControlChannel " + std::to_string(reason));
  g.return_done = done;
  return g.return_refused != 0 ? 0 : 1;
}

void trk_OnLinkSyncChange(bool sync) {
  PLACEHOLDER("trk_OnLinkSyncChange");
  Record(std::string("trk_OnLinkSyncChange ") + (sync ? "1" : "0"));
}

void trk_NetworkConfigure(uint16_t network) {
  PLACEHOLDER("trk_NetworkConfigure");
  Record("trk_NetworkConfigure " + std::to_string(network));
}

TrkHuntFrequencies trk_GetNextHuntFrequencies() {
  PLACEHOLDER("trk_GetNextHuntFrequencies");
  return g.hunt_frequencies;
}

// ---- Called by the channel request sequencer and status reports ----

namespace {
TrkRequestStandinsFake g_requests;
const TrkEntryFigures& Figures(uint16_t entry) {
  static const TrkEntryFigures kNone{};
  return entry < sizeof g_requests.entries / sizeof g_requests.entries[0] ? g_requests.entries[entry] : kNone;
}
}  // namespace

TrkRequestStandinsFake* trk_RequestStandinsFake() { return &g_requests; }
void trk_RequestStandinsTestReset() { g_requests = {}; }

uint32_t trk_EntryRxFrequency(uint16_t entry) {
  PLACEHOLDER("trk_EntryRxFrequency");
  return Figures(entry).rx_frequency;
}

uint32_t trk_GetEntryPriority(uint16_t entry) {
  PLACEHOLDER("trk_GetEntryPriority");
  return Figures(entry).priority;
}

uint32_t trk_GetEntryControlState(uint16_t entry) {
  PLACEHOLDER("trk_GetEntryControlState");
  return Figures(entry).control_state;
}

uint32_t trk_GetEntrySecondaryState(uint16_t entry) {
  PLACEHOLDER("trk_GetEntrySecondaryState");
  return Figures(entry).secondary_state;
}

uint16_t trk_GetEntryLevel(uint16_t entry) {
  PLACEHOLDER("trk_GetEntryLevel");
  return Figures(entry).level;
}

uint32_t trk_GetEntryMark(uint16_t entry) {
  PLACEHOLDER("trk_GetEntryMark");
  return Figures(entry).mark;
}

uint32_t trk_GetRegisteredUnitId() {
  PLACEHOLDER("trk_GetRegisteredUnitId");
  return g_requests.registered_unit;
}

uint16_t trk_GetAffiliatedGroup() {
  PLACEHOLDER("trk_GetAffiliatedGroup");
  return g_requests.affiliated_group;
}

uint16_t trk_GetAnnouncementGroup() {
  PLACEHOLDER("trk_GetAnnouncementGroup");
  return g_requests.announcement_group;
}

uint32_t trk_GotoTrafficChannel(TrkChannel channel_t, uint8_t, const TrkChannel*, uint32_t kind, TrkDoneFn done) {
  PLACEHOLDER("trk_GotoTrafficChannel");
  g_requests.gotos++;
  g_requests.goto_channel = channel_t;
  g_requests.goto_kind = kind;
  if (g_requests.goto_refused != 0) return 0;
  g_requests.goto_done = done;
  return 1;
}

// ---- Called by channel admission ---------------------------------------------

namespace {
TrkAdmissionStandinsFake g_admission;
}  // namespace

TrkAdmissionStandinsFake* trk_AdmissionStandinsFake() { return &g_admission; }
void trk_AdmissionStandinsTestReset() { g_admission = {}; }

bool trk_IsOnSharedTrafficChannel() {
  PLACEHOLDER("trk_IsOnSharedTrafficChannel");
  return g_admission.shared_traffic;
}

void trk_AnswerChannelKeyQuery(uint16_t* channel) {
  PLACEHOLDER("trk_AnswerChannelKeyQuery");
  sys_StandinRecord(g_admission, "trk_AnswerChannelKeyQuery " + std::to_string(*channel));
}

void trk_HuntInit() {
  PLACEHOLDER("trk_HuntInit");
  sys_StandinRecord(g_admission, "trk_HuntInit");
}

void trk_UnitSignalStrengthSet(uint32_t value) {
  PLACEHOLDER("trk_UnitSignalStrengthSet");
  sys_StandinRecord(g_admission, "trk_UnitSignalStrengthSet " + std::to_string(value));
}

void trk_OnControlChannelMessage() {
  PLACEHOLDER("trk_OnControlChannelMessage");
  ++g_admission.control_messages;
}

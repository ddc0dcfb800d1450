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

void trk_ReturnToControlChannel(uint32_t reason, TrkDoneFn done) {
  PLACEHOLDER("trk_ReturnToControlChannel");
  Record("trk_ReturnToControlChannel " + std::to_string(reason));
  g.return_done = done;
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

uint32_t trk_ChannelRequestSubmit(uint32_t type, const ChannelRequest& request) {
  PLACEHOLDER("trk_ChannelRequestSubmit");
  Record("trk_ChannelRequestSubmit " + std::to_string(type) + " " + std::to_string(request.channel) + " " +
         std::to_string(request.analog) + " " + std::to_string(request.start_option));
  g.requests.push_back(request);
  // Until the sequencer exists a request starts at once, as an idle
  // sequencer starts it.
  if (type == 0) return trk_ChannelOwnerSelect(request.channel, request.start_option);
  if (type >= 2 && type <= 4) return trk_ChannelOwnerStart(type, request.config);
  return 1;
}

void trk_PostReportControlChannel() {
  PLACEHOLDER("trk_PostReportControlChannel");
  Record("trk_PostReportControlChannel");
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

#include "trunking/trk_core_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

TrkCoreStandinsFake g;

void Record(const std::string& call) { sys_StandinRecord(g, call); }

}  // namespace

TrkCoreStandinsFake* trk_CoreStandinsFake() { return &g; }
void trk_CoreStandinsTestReset() { g = {}; }

uint8_t trk_IsReceiveAllowedOrGroup() {
  PLACEHOLDER("trk_IsReceiveAllowedOrGroup");
  return g.receive_allowed;
}

void trk_SetSecureAudioPath(uint8_t flag, uint8_t tx) {
  PLACEHOLDER("trk_SetSecureAudioPath");
  Record("trk_SetSecureAudioPath " + std::to_string(flag) + " " + std::to_string(tx));
}

void trk_OnLinkModeChange(uint32_t context, uint32_t code) {
  PLACEHOLDER("trk_OnLinkModeChange");
  Record("trk_OnLinkModeChange " + std::to_string(context) + " " + std::to_string(code));
}

void trk_RunPairA() {
  PLACEHOLDER("trk_RunPairA");
  Record("trk_RunPairA");
}

void trk_CountersArm() {
  PLACEHOLDER("trk_CountersArm");
  Record("trk_CountersArm");
}

uint32_t trk_ChannelRequestSubmit(uint32_t type, const ChannelRequest& request) {
  PLACEHOLDER("trk_ChannelRequestSubmit");
  Record("trk_ChannelRequestSubmit " + std::to_string(type) + " " + std::to_string(request.channel) + " " +
         std::to_string(request.analog) + " " + std::to_string(request.start_option));
  g.requests.push_back(request);
  if (g.submit_result != 0) return g.submit_result;  // a refusal the tests set
  if (g.accept_without_start) return 0;  // accepted as a busy sequencer queues it
  // Until the sequencer exists a request starts at once, as an idle
  // sequencer starts it.
  if (type == 0) return trk_ChannelOwnerSelect(request.channel, request.start_option);
  if (type >= 2 && type <= 4) return trk_ChannelOwnerStart(type, request.config);
  return 0;
}

void trk_PostReportControlChannel() {
  PLACEHOLDER("trk_PostReportControlChannel");
  Record("trk_PostReportControlChannel");
}

// Hunt state and supervision's calls into the quality window, channel
// admission and the traffic channel clients.

void trk_ControlMessageResult(uint32_t good) {
  PLACEHOLDER("trk_ControlMessageResult");
  Record("trk_ControlMessageResult " + std::to_string(good));
}

void trk_StartControlWindow() {
  PLACEHOLDER("trk_StartControlWindow");
  Record("trk_StartControlWindow");
}

uint32_t trk_GetLinkState() {
  PLACEHOLDER("trk_GetLinkState");
  return g.link_state;
}

void trk_ClientsOnControlChannel() {
  PLACEHOLDER("trk_ClientsOnControlChannel");
  Record("trk_ClientsOnControlChannel");
}

void trk_ClientsOnTrafficChannel() {
  PLACEHOLDER("trk_ClientsOnTrafficChannel");
  Record("trk_ClientsOnTrafficChannel");
}

void trk_ClientsTrafficEnded() {
  PLACEHOLDER("trk_ClientsTrafficEnded");
  Record("trk_ClientsTrafficEnded");
}

void trk_ClientInit() {
  PLACEHOLDER("trk_ClientInit");
  Record("trk_ClientInit");
}

// Network set-up's call into the quality window.

void trk_SetControlWindowTime(uint32_t ms) {
  PLACEHOLDER("trk_SetControlWindowTime");
  Record("trk_SetControlWindowTime " + std::to_string(ms));
}

// Operations of the trunking core that its configuration and link upcall
// call and that are not built yet: hunt state and supervision, channel
// admission and link listeners, traffic counters, network set-up and the
// channel request sequencer. Stand-ins with their final names (marked
// PLACEHOLDER); each records its call ("name args") in trk_CoreStandinsFake
// and answers what the tests set. Each moves to its own module when built.
//
// CP task only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "p25/link/trunked_owner.h"

struct NetworkRecord;

// Hunt state and control channel supervision.
using TrkDoneFn = void (*)(uint32_t status);
void trk_StopSupervision();
void trk_OnTrafficActivity(uint32_t code);
void trk_OnTrafficSync();
void trk_ReturnToControlChannel(uint32_t reason, TrkDoneFn done);
void trk_OnLinkSyncChange(bool sync);

// Network set-up: the trunked configuration of a network (home system, hold
// time, identifier presets) and the frequencies of the next hunt.
void trk_NetworkConfigure(uint16_t network);
struct TrkHuntFrequencies {
  uint32_t rx;
  uint32_t tx;
};
TrkHuntFrequencies trk_GetNextHuntFrequencies();

// Channel requests (host form; the type is passed beside it). Type 0: a
// channel started through the link layer; types 2-4: the trunked channel
// owner's configuration.
using TrkChannelDoneFn = void (*)(uint32_t done, uint32_t status);
struct ChannelRequest {
  uint16_t channel;
  TrkChannelDoneFn completion;
  uint8_t analog;
  uint8_t start_option;
  TrunkedOwnerConfig config;
  TrkRequestFn done;
};
uint32_t trk_ChannelRequestSubmit(uint32_t type, const ChannelRequest& request);
// Posts the control channel report to the CP task.
void trk_PostReportControlChannel();

struct TrkCoreStandinsFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
  TrkHuntFrequencies hunt_frequencies;
  std::vector<ChannelRequest> requests;
  TrkDoneFn return_done;
};
TrkCoreStandinsFake* trk_CoreStandinsFake();
void trk_CoreStandinsTestReset();

// ---- Called by channel admission (trunking/trk_admission.cpp) ----------------
// Hunt state and supervision (trunking/trk_hunt_state.*): hunt state 3 or 4
// on a composite or designated control channel.
bool trk_IsOnSharedTrafficChannel();
// Talkgroup encryption state (PERS task): the key of a channel's default
// talkgroup, answered with trk_PostChannelKeyRecord.
void trk_AnswerChannelKeyQuery(uint16_t* channel);
// Unit-to-unit services: the control channel's signal strength (x 15 / 2).
void trk_UnitSignalStrengthSet(uint32_t value);
// ---- Called by the receive path and channel quality -----------------------------
// Hunt state and supervision (trunking/trk_hunt_state.*): one control
// channel message received.
void trk_OnControlChannelMessage();
// Called by the trunking start-up (trunking/trk_startup.cpp).
// Hunt state and supervision (trunking/trk_hunt_state.*).
void trk_HuntInit();
struct TrkAdmissionStandinsFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
  bool shared_traffic;
  uint32_t control_messages;  // trk_OnControlChannelMessage calls
};
TrkAdmissionStandinsFake* trk_AdmissionStandinsFake();
void trk_AdmissionStandinsTestReset();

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
#include "trunking/trk_hunt_state.h"

struct NetworkRecord;

// Channel admission and link listeners.
uint8_t trk_IsReceiveAllowedOrGroup();
void trk_SetSecureAudioPath(uint8_t flag, uint8_t tx);
void trk_OnLinkModeChange(uint32_t context, uint32_t code);
void trk_RunPairA();

// Traffic counters.
void trk_CountersArm();

// The frequencies of the next hunt (network set-up).
struct TrkHuntFrequencies {
  uint32_t rx;
  uint32_t tx;
};
// The home system of the trunked network (network set-up).
struct HomeSystem {
  uint32_t wacn;        // network field 0x1E601
  uint16_t system_id;   // network field 0x1E600
  uint8_t nac_check_off;  // 1 when network field 0x1E623 is 0
  uint8_t roaming_list;   // the roaming module has a system list
};

// Channel requests (host form; the type is passed beside it). Type 0: a
// channel started through the link layer; type 1: a client of the
// conventional channel with its operation table (the handle is the record
// open returned); types 2-4: the trunked channel owner's configuration.
using TrkChannelDoneFn = void (*)(uint32_t done, uint32_t status);
struct TrkClientOwnerOps {
  ChannelConfigRecord* (*open)();
  void (*close)(ChannelConfigRecord* handle);
  void (*completion)(uint32_t done, uint32_t status, ChannelConfigRecord* handle);
  void (*resume)(ChannelConfigRecord* handle);
  void (*release)(ChannelConfigRecord* handle);
};
struct ChannelRequest {
  uint16_t channel;
  TrkChannelDoneFn completion;
  uint8_t analog;
  uint8_t start_option;
  TrunkedOwnerConfig config;
  TrkRequestFn done;
  const TrkClientOwnerOps* client;
};
uint32_t trk_ChannelRequestSubmit(uint32_t type, const ChannelRequest& request);
// Posts the control channel report to the CP task.
void trk_PostReportControlChannel();

struct TrkCoreStandinsFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
  uint8_t receive_allowed;
  std::vector<ChannelRequest> requests;
  uint32_t link_state;     // trk_GetLinkState's answer
  uint32_t submit_result;  // non-zero: trk_ChannelRequestSubmit refuses with it
  bool accept_without_start;  // trk_ChannelRequestSubmit accepts without starting
};
TrkCoreStandinsFake* trk_CoreStandinsFake();
void trk_CoreStandinsTestReset();

// Hunt state and supervision (trunking/trk_hunt_state.*) calls these; they
// belong to the quality window (trk_quality), channel admission
// (trk_admission) and the traffic channel clients (trk_traffic_clients).
// - quality: one control channel message slot (1 received, 0 lost); the
//   window switched on if it is off.
void trk_ControlMessageResult(uint32_t good);
void trk_StartControlWindow();
// - admission: 0 no link, 1 a synchronised channel, 2 other.
uint32_t trk_GetLinkState();
// - traffic clients: the radio reached the control channel, reached the
//   granted traffic channel, left the traffic channel; start-up.
void trk_ClientsOnControlChannel();
void trk_ClientsOnTrafficChannel();
void trk_ClientsTrafficEnded();
void trk_ClientInit();
// Network set-up (trunking/trk_network_setup.*) calls this of the quality
// window (trk_quality): the window size from the supervision time.
void trk_SetControlWindowTime(uint32_t ms);

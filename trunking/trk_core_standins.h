// Operations of the trunking core that its configuration and link upcall
// call and that are not built yet: hunt state and supervision, channel
// admission and link listeners, traffic counters and network set-up. Stand-ins with their final names (marked
// PLACEHOLDER); each records its call ("name args") in trk_CoreStandinsFake
// and answers what the tests set. Each moves to its own module when built.
//
// CP task only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trunking/trk_site.h"  // TrkChannel

struct NetworkRecord;

// Hunt state and control channel supervision.
using TrkDoneFn = void (*)(uint32_t status);
void trk_StopSupervision();
void trk_OnTrafficActivity(uint32_t code);
void trk_OnTrafficSync();
// 1 when the hunt module takes the return; done(0) once on the control channel.
uint32_t trk_ReturnToControlChannel(uint32_t reason, TrkDoneFn done);
void trk_OnLinkSyncChange(bool sync);

// Network set-up: the trunked configuration of a network (home system, hold
// time, identifier presets) and the frequencies of the next hunt.
void trk_NetworkConfigure(uint16_t network);
struct TrkHuntFrequencies {
  uint32_t rx;
  uint32_t tx;
};
TrkHuntFrequencies trk_GetNextHuntFrequencies();

struct TrkCoreStandinsFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
  TrkHuntFrequencies hunt_frequencies;
  TrkDoneFn return_done;
  uint8_t return_refused;  // trk_ReturnToControlChannel answers 0
};
TrkCoreStandinsFake* trk_CoreStandinsFake();
void trk_CoreStandinsTestReset();

// ---- Called by the channel request sequencer and status reports ----
// The trunked channel table's figures of an entry (beside
// trk_GetChannelTableEntry), and the registration and affiliation machine's
// registered unit and groups; the tuning to a traffic channel. Stand-ins with
// their final names: they answer from trk_RequestStandinsFake.
uint32_t trk_EntryRxFrequency(uint16_t entry);
uint32_t trk_GetEntryPriority(uint16_t entry);
uint32_t trk_GetEntryControlState(uint16_t entry);
uint32_t trk_GetEntrySecondaryState(uint16_t entry);
uint16_t trk_GetEntryLevel(uint16_t entry);
uint32_t trk_GetEntryMark(uint16_t entry);
uint32_t trk_GetRegisteredUnitId();
uint16_t trk_GetAffiliatedGroup();
uint16_t trk_GetAnnouncementGroup();
// Network set-up and channel tuning (called by the traffic channel clients):
// the move to a granted traffic channel, 1 when the radio is on its way;
// done(0) once it is on the channel. channel_r null: receive only.
uint32_t trk_GotoTrafficChannel(TrkChannel channel_t, uint8_t explicit_r, const TrkChannel* channel_r, uint32_t kind,
                                TrkDoneFn done);
struct TrkEntryFigures {
  uint32_t rx_frequency;
  uint32_t priority;
  uint32_t control_state;
  uint32_t secondary_state;
  uint16_t level;
  uint32_t mark;
};
struct TrkRequestStandinsFake {
  TrkEntryFigures entries[70];  // by entry index
  uint32_t registered_unit;
  uint16_t affiliated_group;
  uint16_t announcement_group;
  // trk_GotoTrafficChannel: calls, the last channel T and kind, the answer
  // (refused: 0) and the kept completion.
  uint32_t gotos;
  TrkChannel goto_channel;
  uint32_t goto_kind;
  uint8_t goto_refused;
  TrkDoneFn goto_done;
};
TrkRequestStandinsFake* trk_RequestStandinsFake();
void trk_RequestStandinsTestReset();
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

// Operations of other trunking modules that the channel request sequencer,
// the status reports and channel admission call and that are not built yet:
// the trunked channel table's entry figures, the talkgroup encryption state
// and the unit-to-unit services. Stand-ins with their final names (marked
// PLACEHOLDER); each answers what the tests set. Each moves to its own module
// when built.
//
// CP task only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- Called by the channel request sequencer and status reports ----
// The trunked channel table's figures of an entry (beside
// trk_GetChannelTableEntry). They answer from trk_RequestStandinsFake.
uint32_t trk_EntryRxFrequency(uint16_t entry);
uint32_t trk_GetEntryPriority(uint16_t entry);
uint32_t trk_GetEntryControlState(uint16_t entry);
uint32_t trk_GetEntrySecondaryState(uint16_t entry);
uint16_t trk_GetEntryLevel(uint16_t entry);
uint32_t trk_GetEntryMark(uint16_t entry);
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
};
TrkRequestStandinsFake* trk_RequestStandinsFake();
void trk_RequestStandinsTestReset();
// ---- Called by channel admission (trunking/trk_admission.cpp) ----------------
// Talkgroup encryption state (PERS task): the key of a channel's default
// talkgroup, answered with trk_PostChannelKeyRecord.
void trk_AnswerChannelKeyQuery(uint16_t* channel);
// Unit-to-unit services: the control channel's signal strength (x 15 / 2).
void trk_UnitSignalStrengthSet(uint32_t value);
struct TrkAdmissionStandinsFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
};
TrkAdmissionStandinsFake* trk_AdmissionStandinsFake();
void trk_AdmissionStandinsTestReset();

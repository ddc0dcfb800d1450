// Operations of other trunking modules that channel admission calls and that
// are not built yet: the talkgroup encryption state and the unit-to-unit
// services. Stand-ins with their final names (marked
// PLACEHOLDER); each answers what the tests set. Each moves to its own module
// when built.
//
// CP task only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The trunked channel table's figures of an entry: trunking/channel_table.h.
#include "trunking/channel_table.h"
// ---- Called by channel admission (trunking/trk_admission.cpp) ----------------
// Unit-to-unit services: the control channel's signal strength (x 15 / 2).
void trk_UnitSignalStrengthSet(uint32_t value);
// ---- Called by the site events (posted to the CP task) ----------------------
// The trunking core's value for the telephone interconnect.
void trk_CoreInterconnectValue(uint32_t value);
struct TrkAdmissionStandinsFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
};
TrkAdmissionStandinsFake* trk_AdmissionStandinsFake();
void trk_AdmissionStandinsTestReset();

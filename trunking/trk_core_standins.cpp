#include "trunking/trk_core_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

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

// ---- Called by channel admission ---------------------------------------------

namespace {
TrkAdmissionStandinsFake g_admission;
}  // namespace

TrkAdmissionStandinsFake* trk_AdmissionStandinsFake() { return &g_admission; }
void trk_AdmissionStandinsTestReset() { g_admission = {}; }

void trk_AnswerChannelKeyQuery(uint16_t* channel) {
  PLACEHOLDER("trk_AnswerChannelKeyQuery");
  sys_StandinRecord(g_admission, "trk_AnswerChannelKeyQuery " + std::to_string(*channel));
}

void trk_UnitSignalStrengthSet(uint32_t value) {
  PLACEHOLDER("trk_UnitSignalStrengthSet");
  sys_StandinRecord(g_admission, "trk_UnitSignalStrengthSet " + std::to_string(value));
}

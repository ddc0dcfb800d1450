#include "pers/status/status_module.h"

#include <algorithm>

namespace {

constexpr uint32_t kModeWord = 1;
constexpr uint32_t kSecondaryWord = 3;
constexpr uint32_t kStartWords[PERS_STATUS_WORDS] = {0, 1, 0, 1};

struct State {
  PersStatusModuleView v;
  bool refuse;
};
State g;

}  // namespace

uint32_t pers_GetStatusMode() { return g.v.words[kModeWord]; }
uint32_t pers_GetStatusModeAlt() { return pers_GetStatusMode(); }
uint32_t pers_IsStatusModeOn() { return pers_GetStatusMode() != 0 ? 1 : 0; }
uint32_t pers_GetStatusModeSecondary() { return g.v.words[kSecondaryWord]; }

void pers_StatusStateReset() { std::copy_n(kStartWords, PERS_STATUS_WORDS, g.v.words); }

void pers_StatusModeRefresh() { ++g.v.refreshes; }

uint32_t pers_StatusProfileSet(const uint16_t* area) {
  if (g.refuse) return 0;
  std::copy_n(area, PERS_STATUS_PROFILE_VALUES, g.v.profile);
  ++g.v.profiles;
  return 1;
}

void pers_StatusCountersSet(uint32_t first, uint32_t second) {
  g.v.counters[0] = first;
  g.v.counters[1] = second;
}

// The records are created by the location services' status start; none
// exists before it.
uint32_t pers_StatusRecordReports(uint32_t) { return 0; }
void pers_StatusRecordsUpdate(uint32_t) {}

bool pers_StatusRequestAccept(uint32_t request) {
  if (g.refuse) return false;
  g.v.request = request;
  ++g.v.accepted;
  return true;
}

void pers_StatusNotify(uint32_t request) {
  g.v.request = request;
  ++g.v.notified;
}

bool pers_StatusSequenceReport(uint32_t service, const CpCodeSequence* sequence) {
  if (g.refuse) return false;
  g.v.service = service;
  g.v.sequence = *sequence;
  ++g.v.sequences;
  return true;
}

bool pers_StatusSubtype2Set(const Subtype2Area* area) {
  if (g.refuse) return false;
  g.v.area = *area;
  ++g.v.areas;
  return true;
}

PersStatusModuleView pers_StatusModuleView() { return g.v; }

void pers_StatusModuleTestReset() { g = {}; }
void pers_StatusModuleTestRefuse(bool refuse) { g.refuse = refuse; }
void pers_StatusModuleTestSetWords(uint32_t mode, uint32_t secondary) {
  g.v.words[kModeWord] = mode;
  g.v.words[kSecondaryWord] = secondary;
}

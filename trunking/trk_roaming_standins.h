// What the trunking operation state, the site choice, the entry tuning and
// the hunt controller ask of the roaming modules not built yet. Stand-ins with their final
// names (marked PLACEHOLDER) that record their calls ("name args") in
// trk_RoamingStandinsFake and answer from it. The traffic channel hold is
// traffic_hold.h, the site evaluation site_evaluation.h, the channel table
// hunt table_hunt.h, the learning scan learning_scan.h, the site list
// selection site_list.h.
//
// The trunked frequency list of the current system, which the learning scan
// measures, has no owner among the control channel hunt's system tables
// yet: trk_SystemFrequencyList answers what trk_RoamingStandinsFake holds,
// empty unless a test or a fixture fills it.
//
// CP task only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>


// A search completion: 0 found, 1 not found, 3 stopped.
using TrkSearchDoneFn = void (*)(uint32_t result);

/// Trunked frequency list ///

// One record of the list (12 bytes).
struct TrkSystemFrequency {
  uint32_t rx;  // Hz
  uint32_t tx;  // Hz
  uint16_t unused;
  uint16_t cchType;  // control channel type; 2 is never measured
};
static_assert(sizeof(TrkSystemFrequency) == 12);
// The record count; *records the first record (valid until the list
// changes).
uint16_t trk_SystemFrequencyList(const TrkSystemFrequency** records);

struct TrkRoamingStandinsFake {
  std::vector<std::string> calls;  // "name args" in call order (queries not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  std::vector<TrkSystemFrequency> frequencies;  // trk_SystemFrequencyList's answer
};
TrkRoamingStandinsFake* trk_RoamingStandinsFake();
void trk_RoamingStandinsTestReset();

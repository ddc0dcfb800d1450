// What the accessory services ask of trunking that trunking does not hold
// yet: the site table's two state checks of a site pair. Until trunking
// builds them: stand-ins with their final names (marked PLACEHOLDER)
// answering from trk_AccFake.
//
// Any task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when the site table has an entry for the pair whose first (A) or
// second (B) state word is 2 or 4.
bool trk_SiteStateCheckA(uint16_t first, uint16_t second, uint32_t, uint32_t);
bool trk_SiteStateCheckB(uint16_t first, uint16_t second, uint32_t, uint32_t);

struct TrkAccFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
  bool site_check_a;
  bool site_check_b;
};
TrkAccFake* trk_AccFake();
void trk_AccFakeReset();

// The traffic channel encryption key operations that the link upcall's
// kinds 7 to 10 reach, not built yet: stand-ins with their final names
// (marked PLACEHOLDER) that record their calls in trk_KeyStandinsFake. The
// transmit key load answers "go ahead" at once.
//
// CP task only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The completion of a transmit key load: 1 go ahead, 0 refused.
using TrkKeyDoneFn = void (*)(uint32_t go_ahead);

void trk_KeyLoadTransmit(TrkKeyDoneFn done);  // null: nobody waits
void trk_KeyReleaseTransmit();
void trk_KeySelectReceive();
void trk_KeyReleaseReceive();

struct TrkKeyStandinsFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
};
TrkKeyStandinsFake* trk_KeyStandinsFake();
void trk_KeyStandinsTestReset();

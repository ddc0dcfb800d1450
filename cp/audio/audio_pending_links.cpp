// Stand-ins for the audio output units and clients that the profiles, the
// output level and the signal monitor call, until those modules are built.
#include <cstdint>

#include "platform/hal/hal.h"

bool cp_AudioUnitRequested() {
  PLACEHOLDER("cp_AudioUnitRequested");
  return false;
}
bool cp_AudioActiveUserUnitIs(int32_t) {
  PLACEHOLDER("cp_AudioActiveUserUnitIs");
  return false;
}
void cp_AudioUnitBurst(uint32_t) { PLACEHOLDER("cp_AudioUnitBurst"); }
void cp_Inhibit7HoldStart(uint32_t) { PLACEHOLDER("cp_Inhibit7HoldStart"); }
void cp_Inhibit7HoldStop() { PLACEHOLDER("cp_Inhibit7HoldStop"); }
void pers_FlushStatusSlots() { PLACEHOLDER("pers_FlushStatusSlots"); }

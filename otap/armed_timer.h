// A software timer whose expiry is posted to FS_CLIENT, for the transfer
// engines' per-transfer timers. It is armed from a start until the posted
// expiry is taken or the timer stopped, so an expiry posted before a stop or
// a restart is dropped when it arrives. FS_CLIENT only.
#pragma once

#include <cstdint>

#include "core/sw_timer.h"

struct OtapArmedTimer {
  SwTimer* timer;
  bool armed;
};

// Starts (or restarts) the timer; ms above 32 bits is cut to 0xFFFFFFFF.
void otap_ArmedStart(OtapArmedTimer* t, uint64_t ms);
void otap_ArmedStop(OtapArmedTimer* t);
// True when a posted expiry is the timer's current one (and takes it).
bool otap_ArmedTake(OtapArmedTimer* t);
// Arms the timer for an expiry its owner posts itself (an expiry "now").
void otap_ArmedPostNow(OtapArmedTimer* t);

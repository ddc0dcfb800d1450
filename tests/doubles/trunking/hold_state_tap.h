// A tap on every state the traffic hold enters. It goes in through the hold's
// state notice hook; null takes it off.
#pragma once

#include "trunking/traffic_hold.h"

inline void trk_HoldTestStateTap(void (*tap)(uint32_t state)) { (void)trk_HoldStateNoticeTestSet(tap); }

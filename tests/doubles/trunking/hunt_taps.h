// Taps on the hunt controller's inputs and states, for the tests of the
// modules that feed it and of its states. Each goes in through the
// controller's notice hook; null takes it off (the controller's own again).
#pragma once

#include "trunking/hunt_controller.h"

inline void trk_HuntTestSetInputTap(TrkHuntInputNoticeFn tap) { (void)trk_HuntInputNoticeTestSet(tap); }
inline void trk_HuntSetStateTap(TrkHuntStateNoticeFn tap) { (void)trk_HuntStateNoticeTestSet(tap); }

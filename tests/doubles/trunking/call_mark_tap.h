// A tap called on the CP task with each call mark byte the channel context
// keeps. It goes in through the context's call mark notice hook; null takes
// it off.
#pragma once

#include "trunking/trk_channel_context.h"

inline void trk_CallMarkTestTap(void (*tap)(uint8_t on)) { (void)trk_CallMarkNoticeTestSet(tap); }

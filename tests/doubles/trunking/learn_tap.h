// A tap called with every site offered to trk_LearnChannelEntry. It goes in
// through the channel table's learn notice hook; null takes it off.
#pragma once

#include "trunking/channel_table.h"

using TrkLearnTapFn = TrkLearnNoticeFn;
inline void trk_ChannelTableTestSetLearnTap(TrkLearnTapFn tap) { (void)trk_LearnNoticeTestSet(tap); }

// A tap that sees every message the channel selection record sends (with
// its task) just before it goes. It goes in through the record's send
// notice hook; null takes it off.
#pragma once

#include "calls/channel_selection.h"

using CallSelectionSendTap = CallSelectionSendNoticeFn;
inline void call_SelectionSetSendTap(CallSelectionSendTap tap) { (void)call_SelectionSendNoticeTestSet(tap); }

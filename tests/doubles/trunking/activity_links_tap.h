// A tap on the activity links' entries, for the tests of their callers: the
// tap sees each as a text ("trk_ResetActivityLinks", "trk_PendingMode 5",
// "trk_DialUnitId 3 1234", "trk_DialDigitString 0 555", "trk_SendUnitCall
// 1234"), then the entry runs. It goes in through the links' entry notice
// hook; null takes it off.
#pragma once

#include "trunking/activity_links.h"

using TrkLinksTap = void (*)(const char* call);
void trk_ActivityLinksTestTap(TrkLinksTap tap);

// Taps on PERS mode 2: each start step as it begins and each message the mode
// sends, with its task, before it goes. They go in through the mode's notice
// hooks; null (or the mode's test reset) takes them off.
#pragma once

#include "pers/mode2/mode2.h"

inline void pers_Mode2StepTap(PersMode2StepNoticeFn tap) { (void)pers_Mode2StepNoticeTestSet(tap); }
inline void pers_Mode2SendTap(PersMode2SendNoticeFn tap) { (void)pers_Mode2SendNoticeTestSet(tap); }

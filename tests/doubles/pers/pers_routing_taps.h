// Taps on the PERS routing: every message the task's handler receives, and
// each stage of the routing as it runs (see pers_MessageNoticeTestSet). They
// go in through the routing's notice hooks; null (or the routing's test
// reset) takes them off.
#pragma once

#include "pers/core/pers_routing.h"

using PersMessageTap = PersMessageNoticeFn;
inline void pers_MessageTap(PersMessageTap tap) { (void)pers_MessageNoticeTestSet(tap); }
using PersStageTap = PersStageNoticeFn;
inline void pers_StageTap(PersStageTap tap) { (void)pers_StageNoticeTestSet(tap); }

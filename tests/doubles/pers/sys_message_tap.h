// A tap on every message the PERS system message step is given, for the
// tests of the hub's step order. It goes in through the step's notice hook;
// null (or the step's test reset) takes it off.
#pragma once

#include "pers/core/sys_messages.h"

inline void pers_SysMessageTap(void (*fn)(const TaskMessage* m)) { (void)pers_SysMessageNoticeTestSet(fn); }

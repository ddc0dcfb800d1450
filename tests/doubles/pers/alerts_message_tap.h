// A tap on every message the alert outputs are given. It goes in through
// their notice hook; null (or their test reset) takes it off.
#pragma once

#include "pers/services/alert_outputs.h"

inline void pers_AlertsMessageTap(void (*fn)(const TaskMessage* m)) { (void)pers_AlertsMessageNoticeTestSet(fn); }

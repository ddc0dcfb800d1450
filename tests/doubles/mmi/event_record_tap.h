// A tap on every record the MMI event records are given (see
// mmi_EventRecordNoticeTestSet), before the engine-mode check. It goes in
// through the records' notice hook; null (or the records' test reset) takes
// it off.
#pragma once

#include "mmi/low/event_records.h"

using MmiRecordTap = MmiRecordNoticeFn;
inline void mmi_EventRecordTap(MmiRecordTap tap) { (void)mmi_EventRecordNoticeTestSet(tap); }

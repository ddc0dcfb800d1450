// The CP side of the DSP events that call processing handles. The DSP link
// posts each event's payload copy (the row's size) as a deferred call to the
// CP task; the row's function installed here judges it by CpState when it
// runs, not when it was posted, and hands it to its receiver or drops it.
//
// Gates: A only in the alternate state (3); N unless in start-up or shut down
// (1 or 4); none always. Events 17 and 54 are always dropped.
#pragma once

#include <cstdint>

// Installs every row's function with dsp_MessageEntrySet (task entry).
void cp_DspRowsInstall();
// Rows 6/7 (subaudible detect) and 8/9 (subaudible encode end).
void cp_SubaudibleDetectHandler(void* record);
void cp_SubaudibleEndHandler(void* record);

// A tap that takes the regroup module's call requests instead of the call
// request manager, for the tests that play the manager. It goes in through
// the module's submission hook; null puts the own back.
#pragma once

#include "trunking/regroup.h"

using TrkRegroupSubmitTap = TrkRegroupSubmitFn;
inline void trk_RegroupTestSetSubmitTap(TrkRegroupSubmitTap tap) { (void)trk_RegroupSubmitTestSet(tap); }

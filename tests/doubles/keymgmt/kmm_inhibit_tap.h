// A tap on the inhibit/uninhibit events key management hands to trunking,
// for the tests that watch them. It goes in through the module's event
// notice; null puts the module's own back.
#pragma once

#include "keymgmt/kmm_inhibit.h"

using KmmExtFunctionTap = void (*)(const TrkEvent* e);
inline void kmm_ExtFunctionTestTap(KmmExtFunctionTap tap) { (void)kmm_ExtFunctionNoticeTestSet(tap); }

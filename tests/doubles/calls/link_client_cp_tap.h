// A tap that takes the link client's CP messages instead of the CP task, for
// the tests that play the task. It goes in through the client's CP post
// hook; null puts the own post back.
#pragma once

#include "calls/datalink/link_client.h"

using LinkCpTap = LinkCpPostFn;
inline void linkc_CpTapSet(LinkCpTap tap) { (void)linkc_CpPostTestSet(tap); }

// A tap on the activity arbiter's posting entries, for the tests of its
// clients: each entry is shown to the tap as it is called, as a text
// ("call_ArbiterRequest 4", "call_ArbiterRelease", "call_ArbiterRequestTagged
// 21 1", "call_ArbiterReevaluate", "call_ArbiterClientDone",
// "call_ArbiterRequestService 1", "call_ArbiterRequestServiceExcept 1 3",
// "call_ArbiterWithdrawService 1") with the client (null for the service
// entries and the re-evaluation without a client). With hold set nothing
// reaches the arbiter (the test plays it; a tagged request still sets the
// client's tag, as the arbiter would); else each entry then goes on to the
// arbiter's own post. The tap goes in through the arbiter's post hook; a
// null tap without hold (or the arbiter's test reset) puts the own post back.
#pragma once

#include <string>

#include "calls/arbiter/activity_arbiter.h"

using ArbiterTestTapFn = void (*)(const std::string& call, ArbiterClient* client);
void call_ArbiterTestTap(ArbiterTestTapFn tap, bool hold);

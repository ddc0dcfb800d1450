// A tap on the messages posted to the PERS task through pers_PostToPers and
// pers_ReplySend, for the tests that watch what their module posts: each is
// shown to the tap, then posted as the module's own post would. The tap goes
// in through the posts hook; null puts the own posts back.
#pragma once

#include "core/msg.h"

using PersPostTap = void (*)(const TaskMessage* m);
void pers_SetPostTap(PersPostTap tap);

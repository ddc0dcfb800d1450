// Messages that the PERS task's services build and copy into the PERS ring.
#pragma once

#include "core/msg.h"

// Copies m (m->size bytes) into the PERS task's ring.
void pers_PostToPers(const TaskMessage* m);

// Test support: a tap that sees every message pers_PostToPers copies, before
// it is posted (null removes it).
using PersPostTap = void (*)(const TaskMessage* m);
void pers_SetPostTap(PersPostTap tap);

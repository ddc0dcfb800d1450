// Test console services of the PERS task: the test mode's handlers. Not
// built yet: stand-ins with their final names.
#pragma once

#include "core/msg.h"

void cctm_StoreTestCallInfo(TaskMessage* m);
void cctm_PrintErrorDumpReply(TaskMessage* m);
void cctm_ReplyIntList(TaskMessage* m);
void cctm_Cmd519(TaskMessage* m);

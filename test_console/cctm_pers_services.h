// Test console services of the PERS task: the test mode's handlers. Not
// built yet: stand-ins with their final names.
#pragma once

#include "core/msg.h"
#include "test_console/identity_commands.h"  // cctm_StoreTestCallInfo

void cctm_PrintErrorDumpReply(TaskMessage* m);
void cctm_ReplyIntList(TaskMessage* m);
void cctm_Cmd519(TaskMessage* m);

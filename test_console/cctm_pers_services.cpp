#include "test_console/cctm_pers_services.h"

#include "platform/hal/hal.h"

void cctm_PrintErrorDumpReply(TaskMessage*) { PLACEHOLDER("cctm_PrintErrorDumpReply"); }
void cctm_ReplyIntList(TaskMessage*) { PLACEHOLDER("cctm_ReplyIntList"); }
void cctm_Cmd519(TaskMessage*) { PLACEHOLDER("cctm_Cmd519"); }

#include "test_console/cctm_cp_handlers.h"

#include "platform/hal/hal.h"

void cctm_HandleCpMsg1022(TaskMessage*) { PLACEHOLDER("cctm_HandleCpMsg1022"); }
void cctm_HandleCpMsg1023(TaskMessage*) { PLACEHOLDER("cctm_HandleCpMsg1023"); }
void cctm_HandleCpMsg1024(TaskMessage*) { PLACEHOLDER("cctm_HandleCpMsg1024"); }
void cctm_HandleCpMsg1025(TaskMessage*) { PLACEHOLDER("cctm_HandleCpMsg1025"); }
void cctm_HandleCpMsg1026(TaskMessage*) { PLACEHOLDER("cctm_HandleCpMsg1026"); }
void cctm_HandleCpMsg1027(TaskMessage*) { PLACEHOLDER("cctm_HandleCpMsg1027"); }
void cctm_HandleCpMsg102c(TaskMessage*) { PLACEHOLDER("cctm_HandleCpMsg102c"); }
void cctm_EnterTestMode(TaskMessage*) { PLACEHOLDER("cctm_EnterTestMode"); }

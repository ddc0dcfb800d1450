#include "test_console/cctm_cp_handlers.h"

#include "platform/hal/hal.h"

void cctm_HandleCpMsg102c(TaskMessage*) { PLACEHOLDER("cctm_HandleCpMsg102c"); }

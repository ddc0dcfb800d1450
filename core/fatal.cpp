#include "core/fatal.h"

#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

// Until the crash recorder exists: report the stop, mask everything and reset.
void sys_Fatal(uint32_t info1, uint32_t info2, uint32_t pc) {
  PLACEHOLDER("sys_Fatal");
  hal_TraceFatal(info1, info2, pc);
  hal_BoardReset(HAL_RESET_FATAL);
}

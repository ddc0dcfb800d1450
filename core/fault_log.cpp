#include "core/fault_log.h"

#include "platform/hal/hal.h"

// Until the flash-backed fault log exists, every report goes to the platform's
// trace sink only.
void log_Error(uint32_t line, uint32_t pc, uint32_t aux1, uint32_t aux2) {
  PLACEHOLDER("log_Error");
  hal_TraceLog(line, pc, aux1, aux2);
}

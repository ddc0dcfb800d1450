#include "trunking/service_codes.h"

#include "core/fault_log.h"
#include "platform/hal/hal.h"

uint8_t trk_AlertHookEnabled() { return TRK_ALERT_HOOK_ENABLED; }

bool trk_RequestServiceCode(uint32_t type, uint32_t kind, uint32_t code) {
  log_Error(TRK_LOG_SERVICE_CODE_REFUSED, HAL_HERE(), code, (type & 0xFFFFFF) << 8 | (kind & 0xFF));
  return false;
}

void trk_OnServiceDone(uint32_t code, TrkServiceDoneFn done, uint32_t user) {
  if (done == nullptr) return;
  if (code == 0) {
    done(0, 1, user);
    return;
  }
  log_Error(TRK_LOG_SERVICE_CODE_DONE, HAL_HERE(), code, user);
  done(0, 0, user);
}

#include "cp/network/service_block.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"

namespace {
InbandServiceBlock g;
}  // namespace

InbandServiceBlock* cp_InbandServiceBlock() { return &g; }

void cp_NetProfileApply(const NetProfile* p) {
  if (p->present == 0) return;
  const uint16_t values[CP_PROFILE_VALUES] = {p->f14800, p->f14801, p->f14802, p->f14804,    p->radio_3604,
                                              p->f14803, p->f14805, p->f14806, p->flag_14301};
  std::memcpy(g.profile, values, sizeof values);
  if (pers_StatusProfileSet(g.profile) == 0) SYS_FATAL(0, 0x3604);
}

void cp_StatusBufferFree() {
  sys_Free(g.status_buffer);
  g.status_buffer = nullptr;
}

void cp_StatusBufferReset() {
  if (g.status_buffer != nullptr) {
    log_Error(CP_LOG_STATUS_BUFFER_HELD, HAL_HERE(), 0, 0);
    cp_StatusBufferFree();
  }
  g.status_buffer = static_cast<uint8_t*>(sys_Malloc(CP_STATUS_BUFFER_BYTES));
  std::memset(g.status_buffer, 0, CP_STATUS_BUFFER_BYTES);
  sys_PutBe32(g.status_buffer + CP_STATUS_BUFFER_BYTES - 4, CP_STATUS_LAST_WORD);
  g.status_flag = 0;
}

void cp_StatusFrameReset() {
  if (g.status_buffer != nullptr) g.status_buffer[CP_STATUS_PENDING_OFFSET] = 0;
  if (pers_GetStatusMode() == 0) pers_StatusCountersSet(0, 1);
}

void cp_ServiceBlockTestReset() { g = {}; }

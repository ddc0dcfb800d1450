#include "serial_cmd/scp_status_reports.h"

#include <cstring>

#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_reports.h"

namespace {
constexpr uint32_t kReportCallServices = 38;
}  // namespace

void scp_PeriodicStatusReport(void* args) {
  uint16_t v[3];
  std::memcpy(v, args, sizeof v);
  scp_DiagLine(v[0], v[1], v[2]);
}

void scp_FrequencyReport(uint32_t rx, uint32_t tx) { scp_TxRxLine(rx, tx); }

void scp_ShortDataReplyReport(uint32_t a, uint32_t b) {
  scp_SendEventReport(kReportCallServices, static_cast<int32_t>(a), static_cast<int32_t>(b));
}

void scp_MessageCommandDone(uint32_t result) {
  if (result != 0) log_Error(SCP_LOG_MESSAGE_COMMAND, HAL_HERE(), 0, result);
}

void scp_MessageCommandDone2(uint32_t result) {
  if (result != 0) log_Error(SCP_LOG_MESSAGE_COMMAND, HAL_HERE(), 1, result);
}

#include "serial_cmd/scp_report_codes.h"

#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_session.h"

uint16_t scp_ReportCode(uint32_t type_code) {
  if (type_code < SCP_REPORT_TYPE_CODES && kScpReportCodes[type_code] != SCP_REPORT_CODE_NONE) {
    return kScpReportCodes[type_code];
  }
  log_Error(SCP_LOG_REPORT_CODE, HAL_HERE(), type_code, 0);
  return 0;
}

uint8_t scp_ReportPosition(uint32_t position) {
  return position >= 1 && position <= 13 ? kScpPositions[position] : 0;
}

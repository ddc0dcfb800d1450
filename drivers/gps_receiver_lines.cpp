#include "drivers/gps_receiver_lines.h"

#include "core/fault_log.h"
#include "drivers/io_expander.h"
#include "drivers/supply_switch.h"
#include "platform/hal/hal.h"

namespace {

void Drive(uint8_t on, uint32_t pc) {
  if (!io_ExpanderIsInitialised()) {
    log_Error(IO_GPS_LOG_LINE_NO_EXPANDER, pc, on, 0);
    return;
  }
  io_ExpanderSetBits(IO_GPS_LINE_REG, IO_GPS_LINE_BIT, on);
}

}  // namespace

void io_GpsControlLineHigh() { Drive(1, HAL_CALLER()); }
void io_GpsControlLineLow() { Drive(0, HAL_CALLER()); }

bool io_GpsControlLineRead() {
  return io_ExpanderIsInitialised() && io_ExpanderBitsSet(IO_GPS_LINE_REG, IO_GPS_LINE_BIT);
}

void io_PeripheralVoteRaise() { io_SupplyHoldB(IO_GPS_VOTE_BIT); }
void io_PeripheralVoteDrop() { io_SupplyReleaseB(IO_GPS_VOTE_BIT); }

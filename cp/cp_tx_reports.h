// Call processing's side of the transmitter supervision's reports: the
// temperature band, the transmit inhibit mask and the supply condition.
//
// Not built yet: the calls are stand-ins with their final names that keep
// what they were given for tests.
#pragma once

#include <cstdint>

#include "radio_hw/upcalls.h"

struct CpTxReports {
  uint32_t band_posts;
  uint32_t band;
  uint32_t mask_posts;
  uint32_t mask;
  uint32_t supply_reports;
  uint32_t supply;
};
const CpTxReports& cp_TxReportsTestView();
void cp_TxReportsTestReset();

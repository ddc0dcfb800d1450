// Call processing's side of the transmitter supervision's inhibit mask
// reports. (The temperature band and supply reports belong to the
// conventional channel machine.)
#pragma once

#include <cstdint>

#include "radio_hw/upcalls.h"

struct CpTxReports {
  uint32_t mask_posts;
  uint32_t mask;
};
const CpTxReports& cp_TxReportsTestView();
void cp_TxReportsTestReset();

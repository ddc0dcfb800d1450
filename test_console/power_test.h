// Test console's transmit power test query. No console command runs a power
// test, so the radio never has one running; tests set the answer.
#pragma once

#include "radio_hw/upcalls.h"

void cctm_PowerTestSetForTest(bool running);

// Test console's transmit power test.
//
// Not built yet: the query is a stand-in with its final name (false).
#pragma once

#include "radio_hw/upcalls.h"

void cctm_PowerTestSetForTest(bool running);

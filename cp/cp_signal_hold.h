// Call processing's signal hold: whether RF control keeps the latest signal
// strength instead of a new report's. Not built yet: a stand-in answering
// false, which tests can change.
#pragma once

#include "radio_hw/upcalls.h"

void cp_SignalHoldTestSet(bool on);

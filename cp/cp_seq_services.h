// Call processing's services to sequential tone signalling: the network word
// of the signalling reports.
#pragma once

#include <cstdint>

#include "radio_hw/upcalls.h"  // cp_NetworkWordGet

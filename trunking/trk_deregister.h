// Deregistration from the trunking system at power-down.
//
// trk_DeregisterPost is declared where the power-down calls it: core/upcalls.h.
#pragma once

#include "core/upcalls.h"

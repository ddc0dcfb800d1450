// The serial data port's connections.
//
// pd_CloseAllConnections is declared where the power-down calls it:
// core/upcalls.h.
#pragma once

#include "core/upcalls.h"

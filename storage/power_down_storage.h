// The power-down's storage steps: item 73 cleared, and the commit of the
// persistent variables followed by the flush of the file system and of the
// flash block manager.
//
// The functions are declared where the power-down calls them: core/upcalls.h.
#pragma once

#include "core/upcalls.h"

constexpr uint16_t NV_ITEM_POWER_DOWN = 73;

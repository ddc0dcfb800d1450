// The Bluetooth stack's own block pool, as the core heap sees it.
//
// bt_FreeKitPoolBlock (declared with core's other needs, core/upcalls.h)
// takes p back into the stack's pool when p is one of its blocks. Until the
// stack and its pool exist, no pointer lies in the pool.
#pragma once

#include "core/upcalls.h"

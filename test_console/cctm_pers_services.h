// Test console services of the PERS task: the test mode's message handlers.
#pragma once

#include "test_console/diagnostic_commands.h"  // the console reports 0x1CF1, 0x1D4D, 0x1CF3
#include "test_console/identity_commands.h"    // cctm_StoreTestCallInfo

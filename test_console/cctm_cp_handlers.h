// The test console as the CP task's modules reach it: the console's port
// (cctm_ConsolePortGet, the transport's), which handlers on CP write raw data
// to. The CP task's console messages are served by their modules (the sweep
// and level events by fe_agc_commands, the tone sequence step by
// service_test_commands, test mode entry by test_mode_entry).
#pragma once

#include "core/msg.h"
#include "test_console/console_transport.h"

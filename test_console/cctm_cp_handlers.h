// The test console's side of the CP task: command continuations carried to
// the CP task (the sweep and level events are fe_agc_commands', test mode
// entry is test_mode_entry's). Not built yet: stand-ins with their final
// names. The console's port (cctm_ConsolePortGet), which handlers on CP
// write raw data to, is the transport's.
#pragma once

#include "core/msg.h"
#include "test_console/console_transport.h"

void cctm_HandleCpMsg102c(TaskMessage* m);

// The P25 packet data link's serial trace settings: not built yet,
// stand-ins with their final names. Each posts its setting to the CP task.
#pragma once

void p25_PdTraceOnPost();
void p25_PdTraceOffPost();

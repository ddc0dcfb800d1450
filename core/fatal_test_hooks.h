// Test support only, for the fatal path. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only fatal.cpp defines these; no other firmware file includes this.
#pragma once

// A record pending at this start and the previous run's saved record
// forgotten.
void log_FatalTestReset();

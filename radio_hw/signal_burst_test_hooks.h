// Test support only, for the signalling burst receiver. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only signal_burst.cpp defines these; no other firmware file includes this.
#pragma once

// Its words and event timer.
void sig_BurstTestReset();

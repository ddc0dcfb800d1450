// Test support only, for the radio inhibit listeners. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only radio_inhibit.cpp defines these; no other firmware file includes this.
#pragma once

// The inhibit listeners dropped, not freed (their array is on an earlier heap).
void io_InhibitListenersTestReset();

// Test support only, for the communication selectors. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only comms_selectors.cpp defines these; no other firmware file includes this.
#pragma once

// Forgets the module (the earlier heap is gone).
void api_CommsTestReset();

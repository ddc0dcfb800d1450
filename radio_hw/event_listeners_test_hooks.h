// Test support only, for the radio event listener list. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only event_listeners.cpp defines these; no other firmware file includes this.
#pragma once

// Its flag, mutex and array.
void path_EventListenersTestReset();

// Test support only, for the CoAP observers. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only coap_observe.cpp defines these; no other firmware file includes this.
#pragma once

// Frees every resource of the list with its observers.
void coap_ObserveTestReset();

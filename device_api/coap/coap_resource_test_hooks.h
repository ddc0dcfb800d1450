// Test support only, for the CoAP resource list. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only coap_resource.cpp defines these; no other firmware file includes this.
#pragma once

// Forgets the resource list (coap_ObserveTestReset frees its resources first).
void coap_ResourceTestReset();

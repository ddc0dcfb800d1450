// Test support only, for the OTAP PDU transport. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only pdu_transport.cpp defines these; no other firmware file includes this.
#pragma once

void otap_TransportTestPowerUp();

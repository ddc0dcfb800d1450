// Test support only, for the OTAP outgoing transfers. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only outgoing_transfers.cpp defines these; no other firmware file includes this.
#pragma once

void otap_OutgoingTestPowerUp();  // the live count: the descriptors of an earlier heap are gone

// Test support only, for the data service registry. On the board every start
// finds its statics fresh; a test process that boots the firmware several
// times puts the datagram handles back first (the boot fixture's reset list
// runs the reset), so handles a machine left open never fill the next one's
// table. Only data_service.cpp defines this; no other firmware file includes
// this.
#pragma once

void pd_DatagramHandlesTestReset();

// Test support only, for the framed serial link. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only framed_link.cpp defines these; no other firmware file includes this.
#pragma once

// The link, message layer and tunnel.
void io_FramedLinkTestReset();

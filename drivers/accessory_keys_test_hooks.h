// Test support only, for the accessory key driver. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only accessory_keys.cpp defines these; no other firmware file includes this.
#pragma once

// Its call-back and interrupt.
void io_AccessoryKeysTestReset();

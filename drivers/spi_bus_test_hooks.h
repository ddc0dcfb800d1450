// Test support only, for the SPI bus. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only spi_bus.cpp defines these; no other firmware file includes this.
#pragma once

// The init flag, device guards and owners.
void io_SpiTestReset();

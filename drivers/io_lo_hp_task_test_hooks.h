// Test support only, for the IO_LO_HP task. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only io_lo_hp_task.cpp defines these; no other firmware file includes this.
#pragma once

// Its poll counter.
void io_IoLoHpTestReset();

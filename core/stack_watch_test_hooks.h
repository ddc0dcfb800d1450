// Test support only, for the stack watch. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only stack_watch.cpp defines these; no other firmware file includes this.
#pragma once

void sys_StackWatchTestReset();

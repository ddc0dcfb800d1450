// Test support only, for the structured event logs. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only structured_log.cpp defines these; no other firmware file includes this.
#pragma once

// Not started, every log inactive with its buffers free.
void log_SmlogTestReset();
// While set, log_SmlogStart does nothing: a booted radio's file system stays
// as fresh as the file-system tests expect it.
void log_SmlogTestHoldStart(bool hold);

// Test support only: replies of the file-system console commands go to
// sink (which frees each message with sys_Free) instead of the console; null
// restores the console. Also forgets a pending listing, print or allocation.
#pragma once

#include "core/console_reply.h"

void fs_ConsoleTestCapture(void (*sink)(ConsoleReplyMessage* message));

// FS_CLIENT task: file clients (programming protocol, over-the-air programming, crash dump save).
#pragma once

void fs_ClientTaskStart();

// Flash file system.
#pragma once

#include <cstdint>

void fs_Mount();          // the FILESYSTEM task's entry work
void fs_StartRequests();  // once at start: format when needed, else the mount clean-up
// Waits until the file system's client side is ready: 0, or 1 on failure.
uint32_t fs_ClientWaitReady();

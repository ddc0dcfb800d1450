// FILESYSTEM task: executes the flash file system's change requests.
#pragma once

void fs_TaskStart();

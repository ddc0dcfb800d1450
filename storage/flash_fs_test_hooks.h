// Test support only: fault hooks of the flash file system and a counter of
// its reads. The boot fixture clears them before every boot.
#pragma once

#include <cstdint>

// The next request of kind (FS_KIND_CREATE, _WRITE, _DELETE or _RENAME)
// fails with status: FS_NOT_MOUNTED refuses the post itself (the request is
// not kept, as on an unmounted volume); any other status is the request's
// result, given to its call-back in the FILESYSTEM task with the volume left
// as it was. One armed failure per kind; a later call replaces it.
void fs_TestFailNext(uint32_t kind, uint32_t status);

// fs_Read calls since the last reset: how many, their largest length and
// their total length.
struct FsTestReads {
  uint32_t calls;
  uint32_t largest;
  uint64_t bytes;
};
FsTestReads fs_TestReads();
void fs_TestHooksReset();

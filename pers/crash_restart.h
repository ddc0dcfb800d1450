// Persistent items that choose the image after a crash.
#pragma once

#include <cstdint>

// The one-byte persistent item 70 when it can be read, else 0.
uint32_t pers_CrashNvFlag();
// Reads the 4-byte persistent item 71 and, when read, sets the next image
// letter: 1 'B', 2 'C', any other value 'A'.
void pers_CrashNextImage();

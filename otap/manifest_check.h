// Manifest verification of over-the-air programming. Not built yet: a
// stand-in with its final name.
#pragma once

#include <cstdint>

// 1 when the manifest verifies without its files.
uint8_t otap_ManifestUsable(uint32_t manifest_sufi);

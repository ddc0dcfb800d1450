// Test support only: the list mode enabled, with the engine's value, as no
// source of this radio does.
#pragma once

#include <cstdint>

void mmi_ListModeTestSet(bool enabled, uint32_t value);

// Test support only: the screen item table's open hooks for the tests.
#pragma once

#include <cstdint>

#include "ui/framework/screen_items.h"

// Open hooks every build of the item table installs after its own (null:
// none): a constructor that fails, for the start's retries.
void ui_ScreenItemsTestHooks(const ItemHookPair* pairs, uint32_t count);

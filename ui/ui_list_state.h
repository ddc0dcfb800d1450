// The list service's state resets the PERS start-up runs. Not built yet:
// stand-ins with their final names.
#pragma once

#include <cstdint>

void ui_ListSlotsReset();
void ui_ListCursorReset();

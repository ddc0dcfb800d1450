#include "ui/ui_list_state.h"

#include "platform/hal/hal.h"

void ui_ListSlotsReset() { PLACEHOLDER("ui_ListSlotsReset"); }
void ui_ListCursorReset() { PLACEHOLDER("ui_ListCursorReset"); }

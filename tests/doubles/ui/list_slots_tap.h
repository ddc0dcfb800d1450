// A tap that sees every event offered to the list slots. It goes in
// through the slots' event notice hook; null takes it off.
#pragma once

#include "ui/lists/list_slots.h"

inline void ui_ListSlotsEventTap(ListEventNoticeFn tap) { (void)ui_ListSlotsEventNoticeTestSet(tap); }

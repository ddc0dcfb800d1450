// Message compose screens (not built yet, marked PLACEHOLDER): the open
// hook of the compose items 160, 161, 356 and 357; nothing opens meanwhile.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

// True when a reply text exists.
bool ui_UserTextPresent();
QwWindow* ui_MessageComposeOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);

// Message compose screens (not built yet, marked PLACEHOLDER): the open
// hook of the compose items 160, 161, 356 and 357; nothing opens meanwhile.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

// The message list screens' update for a message (request 0 a new one, 3
// and 4 marked read).
void ui_MessageListUpdate(uint32_t request, uint16_t id);
// The option list of a received message.
void ui_MessageOptions(QwWindow* screen, uint32_t kind);
// True when a reply text exists.
bool ui_UserTextPresent();
QwWindow* ui_MessageComposeOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);

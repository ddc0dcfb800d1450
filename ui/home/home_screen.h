// Home base screen (not built yet, marked PLACEHOLDER): a plain screen
// between the title bar and the soft-key bar, and the home screen's channel
// request end.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

QwWindow* ui_HomeScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
void ui_ChannelRequestEnd(uint32_t flag);

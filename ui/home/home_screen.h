// The home screen's channel request end (not built yet, marked
// PLACEHOLDER); the home screen itself is ui/home/home_content.h.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

void ui_ChannelRequestEnd(uint32_t flag);

// The home screen's call handlers: the channel request end (not built yet,
// marked PLACEHOLDER) and the update pass-on; the home screen itself is
// ui/home/home_content.h.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

void ui_ChannelRequestEnd(uint32_t flag);
// ui_HomeUpdate with the same arguments (the home screen's pass-on).
void ui_HomeUpdatePass(QwWindow* screen, QwWindow* parent = nullptr, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0,
                       uint32_t d = 0);

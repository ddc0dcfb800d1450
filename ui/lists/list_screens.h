// List screens (not built yet, marked PLACEHOLDER): a plain screen of the
// item.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

QwWindow* ui_ListScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
void ui_ListScreenOpenItem(QwWindow* screen, uint32_t item);
// List flag n (1..6) of the list screens.
bool ui_ListFlag(uint32_t n);

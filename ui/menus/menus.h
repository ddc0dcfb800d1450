// Menu and choice list screens (not built yet, marked PLACEHOLDER): plain
// screens, no codeplug menu node for any item.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

QwWindow* ui_ChoiceListCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_MenuScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner, const void* node);
// The codeplug menu node an item opens, null when none.
const void* ui_MenuEntryForItem(uint32_t item);
// The menu record of an item, 0xFFFF when none.
uint16_t ui_MenuRecordForItem(uint32_t item);
void ui_MenuChildListBuild(QwWindow* screen);
void ui_MenuRowsRefresh(QwWindow* screen);

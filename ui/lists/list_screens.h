// List screens (not built yet, marked PLACEHOLDER): a plain screen of the
// item.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

QwWindow* ui_ListScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
void ui_ListScreenOpenItem(QwWindow* screen, uint32_t item);
// The open hooks of the list screen items (nothing opens until the list
// screens are built).
QwWindow* ui_OpenList2(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList3(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList4(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList7(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenListWithTitle156(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList158(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList162(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList162Alt(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenListByKind(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList173(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList175(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList179(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList180(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList210(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList294(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem310(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList359(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList410(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);

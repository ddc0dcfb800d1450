#include "ui/menus/menus.h"

#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

QwWindow* ui_ChoiceListCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  PLACEHOLDER("ui_ChoiceListCreate");
  return ui_ScreenPlainCreate(parent, item, param, owner);
}

QwWindow* ui_MenuScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner, const void*) {
  PLACEHOLDER("ui_MenuScreenCreate");
  ScreenDesc desc;
  ui_ScreenDescInit(&desc, ui_ScreenParamValue(param), owner);
  desc.item = item;
  QwWindow* w = ui_ScreenWindowCreate(parent, &desc, sizeof desc);
  ui_ScreenSetDrawHandler(w, [](QwGc* gc) { ui_GcClearWindow(gc); });
  w->focusable = 1;
  return w;
}

const void* ui_MenuEntryForItem(uint32_t) {
  PLACEHOLDER("ui_MenuEntryForItem");
  return nullptr;
}

uint16_t ui_MenuRecordForItem(uint32_t) {
  PLACEHOLDER("ui_MenuRecordForItem");
  return 0xFFFF;
}

void ui_MenuChildListBuild(QwWindow*) { PLACEHOLDER("ui_MenuChildListBuild"); }

void ui_MenuRowsRefresh(QwWindow*) { PLACEHOLDER("ui_MenuRowsRefresh"); }

#include "ui/lists/list_screens.h"

#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

QwWindow* ui_ListScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  PLACEHOLDER("ui_ListScreenCreate");
  return ui_ScreenPlainCreate(parent, item, param, owner);
}

bool ui_ListFlag(uint32_t) {
  PLACEHOLDER("ui_ListFlag");
  return true;
}

void ui_ListScreenOpenItem(QwWindow*, uint32_t) { PLACEHOLDER("ui_ListScreenOpenItem"); }

#include "ui/dialogs/dialogs.h"

#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

QwWindow* ui_OpenDialog(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  PLACEHOLDER("ui_OpenDialog");
  return ui_ScreenPlainCreate(parent, item, param, owner);
}

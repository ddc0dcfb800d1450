#include "ui/dialogs/call_result_dialogs.h"

#include "platform/hal/hal.h"

QwWindow* ui_OpenStatus207(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenStatus207");
  return nullptr;
}

QwWindow* ui_OpenPending309(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenPending309");
  return nullptr;
}

QwWindow* ui_OpenRequestDialog(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenRequestDialog");
  return nullptr;
}

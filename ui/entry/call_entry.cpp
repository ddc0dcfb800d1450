#include "ui/entry/call_entry.h"

#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

QwWindow* ui_CallEntryOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  PLACEHOLDER("ui_CallEntryOpen");
  return ui_ScreenPlainCreate(parent, item, param, owner);
}

bool ui_UserTextPresent() {
  PLACEHOLDER("ui_UserTextPresent");
  return true;
}

bool ui_EntryKeyHeld(const QwWindow*, uint32_t) {
  PLACEHOLDER("ui_EntryKeyHeld");
  return false;
}

QwWindow* ui_NumberEntryOpen(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_NumberEntryOpen");
  return nullptr;
}

QwWindow* ui_TemplateEntryOpen(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_TemplateEntryOpen");
  return nullptr;
}

QwWindow* ui_OpenItem132(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenItem132");
  return nullptr;
}

QwWindow* ui_OpenItem133(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenItem133");
  return nullptr;
}

QwWindow* ui_OpenItem135(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenItem135");
  return nullptr;
}

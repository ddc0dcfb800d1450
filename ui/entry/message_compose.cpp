#include "ui/entry/message_compose.h"

#include "platform/hal/hal.h"

QwWindow* ui_MessageComposeOpen(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_MessageComposeOpen");
  return nullptr;
}

bool ui_UserTextPresent() {
  PLACEHOLDER("ui_UserTextPresent");
  return true;
}

void ui_MessageListUpdate(uint32_t, uint16_t) { PLACEHOLDER("ui_MessageListUpdate"); }

void ui_MessageOptions(QwWindow*, uint32_t) { PLACEHOLDER("ui_MessageOptions"); }

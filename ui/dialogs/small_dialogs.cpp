#include "ui/dialogs/small_dialogs.h"

#include "platform/hal/hal.h"

QwWindow* ui_OpenItem83(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenItem83");
  return nullptr;
}

QwWindow* ui_OpenItem40(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenItem40");
  return nullptr;
}

QwWindow* ui_OpenItem42(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenItem42");
  return nullptr;
}

QwWindow* ui_OpenItem226(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenItem226");
  return nullptr;
}

QwWindow* ui_OpenItem243(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenItem243");
  return nullptr;
}

QwWindow* ui_OpenItem244(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenItem244");
  return nullptr;
}

QwWindow* ui_OpenItem405(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenItem405");
  return nullptr;
}

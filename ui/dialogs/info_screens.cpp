#include "ui/dialogs/info_screens.h"

#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

uint32_t ui_InfoFlagGet() {
  PLACEHOLDER("ui_InfoFlagGet");
  return 0;
}

uint32_t ui_IconTestStep() {
  PLACEHOLDER("ui_IconTestStep");
  return 0;
}

QwWindow* ui_IconTestOpen(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_IconTestOpen");
  return nullptr;
}

QwWindow* ui_SignalQualityOpen(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_SignalQualityOpen");
  return nullptr;
}

QwWindow* ui_SignalRateOpen(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_SignalRateOpen");
  return nullptr;
}

QwWindow* ui_HeadSignalOpen(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_HeadSignalOpen");
  return nullptr;
}

QwWindow* ui_NetworkInfoOpen(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_NetworkInfoOpen");
  return nullptr;
}

QwWindow* ui_NetworkListOpen(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_NetworkListOpen");
  return nullptr;
}

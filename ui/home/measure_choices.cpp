#include "ui/home/measure_choices.h"

#include "platform/hal/hal.h"

QwWindow* ui_MeasureChoiceA(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_MeasureChoiceA");
  return nullptr;
}

QwWindow* ui_MeasureChoiceB(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_MeasureChoiceB");
  return nullptr;
}

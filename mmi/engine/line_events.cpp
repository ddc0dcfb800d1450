#include "mmi/engine/line_events.h"

#include "platform/hal/hal.h"

QwWindow* ui_LineListOpen(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_LineListOpen");
  return nullptr;
}

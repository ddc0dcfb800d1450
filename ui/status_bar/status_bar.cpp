#include "ui/status_bar/status_bar.h"

#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

QwWindow* ui_StatusBarCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  PLACEHOLDER("ui_StatusBarCreate");
  ScreenDesc desc;
  ui_ScreenDescInit(&desc, ui_ScreenParamValue(param), owner);
  ui_ScreenDescFromItem(&desc, item);
  QwWindow* w = ui_WindowCreate(parent, 0, 0, 0, 0, &desc, sizeof desc);
  ui_ScreenSetDrawHandler(w, [](QwGc* gc) { ui_GcClearWindow(gc); });
  return w;
}

void ui_StatusBarRedrawHook() { PLACEHOLDER("ui_StatusBarRedrawHook"); }

void ui_StatusBlinkStop() { PLACEHOLDER("ui_StatusBlinkStop"); }

bool ui_StatusBarEnabled() {
  PLACEHOLDER("ui_StatusBarEnabled");
  return true;
}

void ui_StatusBarPrepare() { PLACEHOLDER("ui_StatusBarPrepare"); }

QwWindow* ui_StatusBarWindow() {
  PLACEHOLDER("ui_StatusBarWindow");
  return nullptr;
}

#include "ui/dialogs/level_dialogs.h"

#include "platform/hal/hal.h"
#include "ui/framework/screen_items.h"
#include "ui/framework/screens.h"

void ui_BrightnessStepUp() { PLACEHOLDER("ui_BrightnessStepUp"); }

void ui_BrightnessStepDown() { PLACEHOLDER("ui_BrightnessStepDown"); }

QwWindow* ui_EntryViewerOpen(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_EntryViewerOpen");
  return nullptr;
}

QwWindow* ui_StatusQueryOpen(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_StatusQueryOpen");
  return nullptr;
}

void ui_EntryViewerRegister() {
  static constexpr ItemHookPair kPairs[] = {
      {43, ui_EntryViewerOpen}, {44, ui_EntryViewerOpen}, {45, ui_EntryViewerOpen},
      {46, ui_EntryViewerOpen}, {47, ui_EntryViewerOpen}, {48, ui_EntryViewerOpen},
  };
  ui_ItemHooksInstall(kPairs, sizeof kPairs / sizeof kPairs[0]);
}

void ui_BrightnessInit(QwWindow*) { PLACEHOLDER("ui_BrightnessInit"); }

void ui_BrightnessBarDraw(QwWindow*) { PLACEHOLDER("ui_BrightnessBarDraw"); }

void ui_ReminderStart() { PLACEHOLDER("ui_ReminderStart"); }

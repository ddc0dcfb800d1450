#include <string>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"
#include "ui/menus/menu_screens.h"
#include "ui/menus/setting_choices.h"
#include "ui/ui_engine_standins.h"

// Stand-ins until the setting choice lists are built
// (ui/menus/setting_choices.cpp); each records its call in ui_EngineFake.

namespace {
void Record(const char* name, const ListScreenState* s, uint32_t value) {
  std::string call = name;
  call += ' ';
  call += std::to_string(s != nullptr ? s->screen.item : 0);
  call += ' ';
  call += std::to_string(value);
  sys_StandinRecord(*ui_EngineFake(), call);
}
uint32_t SelectedValue(const ListScreenState* s) {
  return s != nullptr && s->cursor.count != 0 ? s->rows[s->cursor.selected].value : 0;
}
}  // namespace

void ui_ChoiceSelectCurrent(ListScreenState* state) {
  PLACEHOLDER("ui_ChoiceSelectCurrent");
  Record("ui_ChoiceSelectCurrent", state, state != nullptr ? state->choice.initialValue : 0);
}

void ui_ChoiceSelectValue(ListScreenState* state, uint32_t value) {
  PLACEHOLDER("ui_ChoiceSelectValue");
  Record("ui_ChoiceSelectValue", state, value);
}

void ui_ChoiceApply(QwWindow* screen) {
  PLACEHOLDER("ui_ChoiceApply");
  const ListScreenState* s = ui_ListScreenStateOf(screen);
  Record("ui_ChoiceApply", s, SelectedValue(s));
}

void ui_ChoicePreview(ListScreenState* state) {
  PLACEHOLDER("ui_ChoicePreview");
  Record("ui_ChoicePreview", state, SelectedValue(state));
}

void ui_ChoicePreviewUndo(ListScreenState* state) {
  PLACEHOLDER("ui_ChoicePreviewUndo");
  Record("ui_ChoicePreviewUndo", state, 0);
}

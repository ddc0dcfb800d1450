#include "ui/menus/choice_builders.h"

#include "platform/hal/hal.h"

void ui_ChoiceTemplateInit(UiChoiceTemplate* t, uint32_t item, uint32_t titleId, UiChoiceSelectFn select) {
  PLACEHOLDER("ui_ChoiceTemplateInit");
  *t = UiChoiceTemplate{};
  t->item = item;
  t->titleId = titleId;
  t->select = select;
}

void ui_ChoiceTemplateAddOptionId(UiChoiceTemplate* t, uint32_t value, uint32_t textId) {
  PLACEHOLDER("ui_ChoiceTemplateAddOptionId");
  if (t->count >= UI_CHOICE_OPTIONS_MAX) return;
  if (t->count == 0) t->value = value;
  t->options[t->count] = value;
  t->textIds[t->count] = textId;
  ++t->count;
}

void ui_ChoiceTemplateSetValue(UiChoiceTemplate* t, uint32_t value) {
  PLACEHOLDER("ui_ChoiceTemplateSetValue");
  t->value = value;
}

bool ui_ChoiceTemplateOpen(UiChoiceTemplate*, uint32_t) {
  PLACEHOLDER("ui_ChoiceTemplateOpen");
  return false;
}

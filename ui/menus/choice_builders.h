// Choice lists built at run time (not built yet, marked PLACEHOLDER): a
// template names the screen item, its title text and the select call-back,
// takes its options and opens as the item's choice list. Until the builders
// land an open shows nothing and answers false.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

constexpr uint32_t UI_CHOICE_OPTIONS_MAX = 16;

using UiChoiceSelectFn = void (*)(uint32_t value);

struct UiChoiceTemplate {
  uint32_t item;
  uint32_t titleId;
  UiChoiceSelectFn select;
  uint32_t value;
  uint32_t count;
  uint32_t options[UI_CHOICE_OPTIONS_MAX];
  uint32_t textIds[UI_CHOICE_OPTIONS_MAX];
};

void ui_ChoiceTemplateInit(UiChoiceTemplate* t, uint32_t item, uint32_t titleId, UiChoiceSelectFn select);
void ui_ChoiceTemplateAddOptionId(UiChoiceTemplate* t, uint32_t value, uint32_t textId);
void ui_ChoiceTemplateSetValue(UiChoiceTemplate* t, uint32_t value);
bool ui_ChoiceTemplateOpen(UiChoiceTemplate* t, uint32_t param);

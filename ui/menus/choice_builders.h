// Choice list builders (not built yet; the opening is marked PLACEHOLDER):
// code that needs an option list at run time fills a template, appends its
// options and opens it as a choice list of its screen item; the select
// callback gets the chosen option's value.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

constexpr uint32_t UI_CHOICE_OPTIONS_MAX = 8;

using UiChoiceSelect = void (*)(QwWindow* list, uint32_t value);

struct ChoiceListTemplate {
  uint32_t item;
  uint32_t titleId;
  UiChoiceSelect select;
  uint32_t leftLabel;   // 1 by default
  uint32_t rightLabel;  // 22 by default
  uint32_t value;       // the first option added, or the value set
  uint32_t count;
  uint32_t values[UI_CHOICE_OPTIONS_MAX];
  uint32_t textIds[UI_CHOICE_OPTIONS_MAX];
};

void ui_ChoiceTemplateInit(ChoiceListTemplate* tmpl, uint32_t item, uint32_t titleId, UiChoiceSelect select);
// Options past the eighth are dropped.
void ui_ChoiceTemplateAddOptionId(ChoiceListTemplate* tmpl, uint32_t value, uint32_t textId);
// The initial value, when it is not the first option's.
void ui_ChoiceTemplateSetValue(ChoiceListTemplate* tmpl, uint32_t value);
QwWindow* ui_ChoiceTemplateOpen(const ChoiceListTemplate* tmpl, uint32_t param);

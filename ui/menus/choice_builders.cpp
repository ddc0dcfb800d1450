#include "ui/menus/choice_builders.h"

#include <cstring>
#include <string>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"
#include "ui/ui_engine_standins.h"

void ui_ChoiceTemplateInit(ChoiceListTemplate* tmpl, uint32_t item, uint32_t titleId, UiChoiceSelect select) {
  if (tmpl == nullptr) return;
  std::memset(tmpl, 0, sizeof *tmpl);
  tmpl->item = item;
  tmpl->titleId = titleId;
  tmpl->select = select;
  tmpl->leftLabel = 1;
  tmpl->rightLabel = 22;
}

void ui_ChoiceTemplateAddOptionId(ChoiceListTemplate* tmpl, uint32_t value, uint32_t textId) {
  if (tmpl == nullptr || tmpl->count >= UI_CHOICE_OPTIONS_MAX) return;
  if (tmpl->count == 0) tmpl->value = value;
  tmpl->values[tmpl->count] = value;
  tmpl->textIds[tmpl->count] = textId;
  tmpl->count++;
}

void ui_ChoiceTemplateSetValue(ChoiceListTemplate* tmpl, uint32_t value) {
  if (tmpl != nullptr) tmpl->value = value;
}

QwWindow* ui_ChoiceTemplateOpen(const ChoiceListTemplate* tmpl, uint32_t) {
  PLACEHOLDER("ui_ChoiceTemplateOpen");
  if (tmpl == nullptr) return nullptr;
  // Appended piece by piece: GCC 12 at -O3 reports a false overlap
  // (-Wrestrict) in the inserting form " " + to_string(v).
  std::string call = "ui_ChoiceTemplateOpen ";
  call += std::to_string(tmpl->item);
  call += ' ';
  call += std::to_string(tmpl->titleId);
  for (uint32_t i = 0; i < tmpl->count; i++) {
    call += ' ';
    call += std::to_string(tmpl->values[i]);
    call += ':';
    call += std::to_string(tmpl->textIds[i]);
  }
  sys_StandinRecord(*ui_EngineFake(), call);
  return nullptr;
}

// Setting choice lists: how a choice list bound to a setting kind selects
// its initial row, applies the selected row and previews the highlighted
// one.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct ListScreenState;
struct QwWindow;

// Select the initial row (at creation, and again on raise for some kinds).
void ui_ChoiceSelectCurrent(ListScreenState* state);
// Store the value as the initial value and select its row.
void ui_ChoiceSelectValue(ListScreenState* state, uint32_t value);
// Apply the selected row (the select key).
void ui_ChoiceApply(QwWindow* screen);
// Preview the highlighted row (after each step).
void ui_ChoicePreview(ListScreenState* state);
// Undo the preview when the list loses the focus.
void ui_ChoicePreviewUndo(ListScreenState* state);

// Dialog items: the initialisation of a dialog for its screen item, the text
// of a popup dialog from its request (with the icon chosen by text id), and
// the icon glyphs and fonts of the icon kinds.
//
// Icon kinds 0..11 have a glyph (one character of icon font 11 or 12; kind
// 6 one of four by its page); kinds 12 and above have none (font 99).
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "ui/dialogs/popups.h"

constexpr uint32_t UI_ICON_KINDS = 18;

void ui_DialogInitByItem(QwWindow* dialog);
void ui_DialogFromPopup(QwWindow* dialog);
// The glyph text of a kind and its font (UI_FONT_NONE and "" without one).
const char* ui_DialogIconGlyph(uint32_t iconKind, uint32_t* font, uint32_t page);
uint32_t ui_DialogIconFont(uint32_t iconKind);
// The icon kind of a popup by its text id (text-list mode for 546).
uint32_t ui_DialogPopupIconKind(uint32_t textId);

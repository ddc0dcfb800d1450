// UI texts, soft-key labels, screen titles and item texts by number.
//
// Every text a screen shows is read from codeplug instance 2 into the
// caller's buffer:
//   0x25A00 UI texts, record = text id (at most 64 characters)
//   0x25200 soft-key labels, record = label id (at most 8 characters)
//   0x25100 screen titles, record = title id (at most 20 characters)
//   0x20505 item texts, record = the item's menu record (at most 20)
// A closed instance, a missing table or a record beyond the table reads as
// an empty text. An empty UI text takes the radio's own text for the few ids
// shown while the codeplug may be missing (programming, test and upgrade
// modes, start-up faults); otherwise a missing text shows its marker, "Err3"
// (text), "Err4" (label) or "Err2 " (title), and a fault is logged with the
// id as the first auxiliary word.
//
// Buffers: the caller owns them; each call writes a terminated text within
// the size it is given, except ui_ItemTextGet, whose buffer holds size + 1
// bytes (size characters and the terminator).
//
// Any task that builds a screen text (the reads take their own reference to
// the instance).
#pragma once

#include <cstdint>

#include "mmi/low/display_layout.h"

enum : uint32_t {
  UI_LOG_TEXT_MISSING = 1401,   // a text id without text and without a built-in text (id, 0)
  UI_LOG_LABEL_MISSING = 1402,  // a label id other than 0 without text (id, 0)
  UI_LOG_TITLE_MISSING = 1403,  // a title id other than 0 without text (id, 0)
  UI_LOG_MENU_ENTRY = 1404,     // a menu entry code without a text (code, 0)
};

constexpr uint32_t UI_FIELD_TEXTS = 0x25A00;
constexpr uint32_t UI_FIELD_LABELS = 0x25200;
constexpr uint32_t UI_FIELD_TITLES = 0x25100;
constexpr uint32_t UI_FIELD_ITEM_TEXTS = 0x20505;
constexpr uint32_t UI_TEXT_CHARS = 64;
constexpr uint32_t UI_LABEL_CHARS = 8;
constexpr uint32_t UI_TITLE_CHARS = 20;
constexpr uint32_t UI_ITEM_TEXT_CHARS = 20;

constexpr uint32_t UI_TEXT_LABEL_NONE = 491;  // the empty-label text
constexpr char UI_ICON_SEPARATOR = 0x13;      // between a text and its appended icon

// A soft-key label as screens hold it.
struct UiLabel {
  UiFontStyle font;
  char text[UI_LABEL_CHARS + 1];
};

char* ui_TextGet(uint32_t textId, char* buffer, uint32_t size);
// Label fonts: ids 5, 6, 8, 37 style 13; 12, 26, 27, 64 style 12; others 11.
// Label 0 is the empty label (no fault).
UiLabel* ui_LabelTextGet(uint32_t labelId, UiLabel* label);
bool ui_LabelTextEquals(uint32_t labelId, const UiLabel* other);
// Title 0 is no title: the buffer is left empty without reading.
char* ui_TitleTextGet(uint32_t titleId, char* buffer, uint32_t size);
void ui_LabelTextNone(char* buffer, uint32_t size);
// buffer holds size + 1 bytes; nothing replaces an empty text.
void ui_ItemTextGet(uint32_t menuRecord, char* buffer, uint32_t size);
// The item's menu record (0: none, the buffer left as it was); its text
// through ui_ItemTextGet (buffer of size + 1 bytes).
uint32_t ui_ItemTitle(uint32_t itemId, char* buffer, uint32_t size);
// The text of a menu entry code; a code without text logs UI_LOG_MENU_ENTRY
// and leaves the buffer empty.
void ui_MenuEntryText(uint32_t code, char* buffer, uint32_t size);
// The shown copy of a line slot's text: empty when shown is 0; else the
// source text and, for icon types 1..5, UI_ICON_SEPARATOR and the type's
// icon character (active or not), both only when both fit.
char* ui_TextAppendIcon(uint32_t shown, const char* source, uint32_t iconType, uint32_t active, char* out,
                        uint32_t size);

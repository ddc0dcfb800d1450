// Text wrapping and small screen helpers.
//
// ui_TextWrap breaks a text into display lines of at most
// UI_WRAP_LINE_CHARS characters whose pixel width (the sum of the
// characters' widths in the font, measured on the top screen) stays within
// a width. It lays the text out in up to three passes, each from the start
// of the text with the lines cleared:
//   1. font A (font B when the caller asks for no font back); line feed,
//      carriage return (a CR LF pair counts once) and the two characters
//      backslash and n end a line, an empty line holding one space;
//   2. only when pass 1 left text over: font B when the caller asks for the
//      font back and B differs from A; line feeds and carriage returns read
//      as spaces;
//   3. only when pass 2 left text over: as pass 2, but a word longer than a
//      line is cut where the line is full (passes 1 and 2 give up there).
// A line may break after '-', '/' or '\' and before a space or tab. When a
// character does not fit, a space ends the line (the spaces after it are
// skipped), anything else cuts the line at its last break (the next line
// starts after the spaces there).
//
// The screen text capture counts the texts the refresh cycle reports while
// a remote display session reads the screen; it is full once more than 19
// were counted.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "ui/window_system/qw_window.h"

constexpr uint32_t UI_WRAP_LINE_BYTES = 36;  // a line and its terminator
constexpr uint32_t UI_WRAP_LINE_CHARS = UI_WRAP_LINE_BYTES - 1;
constexpr uint32_t UI_CAPTURE_FULL_AFTER = 19;

using UiWrapLine = char[UI_WRAP_LINE_BYTES];

struct UiWrapResult {
  uint32_t lines;    // lines used
  const char* rest;  // the text not placed (its end when complete); null for a null text
};

// fontUsed and complete may be null. fontUsed receives the font of the last
// pass (font B for a null text); complete 1 when the whole text was placed.
// lines holds lineCount lines; the lines not used are left empty.
UiWrapResult ui_TextWrap(const char* text, uint32_t fontA, uint32_t fontB, uint32_t* fontUsed, uint8_t* complete,
                         uint32_t width, uint32_t lineCount, UiWrapLine* lines);

// The pixel width of one character in a font on the top screen; 0 when no
// screen is up.
uint32_t ui_CharWidth(uint32_t fontId, uint32_t character);

void ui_TextCaptureStart();
void ui_TextCaptureStop();
bool ui_TextCaptureActive();
void ui_TextCaptureCount();
bool ui_TextCaptureFull();

// The layout's list frame width and row metric for the list widget (0 and
// 0 for a window without a layout).
void ui_ListRowMetrics(const QwGc* gc, int16_t* frameWidth, int16_t* rowMetric);

// Dialog text layout and drawing: wrapping a text into a dialog's six
// lines, the width left for text by icon kind, the text view (a child window
// of the dialog holding copies of the layout values and the lines to show),
// the animated icon of kind 6, the scrolling line list of item 219, and the
// dialog's own draw function.
//
// A line may hold 0x12: the part after it is drawn right-aligned, in font 1
// when it begins with 0x13, else in the line's font.
//
// The icon page timer is shared by all dialogs: it runs (500 ms, one-shot,
// periodic, started at the fill of a kind-6 view) while a dialog of icon kind 6 is
// drawn; its expiry only posts 0x801E to UIMMI_ENGINE.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "ui/dialogs/popups.h"

constexpr uint16_t UI_EVENT_ICON_PAGE = 0x801E;
constexpr uint32_t UI_ICON_PAGE_MS = 500;
constexpr uint32_t UI_ICON_PAGES = 4;
constexpr uint32_t UI_TEXT_VIEW_TITLE_BYTES = 36;
constexpr uint32_t UI_RIGHT_TAIL = 0x12;   // the rest of the line is right-aligned
constexpr uint32_t UI_RIGHT_FONT1 = 0x13;  // ... in font 1
constexpr uint32_t UI_STATUS219_BYTES = 28;
constexpr uint32_t UI_LIST219_LINES = 5;

struct TextViewRecord {
  ScreenDesc screen;
  QwWindow* dialog;
  uint32_t iconKind;
  uint32_t wrapWidth;
  uint32_t iconFont;
  uint32_t textFlags[2];
  uint32_t textFont;  // the font the lines were wrapped in
  char title[UI_TEXT_VIEW_TITLE_BYTES];
  char lines[UI_DIALOG_LINES][UI_DIALOG_LINE_BYTES];
  uint32_t count;
  uint8_t glyph;
  uint8_t extraBar;
  uint8_t iconPage;
  uint32_t frameStyle;  // 0 soft keys and status bar, 3 soft keys, 2 status bar, 4 neither
};

// Empties the lines, stores the two flags and wraps text; 0 when it did not fit.
uint32_t ui_SetDialogTextEx(QwWindow* dialog, uint32_t flagA, uint32_t flagB, int32_t width, const char* text);
int32_t ui_DialogTextWidth(const QwWindow* dialog);
int32_t ui_DialogIconWidth(const QwWindow* dialog);
void ui_DialogDraw(QwGc* gc);
QwWindow* ui_DialogTextViewCreate(QwWindow* dialog, int16_t x, int16_t y, int16_t w, int16_t h, uint32_t frameStyle);
int ui_DialogTextViewEvent(QwEvent* event);
void ui_DialogTextViewFill(QwWindow* dialog);
void ui_DialogTextViewDraw(QwGc* gc);
// Icon kind 14, a list of lines under a title: while the dialog has the
// focus and its lines fit its view (one row more when the title is empty),
// the top bar shows the time view with the title (the first line when the
// title is empty); lines that do not fit give the top bar its default view,
// the status bar. Nothing for other kinds or without the focus.
void ui_DialogTitleTopBar(QwWindow* dialog);
// Draws the view's glyph left of the text (or centred) around y; the y below it.
int32_t ui_DialogGlyphDraw(QwGc* gc, const TextViewRecord* view, int32_t y, bool centred);

// A line provider writes one line (empty: nothing to show); a null provider
// stands for the title line.
using UiLineProvider = void (*)(QwWindow* dialog, char* line, uint32_t size);
// True when the first visible line changed.
bool ui_DialogFillLines(QwWindow* dialog, int32_t step, bool keepKind, const UiLineProvider* providers, uint32_t count,
                        bool reset);
bool ui_DialogScroll(QwWindow* dialog, int32_t step, bool reset);
bool ui_DialogScrolled(const QwWindow* dialog);
bool ui_DialogMoreBelow(const QwWindow* dialog);
void ui_DialogIconPageNext(QwWindow* dialog);
void ui_DialogMarkExtraBar(QwWindow* textView);
void ui_DialogIconPageTimerDelete();
bool ui_DialogIconPageTimerRunning();
// Item 219's status record (the 28 bytes of 0x1CE6 sub-code 28).
void ui_Dialog219StatusSet(const uint8_t* bytes, uint32_t size);
void ui_Dialog219StatusClear();

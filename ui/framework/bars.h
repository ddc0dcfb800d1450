// The two strip windows every screen shares: the soft-key bar (overlay)
// along the bottom of the home screen area, with the two soft-key labels, a
// centre text or two arrows; and the title bar along the top, with a title,
// an optional second text and an activity spinner ("xyz{" in font 10, one
// frame every 500 ms while any activity bit is set). Each exists at most
// once; its destroy event clears the singleton. Texts: labels and the
// centre text 15 characters, titles 20.
//
// UIMMI_ENGINE task; the spinner timer only posts its step.
#pragma once

#include <cstdint>

#include "ui/framework/screens.h"

constexpr uint32_t UI_BAR_TEXT_CHARS = 15;
constexpr uint32_t UI_BAR_TITLE_CHARS = 20;
constexpr uint32_t UI_SPINNER_MS = 500;
constexpr uint32_t UI_OVERLAY_STYLE_BG = 10;
constexpr uint32_t UI_OVERLAY_STYLE_HIGHLIGHT = 11;
constexpr uint32_t UI_TITLE_STYLE_BG = 8;
constexpr uint32_t UI_TITLE_STYLE_TEXT = 9;
constexpr uint32_t UI_TITLE_FONT = 15;
constexpr uint32_t UI_LABEL_FONT = 13;
constexpr uint32_t UI_ARROW_FONT = 14;
constexpr uint32_t UI_SPINNER_FONT = 10;
constexpr char UI_ARROW_LEFT = 0x6F;
constexpr char UI_ARROW_RIGHT = 0x70;

enum : uint32_t {
  UI_TITLE_LEFT = 0,
  UI_TITLE_CENTRE = 1,
  UI_TITLE_RIGHT = 2,
  UI_TITLE_SPLIT = 3,  // title at the margin, second text right-aligned
};

// Overlay.
QwWindow* ui_OverlayCreate(QwWindow* parent, uint32_t item, uint32_t a, uint32_t b);
void ui_SoftKeyBarDraw(const char* left, const char* right, uint32_t leftArrow, uint32_t rightArrow, uint32_t style);
void ui_OverlayTexts(const char* left, const char* right, const char* centre, uint32_t style);
void ui_OverlayRefresh(uint32_t value);
void ui_OverlayHide();
uint32_t ui_OverlayHeight();
void ui_OverlayRestoreDraw();
void ui_OverlayNote(uint32_t word, const char* text);
void ui_OverlayNoteApply(uint32_t flag, uint32_t* item, UiLabel* label);
struct MenuKeyBinding {
  uint32_t item;
  uint32_t labelId;  // the label table's id of `label` (0: none)
  UiLabel label;
};
void ui_MenuKeyLabel(MenuKeyBinding* record);
QwWindow* ui_OverlayWindow();
// Where the soft-key bar puts a label in font 13 along the bottom of the
// window w (window coordinates): the left label centred on the layout's
// indent point (never left of the margin), the right one mirrored.
int32_t ui_SoftKeyLabelX(const QwWindow* w, const char* text, bool right);
int32_t ui_SoftKeyLabelBaseline(const QwWindow* w);

// Title bar.
QwWindow* ui_TitleBarCreate(QwWindow* parent, uint32_t item, uint32_t a, uint32_t b);
void ui_TitleBarSet(uint32_t alignment, uint32_t value, uint8_t spinner, const char* title, uint32_t style);
void ui_TitleBarSecond(const char* text, uint32_t font);
void ui_TitleBarSecondText(const char* text);
void ui_TitleBarFont(uint32_t font);
uint32_t ui_TitleBarHeight();
void ui_TitleBarMap();
void ui_TitleBarUnmap();
void ui_TitleBarRaise();
bool ui_TitleBarMapped();
void ui_TitleBarRestoreDraw();
void ui_TitleBarActivityOn(uint32_t bits);
void ui_TitleBarActivityOff(uint32_t bits);
QwWindow* ui_TitleBarWindow();
// A new boot's bars: none.
void ui_BarsBootReset();
uint8_t ui_TitleBarSpinnerFrame();

// The top strip: the status bar or the title ("time") bar, the other one
// hidden.
void ui_TopBarStatus(uint32_t a, uint32_t b);
void ui_TopBarTime(uint32_t a, uint32_t b);

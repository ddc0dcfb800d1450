#include "ui/framework/bars.h"

#include <algorithm>
#include <cstring>

#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/display_layout.h"
#include "ui/display/frame_buffer.h"
#include "ui/menus/menu_screens.h"
#include "ui/status_bar/status_bar.h"

namespace {

constexpr uint32_t kTextBytes = UI_BAR_TEXT_CHARS + 1;
constexpr uint32_t kTitleBytes = UI_BAR_TITLE_CHARS + 1;
constexpr char kSpinner[] = "xyz{";
constexpr uint32_t kMenuKeyItem = 428;
constexpr uint32_t kMenuKeyLabel = 19;
constexpr uint32_t kNoteItem = 420;
constexpr uint32_t kNoteLabel = 16;
constexpr uint32_t kNoteFeature = 1893;
constexpr int32_t kLabelPercentDefault = 25;

struct OverlayRecord {
  ScreenDesc desc;
  char left[kTextBytes];
  char right[kTextBytes];
  char centre[kTextBytes];
  uint32_t leftArrow;
  uint32_t rightArrow;
  uint32_t style;
  uint32_t bgStyle;
  uint32_t highlightStyle;
  uint32_t noteWord;
  char note[kTextBytes];
};

struct TitleRecord {
  ScreenDesc desc;
  char title[kTitleBytes];
  char second[kTitleBytes];
  uint32_t alignment;
  uint8_t spinner;
  uint32_t value;
  uint32_t style;
  uint32_t titleFont;
  uint32_t secondFont;
  uint32_t bgStyle;
  uint32_t textStyle;
};

struct Bars {
  QwWindow* overlay;
  QwWindow* title;
  uint32_t activity;
  uint8_t frame;
  SwTimer* spinner;
};
Bars gBars;

// Copies at most size - 1 characters and terminates (a longer text is cut).
void CopyText(char* out, uint32_t size, const char* text) {
  const size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
  if (n != 0) std::memcpy(out, text, n);
  out[n] = '\0';
}

OverlayRecord* Overlay() {
  return gBars.overlay != nullptr ? static_cast<OverlayRecord*>(gBars.overlay->userData) : nullptr;
}
TitleRecord* Title() { return gBars.title != nullptr ? static_cast<TitleRecord*>(gBars.title->userData) : nullptr; }

int32_t FontHeight(const QwWindow* w, uint32_t font) { return static_cast<int32_t>(ui_FontHeight(w, font)); }

void Fill(QwGc* gc, uint32_t style) {
  ui_GcSetTextColour(gc, 1, ui_ColourGet(style));
  ui_GcClearWindow(gc);
}

void Text(QwGc* gc, uint32_t font, uint32_t style, bool inverted, int32_t x, int32_t baseline, const char* text) {
  ui_GcSetFont(gc, font);
  ui_GcSetTextColour(gc, inverted ? 1 : 0, ui_ColourGet(style));
  ui_GcDrawTextCaptured(gc, x, baseline, text);
}

int32_t Width(const QwWindow* w, uint32_t font, const char* text) {
  return static_cast<int32_t>(ui_TextWidth(w, font, text));
}

void OverlayDraw(QwGc* gc) {
  const OverlayRecord* r = Overlay();
  if (r == nullptr || gc->window != gBars.overlay) return;
  const QwWindow* w = gc->window;
  const int32_t width = w->rect.w;
  const int32_t height = w->rect.h;
  const bool any = r->left[0] != '\0' || r->right[0] != '\0' || r->centre[0] != '\0' || r->leftArrow != 0 ||
                   r->rightArrow != 0;
  if (!any) {
    Fill(gc, r->style);
    return;
  }
  const bool highlight = ui_DisplayModeIs34();
  const uint32_t bg = highlight ? r->highlightStyle : r->bgStyle;
  Fill(gc, bg);
  const int32_t baseline = ui_SoftKeyLabelBaseline(w);
  if (r->centre[0] != '\0') {
    Text(gc, UI_LABEL_FONT, r->style, false, (width - Width(w, UI_LABEL_FONT, r->centre)) / 2, baseline, r->centre);
    return;
  }
  if (r->leftArrow != 0 || r->rightArrow != 0) {
    char arrows[3] = {};
    uint32_t n = 0;
    if (r->leftArrow != 0) arrows[n++] = UI_ARROW_LEFT;
    if (r->rightArrow != 0) arrows[n++] = UI_ARROW_RIGHT;
    const int32_t arrowBase = height - 1 - static_cast<int32_t>(ui_FontDescent(w, UI_ARROW_FONT));
    Text(gc, UI_ARROW_FONT, r->style, false, (width - Width(w, UI_ARROW_FONT, arrows)) / 2, arrowBase, arrows);
  }
  if (r->left[0] != '\0') Text(gc, UI_LABEL_FONT, r->style, false, ui_SoftKeyLabelX(w, r->left, false), baseline, r->left);
  if (r->right[0] != '\0') Text(gc, UI_LABEL_FONT, r->style, false, ui_SoftKeyLabelX(w, r->right, true), baseline, r->right);
}

void OverlayStyles(OverlayRecord* r) {
  r->bgStyle = UI_OVERLAY_STYLE_BG;
  r->highlightStyle = UI_OVERLAY_STYLE_HIGHLIGHT;
}

int OverlayEvent(QwEvent* e) {
  if (e->type == QW_EVENT_DESTROYED) {
    if (e->window == gBars.overlay) gBars.overlay = nullptr;
    ui_ScreenWindowFree(e->window);
    return 0;
  }
  if (e->type == QW_EVENT_REFRESH && Overlay() != nullptr) OverlayStyles(Overlay());
  return 0;
}

void TitleDraw(QwGc* gc) {
  const TitleRecord* r = Title();
  if (r == nullptr || gc->window != gBars.title) return;
  const QwWindow* w = gc->window;
  const int32_t width = w->rect.w;
  const int32_t margin = ui_LayoutMarginX(w);
  Fill(gc, r->bgStyle);
  const int32_t baseline = w->rect.h - static_cast<int32_t>(ui_FontDescent(w, r->titleFont)) - 1;
  const int32_t tw = Width(w, r->titleFont, r->title);
  int32_t x = margin;
  if (r->alignment == UI_TITLE_CENTRE) x = (width - tw) / 2;
  if (r->alignment == UI_TITLE_RIGHT) x = width - margin - tw;
  if (r->title[0] != '\0') Text(gc, r->titleFont, r->textStyle, false, x, baseline, r->title);
  if (r->spinner != 0 && gBars.activity != 0) {
    const char glyph[2] = {kSpinner[gBars.frame % 4], '\0'};
    Text(gc, UI_SPINNER_FONT, r->textStyle, false, width - margin - Width(w, UI_SPINNER_FONT, glyph), baseline, glyph);
  } else if (r->alignment == UI_TITLE_SPLIT && r->second[0] != '\0') {
    Text(gc, r->secondFont, r->textStyle, false, width - margin - Width(w, r->secondFont, r->second), baseline,
         r->second);
  }
}

int TitleEvent(QwEvent* e) {
  if (e->type == QW_EVENT_DESTROYED) {
    if (e->window == gBars.title) {
      gBars.title = nullptr;
      if (gBars.spinner != nullptr) sys_TimerDelete(&gBars.spinner);
    }
    ui_ScreenWindowFree(e->window);
    return 0;
  }
  if (e->type == QW_EVENT_REFRESH && Title() != nullptr) {
    Title()->bgStyle = UI_TITLE_STYLE_BG;
    Title()->textStyle = UI_TITLE_STYLE_TEXT;
  }
  return 0;
}

void SpinnerStep(void*) {
  gBars.frame = static_cast<uint8_t>((gBars.frame + 1) % 4);
  ui_WindowInvalidate(gBars.title);
}

void SpinnerFired() { sys_PostCallNoArgs(TASK_UIMMI_ENGINE, SpinnerStep); }

void RestoreDraw(QwWindow* w, QwDrawHandler own) {
  ScreenRecord* r = ui_ScreenRecord(w);
  if (r == nullptr || r->dirty == 0) return;
  r->dirty = 0;
  w->drawHandler = own;
  ui_WindowInvalidate(w);
  ui_ScreenSetDrawHandler(w, own);
}

}  // namespace

// ---- Overlay ----

int32_t ui_SoftKeyLabelX(const QwWindow* w, const char* text, bool right) {
  int32_t percent = ui_LayoutLabelIndent(w);
  if (percent <= 0 || percent >= 50) percent = kLabelPercentDefault;
  const int32_t width = w->rect.w;
  const int32_t margin = ui_LayoutMarginX(w);
  const int32_t point = width * percent / 100;
  const int32_t tw = Width(w, UI_LABEL_FONT, text);
  return right ? std::min(width - margin - tw, width - point - tw / 2) : std::max(margin, point - tw / 2);
}

int32_t ui_SoftKeyLabelBaseline(const QwWindow* w) {
  return w->rect.h - static_cast<int32_t>(ui_FontDescent(w, UI_LABEL_FONT)) - ui_LayoutRowValue1(w);
}

QwWindow* ui_OverlayCreate(QwWindow* parent, uint32_t item, uint32_t, uint32_t) {
  if (gBars.overlay != nullptr) return gBars.overlay;
  if (parent == nullptr) return nullptr;
  ScreenDesc desc;
  ui_ScreenDescInit(&desc, 0, 0);
  ui_ScreenDescFromItem(&desc, item);
  const QwRect area = parent->rect;
  const int32_t h = std::max(FontHeight(parent, UI_LABEL_FONT), FontHeight(parent, UI_ARROW_FONT)) +
                    2 * ui_LayoutRowValue1(parent);
  QwWindow* w = ui_WindowCreate(parent, 0, static_cast<int16_t>(area.h - h), area.w, static_cast<int16_t>(h), &desc,
                                sizeof(OverlayRecord));
  gBars.overlay = w;
  OverlayStyles(Overlay());
  ui_ScreenSetDrawFn(w, OverlayDraw, OverlayEvent);
  return w;
}

void ui_SoftKeyBarDraw(const char* left, const char* right, uint32_t leftArrow, uint32_t rightArrow, uint32_t style) {
  OverlayRecord* r = Overlay();
  if (r == nullptr) return;
  CopyText(r->left, sizeof r->left, left);
  CopyText(r->right, sizeof r->right, right);
  r->centre[0] = '\0';
  r->leftArrow = leftArrow;
  r->rightArrow = rightArrow;
  r->style = style;
  ui_WindowInvalidate(gBars.overlay);
}

void ui_OverlayTexts(const char* left, const char* right, const char* centre, uint32_t style) {
  OverlayRecord* r = Overlay();
  if (r == nullptr) return;
  CopyText(r->left, sizeof r->left, left);
  CopyText(r->right, sizeof r->right, right);
  CopyText(r->centre, sizeof r->centre, centre);
  r->leftArrow = r->rightArrow = 0;
  r->style = style;
  ui_WindowInvalidate(gBars.overlay);
}

void ui_OverlayRefresh(uint32_t) {
  if (gBars.overlay == nullptr) return;
  Qw_WindowRaise(gBars.overlay);
  Qw_WindowMap(gBars.overlay);
}

// The overlay lies on the home window, which draws nothing of its own: the
// strip it leaves would keep the labels of the screen that showed them (under
// a dialog without soft keys, say). For this unmap the home window clears
// what was the overlay's visible part to the background colour; the window
// system then redraws the windows behind it there.
void ui_OverlayHide() {
  QwWindow* w = gBars.overlay;
  if (w == nullptr || w->mapped == 0) return;
  QwWindow* under = w->parent;
  const QwDrawHandler own = under != nullptr ? under->drawHandler : nullptr;
  if (under != nullptr && own == nullptr) under->drawHandler = [](QwGc* gc) { ui_GcClearWindow(gc); };
  Qw_WindowUnmap(w);
  if (under != nullptr) under->drawHandler = own;
}

uint32_t ui_OverlayHeight() { return gBars.overlay != nullptr ? static_cast<uint32_t>(gBars.overlay->rect.h) : 0; }

void ui_OverlayRestoreDraw() {
  if (gBars.overlay != nullptr) RestoreDraw(gBars.overlay, OverlayDraw);
}

void ui_OverlayNote(uint32_t word, const char* text) {
  OverlayRecord* r = Overlay();
  if (r == nullptr) return;
  r->noteWord = word;
  CopyText(r->note, sizeof r->note, text);
}

void ui_OverlayNoteApply(uint32_t flag, uint32_t* item, UiLabel* label) {
  ui_OverlayNote(flag, nullptr);
  if (flag != 0 || item == nullptr || label == nullptr) return;
  if (mmi_HeadFeature(kNoteFeature)) {
    *item = kNoteItem;
    ui_LabelTextGet(kNoteLabel, label);
  }
}

void ui_MenuKeyLabel(MenuKeyBinding* record) {
  if (record == nullptr) return;
  if (ui_MenuEntryForItem(kMenuKeyItem) != 0) {
    record->item = kMenuKeyItem;
    record->labelId = kMenuKeyLabel;
    ui_LabelTextGet(kMenuKeyLabel, &record->label);
  } else {
    record->item = UI_ITEM_HOME;
    record->labelId = 0;
    ui_LabelTextGet(0, &record->label);
  }
}

QwWindow* ui_OverlayWindow() { return gBars.overlay; }

// ---- Title bar ----

QwWindow* ui_TitleBarCreate(QwWindow* parent, uint32_t item, uint32_t, uint32_t) {
  if (gBars.title != nullptr) return gBars.title;
  if (parent == nullptr) return nullptr;
  ScreenDesc desc;
  ui_ScreenDescInit(&desc, 0, 0);
  ui_ScreenDescFromItem(&desc, item);
  const int32_t h = FontHeight(parent, UI_TITLE_FONT) + 2;
  QwWindow* w = ui_WindowCreate(parent, 0, 0, parent->rect.w, static_cast<int16_t>(h), &desc, sizeof(TitleRecord));
  gBars.title = w;
  TitleRecord* r = Title();
  r->titleFont = r->secondFont = UI_TITLE_FONT;
  r->bgStyle = UI_TITLE_STYLE_BG;
  r->textStyle = UI_TITLE_STYLE_TEXT;
  CopyText(r->title, sizeof r->title, r->desc.title);
  ui_ScreenSetDrawFn(w, TitleDraw, TitleEvent);
  Qw_WindowMap(w);
  return w;
}

void ui_TitleBarSet(uint32_t alignment, uint32_t value, uint8_t spinner, const char* title, uint32_t style) {
  TitleRecord* r = Title();
  if (r == nullptr) return;
  r->alignment = alignment;
  r->value = value;
  r->spinner = spinner;
  CopyText(r->title, sizeof r->title, title);
  r->second[0] = '\0';
  r->style = style;
  r->titleFont = UI_TITLE_FONT;
  ui_WindowInvalidate(gBars.title);
}

void ui_TitleBarSecond(const char* text, uint32_t font) {
  TitleRecord* r = Title();
  if (r == nullptr) return;
  CopyText(r->second, sizeof r->second, text);
  r->secondFont = font;
  ui_WindowInvalidate(gBars.title);
}

void ui_TitleBarSecondText(const char* text) {
  TitleRecord* r = Title();
  if (r == nullptr) return;
  CopyText(r->second, sizeof r->second, text);
  ui_WindowInvalidate(gBars.title);
}

void ui_TitleBarFont(uint32_t font) {
  TitleRecord* r = Title();
  if (r == nullptr) return;
  r->titleFont = font;
  ui_WindowInvalidate(gBars.title);
}

uint32_t ui_TitleBarHeight() { return gBars.title != nullptr ? static_cast<uint32_t>(gBars.title->rect.h) : 0; }
void ui_TitleBarMap() {
  if (gBars.title != nullptr) Qw_WindowMap(gBars.title);
}
void ui_TitleBarUnmap() {
  if (gBars.title != nullptr) Qw_WindowUnmap(gBars.title);
}
void ui_TitleBarRaise() {
  if (gBars.title != nullptr) Qw_WindowRaise(gBars.title);
}
bool ui_TitleBarMapped() { return gBars.title != nullptr && gBars.title->mapped != 0; }
void ui_TitleBarRestoreDraw() {
  if (gBars.title != nullptr) RestoreDraw(gBars.title, TitleDraw);
}

void ui_TitleBarActivityOn(uint32_t bits) {
  gBars.activity |= bits;
  if (gBars.activity != 0 && gBars.spinner == nullptr) {
    gBars.spinner = sys_TimerCreateFn(SpinnerFired);
    sys_TimerStartPeriodic(gBars.spinner, UI_SPINNER_MS);
  }
}

void ui_TitleBarActivityOff(uint32_t bits) {
  gBars.activity &= ~bits;
  if (gBars.activity == 0 && gBars.spinner != nullptr) sys_TimerDelete(&gBars.spinner);
}

QwWindow* ui_TitleBarWindow() { return gBars.title; }
void ui_BarsBootReset() { gBars = Bars{}; }
uint8_t ui_TitleBarSpinnerFrame() { return gBars.frame; }

// ---- Top strip ----

void ui_TopBarStatus(uint32_t, uint32_t) {
  ui_TitleBarUnmap();
  if (QwWindow* s = ui_StatusBarWindow()) {
    Qw_WindowMap(s);
    Qw_WindowRaise(s);
  }
}

void ui_TopBarTime(uint32_t, uint32_t) {
  if (QwWindow* s = ui_StatusBarWindow()) Qw_WindowUnmap(s);
  ui_TitleBarMap();
  ui_TitleBarRaise();
}

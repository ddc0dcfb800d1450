#include "ui/home/home_draw.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mmi/engine/app_services.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/unit_position.h"
#include "mmi/heads/control_heads.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/low/display_layout.h"
#include "mmi/texts/ui_texts.h"
#include "ui/framework/bars.h"
#include "ui/home/home_content.h"
#include "ui/home/home_events.h"
#include "ui/status_bar/status_bar.h"
#include "ui/window_system/qw_draw.h"

namespace {

constexpr uint32_t kFontNormal = 2;
constexpr uint32_t kFontAlert = 21;
constexpr uint32_t kFontPositionLine = 1;
constexpr uint32_t kFontSecondaryStyled = 19;
constexpr uint32_t kFontSecondarySmall = 6;
constexpr uint32_t kFontOneLineNumbered = 17;
constexpr uint32_t kFontNumber = 5;
constexpr uint32_t kFontLargest = 4;
constexpr uint32_t kFontSmallest = 2;
constexpr uint32_t kTextPositionView = 517;
constexpr uint32_t kLabelLocked = 49;
constexpr uint32_t kLabelPositionLeft = 22;
constexpr uint32_t kLabelPositionRight = 2;
constexpr uint32_t kStyleText = 0;
constexpr int32_t kBoxPad = 1;  // the inverse box reaches this far around its text

// The labels last given to the overlay: it keeps them, so they go again
// only when they change or the home screen takes the focus back.
uint32_t gLeft = UINT32_MAX;
uint32_t gRight = UINT32_MAX;
uint32_t gArrows = UINT32_MAX;

int32_t FontH(const QwWindow* w, uint32_t font) { return static_cast<int32_t>(ui_FontHeight(w, font)); }
int32_t Width(const QwWindow* w, uint32_t font, const char* text) {
  return static_cast<int32_t>(ui_TextWidth(w, font, text));
}

uint32_t Foreground(const ChannelAreaState* s) { return s->screen.font0.colour; }

// A text whose top is at y, starting at x.
void TextAt(QwGc* gc, uint32_t font, int32_t x, int32_t top, const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  ui_GcSetFont(gc, font);
  ui_GcDrawTextCaptured(gc, x, top + FontH(gc->window, font), text);  // the height is the ascent
}

void Labels(uint32_t left, uint32_t right, uint32_t arrows) {
  if (left == gLeft && right == gRight && arrows == gArrows) return;
  gLeft = left;
  gRight = right;
  gArrows = arrows;
  UiLabel l{};
  UiLabel r{};
  ui_LabelTextGet(left, &l);
  ui_LabelTextGet(right, &r);
  ui_SoftKeyBarDraw(left != 0 ? l.text : "", right != 0 ? r.text : "", arrows & 1, (arrows >> 1) & 1, kStyleText);
}

// The soft-key labels of the keypad lock, the busy view and the record.
void SoftKeys(const HomeScreenState* r) {
  const uint32_t lock = mmi_KeypadLockState();
  const uint32_t arrows = (r->scroll1 != 0 ? 1u : 0u) | (r->scroll2 != 0 ? 2u : 0u);
  if (lock == 2 || r->busyView != 0) {
    Labels(0, 0, 0);
  } else if (lock == 1 && mmi_KeyIsLockKey(13)) {
    Labels(kLabelLocked, r->rightLabel, arrows);
  } else if (lock == 1 && mmi_KeyIsLockKey(14)) {
    Labels(r->leftLabel, mmi_KeyLockBlocked(14, 0) ? kLabelLocked : r->rightLabel, arrows);
  } else {
    Labels(r->leftLabel, r->rightLabel, arrows);
  }
}

int32_t TextRight(const QwWindow* area, const ChannelAreaState* s) {
  const int32_t border = ui_WindowBorder(area);
  return area->rect.w - border - (s->meter != 0 ? ui_LevelMeterWidth(area) : 0);
}

// A line starting at the margin, or centred within [left, right).
void Line(QwGc* gc, uint32_t font, int32_t top, int32_t left, int32_t right, bool centred, const char* text) {
  const int32_t x = centred ? left + (right - left - Width(gc->window, font, text)) / 2 : left;
  TextAt(gc, font, x, top, text);
}

// The secondary line: the part after the marker 0x12 right-aligned on a box
// in the text colour, drawn in the background colour.
void SecondaryLine(QwGc* gc, const ChannelAreaState* s, uint32_t font, int32_t top, int32_t left, int32_t right,
                   bool centred) {
  const char* text = s->texts[1];
  const char* marker = std::strchr(text, HOME_AREA_MARKER);
  if (marker == nullptr) {
    Line(gc, font, top, left, right, centred, text);
    return;
  }
  char head[HOME_AREA_TEXT_CHARS + 1];
  const auto n = static_cast<size_t>(marker - text);
  std::memcpy(head, text, n);
  head[n] = '\0';
  Line(gc, font, top, left, right, centred, head);
  const char* tail = marker + 1;
  if (tail[0] == '\0') return;
  const int32_t w = Width(gc->window, font, tail);
  // The box covers the font's ascent and descent around the baseline.
  const int32_t baseline = top + FontH(gc->window, font);
  const QwFont* f = ui_GcFont(gc, font);
  const int32_t ascent = f != nullptr ? f->ascent : FontH(gc->window, font);
  const int32_t descent = f != nullptr ? f->descent : 0;
  ui_GcSetTextColour(gc, 1, Foreground(s));
  Qw_GcFillRect(gc, right - w - 2 * kBoxPad, baseline - ascent, w + 2 * kBoxPad, ascent + descent);
  ui_GcSetTextColour(gc, 0, Foreground(s));
  TextAt(gc, font, right - w - kBoxPad, top, tail);
  ui_GcSetTextColour(gc, 1, Foreground(s));
}

void TwoLines(QwGc* gc, const ChannelAreaState* s, int32_t height) {
  const QwWindow* w = gc->window;
  const int32_t border = ui_WindowBorder(w);
  const int32_t left = border + ui_LayoutMarginX(w);
  const int32_t right = TextRight(w, s);
  uint32_t primary = ui_LargestFontForLines(w, 0);
  if (s->bigFont != 0) {
    primary = ui_LargestFontForText(w, right - left, kFontLargest, primary, s->texts[0]);
  }
  uint32_t secondary = primary;
  if ((s->styles[1] & 0xFF) != 0) {
    secondary = kFontSecondaryStyled;
  } else if (s->smallFont != 0) {
    secondary = kFontSecondarySmall;
  }
  const int32_t h1 = FontH(w, primary);
  const int32_t h2 = FontH(w, secondary);
  const int32_t gap = std::max<int32_t>((height - h1 - h2) / 3, 0);
  int32_t top1 = border + gap;
  int32_t top2 = top1 + h1 + gap;
  if (h1 != h2) {
    // Differing fonts: both lines move by a quarter of the difference.
    const int32_t shift = (h1 - h2) / 4;
    top1 += shift;
    top2 += shift;
  }
  const bool centred = s->numberShown != 0;
  Line(gc, primary, top1, left, right, centred, s->texts[0]);
  SecondaryLine(gc, s, secondary, top2, left, right, centred);
}

void OneLine(QwGc* gc, const ChannelAreaState* s, int32_t height) {
  const QwWindow* w = gc->window;
  const int32_t border = ui_WindowBorder(w);
  const int32_t right = TextRight(w, s);
  if (s->numberShown != 0 && s->number[0] != '\0') {
    const int32_t h = FontH(w, kFontOneLineNumbered);
    const int32_t hn = FontH(w, kFontNumber);
    const int32_t top = border + std::max<int32_t>((height - h - hn) / 2, 0);
    Line(gc, kFontOneLineNumbered, top, border, right, true, s->texts[0]);
    const int32_t nw = Width(w, kFontNumber, s->number);
    if (nw > right - border) return;  // does not fit: dropped
    ui_GcSetTextColour(gc, 0, Foreground(s));
    Qw_GcFillRect(gc, right - nw, top + h, nw, hn);
    ui_GcSetTextColour(gc, 1, Foreground(s));
    TextAt(gc, kFontNumber, right - nw, top + h, s->number);
    return;
  }
  const uint32_t font = ui_LargestFontForText(w, right - border, kFontLargest, kFontSmallest, s->texts[0]);
  const int32_t top = border + std::max<int32_t>((height - FontH(w, font)) / 2, 0);
  Line(gc, font, top, border, right, true, s->texts[0]);
}

void Copy(char* out, size_t size, const char* text) {
  const size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
  if (n != 0) std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

// ---- Home screen ----

void ui_HomeDraw(QwGc* gc) {
  QwWindow* w = gc->window;
  HomeScreenState* r = ui_HomeRecord(w);
  if (r == nullptr) return;
  const uint32_t font = mmi_PowerStateIdle() || ui_HomeLineAlert() ? kFontAlert : kFontNormal;
  ui_GcSetFont(gc, font);
  ui_GcClearWindow(gc);  // in the GC's colour as built: the background
  ui_GcSetTextColour(gc, 1, r->desc.font0.colour);
  // A unit's position on display replaces the home screen's lines.
  const bool positionView = mmi_UnitPositionActive(mmi_CurrentHeadIndex());
  const bool top = ui_TopScreen() == w;
  if (top) {
    if (!positionView && ui_StatusBarWindow() != nullptr) {
      ui_TopBarStatus(0, 0);
    } else {
      ui_StatusAndOverlayHide();
    }
  }
  if (positionView) {
    char t[HOME_LINE_CHARS + 1];
    ui_TextGet(kTextPositionView, t, sizeof t);
    const int32_t x = (w->rect.w - Width(w, kFontPositionLine, t)) / 2;
    TextAt(gc, kFontPositionLine, x, (w->rect.h - FontH(w, kFontPositionLine)) / 2, t);
    if (top) Labels(kLabelPositionLeft, kLabelPositionRight, 0);
  } else if (top) {
    SoftKeys(r);  // a screen above owns the soft-key bar
  }
  uint32_t styles[2] = {r->style1, r->style2};
  const char* texts[2] = {r->text1, r->text2};
  const bool two = r->text2[0] != '\0';
  const bool numberShown = ui_HomeStatusFlags() == 2 && !ui_NoticeMasterFlag() && ui_HomeCallViewNone() &&
                           ui_HomeMode() == HOME_MODE_NORMAL;
  // No setting of the radio turns the channel area's meter on.
  ui_ChannelAreaSet(r->area, two ? 2 : 1, styles, texts, two ? 2 : 1, r->number, numberShown, false, font);
}

void ui_HomeBusyDraw(QwGc* gc) {
  QwWindow* w = gc->window;
  HomeScreenState* r = ui_HomeRecord(w);
  if (r == nullptr || r->area == nullptr) return;
  ui_GcClearWindow(gc);
  ui_GcSetTextColour(gc, 1, r->desc.font0.colour);
  if (ui_TopScreen() == w) Labels(0, 0, 0);
  const char* texts[1] = {r->busyText};
  ui_ChannelAreaSet(r->area, 1, nullptr, texts, 1, "", false, false, kFontNormal);
}

// The labels go to the overlay again at the next draw.
void ui_HomeLabelsForget() { gLeft = gRight = gArrows = UINT32_MAX; }

// ---- Channel area ----

ChannelAreaState* ui_ChannelAreaStateOf(const QwWindow* area) {
  return area != nullptr ? reinterpret_cast<ChannelAreaState*>(ui_ScreenRecord(area)) : nullptr;
}

QwWindow* ui_ChannelAreaCreate(QwWindow* parent, int16_t x, int16_t y, int16_t w, int16_t h, QwWindow** out) {
  if (out != nullptr) *out = nullptr;
  if (parent == nullptr) return nullptr;
  ScreenDesc desc{};
  if (const ScreenRecord* p = ui_ScreenRecord(parent)) {
    desc.font0 = p->font0;
    desc.font1 = p->font1;
  }
  QwWindow* area = ui_WindowCreate(parent, x, y, w, h, &desc, sizeof(ChannelAreaState));
  ChannelAreaState* s = ui_ChannelAreaStateOf(area);
  s->screen.item = 0;
  s->screen.kind = 0;
  s->screen.handler = nullptr;
  s->screen.userData = nullptr;
  s->lineMode = 1;
  area->eventHandler = ui_ChannelAreaHandler;
  ui_ScreenSetDrawHandler(area, ui_ChannelAreaDraw);
  if (parent->mapped != 0) Qw_WindowMap(area);
  if (out != nullptr) *out = area;
  return area;
}

int ui_ChannelAreaHandler(QwEvent* event) {
  switch (event->type) {
    case QW_EVENT_DESTROYED:
      ui_ScreenWindowFree(event->window);
      return 0;
    case QW_EVENT_REFRESH:
      if (ChannelAreaState* s = ui_ChannelAreaStateOf(event->window)) {
        if (const ScreenRecord* p = ui_ScreenRecord(event->window->parent)) {
          s->screen.font0 = p->font0;
          s->screen.font1 = p->font1;
        }
      }
      return 0;
    default:
      return 0;
  }
}

void ui_ChannelAreaSet(QwWindow* area, uint32_t lineMode, const uint32_t* styles, const char* const* texts,
                       uint32_t lineCount, const char* numberText, bool numberShown, bool meter, uint32_t font) {
  ChannelAreaState* s = ui_ChannelAreaStateOf(area);
  if (s == nullptr) return;
  s->lineMode = lineMode == 2 ? 2 : 1;
  for (uint32_t i = 0; i < 2; i++) {
    Copy(s->texts[i], sizeof s->texts[i], i < lineCount && texts != nullptr ? texts[i] : "");
    s->styles[i] = styles != nullptr ? styles[i] : 0;
  }
  Copy(s->number, sizeof s->number, numberText);
  s->numberShown = numberShown ? 1 : 0;
  s->meter = meter ? 1 : 0;
  // The idle and alert font asks for the large layout; the normal one for
  // the small secondary line.
  s->bigFont = font == kFontAlert ? 1 : 0;
  s->smallFont = 0;
  ui_WindowInvalidate(area);
}

void ui_ChannelAreaDraw(QwGc* gc) {
  const ChannelAreaState* s = ui_ChannelAreaStateOf(gc->window);
  if (s == nullptr) return;
  const QwWindow* w = gc->window;
  ui_GcClearWindow(gc);
  ui_GcSetTextColour(gc, 1, Foreground(s));
  const int32_t height = w->rect.h - 2 * ui_WindowBorder(w);
  if (s->lineMode == 2) {
    TwoLines(gc, s, height);
  } else {
    OneLine(gc, s, height);
  }
  if (s->meter != 0) ui_LevelMeterDraw(gc, w);
}

void ui_ChannelAreaText(QwGc* gc, uint32_t fontId, int32_t y, const char* text) {
  if (gc == nullptr || text == nullptr) return;
  Line(gc, fontId, y, 0, gc->window->rect.w, true, text);
}

uint32_t ui_ChannelAreaTextFit(QwGc* gc, uint32_t, int32_t y, int32_t width, bool bigFont, const char* text) {
  if (gc == nullptr || text == nullptr) return kFontSmallest;
  const uint32_t font = ui_LargestFontForText(gc->window, width, kFontLargest, bigFont ? 1 : kFontSmallest, text);
  Line(gc, font, y, 0, gc->window->rect.w, true, text);
  return font;
}

// ---- Level meter ----

int32_t ui_LevelMeterWidth(const QwWindow* window) {
  return ui_WindowBorder(window) + static_cast<int32_t>(HOME_METER_BAR_WIDTH);
}

int32_t ui_LevelMeterFill(uint32_t level, int32_t innerHeight) {
  if (innerHeight <= 0) return 0;
  return static_cast<int32_t>(std::min<uint32_t>(level, HOME_METER_MAX)) * innerHeight /
         static_cast<int32_t>(HOME_METER_MAX);
}

void ui_LevelMeterDraw(QwGc* gc, const QwWindow* window) {
  if (gc == nullptr || window == nullptr) return;
  const ChannelAreaState* s = ui_ChannelAreaStateOf(window);
  const uint32_t colour = s != nullptr ? Foreground(s) : ui_ColourGet(0);
  const int32_t frame = std::max<int32_t>(ui_WindowBorder(window), 1);
  const int32_t width = ui_LevelMeterWidth(window);
  const int32_t x = window->rect.w - width;
  const int32_t h = window->rect.h;
  uint32_t level = 0;
  const bool known = mmi_LevelMeterValue(&level);
  // Without a level source the inner height is 7 pixels less than the frame
  // and nothing is filled.
  const int32_t inner = known ? h - 2 * frame : h - 7;
  const int32_t fill = known ? ui_LevelMeterFill(level, inner) : 0;
  ui_GcSetTextColour(gc, 1, colour);
  if (frame == 1) {
    Qw_GcDrawRect(gc, x, 0, width, h);
  } else {
    Qw_GcFillRect(gc, x, 0, width, h);
    ui_GcSetTextColour(gc, 0, colour);
    Qw_GcFillRect(gc, x + frame, frame, width - 2 * frame, h - 2 * frame);
    ui_GcSetTextColour(gc, 1, colour);
  }
  if (fill > 0) Qw_GcFillRect(gc, x + frame, frame + inner - fill, width - 2 * frame, fill);
}

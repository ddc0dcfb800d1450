#include "ui/home/level_bar.h"

#include <algorithm>
#include <cstring>

#include "core/fault_log.h"
#include "mmi/engine/home_services.h"
#include "mmi/low/display_layout.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "ui/framework/screens.h"
#include "ui/window_system/qw_draw.h"

namespace {

constexpr uint32_t kEndTextFont = 1;
constexpr uint32_t kTitleFont = 2;
constexpr int32_t kInset = 2;  // the fill and the knob lie this far inside the frame

int32_t Height(const QwWindow* w, uint32_t font) { return static_cast<int32_t>(ui_FontHeight(w, font)); }

void Text(QwGc* gc, uint32_t font, uint32_t colour, int32_t x, int32_t baseline, const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  ui_GcSetFont(gc, font);
  ui_GcSetTextColour(gc, 1, colour);
  // Captured as every screen text is: the remote display mirrors it.
  ui_GcDrawTextCaptured(gc, x, baseline, text);
}

}  // namespace

LevelBarGeometry ui_LevelBarGeometry(int32_t w, int32_t h, uint32_t value, uint32_t maximum, uint32_t minimum,
                                     uint32_t type) {
  LevelBarGeometry g{};
  g.margin = w / 16;
  g.outerWidth = w - 2 * g.margin;
  g.innerWidth = std::max<int32_t>(g.outerWidth - 2 * kInset, 0);
  g.barHeight = h * 10 / 64;
  const bool rangeOk = minimum < maximum;
  if (!rangeOk) log_Error(UI_LOG_LEVEL_RANGE, HAL_HERE(), minimum, maximum);
  if (value < minimum || value > maximum) log_Error(UI_LOG_LEVEL_VALUE, HAL_HERE(), value, maximum);
  if (type != UI_LEVEL_FILLED && type != UI_LEVEL_SLIDER) {
    log_Error(UI_LOG_LEVEL_TYPE, HAL_HERE(), type, 0);
    return g;
  }
  if (!rangeOk) return g;
  const uint32_t clamped = std::clamp(value, minimum, maximum);
  const int64_t span = static_cast<int64_t>(maximum) - minimum;
  g.fill = static_cast<int32_t>((static_cast<int64_t>(clamped) - minimum) * g.innerWidth / span);
  g.drawFill = true;
  if (type == UI_LEVEL_SLIDER) {
    g.knobWidth = g.innerWidth / 10;
    const int32_t travel = g.innerWidth - g.knobWidth;
    g.knobX = g.margin + kInset + (g.innerWidth != 0 ? travel * g.fill / g.innerWidth : 0);
  }
  return g;
}

LevelBarState* ui_LevelBarStateOf(const QwWindow* window) {
  return window != nullptr ? reinterpret_cast<LevelBarState*>(ui_ScreenRecord(window)) : nullptr;
}

int ui_LevelBarHandler(QwEvent* event) {
  if (event->type == QW_EVENT_DESTROYED) ui_ScreenWindowFree(event->window);
  return 0;
}

QwWindow* ui_LevelBarCreate(QwWindow* parent, int16_t x, int16_t y, int16_t w, int16_t h, QwWindow** out) {
  if (out != nullptr) *out = nullptr;
  if (parent == nullptr) return nullptr;
  QwWindow* win = ui_WindowCreate(parent, x, y, w, h, nullptr, sizeof(LevelBarState));
  LevelBarState* s = ui_LevelBarStateOf(win);
  s->fillColour = ui_FontGet(UI_LEVEL_FILL_COLOUR).colour;
  s->frameColour = ui_FontGet(UI_LEVEL_FRAME_COLOUR).colour;
  if (const ScreenRecord* p = ui_ScreenRecord(parent)) {
    s->textFont0 = p->font0;
    s->textFont1 = p->font1;
  }
  s->screen.font0 = s->textFont0;
  s->screen.font1 = s->textFont1;
  win->eventHandler = ui_LevelBarHandler;
  ui_ScreenSetDrawHandler(win, ui_LevelBarDraw);
  if (parent->mapped != 0) Qw_WindowMap(win);
  if (out != nullptr) *out = win;
  return win;
}

void ui_LevelBarSet(LevelBarState* state, const char* title, uint32_t leftTextId, uint32_t rightTextId,
                    uint16_t value, uint16_t maximum, uint32_t type, uint32_t minimum) {
  if (state == nullptr) return;
  const size_t n = title != nullptr ? strnlen(title, UI_LEVEL_TITLE_CHARS) : 0;
  if (n != 0) std::memcpy(state->title, title, n);
  state->title[n] = '\0';
  state->leftTextId = leftTextId;
  state->rightTextId = rightTextId;
  state->value = value;
  state->maximum = maximum;
  state->type = type;
  state->minimum = minimum;
}

void ui_LevelBarDraw(QwGc* gc) {
  const LevelBarState* s = ui_LevelBarStateOf(gc->window);
  if (s == nullptr) return;
  ui_LevelBarPaint(gc, s->leftTextId, s->rightTextId, s->value, s->maximum, s->minimum, s->type, s->title);
}

void ui_LevelBarPaint(QwGc* gc, uint32_t leftTextId, uint32_t rightTextId, uint32_t value, uint32_t maximum,
                      uint32_t minimum, uint32_t type, const char* title) {
  if (type == UI_LEVEL_NONE || gc == nullptr || gc->window == nullptr) return;
  QwWindow* w = gc->window;
  const LevelBarState* s = ui_LevelBarStateOf(w);
  const uint32_t textColour = s != nullptr ? s->textFont0.colour : ui_ColourGet(0);
  const int32_t width = w->rect.w;
  const int32_t height = w->rect.h;
  const LevelBarGeometry g = ui_LevelBarGeometry(width, height, value, maximum, minimum, type);
  // Line heights (ascent and descent): the title's line at the top, the
  // end texts' line below it, the bar centred in the rest.
  const int32_t titleH = ui_FontLineHeight(w, kTitleFont);
  const int32_t endH = ui_FontLineHeight(w, kEndTextFont);
  const int32_t top = titleH + endH + std::max<int32_t>(height - titleH - endH - g.barHeight, 0) / 2;
  ui_GcSetTextColour(gc, 1, s != nullptr ? s->frameColour : ui_FontGet(UI_LEVEL_FRAME_COLOUR).colour);
  Qw_GcDrawRect(gc, g.margin, top, g.outerWidth, g.barHeight);
  if (g.drawFill) {
    ui_GcSetTextColour(gc, 1, s != nullptr ? s->fillColour : ui_FontGet(UI_LEVEL_FILL_COLOUR).colour);
    const int32_t innerH = g.barHeight - 2 * kInset;
    if (type == UI_LEVEL_FILLED && g.fill > 0) {
      Qw_GcFillRect(gc, g.margin + kInset, top + kInset, g.fill, innerH);
    } else if (type == UI_LEVEL_SLIDER && g.knobWidth > 0) {
      Qw_GcFillRect(gc, g.knobX, top + kInset, g.knobWidth, innerH);
    }
  }
  // The end texts on the line above the bar, the title above them.
  char text[UI_LEVEL_END_TEXT_CHARS + 1];
  const int32_t endBase = titleH + Height(w, kEndTextFont);
  Text(gc, kEndTextFont, textColour, g.margin, endBase, ui_TextGet(leftTextId, text, sizeof text));
  ui_TextGet(rightTextId, text, sizeof text);
  const auto rightW = static_cast<int32_t>(ui_TextWidth(w, kEndTextFont, text));
  Text(gc, kEndTextFont, textColour, width - g.margin - rightW, endBase, text);
  if (title != nullptr && title[0] != '\0') {
    const auto titleW = static_cast<int32_t>(ui_TextWidth(w, kTitleFont, title));
    Text(gc, kTitleFont, textColour, (width - titleW) / 2, Height(w, kTitleFont), title);
  }
}

int32_t ui_LevelBarHorizontalFill(int32_t width, uint32_t level) {
  const int32_t inner = std::max<int32_t>(width - 2 * (width / 8) - 2 * kInset, 0);
  return inner * static_cast<int32_t>(std::min<uint32_t>(level, 1000)) / 1000;
}

void ui_LevelBarHorizontal(QwGc* gc, int32_t width, int32_t height, int32_t top) {
  uint32_t level = 0;
  if (gc == nullptr || !mmi_LevelMeterValue(&level)) return;
  const int32_t margin = width / 8;
  const int32_t barH = height / 8;
  const int32_t y = top + std::max<int32_t>(height - top - barH, 0) / 2;
  const int32_t fill = ui_LevelBarHorizontalFill(width, level);
  const ScreenRecord* r = gc->window != nullptr ? ui_ScreenRecord(gc->window) : nullptr;
  ui_GcSetTextColour(gc, 1, r != nullptr ? r->font0.colour : ui_ColourGet(0));
  Qw_GcDrawRect(gc, margin, y, width - 2 * margin, barH);
  if (fill == 0) return;
  ui_GcSetTextColour(gc, 1, ui_FontGet(UI_LEVEL_METER_COLOUR).colour);
  Qw_GcFillRect(gc, margin + kInset, y + kInset, fill, barH - 2 * kInset);
}

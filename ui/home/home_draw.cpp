#include "ui/home/home_draw.h"

#include <cstdint>

#include "core/msg.h"
#include "mmi/low/display_layout.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "ui/framework/bars.h"
#include "ui/framework/screens.h"
#include "ui/home/home_content.h"
#include "ui/status_bar/status_bar.h"

namespace {

constexpr uint32_t kFontLine1 = 2;
constexpr uint32_t kFontLine2 = 3;
constexpr uint32_t kStyleText = 0;

// The labels last given to the overlay; the overlay keeps them, so they go
// again only when they change or the home screen takes the focus back.
uint32_t gLeft = UINT32_MAX;
uint32_t gRight = UINT32_MAX;

void Line(QwGc* gc, uint32_t font, int32_t baseline, const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  ui_GcSetFont(gc, font);
  ui_GcSetTextColour(gc, 0, ui_ColourGet(kStyleText));
  ui_GcDrawTextCaptured(gc, ui_LayoutMarginX(gc->window), baseline, text);
}

}  // namespace

void ui_HomeDraw(QwGc* gc) {
  PLACEHOLDER("ui_HomeDraw");
  QwWindow* w = gc->window;
  ui_GcClearWindow(gc);  // in the window's background colour
  const HomeView v = ui_HomeViewOf(w);
  const auto h1 = static_cast<int32_t>(ui_FontHeight(w, kFontLine1));
  const auto h2 = static_cast<int32_t>(ui_FontHeight(w, kFontLine2));
  const int32_t first = h1 - static_cast<int32_t>(ui_FontDescent(w, kFontLine1));
  Line(gc, kFontLine1, first, v.line1);
  Line(gc, kFontLine2, h1 + h2 - static_cast<int32_t>(ui_FontDescent(w, kFontLine2)), v.line2);
  if (v.leftLabel == gLeft && v.rightLabel == gRight) return;
  gLeft = v.leftLabel;
  gRight = v.rightLabel;
  UiLabel left{};
  UiLabel right{};
  ui_LabelTextGet(v.leftLabel, &left);
  ui_LabelTextGet(v.rightLabel, &right);
  ui_SoftKeyBarDraw(v.leftLabel != 0 ? left.text : "", v.rightLabel != 0 ? right.text : "", 0, 0, kStyleText);
}

int ui_HomeScreenHandler(QwEvent* e) {
  PLACEHOLDER("ui_HomeScreenHandler");
  switch (e->type) {
    case QW_EVENT_FOCUS_IN:
      ui_HomeIndicationEnable(1);
      gLeft = gRight = UINT32_MAX;
      return 1;
    case QW_EVENT_FOCUS_OUT:
      ui_HomeIndicationEnable(0);
      return 1;
    case QW_EVENT_DESTROYED:
      ui_HomeScreenDestroyed(e->window);
      return ui_ScreenEventDefault(e);
    case QW_EVENT_ENGINE: {
      const auto* m = reinterpret_cast<const TaskMessage*>(e->arg1);
      if (m == nullptr) return 0;
      if (ui_HomeEngineMessage(m)) return 1;
      switch (m->id) {
        case 0x1C7F:
        case 0x1C5C:
        case 0x8025:
        case 0x8056:
        case 0x805E:
          ui_HomeUpdate(e->window);
          return 1;
        // The start screens normal operation asks for.
        case 0x8027:
          ui_HomeOpenItem72();
          return 1;
        case 0x8028:
          ui_HomeOpenItem376();
          return 1;
        case 0x8029:
          (void)ui_ScreenOpen(e->window, 73, 0);
          return 1;
        default:
          return ui_ScreenEventDefault(e);
      }
    }
    default:
      return ui_ScreenEventDefault(e);
  }
}

#include "ui/home/home_screen.h"

#include "platform/hal/hal.h"
#include "ui/framework/screens.h"
#include "ui/framework/bars.h"

QwWindow* ui_HomeScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  PLACEHOLDER("ui_HomeScreenCreate");
  ScreenDesc desc;
  ui_ScreenDescInit(&desc, ui_ScreenParamValue(param), owner);
  ui_ScreenDescFromItem(&desc, item);
  const QwRect r = parent->rect;
  const auto top = static_cast<int16_t>(ui_TitleBarHeight());
  const auto h = static_cast<int16_t>(r.h - top - static_cast<int16_t>(ui_OverlayHeight()));
  QwWindow* w = ui_WindowCreate(parent, 0, top, r.w, h > 0 ? h : 0, &desc, sizeof desc);
  ui_ScreenSetDrawHandler(w, [](QwGc* gc) { ui_GcClearWindow(gc); });
  w->focusable = 1;
  return w;
}

void ui_ChannelRequestEnd(uint32_t) { PLACEHOLDER("ui_ChannelRequestEnd"); }

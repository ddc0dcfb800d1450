// The list cursor as the setting choice lists need it until the list
// screens module (menu_screens.cpp) carries the movers with the rest of the
// list screens; that module replaces this file.
#include "platform/hal/hal.h"
#include "ui/menus/menu_screens.h"

namespace {

uint8_t Next(uint8_t i, uint8_t count) { return static_cast<uint8_t>((i + 1u) % count); }
uint8_t Prev(uint8_t i, uint8_t count) { return static_cast<uint8_t>(i == 0 ? count - 1u : i - 1u); }

}  // namespace

bool ui_ListCursorDown(ListScreenState* s, bool wrap) {
  PLACEHOLDER("ui_ListCursorDown");
  if (s == nullptr || s->count == 0) return false;
  if (s->selected + 1u == s->count) {
    if (!wrap) return false;
  } else if (s->selected != s->bottom) {
    s->selected++;
    return true;
  }
  s->top = Next(s->top, s->count);
  s->bottom = Next(s->bottom, s->count);
  s->selected = Next(s->selected, s->count);
  return true;
}

bool ui_ListCursorUp(ListScreenState* s, bool wrap) {
  PLACEHOLDER("ui_ListCursorUp");
  if (s == nullptr || s->count == 0) return false;
  if (s->selected == 0) {
    if (!wrap) return false;
    s->top = Prev(s->top, s->count);
  } else if (s->selected != s->top) {
    s->selected--;
    return true;
  } else {
    s->top = Prev(s->selected, s->count);
  }
  s->bottom = Prev(s->bottom, s->count);
  s->selected = Prev(s->selected, s->count);
  return true;
}

uint32_t ui_ListVisibleRows(const ListScreenState*) {
  PLACEHOLDER("ui_ListVisibleRows");
  return UI_LAYOUT_MAX_ROWS;
}

uint32_t ui_MenuCurrentNodeValue() {
  PLACEHOLDER("ui_MenuCurrentNodeValue");
  return 0;
}

ListScreenState* ui_ListStateOf(const QwWindow* screen) {
  PLACEHOLDER("ui_ListStateOf");
  const uint32_t kind = ui_ScreenKind(screen);
  if (kind != 2 && kind != 3) return nullptr;
  return reinterpret_cast<ListScreenState*>(ui_ScreenRecord(screen));
}

#include "ui/window_system/qw_draw.h"

#include "core/fault_log.h"
#include "mmi/low/display_layout.h"
#include "platform/hal/hal.h"
#include "ui/window_system/qw_window.h"

namespace {

int32_t Right(const QwRect& r) { return static_cast<int32_t>(r.x) + r.w; }
int32_t Bottom(const QwRect& r) { return static_cast<int32_t>(r.y) + r.h; }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Sign(int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
QwRect Make(int32_t x, int32_t y, int32_t w, int32_t h) {
  return {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w), static_cast<int16_t>(h)};
}
bool Same(const QwRect& a, const QwRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool Meets(QwRect a, const QwRect& b) { return Qw_RectIntersect(&a, &b); }

bool Usable(const QwGc* gc) {
  if (gc != nullptr && gc->ops != nullptr) return true;
  log_Error(QW_LOG_NO_FONT, HAL_HERE(), 0, 0);
  return false;
}

// Bresenham from (x1, y1) to (x2, y2), both drawn; with clip, each pixel
// only inside it.
void Bresenham(const QwGc* gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const QwRect* clip) {
  auto plot = [&](int32_t x, int32_t y) {
    if (clip == nullptr) {
      gc->ops->pixel(gc, x, y);
    } else {
      (void)Qw_PixelClipped(gc, x, y, clip);
    }
  };
  const int32_t dx = x2 > x1 ? x2 - x1 : x1 - x2;
  const int32_t dy = y2 > y1 ? y2 - y1 : y1 - y2;
  const int32_t sx = Sign(x2 - x1);
  const int32_t sy = Sign(y2 - y1);
  int32_t x = x1;
  int32_t y = y1;
  plot(x, y);
  if (dy < dx) {
    int32_t err = 2 * dy - dx;
    while (x != x2) {
      x += sx;
      if (err >= 0) {
        y += sy;
        err += 2 * dy - 2 * dx;
      } else {
        err += 2 * dy;
      }
      plot(x, y);
    }
  } else {
    int32_t err = 2 * dx - dy;
    while (y != y2) {
      y += sy;
      if (err >= 0) {
        x += sx;
        err += 2 * dx - 2 * dy;
      } else {
        err += 2 * dx;
      }
      plot(x, y);
    }
  }
}

// The ellipse as one span per row: half-width hx on rows cy - dy and cy + dy
// (the middle row once), hx the widest with hx^2 ry^2 + dy^2 rx^2 <= rx^2 ry^2.
template <typename Span>
void EllipseSpans(int32_t cx, int32_t cy, int32_t rx, int32_t ry, Span span) {
  const int64_t a2 = static_cast<int64_t>(rx) * rx;
  const int64_t b2 = static_cast<int64_t>(ry) * ry;
  int64_t hx = rx;
  for (int32_t dy = 0; dy <= ry; dy++) {
    while (hx > 0 && hx * hx * b2 + static_cast<int64_t>(dy) * dy * a2 > a2 * b2) hx--;
    const auto h = static_cast<int32_t>(hx);
    span(cx - h, cy + dy, cx + h);
    if (dy != 0) span(cx - h, cy - dy, cx + h);
  }
}

void DrawGlyph(const QwGc* gc, const QwFont* font, const QwGlyph* g, int32_t penX, int32_t baseline, bool whole) {
  const int32_t gx = penX + g->xOffset;
  const int32_t gy = baseline - (g->yOffset + g->height);
  const uint8_t* bits = font->bits + g->bits;
  if (g->width <= 0 || g->height <= 0) return;
  if (whole) {
    Qw_BitmapDraw(gc, gx, gy, g->width, g->height, bits);
    return;
  }
  const QwRect box = Make(gx, gy, g->width, g->height);
  if (!Meets(box, gc->clipBounds)) return;
  for (const QwRegionNode* n = gc->clipHead; n != nullptr; n = n->next) {
    QwRect t = box;
    if (!Qw_RectIntersect(&t, &n->rect)) continue;
    if (Same(t, box)) {
      Qw_BitmapDraw(gc, gx, gy, g->width, g->height, bits);
      return;
    }
    Qw_BitmapDrawClipped(gc, gx, gy, g->width, bits, &t);
  }
}

}  // namespace

void Qw_GcFillRect(const QwGc* gc, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!Usable(gc)) return;
  QwRect r = Make(x + gc->originX, y + gc->originY, w, h);
  if (!Qw_RectIntersect(&r, &gc->clipBounds)) return;
  for (const QwRegionNode* n = gc->clipHead; n != nullptr; n = n->next) {
    QwRect t = r;
    if (!Qw_RectIntersect(&t, &n->rect)) continue;
    gc->ops->fill(gc, t.x, t.y, t.w, t.h);
    if (Same(t, r)) return;
  }
}

void Qw_GcDrawRect(const QwGc* gc, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!Usable(gc) || w <= 0 || h <= 0) return;
  const QwRect r = Make(x + gc->originX, y + gc->originY, w, h);
  if (!Meets(r, gc->clipBounds)) return;
  const int32_t left = r.x;
  const int32_t right = Right(r) - 1;
  const int32_t top = r.y;
  const int32_t bottom = Bottom(r) - 1;
  for (const QwRegionNode* n = gc->clipHead; n != nullptr; n = n->next) {
    QwRect t = r;
    if (!Qw_RectIntersect(&t, &n->rect)) continue;
    // The edges the intersection still holds, each limited to it; a corner
    // is drawn by its column only, so no pixel is written twice.
    const bool hasLeft = t.x == left;
    const bool hasRight = Right(t) - 1 == right && right != left;
    const bool hasTop = t.y == top;
    const bool hasBottom = Bottom(t) - 1 == bottom && bottom != top;
    if (hasLeft) gc->ops->vline(gc, left, t.y, Bottom(t) - 1);
    if (hasRight) gc->ops->vline(gc, right, t.y, Bottom(t) - 1);
    const int32_t x1 = hasLeft ? t.x + 1 : t.x;
    const int32_t x2 = hasRight || (hasLeft && right == left) ? Right(t) - 2 : Right(t) - 1;
    if (x1 <= x2) {
      if (hasTop) gc->ops->hline(gc, x1, top, x2);
      if (hasBottom) gc->ops->hline(gc, x1, bottom, x2);
    }
    if (Same(t, r)) return;
  }
}

void Qw_GcDrawLine(const QwGc* gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!Usable(gc)) return;
  x1 += gc->originX;
  x2 += gc->originX;
  y1 += gc->originY;
  y2 += gc->originY;
  if ((Qw_RectOutcode(&gc->clipBounds, x1, y1) & Qw_RectOutcode(&gc->clipBounds, x2, y2)) != 0) return;
  if (x1 == x2) {
    const int32_t ya = Min(y1, y2);
    const int32_t yb = Max(y1, y2);
    for (const QwRegionNode* n = gc->clipHead; n != nullptr; n = n->next) {
      const QwRect& c = n->rect;
      if (x1 < c.x || x1 >= Right(c)) continue;
      const int32_t a = Max(ya, c.y);
      const int32_t b = Min(yb, Bottom(c) - 1);
      if (a <= b) gc->ops->vline(gc, x1, a, b);
      if (a == ya && b == yb) return;
    }
    return;
  }
  if (y1 == y2) {
    for (const QwRegionNode* n = gc->clipHead; n != nullptr; n = n->next) {
      if (Qw_HLineClipped(gc, x1, y1, x2, &n->rect)) return;
    }
    return;
  }
  for (const QwRegionNode* n = gc->clipHead; n != nullptr; n = n->next) {
    const uint8_t c1 = Qw_RectOutcode(&n->rect, x1, y1);
    const uint8_t c2 = Qw_RectOutcode(&n->rect, x2, y2);
    if (c1 == 0 && c2 == 0) {
      Bresenham(gc, x1, y1, x2, y2, nullptr);
      return;
    }
    if ((c1 & c2) == 0) Bresenham(gc, x1, y1, x2, y2, &n->rect);
  }
}

void Qw_GcFillEllipse(const QwGc* gc, int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
  if (!Usable(gc) || rx < 0 || ry < 0) return;
  cx += gc->originX;
  cy += gc->originY;
  const QwRect box = Make(cx - rx, cy - ry, 2 * rx + 1, 2 * ry + 1);
  QwRect r = box;
  if (!Qw_RectIntersect(&r, &gc->clipBounds)) return;
  for (const QwRegionNode* n = gc->clipHead; n != nullptr; n = n->next) {
    QwRect t = r;
    if (!Qw_RectIntersect(&t, &n->rect)) continue;
    // Unclipped only when the whole ellipse lies in this rectangle.
    if (Same(t, box)) {
      Qw_EllipseFill(gc, cx, cy, rx, ry);
      return;
    }
    Qw_EllipseFillClipped(gc, cx, cy, rx, ry, &t);
  }
}

void Qw_GcFillCircle(const QwGc* gc, int32_t cx, int32_t cy, int32_t r) { Qw_GcFillEllipse(gc, cx, cy, r, r); }

void Qw_GcDrawText(const QwGc* gc, int32_t x, int32_t y, const char* text) {
  if (!Usable(gc) || text == nullptr || gc->font == nullptr) {
    if (gc != nullptr && gc->ops != nullptr) log_Error(QW_LOG_NO_FONT, HAL_HERE(), 0, 0);
    return;
  }
  const QwFont* font = gc->font;
  const int32_t width = Qw_FontTextWidth(gc->window, font, text);
  const int32_t penX0 = x + gc->originX;
  const int32_t baseline = y + gc->originY;
  const QwRect box = Make(penX0, baseline - font->ascent, width, font->ascent + font->descent);
  const QwRect& b = gc->clipBounds;
  if (Right(box) <= b.x || Bottom(box) <= b.y || box.x >= Right(b) || box.y >= Bottom(b)) return;
  bool whole = false;
  for (const QwRegionNode* n = gc->clipHead; n != nullptr && !whole; n = n->next) {
    QwRect t = box;
    whole = Qw_RectIntersect(&t, &n->rect) && Same(t, box);
  }
  int32_t pen = penX0;
  uint32_t at = 0;
  while (text[at] != 0) {
    const QwGlyph* g = Qw_FontGlyph(gc->window, font, Qw_TextCharacter(gc->window, font, text, &at));
    if (g == nullptr) continue;
    DrawGlyph(gc, font, g, pen, baseline, whole);
    pen += g->advance;
  }
}

int32_t Qw_FontTextWidth(const QwWindow* window, const QwFont* font, const char* text) {
  if (font == nullptr || text == nullptr) {
    log_Error(QW_LOG_NO_FONT, HAL_HERE(), 0, 0);
    return 0;
  }
  int32_t width = 0;
  uint32_t at = 0;
  while (text[at] != 0) {
    const QwGlyph* g = Qw_FontGlyph(window, font, Qw_TextCharacter(window, font, text, &at));
    if (g != nullptr) width += g->advance;
  }
  return width;
}

const QwGlyph* Qw_FontGlyph(const QwWindow* window, const QwFont* font, uint32_t character) {
  const QwRoot* root = window != nullptr ? window->root : nullptr;
  if (root != nullptr && root->driver != nullptr && root->driver->ops.glyph != nullptr)
    return root->driver->ops.glyph(window, font, character);
  // No drawing table yet (a layout measured before the display is set up):
  // the display side's lookup, the one the table would hold.
  return ui_FontGlyphLookup(window, font, character);
}

uint32_t Qw_TextCharacter(const QwWindow* window, const QwFont* font, const char* text, uint32_t* at) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  const uint32_t id = ui_LayoutFontId(font, Qw_WindowBody(window));
  uint32_t n = 1;
  if (id < 10 || id > 12) {
    const uint8_t lead = p[*at];
    n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  }
  uint32_t c = 0;
  for (uint32_t i = 0; i < n && p[*at] != 0; i++) c = c << 8 | p[(*at)++];
  return c;
}

bool Qw_PixelClipped(const QwGc* gc, int32_t x, int32_t y, const QwRect* rect) {
  if (Qw_RectOutcode(rect, x, y) != 0) return false;
  gc->ops->pixel(gc, x, y);
  return true;
}

bool Qw_HLineClipped(const QwGc* gc, int32_t x1, int32_t y, int32_t x2, const QwRect* rect) {
  if (x1 > x2) {
    const int32_t t = x1;
    x1 = x2;
    x2 = t;
  }
  if (y < rect->y || y >= Bottom(*rect)) return false;
  const int32_t a = Max(x1, rect->x);
  const int32_t b = Min(x2, Right(*rect) - 1);
  if (a <= b) gc->ops->hline(gc, a, y, b);
  return a == x1 && b == x2;
}

void Qw_BitmapDraw(const QwGc* gc, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bits) {
  const int32_t stride = (w + 7) / 8;
  for (int32_t row = 0; row < h; row++) {
    for (int32_t j = 0; j < stride; j++) gc->ops->byte(gc, x + 8 * j, y + row, bits[row * stride + j]);
  }
}

void Qw_BitmapDrawClipped(const QwGc* gc, int32_t x, int32_t y, int32_t w, const uint8_t* bits, const QwRect* r) {
  const int32_t stride = (w + 7) / 8;
  const int32_t dx = r->x - x;
  const int32_t lead = dx % 8;
  const int32_t firstByte = dx / 8;
  const int32_t x0 = r->x - lead;  // on the bitmap's own byte grid
  const int32_t end = Right(*r) - x;
  for (int32_t i = 0; i < r->h; i++) {
    const int32_t row = r->y + i;
    const uint8_t* b = bits + (row - y) * stride;
    if (r->w <= 8) {
      const uint32_t mask = (static_cast<uint32_t>(QW_RIGHT_MASKS[r->w]) << 8) >> lead;
      const auto hi = static_cast<uint8_t>(mask >> 8);
      const auto lo = static_cast<uint8_t>(mask);
      if (hi != 0) gc->ops->byte(gc, x0, row, b[firstByte] & hi);
      if (lo != 0) gc->ops->byte(gc, x0 + 8, row, b[firstByte + 1] & lo);
      continue;
    }
    int32_t col = firstByte;
    int32_t at = x0;
    if (lead != 0) {
      gc->ops->byte(gc, at, row, b[col] & QW_LEFT_MASKS[lead]);
      col++;
      at += 8;
    }
    for (; (col + 1) * 8 <= end; col++, at += 8) gc->ops->byte(gc, at, row, b[col]);
    const int32_t keep = end % 8;
    if (keep != 0) gc->ops->byte(gc, at, row, b[col] & QW_RIGHT_MASKS[keep]);
  }
}

void Qw_EllipseFill(const QwGc* gc, int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
  EllipseSpans(cx, cy, rx, ry, [gc](int32_t a, int32_t y, int32_t b) { gc->ops->hline(gc, a, y, b); });
}

void Qw_EllipseFillClipped(const QwGc* gc, int32_t cx, int32_t cy, int32_t rx, int32_t ry, const QwRect* rect) {
  EllipseSpans(cx, cy, rx, ry, [gc, rect](int32_t a, int32_t y, int32_t b) { (void)Qw_HLineClipped(gc, a, y, b, rect); });
}

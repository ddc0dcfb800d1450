#include "ui/dialogs/dialog_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/heads/supervision.h"
#include "mmi/low/backlight.h"
#include "mmi/low/display_layout.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/dialog_events.h"
#include "ui/dialogs/dialog_items.h"
#include "ui/dialogs/level_dialogs.h"
#include "ui/framework/bars.h"
#include "ui/framework/format_text.h"
#include "ui/framework/text_helpers.h"
#include "ui/home/level_bar.h"
#include "ui/window_system/qw_draw.h"

namespace {

constexpr uint32_t kRightFont = 1;
constexpr uint32_t kListKind = 12;
constexpr uint32_t kTitleKind = 14;
constexpr int16_t kExtraBarRows = 2;
// Item 222's progress bar: title text 432 (at most 31 characters), the end
// labels 364 and 365, the head's progress 0..100.
constexpr uint32_t kProgressTitle = 432;
constexpr uint32_t kProgressTitleChars = 31;
constexpr uint32_t kProgressLeft = 364;
constexpr uint32_t kProgressRight = 365;
constexpr uint32_t kProgressMax = 100;
// The key mark of kinds 16 and 17: "k" of font 10 at the bottom right.
constexpr uint32_t kKeyMarkFont = 10;
constexpr char kKeyMark[] = "k";

struct LayoutState {
  SwTimer* iconTimer;
  uint8_t status219[UI_STATUS219_BYTES];
  bool status219Set;
};
LayoutState gLayout;

DialogRecord* Dialog(const QwWindow* w) {
  ScreenRecord* r = ui_ScreenRecord(w);
  return r != nullptr && r->kind == 7 ? reinterpret_cast<DialogRecord*>(r) : nullptr;
}

TextViewRecord* View(const QwWindow* w) { return static_cast<TextViewRecord*>(w != nullptr ? w->userData : nullptr); }

void IconTimerFired() { sys_SendEvent(TASK_UIMMI_ENGINE, UI_EVENT_ICON_PAGE, 0); }

bool HasGlyph(uint32_t kind) { return kind < kListKind; }

void CopyBounded(char* out, uint32_t size, const char* text) {
  const size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

int32_t Width(const QwWindow* w, uint32_t font, const char* text) {
  return static_cast<int32_t>(ui_TextWidth(w, font, text));
}

void ProgressViewDraw(QwGc* gc) {
  char title[kProgressTitleChars + 1];
  ui_GcClearWindow(gc);
  ui_LevelBarPaint(gc, kProgressLeft, kProgressRight, std::min<uint32_t>(ui_StepProgress(), kProgressMax),
                   kProgressMax, 0, UI_LEVEL_FILLED, ui_TextGet(kProgressTitle, title, sizeof title));
}

// The key mark over a one-pixel cleared frame, in the view's bottom right
// corner.
void KeyMarkDraw(QwGc* gc, const TextViewRecord* v) {
  const QwWindow* w = gc->window;
  const int32_t mw = Width(w, kKeyMarkFont, kKeyMark);
  const auto mh = static_cast<int32_t>(ui_FontHeight(w, kKeyMarkFont));
  const int32_t x = w->rect.w - mw - 1;
  const int32_t y = w->rect.h - 1;
  ui_GcSetTextColour(gc, 0, v->screen.font0.colour);
  Qw_GcFillRect(gc, x - 1, y - mh - 1, mw + 2, mh + 2);
  ui_GcSetTextColour(gc, 0, v->screen.font1.colour);
  ui_GcSetFont(gc, kKeyMarkFont);
  ui_GcDrawTextCaptured(gc, x, y - static_cast<int32_t>(ui_FontDescent(w, kKeyMarkFont)), kKeyMark);
}

// One line: the left part at x (or aligned as asked), the part after 0x12
// right-aligned at the margin.
void DrawLine(QwGc* gc, const TextViewRecord* v, const char* line, int32_t x, int32_t y, uint32_t align) {
  const QwWindow* w = gc->window;
  const int32_t margin = ui_LayoutMarginX(w);
  char left[UI_DIALOG_LINE_BYTES];
  CopyBounded(left, sizeof left, line);
  const char* tail = nullptr;
  if (char* split = std::strchr(left, static_cast<char>(UI_RIGHT_TAIL))) {
    *split = '\0';
    tail = line + (split - left) + 1;
  }
  const int32_t lw = Width(w, v->textFont, left);
  if (align == 1) x = (w->rect.w - lw) / 2;
  if (align == 2) x = w->rect.w - margin - lw;
  ui_GcSetFont(gc, v->textFont);
  if (left[0] != '\0') ui_GcDrawTextCaptured(gc, x, y, left);
  if (tail == nullptr || tail[0] == '\0') return;
  uint32_t font = v->textFont;
  if (static_cast<uint8_t>(tail[0]) == UI_RIGHT_FONT1) {
    font = kRightFont;
    tail++;
  }
  if (tail[0] == '\0') return;
  ui_GcSetFont(gc, font);
  ui_GcDrawTextCaptured(gc, w->rect.w - margin - Width(w, font, tail), y, tail);
}

void Status219Text(uint32_t textId, uint32_t value, char* line, uint32_t size) {
  char format[UI_DIALOG_LINE_BYTES];
  ui_TextGet(textId, format, sizeof format);
  ui_FormatText(line, size, format, {value});
}

uint32_t Status219Word(uint32_t offset) {
  return gLayout.status219Set ? sys_GetBe32(gLayout.status219 + offset) : 0;
}

// The status record of item 219: count at byte 0, packed word at 4, state at 8.
uint32_t Count219() { return Status219Word(0); }

void Line219Title(QwWindow*, char* line, uint32_t size) { ui_TextGet(860, line, size); }
void Line219State(QwWindow*, char* line, uint32_t size) {
  const uint32_t state = Status219Word(8);
  ui_TextGet(state >= 1 && state <= 6 ? 862 + state : 862, line, size);
}
void Line219Count(QwWindow*, char* line, uint32_t size) { Status219Text(861, Count219(), line, size); }
void Line219Upper(QwWindow*, char* line, uint32_t size) { Status219Text(394, Status219Word(4) >> 12, line, size); }
void Line219Low(QwWindow*, char* line, uint32_t size) { Status219Text(395, Status219Word(4) & 0xFFF, line, size); }

constexpr UiLineProvider kList219[UI_LIST219_LINES] = {Line219Title, Line219State, Line219Count, Line219Upper,
                                                       Line219Low};

}  // namespace

uint32_t ui_SetDialogTextEx(QwWindow* dialog, uint32_t flagA, uint32_t flagB, int32_t width, const char* text) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return 0;
  for (auto& line : d->lines) line[0] = '\0';
  d->textFlags[0] = flagA;
  d->textFlags[1] = flagB;
  uint32_t rows = ui_LayoutDialogRows(dialog);
  if (rows == 0 || rows > UI_DIALOG_LINES) rows = UI_DIALOG_LINES;
  uint32_t fontUsed = d->wrapWidth;
  uint8_t complete = 0;
  (void)ui_TextWrap(text, d->wrapWidth, ui_LayoutDialogFontB(dialog), &fontUsed, &complete,
                    static_cast<uint32_t>(std::max<int32_t>(width, 0)), rows, d->lines);
  d->textFont = fontUsed;
  return complete;
}

int32_t ui_DialogIconWidth(const QwWindow* dialog) {
  const DialogRecord* d = Dialog(dialog);
  int32_t width = ui_LayoutMarginX(dialog);
  if (d == nullptr || !HasGlyph(d->iconKind)) return width;
  uint32_t font = UI_FONT_NONE;
  const char* glyph = ui_DialogIconGlyph(d->iconKind, &font, d->iconPage);
  return width + Width(dialog, font, glyph);
}

int32_t ui_DialogTextWidth(const QwWindow* dialog) {
  const DialogRecord* d = Dialog(dialog);
  if (d == nullptr) return 0;
  const int32_t full = dialog->rect.w;
  const int32_t margin = ui_LayoutMarginX(dialog);
  int32_t width = full - margin;
  if (d->iconKind <= 11) width = full - ui_DialogIconWidth(dialog);
  if (d->iconKind == 13 || d->iconKind == 16) width = full / 2;
  if (d->iconKind == 15) width = full - 2 * margin;
  if (width < 0) {
    log_Error(UI_LOG_DLG_TEXT_WIDTH, HAL_HERE(), static_cast<uint32_t>(width), d->iconKind);
    return 0;
  }
  return width;
}

void ui_DialogDraw(QwGc* gc) {
  QwWindow* dialog = gc != nullptr ? gc->window : nullptr;
  DialogRecord* d = Dialog(dialog);
  if (d == nullptr) return;
  ui_GcSetTextColour(gc, 1, d->screen.font0.colour);
  ui_GcClearWindow(gc);
  ui_GcSetTextColour(gc, 0, d->screen.font1.colour);
  if (d->keepTextView == 0) ui_DialogTextViewFill(dialog);
  if (d->handler != nullptr) {
    uint8_t out = 0;
    (void)d->handler(dialog, UI_DLG_EVENT_DRAW, &out);
  } else {
    switch (d->screen.item) {
      case 72:
        mmi_BacklightRestart(1);
        break;
      case 78:
        ui_BrightnessBarDraw(d->textView);
        break;
      case 219:
        d->leftKeyActive = ui_DialogScrolled(dialog) ? 1 : 0;
        d->rightKeyActive = ui_DialogMoreBelow(dialog) ? 1 : 0;
        break;
      case 222:
        if (d->closeMode == 2 && d->textView != nullptr) {
          ui_ScreenSetDrawHandler(d->textView, ProgressViewDraw);
          ui_WindowInvalidate(d->textView);
        }
        break;
      case 227:
      case 228:
        if (mmi_SupervisionAlertShown()) ui_DialogMarkExtraBar(d->textView);
        break;
      default:
        break;
    }
  }
  if (ui_ScreenLabel1Set(dialog) || ui_ScreenLabel2Set(dialog)) {
    ui_SoftKeyBarDraw(d->screen.label1.text, d->screen.label2.text, d->leftKeyActive, d->rightKeyActive,
                      d->screen.font0.id);
  }
}

QwWindow* ui_DialogTextViewCreate(QwWindow* dialog, int16_t x, int16_t y, int16_t w, int16_t h, uint32_t frameStyle) {
  const DialogRecord* d = Dialog(dialog);
  if (d == nullptr) return nullptr;
  ScreenDesc desc = d->screen;
  desc.userData = nullptr;
  desc.handler = nullptr;
  desc.kind = 0;
  QwWindow* view = ui_WindowCreate(dialog, x, y, w, h, &desc, sizeof(TextViewRecord));
  TextViewRecord* v = View(view);
  v->dialog = dialog;
  v->frameStyle = frameStyle;
  ui_ScreenSetDrawHandler(view, ui_DialogTextViewDraw);
  view->eventHandler = ui_DialogTextViewEvent;
  return view;
}

int ui_DialogTextViewEvent(QwEvent* event) {
  if (event->type == QW_EVENT_DESTROYED) {
    ui_DialogIconPageTimerDelete();
    ui_ScreenWindowFree(event->window);
    return 0;
  }
  if (event->type == QW_EVENT_REFRESH) {
    TextViewRecord* v = View(event->window);
    const DialogRecord* d = v != nullptr ? Dialog(v->dialog) : nullptr;
    if (d != nullptr) {
      v->screen.font0 = d->screen.font0;
      v->screen.font1 = d->screen.font1;
    }
  }
  return 0;
}

void ui_DialogTextViewFill(QwWindow* dialog) {
  DialogRecord* d = Dialog(dialog);
  TextViewRecord* v = d != nullptr ? View(d->textView) : nullptr;
  if (v == nullptr) return;
  v->iconKind = d->iconKind;
  v->wrapWidth = d->wrapWidth;
  v->iconFont = d->iconFont;
  v->textFlags[0] = d->textFlags[0];
  v->textFlags[1] = d->textFlags[1];
  v->textFont = d->textFont;
  v->iconPage = d->iconPage;
  v->extraBar = 0;  // marked again at each draw while an indicator is active
  v->screen.font0 = d->screen.font0;
  v->screen.font1 = d->screen.font1;
  CopyBounded(v->title, UI_TEXT_VIEW_TITLE_BYTES, d->title);
  uint32_t first = 0;
  while (first < UI_DIALOG_LINES && d->lines[first][0] == '\0') first++;
  uint32_t end = UI_DIALOG_LINES;
  while (end > first && d->lines[end - 1][0] == '\0') end--;
  uint32_t n = 0;
  for (uint32_t i = first; i < end; i++) CopyBounded(v->lines[n++], UI_DIALOG_LINE_BYTES, d->lines[i]);
  for (uint32_t i = n; i < UI_DIALOG_LINES; i++) v->lines[i][0] = '\0';
  v->count = std::max<uint32_t>(n, 1);
  v->glyph = HasGlyph(d->iconKind) ? 1 : 0;
  if (d->iconKind == 6) {
    SwTimer* t = sys_TimerEnsureFn(&gLayout.iconTimer, IconTimerFired);
    if (!sys_TimerActive(t)) sys_TimerStartPeriodic(t, UI_ICON_PAGE_MS);
  } else {
    ui_DialogIconPageTimerDelete();
  }
  ui_WindowInvalidate(d->textView);
}

void ui_DialogTitleTopBar(QwWindow* dialog) {
  const DialogRecord* d = Dialog(dialog);
  if (d == nullptr || d->iconKind != kTitleKind || !ui_ScreenHasFocus(dialog)) return;
  const char* first = nullptr;
  uint32_t lines = 0;
  for (const auto& line : d->lines) {
    if (line[0] == '\0') continue;
    if (first == nullptr) first = line;
    lines++;
  }
  const bool titled = d->title[0] != '\0';
  const uint32_t need = std::max<uint32_t>(lines, 1) + (titled ? 0 : 1);
  const QwWindow* view = d->textView != nullptr ? d->textView : dialog;
  if (need > ui_LayoutRowCount(view, d->textFont, 0, 0, nullptr)) {
    ui_TopBarStatus(0, 0);
    return;
  }
  ui_TopBarTime(0, 0);
  ui_TitleBarSet(UI_TITLE_CENTRE, 0, 0, titled ? d->title : first != nullptr ? first : "", UI_TITLE_STYLE_TEXT);
}

int32_t ui_DialogGlyphDraw(QwGc* gc, const TextViewRecord* view, int32_t y, bool centred) {
  if (gc == nullptr || view == nullptr || !HasGlyph(view->iconKind)) return y;
  uint32_t font = UI_FONT_NONE;
  const char* glyph = ui_DialogIconGlyph(view->iconKind, &font, view->iconPage);
  const QwWindow* w = gc->window;
  const int32_t gw = Width(w, font, glyph);
  const auto gh = static_cast<int32_t>(ui_FontHeight(w, font));
  const int32_t x = centred ? (w->rect.w - gw) / 2 : ui_LayoutMarginX(w);
  ui_GcSetFont(gc, font);
  ui_GcDrawTextCaptured(gc, x, y, glyph);
  return y + gh;
}

void ui_DialogTextViewDraw(QwGc* gc) {
  QwWindow* w = gc != nullptr ? gc->window : nullptr;
  TextViewRecord* v = View(w);
  if (v == nullptr) return;
  ui_GcSetTextColour(gc, 1, v->screen.font0.colour);
  ui_GcClearWindow(gc);
  ui_GcSetTextColour(gc, 0, v->screen.font1.colour);
  ui_GcSetFont(gc, v->textFont);
  const int32_t margin = ui_LayoutMarginX(w);
  if (v->iconKind == 15) {
    const char* line = v->lines[0];
    const auto lh = static_cast<int32_t>(ui_FontHeight(w, v->textFont));
    ui_GcDrawTextCaptured(gc, (w->rect.w - Width(w, v->textFont, line)) / 2, (w->rect.h + lh) / 2, line);
    return;
  }
  int16_t ys[UI_DIALOG_LINES] = {};
  if (!ui_ScreenLayoutRows(gc, false, 0, 0, v->count, ys)) return;
  const uint32_t align = v->textFlags[1];
  int32_t x = margin;
  if (v->iconKind < kListKind) x = margin + (v->glyph != 0 ? ui_DialogIconWidth(v->dialog) - margin : 0);
  const bool centredKind = v->iconKind == 13 || v->iconKind == 16;
  for (uint32_t i = 0; i < v->count; i++) {
    uint32_t lineAlign = align;
    if (lineAlign == 0 && centredKind) lineAlign = 1;
    DrawLine(gc, v, v->lines[i], x, ys[i], lineAlign);
  }
  if (v->glyph != 0) {
    const auto gh = static_cast<int32_t>(ui_FontHeight(w, v->iconFont));
    const int32_t top = ys[0] - static_cast<int32_t>(ui_FontHeight(w, v->textFont));
    const int32_t mid = (top + ys[v->count - 1]) / 2 + gh / 2;
    (void)ui_DialogGlyphDraw(gc, v, mid, align == 1);
  }
  if (v->extraBar != 0) {
    const int32_t below = ys[v->count - 1] + static_cast<int32_t>(ui_FontDescent(w, v->textFont)) + 1;
    Qw_GcFillRect(gc, margin, below, w->rect.w - 2 * margin, kExtraBarRows);
  }
  // The key mark: while the current head's key lock state (its 0x1CD2
  // report) is set.
  if ((v->iconKind == 16 || v->iconKind == 17) && mmi_HeadStatusByte(mmi_CurrentHeadIndex()) != 0) KeyMarkDraw(gc, v);
}

bool ui_DialogFillLines(QwWindow* dialog, int32_t step, bool keepKind, const UiLineProvider* providers, uint32_t count,
                        bool reset) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr || providers == nullptr) return false;
  int32_t kept[UI_DIALOG_LINES * 2] = {};
  uint32_t total = 0;
  for (uint32_t i = 0; i < count && total < sizeof kept / sizeof kept[0]; i++) {
    if (providers[i] == nullptr) {
      kept[total++] = static_cast<int32_t>(i);
      continue;
    }
    char line[UI_DIALOG_LINE_BYTES] = {};
    providers[i](dialog, line, sizeof line);
    if (line[0] != '\0') kept[total++] = static_cast<int32_t>(i);
  }
  uint32_t visible = ui_LayoutDialogRows(dialog);
  if (visible == 0 || visible > UI_DIALOG_LINES) visible = UI_DIALOG_LINES;
  const uint8_t old = d->firstLine;
  int32_t first = reset ? 0 : d->firstLine;
  if (total < visible) {
    first = 0;
  } else {
    const int32_t next = first + step;
    if (next >= 0 && next <= static_cast<int32_t>(total - visible)) first = next;
  }
  d->firstLine = static_cast<uint8_t>(first);
  d->listLines = static_cast<uint8_t>(total);
  if (!keepKind) ui_SetDialogIconKind(dialog, kListKind);
  for (uint32_t k = 0; k < UI_DIALOG_LINES; k++) {
    char* line = d->lines[k];
    line[0] = '\0';
    const uint32_t at = static_cast<uint32_t>(first) + k;
    if (k >= visible || at >= total) continue;
    const UiLineProvider p = providers[kept[at]];
    if (p == nullptr) {
      CopyBounded(line, UI_DIALOG_LINE_BYTES, d->title);
      ui_SetDialogIconKind(dialog, kTitleKind);
      d->textListMode = 1;
    } else {
      p(dialog, line, UI_DIALOG_LINE_BYTES);
    }
  }
  return d->firstLine != old;
}

bool ui_DialogScroll(QwWindow* dialog, int32_t step, bool reset) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return false;
  if (Count219() == 0) {
    for (auto& line : d->lines) line[0] = '\0';
    ui_TextGet(860, d->lines[0], UI_DIALOG_LINE_BYTES);
    ui_TextGet(703, d->lines[1], UI_DIALOG_LINE_BYTES);
    ui_SetDialogIconKind(dialog, kTitleKind);
    d->textListMode = 0;
    d->listLines = 0;
    if (reset) d->firstLine = 0;
    return false;
  }
  d->textListMode = 1;
  return ui_DialogFillLines(dialog, step, false, kList219, UI_LIST219_LINES, reset);
}

bool ui_DialogScrolled(const QwWindow* dialog) {
  const DialogRecord* d = Dialog(dialog);
  return d != nullptr && d->textListMode != 0 && d->firstLine != 0;
}

bool ui_DialogMoreBelow(const QwWindow* dialog) {
  const DialogRecord* d = Dialog(dialog);
  if (d == nullptr || d->textListMode == 0) return false;
  uint32_t visible = ui_LayoutDialogRows(dialog);
  if (visible == 0 || visible > UI_DIALOG_LINES) visible = UI_DIALOG_LINES;
  return d->firstLine + visible < UI_LIST219_LINES;
}

void ui_DialogIconPageNext(QwWindow* dialog) {
  DialogRecord* d = Dialog(dialog);
  if (d == nullptr) return;
  d->iconPage = static_cast<uint8_t>((d->iconPage + 1) % UI_ICON_PAGES);
  ui_WindowInvalidate(dialog);
}

void ui_DialogMarkExtraBar(QwWindow* textView) {
  if (TextViewRecord* v = View(textView)) v->extraBar = 1;
}

void ui_DialogIconPageTimerDelete() {
  if (gLayout.iconTimer != nullptr) sys_TimerDelete(&gLayout.iconTimer);
}

bool ui_DialogIconPageTimerRunning() { return sys_TimerActive(gLayout.iconTimer); }

void ui_Dialog219StatusSet(const uint8_t* bytes, uint32_t size) {
  std::memset(gLayout.status219, 0, sizeof gLayout.status219);
  if (bytes != nullptr) std::memcpy(gLayout.status219, bytes, std::min<uint32_t>(size, UI_STATUS219_BYTES));
  gLayout.status219Set = true;
}

void ui_Dialog219StatusClear() {
  std::memset(gLayout.status219, 0, sizeof gLayout.status219);
  gLayout.status219Set = false;
}

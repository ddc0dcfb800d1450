#include "ui/framework/text_helpers.h"

#include "mmi/low/display_layout.h"
#include "ui/framework/screens.h"

namespace {

struct PassResult {
  uint32_t used;
  const char* rest;
  bool done;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool BreaksAfter(char c) { return c == '-' || c == '/' || c == '\\'; }

// The length of a forced line break at p in pass 1 (0: none).
uint32_t LineBreakAt(const char* p) {
  if (p[0] == '\r') return p[1] == '\n' ? 2 : 1;
  if (p[0] == '\n') return 1;
  if (p[0] == '\\' && p[1] == 'n') return 2;
  return 0;
}

const char* SkipBlanks(const char* p, bool newlinesAreBlank) {
  while (IsBlank(*p) || (newlinesAreBlank && (*p == '\n' || *p == '\r'))) p++;
  return p;
}

PassResult RunPass(const char* text, uint32_t font, uint32_t pass, uint32_t width, uint32_t lineCount,
                   UiWrapLine* lines) {
  for (uint32_t i = 0; i < lineCount; i++) lines[i][0] = '\0';
  const char* p = text;
  uint32_t used = 0;
  while (*p != '\0' && used < lineCount) {
    char* line = lines[used];
    uint32_t n = 0;
    uint32_t pixels = 0;
    const char* breakAt = nullptr;  // where the next line starts after a cut
    uint32_t breakKeep = 0;         // characters the line keeps at that cut
    for (;;) {
      if (*p == '\0') break;
      if (pass == 1) {
        if (const uint32_t skip = LineBreakAt(p); skip != 0) {
          if (n == 0) line[n++] = ' ';
          p += skip;
          break;
        }
      }
      char c = *p;
      if (c == '\n' || c == '\r') c = ' ';
      const uint32_t w = ui_CharWidth(font, static_cast<uint8_t>(c));
      if (n < UI_WRAP_LINE_CHARS && pixels + w <= width) {
        if (IsBlank(c) && n > 0) {
          breakAt = p;
          breakKeep = n;
        }
        line[n++] = c;
        pixels += w;
        p++;
        if (BreaksAfter(c)) {
          breakAt = p;
          breakKeep = n;
        }
        continue;
      }
      if (IsBlank(c)) {
        p = SkipBlanks(p, pass > 1);
        break;
      }
      if (breakAt != nullptr) {
        n = breakKeep;
        p = SkipBlanks(breakAt, pass > 1);
        break;
      }
      if (pass < 3) {
        line[n] = '\0';
        return {used + 1, text, false};
      }
      // Pass 3 cuts the word here; a character wider than the whole width
      // takes a line of its own so the text always moves on.
      if (n == 0) {
        line[n++] = c;
        p++;
      }
      break;
    }
    line[n] = '\0';
    used++;
  }
  return {used, p, *p == '\0'};
}

struct CaptureState {
  uint8_t active;
  uint16_t count;
  uint8_t full;
};
CaptureState g_capture;

}  // namespace

UiWrapResult ui_TextWrap(const char* text, uint32_t fontA, uint32_t fontB, uint32_t* fontUsed, uint8_t* complete,
                         uint32_t width, uint32_t lineCount, UiWrapLine* lines) {
  if (fontUsed != nullptr) *fontUsed = fontB;
  if (complete != nullptr) *complete = 1;
  if (text == nullptr) return {0, nullptr};
  if (lines == nullptr) lineCount = 0;
  const uint32_t font1 = fontUsed != nullptr ? fontA : fontB;
  const uint32_t font2 = fontUsed != nullptr && fontB != fontA ? fontB : font1;
  uint32_t font = font1;
  PassResult r = RunPass(text, font, 1, width, lineCount, lines);
  for (uint32_t pass = 2; pass <= 3 && !r.done; pass++) {
    font = font2;
    r = RunPass(text, font, pass, width, lineCount, lines);
  }
  if (fontUsed != nullptr) *fontUsed = font;
  if (complete != nullptr) *complete = r.done ? 1 : 0;
  return {r.used, r.rest};
}

uint32_t ui_CharWidth(uint32_t fontId, uint32_t character) {
  QwWindow* top = ui_TopScreen();
  if (top == nullptr) return 0;
  QwGc gc{};
  gc.window = top;
  return ui_CharWidth(&gc, fontId, character);
}

void ui_TextCaptureStart() { g_capture = {1, 0, 0}; }

void ui_TextCaptureStop() { g_capture.active = 0; }

bool ui_TextCaptureActive() { return g_capture.active != 0; }

void ui_TextCaptureCount() {
  if (g_capture.count < UINT16_MAX) g_capture.count++;
  if (g_capture.count > UI_CAPTURE_FULL_AFTER) g_capture.full = 1;
}

bool ui_TextCaptureFull() { return g_capture.full != 0; }

void ui_ListRowMetrics(const QwGc* gc, int16_t* frameWidth, int16_t* rowMetric) {
  const QwWindow* w = gc != nullptr ? gc->window : nullptr;
  const bool laidOut = w != nullptr && Qw_WindowBody(w) != nullptr;
  if (frameWidth != nullptr) *frameWidth = laidOut ? ui_LayoutListValue1(w) : 0;
  if (rowMetric != nullptr) *rowMetric = laidOut ? ui_LayoutListValue2(w) : 0;
}

#include "ui/entry/text_editor.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "mmi/engine/entry_calls.h"
#include "mmi/low/display_layout.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/ui_texts.h"
#include "messages/uimmi_engine.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "ui/dialogs/popups.h"
#include "ui/entry/screen_kind.h"
#include "ui/framework/bars.h"
#include "ui/framework/screen_items.h"
#include "ui/window_system/qw_draw.h"

namespace {

constexpr uint32_t kKeySymbols = 2;
constexpr uint32_t kKeyStar = 11;
constexpr uint32_t kKeyHash = 12;
constexpr uint32_t kKeyLeft = 13;
constexpr uint32_t kKeyRight = 14;
constexpr uint32_t kKeyUp = 15;
constexpr uint32_t kKeyDown = 16;
constexpr uint32_t kKeyHome = 23;
constexpr uint32_t kRepeatLastCode = 29;
constexpr uint32_t kKeyValueMask = 0x1FFFFFF;
constexpr uint32_t kDefaultPeriodMs = 1000;
constexpr uint32_t kCaseTexts[] = {0, 578, 579, 577, 580};
constexpr uint32_t kLabelDelete = 4;
constexpr uint32_t kLabelRight = 20;
constexpr uint32_t kSetUpper = 0;
constexpr uint32_t kSetLower = 1;
constexpr uint32_t kSetDigits = 2;

struct TapRow {
  uint32_t key;
  const char* sets[3];
};

// Each set is padded to its 8 characters with NULs (no character).
constexpr TapRow kRows[] = {
    {1, {" 0", " 0", "0"}},          {3, {"ABC2", "abc2", "2"}},     {4, {"DEF3", "def3", "3"}},
    {5, {"GHI4", "ghi4", "4"}},      {6, {"JKL5", "jkl5", "5"}},     {7, {"MNO6", "mno6", "6"}},
    {8, {"PQRS7", "pqrs7", "7"}},    {9, {"TUV8", "tuv8", "8"}},     {10, {"WXYZ9", "wxyz9", "9"}},
};
constexpr uint32_t kSetChars = 8;

struct EditorState {
  // The symbol sets (32 characters and a terminator each).
  char symbols[UI_EDIT_SYMBOLS + 1];
  char digitSymbols[UI_EDIT_SYMBOLS + 1];
  bool symbolsLoaded = false;
  SwTimer* tapTimer = nullptr;
  SwTimer* caretTimer = nullptr;
  SwStartCount tapRun{};
  SwStartCount caretRun{};
  QwWindow* timersOwner = nullptr;
};

EditorState gEdit;

TextEditRecord* Rec(const QwWindow* screen) { return ui_RecordOfKind<TextEditRecord>(screen, UI_EDIT_KIND); }

TextEditRecord* RecOrLog(const QwWindow* screen, uint32_t line) {
  return ui_RecordOfKindOrLog<TextEditRecord>(screen, UI_EDIT_KIND, line);
}

uint32_t Length(const TextEditRecord* t) { return static_cast<uint32_t>(std::strlen(t->text)); }
uint32_t Maximum(const TextEditRecord* t) { return t->maxPlusOne > 0 ? t->maxPlusOne - 1u : 0u; }

void Redraw(QwWindow* screen) {
  ui_WindowInvalidate(screen);
  if (TextEditRecord* t = Rec(screen); t != nullptr && t->area != nullptr) ui_WindowInvalidate(t->area);
}

// The owner's answer to an event (2 when there is no owner).
uint32_t Ask(QwWindow* screen, TextEditRecord* t, uint32_t event, uint8_t* out) {
  if (t->handler == nullptr) return UI_EDIT_CODE_SILENT;
  uint8_t local = 0;
  uint8_t* o = out != nullptr ? out : &local;
  return t->handler(screen, t->text, t->selectActive, t->selectionMode, t->modified, event, o);
}

// An owner's out byte acted on: 255 home, other values close levels.
void ApplyOut(QwWindow* screen, uint8_t out) {
  if (out == 255) {
    ui_HomeReturnSchedule();
  } else if (out != 0) {
    (void)ui_ScreenCloseLevels(screen, out);
  }
}

void Feedback(uint32_t code) {
  if (code == UI_EDIT_CODE_ACCEPT) mmi_IndicateAccept();
  if (code == UI_EDIT_CODE_REFUSE) mmi_IndicateReject();
}

const char* SetOf(uint32_t key, uint32_t set) {
  if (set > kSetDigits) return nullptr;
  if (key == kKeySymbols) {
    if (!gEdit.symbolsLoaded) ui_SymbolSetsLoad();
    return set == kSetDigits ? gEdit.digitSymbols : gEdit.symbols;
  }
  for (const TapRow& r : kRows)
    if (r.key == key) return r.sets[set];
  return nullptr;
}

uint32_t SetSize(uint32_t key) { return key == kKeySymbols ? UI_EDIT_SYMBOLS : kSetChars; }

// The character at an index of a set (0 past its text).
char SetChar(const char* set, uint32_t size, uint32_t index) {
  for (uint32_t i = 0; i < size; i++) {
    if (set[i] == '\0') return '\0';
    if (i == index) return set[i];
  }
  return '\0';
}

uint32_t SetForCase(uint32_t caseMode) {
  if (caseMode == UI_EDIT_CASE_DIGITS) return kSetDigits;
  return caseMode == UI_EDIT_CASE_LOWER ? kSetLower : kSetUpper;
}

char ToCase(char c, bool upper) {
  if (upper && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (!upper && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

// ---- Timers (timer context: post the expiry with its start count) ----

void TapExpired() { sys_SendWord(TASK_UIMMI_ENGINE, UI_EVENT_MULTITAP, sys_StartCountNow(&gEdit.tapRun)); }
void CaretExpired() { sys_SendWord(TASK_UIMMI_ENGINE, UI_EVENT_CARET, sys_StartCountNow(&gEdit.caretRun)); }

void TapTimerStop() {
  sys_StartCountBump(&gEdit.tapRun);
  sys_TimerStopIfActive(gEdit.tapTimer);
}

void CaretTimerStop() {
  sys_StartCountBump(&gEdit.caretRun);
  sys_TimerStopIfActive(gEdit.caretTimer);
}

void TapTimerStart(const TextEditRecord* t) {
  if (gEdit.tapTimer == nullptr) return;
  sys_StartCountBump(&gEdit.tapRun);
  sys_TimerStart(gEdit.tapTimer, t->tapPeriodMs);
}

void CaretRestart(QwWindow* screen, TextEditRecord* t) {
  if (gEdit.caretTimer == nullptr || ui_TopScreen() != screen) return;
  t->caretPhase = 1;
  sys_StartCountBump(&gEdit.caretRun);
  sys_TimerStartPeriodic(gEdit.caretTimer, UI_EDIT_CARET_MS);
}

// ---- Editing ----

void AutoCase(TextEditRecord* t) {
  if (t->caseMode != UI_EDIT_CASE_LOWER && t->caseMode != UI_EDIT_CASE_FIRST_UPPER) return;
  int32_t i = static_cast<int32_t>(t->caret) - 1;
  while (i >= 0 && t->text[i] == ' ') i--;
  t->caseMode = (i < 0 || t->text[i] == '.') ? UI_EDIT_CASE_FIRST_UPPER : UI_EDIT_CASE_LOWER;
}

// The pending multi-tap character becomes final.
void TapFinish(QwWindow* screen, TextEditRecord* t) {
  if (t->tapPending == 0) return;
  t->tapPending = 0;
  TapTimerStop();
  AutoCase(t);
  Redraw(screen);
}

bool CaretRight(QwWindow* screen, TextEditRecord* t, uint32_t event) {
  if (t->caret >= Length(t)) {
    mmi_IndicateReject();
    return false;
  }
  t->caret++;
  uint8_t out = 0;
  const uint32_t code = Ask(screen, t, event, &out);
  if (code == UI_EDIT_CODE_REFUSE || code == UI_EDIT_CODE_REFUSE_SILENT) {
    t->caret--;
    if (code == UI_EDIT_CODE_REFUSE) mmi_IndicateReject();
    return false;
  }
  AutoCase(t);
  CaretRestart(screen, t);
  Redraw(screen);
  return true;
}

bool CaretLeft(QwWindow* screen, TextEditRecord* t) {
  if (t->caret == 0) {
    mmi_IndicateReject();
    return false;
  }
  t->caret--;
  uint8_t out = 0;
  const uint32_t code = Ask(screen, t, UI_EDIT_EV_CARET_LEFT, &out);
  if (code == UI_EDIT_CODE_REFUSE || code == UI_EDIT_CODE_REFUSE_SILENT) {
    t->caret++;
    if (code == UI_EDIT_CODE_REFUSE) mmi_IndicateReject();
    return false;
  }
  AutoCase(t);
  CaretRestart(screen, t);
  Redraw(screen);
  return true;
}

bool Insert(QwWindow* screen, TextEditRecord* t, char c) {
  const uint32_t n = Length(t);
  if (n >= Maximum(t)) return false;
  uint8_t out = 0;
  t->inserting = c;
  const uint32_t code = Ask(screen, t, UI_EDIT_EV_INSERT, &out);
  t->inserting = '\0';
  if (code == UI_EDIT_CODE_REFUSE || code == UI_EDIT_CODE_REFUSE_SILENT) return false;
  std::memmove(t->text + t->caret + 1, t->text + t->caret, n - t->caret + 1);
  t->text[t->caret] = c;
  t->modified = 1;
  t->caret++;
  (void)Ask(screen, t, UI_EDIT_EV_INSERTED, &out);
  if (t->caseMode == UI_EDIT_CASE_FIRST_UPPER && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
    t->caseMode = UI_EDIT_CASE_LOWER;
  CaretRestart(screen, t);
  Redraw(screen);
  return true;
}

bool DeleteBack(QwWindow* screen, TextEditRecord* t) {
  if (t->caret == 0 || t->fixedText != 0 || t->selectionMode != 0) return false;
  const uint32_t n = Length(t);
  std::memmove(t->text + t->caret - 1, t->text + t->caret, n - t->caret + 1);
  t->caret--;
  t->modified = 1;
  uint8_t out = 0;
  (void)Ask(screen, t, UI_EDIT_EV_CARET_LEFT, &out);
  AutoCase(t);
  CaretRestart(screen, t);
  Redraw(screen);
  return true;
}

// A pending character replaced by the same key's next one.
void TapReplace(QwWindow* screen, TextEditRecord* t, char c) {
  if (t->caret == 0) return;
  t->text[t->caret - 1] = c;
  TapTimerStart(t);
  Redraw(screen);
}

void CaseKey(QwWindow* screen, TextEditRecord* t) {
  uint32_t mode = t->caseMode;
  for (uint32_t tries = 0; tries < 4; tries++) {
    mode = mode >= UI_EDIT_CASE_DIGITS ? UI_EDIT_CASE_LOWER : mode + 1;
    const uint32_t old = t->caseMode;
    t->caseMode = mode;
    uint8_t out = 0;
    if (Ask(screen, t, UI_EDIT_EV_CASE, &out) != UI_EDIT_CODE_REFUSE_SILENT) break;
    t->caseMode = old;
  }
  if (t->tapPending != 0 && t->caret > 0) {
    char& c = t->text[t->caret - 1];
    c = ToCase(c, t->caseMode == UI_EDIT_CASE_FIRST_UPPER || t->caseMode == UI_EDIT_CASE_UPPER);
  }
  mmi_IndicateAccept();
  Redraw(screen);
}

void TapKey(QwWindow* screen, TextEditRecord* t, uint32_t key) {
  if (t->tapPending != 0 && t->tapKey == key) {
    // The same key again within the period: the next character of the set
    // the tap started in.
    uint32_t index = t->tapIndex + 1;
    const char c = ui_MultiTapNext(key, t->tapSetIndex, &index, t->inputType);
    if (c != '\0') {
      t->tapIndex = index;
      TapReplace(screen, t, c);
    }
    return;
  }
  TapFinish(screen, t);
  const uint32_t set = SetForCase(t->caseMode);
  uint32_t index = 0;
  const char c = ui_MultiTapNext(key, set, &index, t->inputType);
  if (c == '\0' || !Insert(screen, t, c)) {
    mmi_IndicateReject();
    return;
  }
  if (ui_MultiTapAmbiguous(key, set, t->inputType)) {
    t->tapPending = 1;
    t->tapKey = key;
    t->tapIndex = index;
    t->tapSetIndex = set;
    TapTimerStart(t);
  }
}

// The labels as the editor shows them: the left one deletes while there
// is a character before the caret; the right one waits for the owner's
// length.
uint32_t LeftLabel(const TextEditRecord* t) { return t->caret > 0 && t->fixedText == 0 ? kLabelDelete : t->leftLabel; }
uint32_t RightLabel(const TextEditRecord* t) { return Length(t) < t->secondLimit ? 0 : t->rightLabel; }

int OnKey(QwWindow* screen, TextEditRecord* t, uint32_t value) {
  const uint32_t key = value & kKeyValueMask;
  switch (key) {
    case kKeyStar:
      TapFinish(screen, t);
      if (t->inputType != 0 && t->selectionMode == 0 && Insert(screen, t, '*')) {
        mmi_IndicateAccept();
      } else {
        mmi_IndicateReject();
      }
      return 1;
    case kKeyHash:
      if (t->inputType == 2) {
        TapFinish(screen, t);
        if (Insert(screen, t, '#')) {
          mmi_IndicateAccept();
        } else {
          mmi_IndicateReject();
        }
      } else if (t->inputType == 3) {
        CaseKey(screen, t);
      } else {
        mmi_IndicateReject();
      }
      return 1;
    case kKeyLeft: {
      TapFinish(screen, t);
      if (DeleteBack(screen, t)) {
        mmi_IndicateAccept();
        return 1;
      }
      if (t->handler == nullptr) {
        if (t->leftLabel != 0) {
          mmi_IndicateAccept();
          (void)ui_ScreenCloseLevels(screen, 1);
        } else {
          mmi_IndicateReject();
        }
        return 1;
      }
      uint8_t out = 0;
      Feedback(Ask(screen, t, UI_EDIT_EV_LEFT, &out));
      ApplyOut(screen, out);
      return 1;
    }
    case kKeyRight: {
      TapFinish(screen, t);
      if (RightLabel(t) == 0 || t->handler == nullptr) {
        mmi_IndicateReject();
        return 1;
      }
      uint8_t out = 0;
      Feedback(Ask(screen, t, UI_EDIT_EV_RIGHT, &out));
      ApplyOut(screen, out);
      return 1;
    }
    case kKeyUp:
    case kKeyDown: {
      TapFinish(screen, t);
      if (t->selectionMode != 0) {
        uint8_t out = 0;
        if (t->selectActive != 0 && Ask(screen, t, UI_EDIT_EV_OPENED, &out) != UI_EDIT_CODE_REFUSE) {
          t->selectionMode = 0;
          t->caret = key == kKeyUp ? 0 : static_cast<uint16_t>(Length(t));
          AutoCase(t);
          Redraw(screen);
        }
        return 1;
      }
      if (key == kKeyUp) {
        (void)CaretLeft(screen, t);
      } else {
        (void)CaretRight(screen, t, UI_EDIT_EV_CARET_RIGHT);
      }
      return 1;
    }
    case kKeyHome: {
      uint8_t out = 0;
      (void)Ask(screen, t, UI_EDIT_EV_HOME, &out);
      ApplyOut(screen, out);
      return 1;
    }
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 25:
      return 0;
    default:
      if (t->selectionMode == 0 && SetOf(key, kSetLower) != nullptr) {
        TapKey(screen, t, key);
      } else {
        mmi_IndicateReject();
      }
      return 1;
  }
}

void OnClosing(QwWindow* screen, TextEditRecord* t) {
  if (gEdit.timersOwner == screen) {
    TapTimerStop();
    CaretTimerStop();
    if (gEdit.tapTimer != nullptr) sys_TimerDelete(&gEdit.tapTimer);
    if (gEdit.caretTimer != nullptr) sys_TimerDelete(&gEdit.caretTimer);
    gEdit.timersOwner = nullptr;
  }
  mmi_EntryPrepareEnd();
  uint8_t out = 0;
  (void)Ask(screen, t, UI_EDIT_EV_CLOSING, &out);
  ui_ScreenWindowFree(screen);
}

int OnMessage(QwWindow* screen, TextEditRecord* t, const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  switch (m->id) {
    case MSG_ID_PREVIEW_RESULT: {
      uint8_t out = 0;
      (void)Ask(screen, t, UI_EDIT_EV_CALL_STATE, &out);
      ApplyOut(screen, out);
      return 0;
    }
    case UI_EVENT_MULTITAP:
      if (m->size < 12 || !sys_StartCountCurrent(&gEdit.tapRun, sys_GetBe32(p + 8))) return 1;
      TapFinish(screen, t);
      return 1;
    case UI_EVENT_CARET:
      if (m->size < 12 || !sys_StartCountCurrent(&gEdit.caretRun, sys_GetBe32(p + 8))) return 1;
      t->caretPhase = t->caretPhase != 0 ? 0 : 1;
      if (t->area != nullptr) ui_WindowInvalidate(t->area);
      return 1;
    case UI_MSG_POPUP:
      if (const PopupMessage* popup = ui_PopupOf(m)) ui_PopupReceive(popup, screen);
      return 1;
    case UI_EVENT_KEY_REPEAT: {
      // A held key repeats as a new press (caret moves, deletions, taps);
      // codes above 29 are not keys of the keypad or the soft keys.
      const uint32_t code = mmi_LastKeyCode();
      if (code <= kRepeatLastCode) (void)OnKey(screen, t, code);
      return 1;
    }
    case 0x8024:
      mmi_IndicateReject();
      (void)ui_ScreenCloseLevels(screen, 1);
      return 1;
    case UI_EVENT_EDIT_CLEAR:
      if (m->size >= 9 && p[8] == 0) {
        t->text[0] = '\0';
        t->caret = 0;
        AutoCase(t);
        Redraw(screen);
      }
      return 1;
    default:
      return 0;
  }
}

// ---- Text area ----

struct WrapLines {
  uint16_t start[UI_EDIT_WRAP_LINES];
  uint16_t length[UI_EDIT_WRAP_LINES];
  uint32_t count;
};

int32_t Width(const QwWindow* w, const QwFont* f, const char* s, uint32_t n) {
  char buf[UI_EDIT_TEXT_CHARS + 1];
  if (n > UI_EDIT_TEXT_CHARS) n = UI_EDIT_TEXT_CHARS;
  std::memcpy(buf, s, n);
  buf[n] = '\0';
  return Qw_FontTextWidth(w, f, buf);
}

// Lines of at most the width, broken after the last space that fits (a
// word longer than a line is cut).
void Wrap(const QwWindow* w, const QwFont* f, const char* text, int32_t width, WrapLines* out) {
  out->count = 0;
  const auto n = static_cast<uint32_t>(std::strlen(text));
  uint32_t at = 0;
  do {
    uint32_t end = at;
    uint32_t lastSpace = 0;
    while (end < n && Width(w, f, text + at, end - at + 1) <= width) {
      if (text[end] == ' ') lastSpace = end + 1;
      end++;
    }
    if (end < n && lastSpace > at) end = lastSpace;
    if (end == at && at < n) end = at + 1;
    out->start[out->count] = static_cast<uint16_t>(at);
    out->length[out->count] = static_cast<uint16_t>(end - at);
    out->count++;
    at = end;
  } while (at < n && out->count < UI_EDIT_WRAP_LINES);
}

void AreaDraw(QwGc* gc) {
  QwWindow* area = gc != nullptr ? gc->window : nullptr;
  if (area == nullptr) return;
  const TextEditRecord* t = Rec(area->parent);
  const ScreenRecord* r = ui_ScreenRecord(area);
  if (t == nullptr || r == nullptr) return;
  ui_GcSetTextColour(gc, 1, r->font0.colour);
  ui_GcClearWindow(gc);
  ui_GcSetTextColour(gc, 0, r->font1.colour);
  ui_GcSetFont(gc, 2);
  const QwFont* f = gc->font;
  if (f == nullptr) return;
  const int32_t margin = ui_LayoutMarginX(area);
  WrapLines lines{};
  Wrap(area, f, t->text, area->rect.w - 2 * margin, &lines);
  uint32_t caretLine = 0;
  for (uint32_t i = 0; i < lines.count; i++)
    if (t->caret >= lines.start[i]) caretLine = i;
  const int16_t lineHeight = ui_FontLineHeight(area, 2);
  uint32_t shown = lineHeight > 0 ? static_cast<uint32_t>(area->rect.h / lineHeight) : 1;
  if (shown == 0) shown = 1;
  if (shown > UI_EDIT_SHOWN_LINES) shown = UI_EDIT_SHOWN_LINES;
  const uint32_t first = caretLine >= shown ? caretLine - shown + 1 : 0;
  const auto ascent = static_cast<int32_t>(ui_FontHeight(area, 2));
  for (uint32_t i = first; i < lines.count && i < first + shown; i++) {
    char line[UI_EDIT_TEXT_CHARS + 1];
    std::snprintf(line, sizeof line, "%.*s", lines.length[i], t->text + lines.start[i]);
    const int32_t y = static_cast<int32_t>(i - first) * lineHeight + ascent;
    ui_GcDrawTextCaptured(gc, margin, y, line);
    if (i == caretLine && t->caretPhase != 0) {
      const int32_t x = margin + Width(area, f, t->text + lines.start[i], t->caret - lines.start[i]);
      Qw_GcFillRect(gc, x, y - ascent, 1, lineHeight);
    }
  }
}

void AreaCreate(QwWindow* screen, TextEditRecord* t) {
  if (t->area != nullptr) return;
  const int16_t top = static_cast<int16_t>(ui_TitleBarHeight());
  const auto h = static_cast<int16_t>(screen->rect.h - static_cast<int16_t>(ui_OverlayHeight()) - top);
  ScreenDesc desc = t->screen;
  desc.kind = 0;
  desc.handler = nullptr;
  desc.userData = nullptr;
  t->area = ui_WindowCreate(screen, 0, top, screen->rect.w, h > 0 ? h : 0, &desc, sizeof(ScreenDesc));
  ui_ScreenSetDrawHandler(t->area, AreaDraw);
  t->area->eventHandler = [](QwEvent* ev) -> int {
    if (ev->type == QW_EVENT_DESTROYED) ui_ScreenWindowFree(ev->window);
    return 0;
  };
}

}  // namespace

// ---- Screen ----

QwWindow* ui_TextEditCreate(QwWindow* parent, uint32_t value) {
  if (!ui_ScreenTableReady()) {
    log_Error(UI_LOG_EDIT_CREATE, HAL_HERE(), 0, 0);
    return nullptr;
  }
  if (parent == nullptr) parent = ui_TopScreen();
  if (parent == nullptr) return nullptr;
  ScreenDesc desc;
  ui_ScreenDescInit(&desc, value, 0);
  ui_ScreenDescFromItem(&desc, UI_EDIT_ITEM_DEFAULT);
  desc.item = UI_EDIT_ITEM_DEFAULT;
  desc.kind = UI_EDIT_KIND;
  desc.font0 = ui_FontGet(UI_EDIT_FONT_A);
  desc.font1 = ui_FontGet(UI_EDIT_FONT_B);
  QwWindow* w = ui_ScreenWindowCreate(parent, &desc, sizeof(TextEditRecord));
  TextEditRecord* t = Rec(w);
  t->inputType = 3;
  t->caseMode = UI_EDIT_CASE_FIRST_UPPER;
  t->caretPhase = 1;
  t->optionA = 1;
  t->rightLabelEmpty = kLabelDelete;
  t->rightLabel = kLabelRight;
  t->maxPlusOne = UI_EDIT_MAX_LIMIT + 1;
  t->value = value;
  t->tapPeriodMs = kDefaultPeriodMs;
  if (db_IsInstanceOpen(2)) {
    const uint32_t period = db_ReadField(nullptr, UI_FIELD_MULTITAP_MS, 0, 0, 32, 0, 0);
    if (period != 0) t->tapPeriodMs = period;
  }
  // One editor runs the timers: the newest (the one on top).
  if (gEdit.tapTimer == nullptr) gEdit.tapTimer = sys_TimerCreateFn(TapExpired);
  if (gEdit.caretTimer == nullptr) gEdit.caretTimer = sys_TimerCreateFn(CaretExpired);
  gEdit.timersOwner = w;
  ui_ScreenSetDrawHandler(w, ui_TextEditDraw);
  w->eventHandler = ui_TextEditEvent;
  w->focusable = 1;
  return w;
}

void ui_TextEditOpen(QwWindow* screen, uint32_t titleId, const char* title, const char* text, uint32_t maximum,
                     uint32_t leftLabel, uint32_t rightLabel, UiTextEditHandler handler) {
  TextEditRecord* t = RecOrLog(screen, UI_LOG_EDIT_OPEN);
  if (t == nullptr) return;
  ui_TextEditSetMax(screen, maximum);
  std::snprintf(t->text, Maximum(t) + 1, "%s", text != nullptr ? text : "");
  t->caret = t->fixedText != 0 ? 0 : static_cast<uint16_t>(Length(t));
  if (title != nullptr && title[0] != '\0') {
    std::snprintf(t->title, sizeof t->title, "%s", title);
  } else {
    (void)ui_TextGet(titleId, t->title, sizeof t->title);
  }
  t->titleId = titleId;
  t->leftLabel = leftLabel;
  t->rightLabel = rightLabel;
  t->handler = handler;
  uint8_t out = 0;
  (void)Ask(screen, t, t->selectionMode != 0 ? UI_EDIT_EV_OPENED_SELECT : UI_EDIT_EV_OPENED, &out);
  AutoCase(t);
  AreaCreate(screen, t);
  ui_InactivityTimerStart(0);
  ui_ScreenMapRaise(screen);
  if (t->area != nullptr) Qw_WindowMap(t->area);
  CaretRestart(screen, t);
  Redraw(screen);
}

TextEditRecord* ui_TextEditRecord(const QwWindow* screen) { return Rec(screen); }

int ui_TextEditEvent(QwEvent* event) {
  if (event == nullptr) return 0;
  QwWindow* screen = event->window;
  TextEditRecord* t = Rec(screen);
  if (t == nullptr) return 0;
  if (t->screen.handler != nullptr && event->type == QW_EVENT_ENGINE) {
    if (t->screen.handler(screen, static_cast<uint32_t>(event->type), static_cast<uintptr_t>(event->arg1), 0) != 0)
      return 1;
  }
  switch (event->type) {
    case QW_EVENT_KEY_DOWN:
      return OnKey(screen, t, static_cast<uint32_t>(event->arg1));
    case QW_EVENT_KEY_UP:
      ui_InactivityTimerStart(0);
      return 1;
    case QW_EVENT_MESSAGE:
      if (event->arg1 == 1) Qw_WindowDestroy(screen);
      return 0;
    case QW_EVENT_FOCUS_IN:
      ui_OverlayRefresh(0);
      CaretRestart(screen, t);
      Redraw(screen);
      return 0;
    case QW_EVENT_FOCUS_OUT:
      CaretTimerStop();
      t->caretPhase = 0;
      TapFinish(screen, t);
      return 0;
    case QW_EVENT_DESTROYED:
      OnClosing(screen, t);
      return 0;
    case QW_EVENT_ENGINE: {
      const auto* m = reinterpret_cast<const TaskMessage*>(event->arg1);
      return m != nullptr ? OnMessage(screen, t, m) : 0;
    }
    default:
      return 0;
  }
}

void ui_TextEditDraw(QwGc* gc) {
  QwWindow* screen = gc != nullptr ? gc->window : nullptr;
  TextEditRecord* t = Rec(screen);
  if (t == nullptr) return;
  ui_GcSetTextColour(gc, 1, t->screen.font0.colour);
  ui_GcClearWindow(gc);
  const uint32_t n = Length(t);
  UiLabel left{};
  UiLabel right{};
  (void)ui_LabelTextGet(LeftLabel(t), &left);
  (void)ui_LabelTextGet(RightLabel(t), &right);
  std::memcpy(&t->screen.label1, &left, sizeof left);
  std::memcpy(&t->screen.label2, &right, sizeof right);
  if (t->selectionMode != 0) {
    char title[UI_TITLE_SIZE * 3];
    UiLabel a{}, b{}, c{};
    (void)ui_LabelTextGet(t->selectLabels[0], &a);
    (void)ui_LabelTextGet(t->selectLabels[1], &b);
    (void)ui_LabelTextGet(t->selectLabels[2], &c);
    std::snprintf(title, sizeof title, "%s %s %s", a.text, b.text, c.text);
    ui_TitleBarSet(UI_TITLE_CENTRE, 0, 0, title, UI_TITLE_STYLE_TEXT);
  } else {
    ui_TitleBarSet(UI_TITLE_SPLIT, 0, 0, t->title, UI_TITLE_STYLE_TEXT);
    char second[UI_TITLE_SIZE];
    char caseText[UI_TITLE_SIZE] = "";
    if (t->inputType == 3 && t->caseMode >= 1 && t->caseMode <= 4)
      (void)ui_TextGet(kCaseTexts[t->caseMode], caseText, sizeof caseText);
    std::snprintf(second, sizeof second, "%s %u/%u", caseText, n, Maximum(t));
    ui_TitleBarSecondText(second);
  }
  ui_SoftKeyBarDraw(t->screen.label1.text, t->screen.label2.text, t->caret > 0 ? 1 : 0, t->caret < n ? 1 : 0,
                    t->screen.font0.id);
  if (t->area != nullptr) ui_WindowInvalidate(t->area);
}

// ---- Setters and getters ----

void ui_TextEditSetMax(QwWindow* screen, uint32_t n) {
  TextEditRecord* t = RecOrLog(screen, UI_LOG_EDIT_SET_MAX);
  if (t == nullptr) return;
  if (n >= UI_EDIT_TEXT_CHARS) n = UI_EDIT_MAX_LIMIT;
  t->maxPlusOne = static_cast<uint16_t>(n + 1);
  if (Length(t) > n) t->text[n] = '\0';
  if (t->caret > n) t->caret = static_cast<uint16_t>(n);
}

void ui_TextEditSetOptionA(QwWindow* screen, uint8_t value) {
  if (TextEditRecord* t = RecOrLog(screen, UI_LOG_EDIT_OPTION_A)) t->optionA = value;
}

void ui_TextEditSetOptionB(QwWindow* screen, uint8_t value) {
  if (TextEditRecord* t = RecOrLog(screen, UI_LOG_EDIT_OPTION_B)) t->optionB = value;
}

void ui_TextEditSetMaxLen(QwWindow* screen, uint32_t n) {
  if (TextEditRecord* t = RecOrLog(screen, UI_LOG_EDIT_MAX_LEN))
    t->secondLimit = static_cast<uint16_t>(n < UI_EDIT_TEXT_CHARS ? n : UI_EDIT_MAX_LIMIT);
}

void ui_TextEditSetInputType(QwWindow* screen, uint32_t type) {
  TextEditRecord* t = RecOrLog(screen, UI_LOG_EDIT_INPUT_TYPE);
  if (t == nullptr) return;
  t->inputType = type;
  t->caseMode = type == 3 ? UI_EDIT_CASE_FIRST_UPPER : UI_EDIT_CASE_DIGITS;
}

void ui_TextEditSetCaseMode(QwWindow* screen, uint32_t mode) {
  TextEditRecord* t = RecOrLog(screen, UI_LOG_EDIT_CASE);
  if (t != nullptr && t->inputType == 3 && mode >= 1 && mode <= 4) t->caseMode = mode;
}

uint32_t ui_TextEditCaseMode(const QwWindow* screen) {
  const TextEditRecord* t = RecOrLog(screen, UI_LOG_EDIT_CASE_GET);
  return t != nullptr ? t->caseMode : 0;
}

void ui_TextEditSetSelection(QwWindow* screen, uint32_t a, uint32_t b, uint32_t c) {
  TextEditRecord* t = RecOrLog(screen, UI_LOG_EDIT_SELECTION);
  if (t == nullptr) return;
  t->selectionMode = 1;
  t->selectActive = 1;
  t->selectLabels[0] = a;
  t->selectLabels[1] = b;
  t->selectLabels[2] = c;
}

void ui_TextEditText(const QwWindow* screen, char* out, uint32_t size) {
  const TextEditRecord* t = RecOrLog(screen, UI_LOG_EDIT_TEXT);
  if (out == nullptr || size == 0) return;
  std::snprintf(out, size, "%s", t != nullptr ? t->text : "");
}

void ui_TextEditSetText(QwWindow* screen, const char* text) {
  TextEditRecord* t = RecOrLog(screen, UI_LOG_EDIT_SET_TEXT);
  if (t == nullptr) return;
  std::snprintf(t->text, Maximum(t) + 1, "%s", text != nullptr ? text : "");
  t->caret = t->fixedText != 0 ? 0 : static_cast<uint16_t>(Length(t));
  AutoCase(t);
  Redraw(screen);
}

void ui_TextEditMarkModified(QwWindow* screen) {
  if (TextEditRecord* t = RecOrLog(screen, UI_LOG_EDIT_MODIFIED)) t->modified = 1;
}

void ui_TextEditSetValue(QwWindow* screen, uint32_t value) {
  if (TextEditRecord* t = RecOrLog(screen, UI_LOG_EDIT_VALUE)) t->value = value;
}

uint32_t ui_TextEditValue(const QwWindow* screen) {
  const TextEditRecord* t = RecOrLog(screen, UI_LOG_EDIT_VALUE_GET);
  return t != nullptr ? t->value : 0;
}

bool ui_TextEditSelectActive(const QwWindow* screen) {
  const TextEditRecord* t = RecOrLog(screen, UI_LOG_EDIT_SELECT_ACTIVE);
  return t != nullptr && t->selectActive != 0;
}

bool ui_TextEditInsertChar(QwWindow* screen, char c) {
  TextEditRecord* t = RecOrLog(screen, UI_LOG_EDIT_INSERT_CHAR);
  return t != nullptr && Insert(screen, t, c);
}

void ui_TextEditTitleItem(QwWindow* screen, uint32_t item) {
  if (item >= UI_ITEM_DYNAMIC_FIRST) {
    log_Error(UI_LOG_EDIT_TITLE_ITEM, HAL_HERE(), item, 0);
    return;
  }
  TextEditRecord* t = RecOrLog(screen, UI_LOG_EDIT_TITLE_ITEM);
  if (t != nullptr) (void)ui_ItemTitle(item, t->title, sizeof t->title - 1);
}

// ---- Characters ----

bool ui_TextEditAllowed(char c, uint32_t inputType) {
  const bool digit = c >= '0' && c <= '9';
  switch (inputType) {
    case 0:
      return digit;
    case 1:
      return digit || c == '*';
    case 2:
      return digit || c == '*' || c == '#';
    case 3:
      return c >= ' ' && c <= '~';
    default:
      return false;
  }
}

const char* ui_MultiTapSet(uint32_t key, uint32_t set) { return SetOf(key, set); }

char ui_MultiTapNext(uint32_t key, uint32_t set, uint32_t* tapIndex, uint32_t inputType) {
  const char* chars = SetOf(key, set);
  if (chars == nullptr || tapIndex == nullptr) return '\0';
  const uint32_t size = SetSize(key);
  uint32_t i = *tapIndex;
  if (i >= size || SetChar(chars, size, i) == '\0') i = 0;
  for (uint32_t pass = 0; pass < 2; pass++) {
    for (; i < size; i++) {
      const char c = SetChar(chars, size, i);
      if (c == '\0') break;
      if (ui_TextEditAllowed(c, inputType)) {
        *tapIndex = i;
        return c;
      }
    }
    i = 0;
  }
  return '\0';
}

bool ui_MultiTapAmbiguous(uint32_t key, uint32_t set, uint32_t inputType) {
  const char* chars = SetOf(key, set);
  if (chars == nullptr) return false;
  const uint32_t size = SetSize(key);
  uint32_t allowed = 0;
  for (uint32_t i = 0; i < size; i++) {
    const char c = SetChar(chars, size, i);
    if (c == '\0') break;
    if (ui_TextEditAllowed(c, inputType)) allowed++;
  }
  return allowed > 1;
}

void ui_SymbolSetsLoad() {
  std::memset(gEdit.symbols, 0, sizeof gEdit.symbols);
  std::memset(gEdit.digitSymbols, 0, sizeof gEdit.digitSymbols);
  gEdit.symbolsLoaded = true;
  if (!db_IsInstanceOpen(2)) return;
  // The letter sets hold 31 symbols and "1"; the digit set 32 symbols. A
  // longer table is cut to the set and logged.
  const uint16_t letters = db_GetRecordCount(nullptr, UI_FIELD_SYMBOLS);
  const uint32_t letterCount = letters < UI_EDIT_SYMBOLS - 1 ? letters : UI_EDIT_SYMBOLS - 1;
  if (letters > UI_EDIT_SYMBOLS - 1) log_Error(UI_LOG_EDIT_SYMBOLS, HAL_HERE(), UI_FIELD_SYMBOLS, letters);
  uint32_t n = 0;
  for (uint32_t r = 0; r < letterCount; r++) {
    const auto c = static_cast<char>(db_ReadField(nullptr, UI_FIELD_SYMBOLS, static_cast<uint16_t>(r), 0, 8, 0, 0));
    if (c != '\0') gEdit.symbols[n++] = c;
  }
  gEdit.symbols[n] = '1';
  const uint16_t digits = db_GetRecordCount(nullptr, UI_FIELD_DIGIT_SYMBOLS);
  const uint32_t digitCount = digits < UI_EDIT_SYMBOLS ? digits : UI_EDIT_SYMBOLS;
  if (digits > UI_EDIT_SYMBOLS) log_Error(UI_LOG_EDIT_SYMBOLS, HAL_HERE(), UI_FIELD_DIGIT_SYMBOLS, digits);
  n = 0;
  for (uint32_t r = 0; r < digitCount; r++) {
    const auto c =
        static_cast<char>(db_ReadField(nullptr, UI_FIELD_DIGIT_SYMBOLS, static_cast<uint16_t>(r), 0, 8, 0, 0));
    if (c != '\0') gEdit.digitSymbols[n++] = c;
  }
}

void ui_TextEditBootReset() { gEdit = EditorState{}; }

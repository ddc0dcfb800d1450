#include "ui/entry/text_view.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/low/display_layout.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/popups.h"
#include "ui/entry/screen_kind.h"
#include "ui/entry/message_compose.h"
#include "ui/framework/bars.h"
#include "ui/framework/text_helpers.h"
#include "ui/window_system/qw_draw.h"

namespace {

constexpr uint32_t kTextFrom = 877;
constexpr uint32_t kTextTo = 935;
constexpr uint32_t kTextUnknownStart = 137;
constexpr uint32_t kTextUnknown = 87;
constexpr uint32_t kTextTargetGroup = 967;
constexpr uint32_t kTextTargetAll = 412;
constexpr uint32_t kTextReceived = 984;
constexpr uint32_t kTextSent = 983;
constexpr uint32_t kLabelLeft = 1;
constexpr uint32_t kLabelRight = 20;
constexpr uint32_t kIndMessage = 78;
constexpr uint32_t kIndMessageAlt = 79;
constexpr uint32_t kLabelChars = 15;

struct ViewState {
  SwTimer* closeTimer = nullptr;
  SwStartCount closeRun{};
};

ViewState gView;

TextViewScreenRecord* Rec(const QwWindow* screen) {
  return ui_RecordOfKind<TextViewScreenRecord>(screen, UI_VIEW_KIND);
}

void CloseExpired() { sys_SendWord(TASK_UIMMI_ENGINE, UI_EVENT_VIEW_CLOSE, sys_StartCountNow(&gView.closeRun)); }

void Redraw(QwWindow* screen) {
  ui_WindowInvalidate(screen);
  if (TextViewScreenRecord* v = Rec(screen); v != nullptr && v->list != nullptr) ui_WindowInvalidate(v->list);
}

void ListDraw(QwGc* gc) {
  QwWindow* list = gc != nullptr ? gc->window : nullptr;
  if (list == nullptr) return;
  const TextViewScreenRecord* v = Rec(list->parent);
  const ScreenRecord* r = ui_ScreenRecord(list);
  if (v == nullptr || r == nullptr || v->lines == nullptr) return;
  ui_GcSetTextColour(gc, 1, r->font0.colour);
  ui_GcClearWindow(gc);
  ui_GcSetTextColour(gc, 0, r->font1.colour);
  ui_GcSetFont(gc, UI_VIEW_TEXT_FONT);
  if (gc->font == nullptr) return;
  const int32_t margin = ui_LayoutMarginX(list);
  const int16_t lineHeight = ui_FontLineHeight(list, UI_VIEW_TEXT_FONT);
  const auto ascent = static_cast<int32_t>(ui_FontHeight(list, UI_VIEW_TEXT_FONT));
  for (uint32_t i = 0; i < v->visible && v->firstLine + i < v->lineCount; i++) {
    const char* line = v->lines + (v->firstLine + i) * UI_VIEW_LINE_BYTES;
    int32_t x = margin;
    if (v->alignment == 1) x = (list->rect.w - Qw_FontTextWidth(list, gc->font, line)) / 2;
    ui_GcDrawTextCaptured(gc, x, static_cast<int32_t>(i) * lineHeight + ascent, line);
  }
}

void Scroll(QwWindow* screen, TextViewScreenRecord* v, bool down) {
  if (!down && v->firstLine > 0) {
    v->firstLine--;
  } else if (down && v->firstLine + v->visible < v->lineCount) {
    v->firstLine++;
  } else {
    mmi_IndicateReject();
    return;
  }
  mmi_IndicateAccept();
  Redraw(screen);
}

int OnKey(QwWindow* screen, TextViewScreenRecord* v, uint32_t key) {
  uint32_t code = 0;
  switch (key) {
    case 13:
    case 14:
      (void)ui_TextViewHandlerCall(screen, key == 13 ? UI_VIEW_EV_LEFT : UI_VIEW_EV_RIGHT, nullptr);
      return 1;
    case 15:
    case 16:
      if (ui_TextViewHandlerCall(screen, key == 15 ? UI_VIEW_EV_UP : UI_VIEW_EV_DOWN, &code) == 0 || code == 0)
        Scroll(screen, v, key == 16);
      return 1;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 25:
      return 0;
    case 23:
      if (ui_TextViewHandlerCall(screen, UI_VIEW_EV_HOME, &code) != 0 && code == 5) return 0;
      return 1;
    default:
      mmi_IndicateReject();
      return 1;
  }
}

void OnClosing(QwWindow* screen, TextViewScreenRecord* v) {
  (void)ui_TextViewHandlerCall(screen, UI_VIEW_EV_CLOSING, nullptr);
  sys_StartCountBump(&gView.closeRun);
  if (gView.closeTimer != nullptr) sys_TimerDelete(&gView.closeTimer);
  sys_Free(v->lines);
  v->lines = nullptr;
  ui_ScreenWindowFree(screen);
}

int OnMessage(QwWindow* screen, const TaskMessage* m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  switch (m->id) {
    case UI_MSG_POPUP:
      if (const PopupMessage* popup = ui_PopupOf(m)) ui_PopupReceive(popup, screen);
      return 1;
    case UI_EVENT_VIEW_CLOSE:
      if (m->size >= 12 && sys_StartCountCurrent(&gView.closeRun, sys_GetBe32(p + 8)))
        (void)ui_TextViewHandlerCall(screen, UI_VIEW_EV_TIMER, nullptr);
      return 1;
    case 0x8004:
      return 1;
    default:
      return 0;
  }
}

// Appends text when the whole of it fits within limit characters.
bool AppendIfFits(char* out, uint32_t size, uint32_t limit, const char* text) {
  const size_t have = std::strlen(out);
  const size_t add = std::strlen(text);
  if (have + add > limit || have + add >= size) return false;
  std::memcpy(out + have, text, add + 1);
  return true;
}

// Appends as much as fits in the buffer.
void Append(char* out, uint32_t size, const char* text) {
  const size_t have = std::strlen(out);
  if (have + 1 >= size) return;
  std::snprintf(out + have, size - have, "%s", text);
}

const char* Named(const MessageAddressBlock& a) {
  if (a.name[0] != '\0') return a.name;
  return a.alias[0] != '\0' ? a.alias : nullptr;
}

void TargetPart(const MessageDisplayRecord* r, char* out, uint32_t size) {
  char t[UI_TEXT_CHARS + 1];
  Append(out, size, "\n");
  Append(out, size, ui_TextGet(kTextTo, t, sizeof t));
  if (const char* n = Named(r->target)) {
    Append(out, size, n);
    return;
  }
  uint32_t id = mmi_StartupNotDone() ? kTextUnknownStart : kTextUnknown;
  if (r->subKind == 2) id = kTextTargetGroup;
  if (r->subKind == 3) id = kTextTargetAll;
  Append(out, size, ui_TextGet(id, t, sizeof t));
}

}  // namespace

QwWindow* ui_TextViewCreate(QwWindow* parent, uint32_t item, uint32_t alignment) {
  if (parent == nullptr) parent = ui_TopScreen();
  if (parent == nullptr) return nullptr;
  ScreenDesc desc;
  ui_ScreenDescInit(&desc, 0, 0);
  ui_ScreenDescFromItem(&desc, item);
  desc.item = item;
  desc.kind = UI_VIEW_KIND;
  desc.font0 = ui_FontGet(UI_VIEW_FONT_A);
  desc.font1 = ui_FontGet(UI_VIEW_FONT_B);
  QwWindow* w = ui_ScreenWindowCreate(parent, &desc, sizeof(TextViewScreenRecord));
  TextViewScreenRecord* v = Rec(w);
  v->alignment = alignment;
  const auto h = static_cast<int16_t>(w->rect.h - static_cast<int16_t>(ui_OverlayHeight()));
  ScreenDesc child = desc;
  child.kind = 0;
  v->list = ui_WindowCreate(w, 0, 0, w->rect.w, h > 0 ? h : 0, &child, sizeof(ScreenDesc));
  ui_ScreenSetDrawHandler(v->list, ListDraw);
  v->list->eventHandler = [](QwEvent* ev) -> int {
    if (ev->type == QW_EVENT_DESTROYED) ui_ScreenWindowFree(ev->window);
    return 0;
  };
  const int16_t lineHeight = ui_FontLineHeight(v->list, UI_VIEW_TEXT_FONT);
  uint32_t rows = lineHeight > 0 ? static_cast<uint32_t>(v->list->rect.h / lineHeight) : 1;
  v->visible = static_cast<uint8_t>(rows == 0 ? 1 : rows > UI_VIEW_SHOWN ? UI_VIEW_SHOWN : rows);
  ui_ScreenSetDrawHandler(w, ui_TextViewDraw);
  w->eventHandler = ui_TextViewEvent;
  w->focusable = 1;
  return w;
}

void ui_TextViewSetText(QwWindow* screen, const char* text, uint32_t closeMs, UiTextViewHandler handler) {
  TextViewScreenRecord* v = nullptr;
  if (ui_TextViewRecord(screen, &v) == 0) return;
  v->handler = handler;
  sys_Free(v->lines);
  v->lines = static_cast<char*>(sys_Calloc(1, UI_VIEW_TEXT_BYTES));
  UiWrapLine wrapped[UI_VIEW_LINES] = {};
  const int32_t width = v->list->rect.w - 2 * ui_LayoutMarginX(v->list);
  const UiWrapResult r = ui_TextWrap(text != nullptr ? text : "", UI_VIEW_TEXT_FONT, UI_VIEW_TEXT_FONT, nullptr,
                                     nullptr, width > 0 ? static_cast<uint32_t>(width) : 0, UI_VIEW_LINES, wrapped);
  for (uint32_t i = 0; i < r.lines && i < UI_VIEW_LINES; i++)
    std::snprintf(v->lines + i * UI_VIEW_LINE_BYTES, UI_VIEW_LINE_BYTES, "%s", wrapped[i]);
  v->lineCount = static_cast<uint8_t>(r.lines < UI_VIEW_LINES ? r.lines : UI_VIEW_LINES);
  v->firstLine = 0;
  ui_ScreenMapRaise(screen);
  Qw_WindowMap(v->list);
  if (closeMs != 0) {
    if (gView.closeTimer == nullptr) gView.closeTimer = sys_TimerCreateFn(CloseExpired);
    sys_StartCountBump(&gView.closeRun);
    sys_TimerStart(gView.closeTimer, closeMs);
  }
  Redraw(screen);
}

uint32_t ui_TextViewRecord(const QwWindow* screen, TextViewScreenRecord** out) {
  TextViewScreenRecord* v = ui_RecordOfKindOrLog<TextViewScreenRecord>(screen, UI_VIEW_KIND, UI_LOG_VIEW_NOT_VIEW);
  if (v == nullptr) return 0;
  if (out != nullptr) *out = v;
  return 1;
}

uint32_t ui_TextViewHandlerCall(QwWindow* screen, uint32_t event, uint32_t* codeOut) {
  TextViewScreenRecord* v = Rec(screen);
  if (v == nullptr || v->handler == nullptr) return 0;
  uint8_t out = 0;
  const uint32_t code = v->handler(screen, event, &out);
  if (codeOut != nullptr) *codeOut = code;
  if (code == 1) mmi_IndicateAccept();
  if (code == 2) mmi_IndicateReject();
  if (out == 0) {
    if (event <= UI_VIEW_EV_DOWN) ui_InactivityTimerStart(0);
  } else if (out == 255) {
    ui_HomeReturnSchedule();
  } else {
    (void)ui_ScreenCloseLevels(screen, out);
  }
  return 1;
}

void ui_TextViewDraw(QwGc* gc) {
  QwWindow* screen = gc != nullptr ? gc->window : nullptr;
  TextViewScreenRecord* v = Rec(screen);
  if (v == nullptr) return;
  uint32_t code = 0;
  if (ui_TextViewHandlerCall(screen, UI_VIEW_EV_DRAW, &code) != 0 && code != 0) return;
  ui_GcSetTextColour(gc, 1, v->screen.font0.colour);
  ui_GcClearWindow(gc);
  ui_SoftKeyBarDraw(v->screen.label1.text, v->screen.label2.text, v->firstLine > 0 ? 1 : 0,
                    v->firstLine + v->visible < v->lineCount ? 1 : 0, v->screen.font0.id);
  if (v->list != nullptr) ui_WindowInvalidate(v->list);
}

int ui_TextViewEvent(QwEvent* event) {
  if (event == nullptr) return 0;
  QwWindow* screen = event->window;
  TextViewScreenRecord* v = Rec(screen);
  if (v == nullptr) return 0;
  if (v->filter != nullptr && event->type != QW_EVENT_DESTROYED && v->filter(screen, event) != 0) return 1;
  switch (event->type) {
    case QW_EVENT_KEY_DOWN:
      return OnKey(screen, v, static_cast<uint32_t>(event->arg1) & 0x1FFFFFF);
    case QW_EVENT_MESSAGE:
      if (event->arg1 == 1) Qw_WindowDestroy(screen);
      return 0;
    case QW_EVENT_FOCUS_IN:
      ui_TopBarStatus(0, 0);
      ui_OverlayRefresh(0);
      return 0;
    case QW_EVENT_DESTROYED:
      OnClosing(screen, v);
      return 0;
    case QW_EVENT_ENGINE: {
      const auto* m = reinterpret_cast<const TaskMessage*>(event->arg1);
      return m != nullptr ? OnMessage(screen, m) : 0;
    }
    case QW_EVENT_REFRESH:
      v->screen.font0 = ui_FontGet(UI_VIEW_FONT_A);
      v->screen.font1 = ui_FontGet(UI_VIEW_FONT_B);
      return 0;
    default:
      return 0;
  }
}

// ---- Received messages ----

void ui_MessageCompose230(const MessageDisplayRecord* r, char* out, uint32_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (r == nullptr) return;
  if (size > UI_MESSAGE_TEXT_CHARS + 1) size = UI_MESSAGE_TEXT_CHARS + 1;
  std::snprintf(out, size, "%.*s", static_cast<int>(sizeof r->text), r->text);
  char t[UI_TEXT_CHARS + 1];
  if (r->kind <= 2) {
    Append(out, size, "\n");
    Append(out, size, ui_TextGet(kTextFrom, t, sizeof t));
    Append(out, size, "\n");
    const char* n = Named(r->sender);
    Append(out, size, n != nullptr ? n : ui_TextGet(mmi_StartupNotDone() ? kTextUnknownStart : kTextUnknown, t, sizeof t));
    if (r->subKind == 2) TargetPart(r, out, size);
  } else if (r->kind == 3) {
    TargetPart(r, out, size);
  }
  if (r->stamp.present == 0) return;
  char label[kLabelChars + 1];
  (void)ui_TextGet(r->kind == 3 ? kTextSent : kTextReceived, label, sizeof label);
  char date[32];
  ui_FormatClockDate(&r->stamp, date, sizeof date);
  char stamp[sizeof label + sizeof date + 1];
  std::snprintf(stamp, sizeof stamp, "\n%s%s", label, date);
  if (!AppendIfFits(out, size, UI_MESSAGE_FIT_CHARS, stamp)) return;
  if (ui_ClockIsToday(&r->stamp)) return;
  char time[32];
  ui_FormatClockTime(&r->stamp, time, sizeof time);
  char spaced[sizeof time + 1];
  std::snprintf(spaced, sizeof spaced, " %s", time);
  (void)AppendIfFits(out, size, UI_MESSAGE_FIT_CHARS, spaced);
}

QwWindow* ui_MessageShow(MessageDisplayRecord* record) {
  if (record == nullptr) return nullptr;
  char text[UI_MESSAGE_TEXT_CHARS + 1];
  ui_MessageCompose230(record, text, sizeof text);
  QwWindow* s = ui_TextViewCreate(nullptr, UI_ITEM_MESSAGE_VIEW, 0);
  if (s == nullptr) {
    sys_Free(record);
    return nullptr;
  }
  ui_ScreenSetUserData(s, record);
  ui_ScreenSetLabel2(s, kLabelRight);
  ui_ScreenSetLabel1(s, kLabelLeft);
  ui_TextViewSetText(s, text, 0, ui_MessageViewHandler);
  if (record->kind <= 2) {
    ui_MessageListUpdate(4, record->id);
    ui_MessageListUpdate(3, record->id);
  }
  return s;
}

bool ui_MessageAlertAlt() { return ui_ScreenKind(ui_TopScreen()) == 1; }

void ui_MessageNotify(const MessageDisplayRecord* notification) {
  if (notification == nullptr) return;
  auto* copy = static_cast<MessageDisplayRecord*>(sys_Malloc(sizeof(MessageDisplayRecord)));
  std::memcpy(copy, notification, sizeof *copy);
  // Every text of the copy ends within its field.
  copy->text[sizeof copy->text - 1] = '\0';
  copy->sender.name[sizeof copy->sender.name - 1] = '\0';
  copy->sender.alias[sizeof copy->sender.alias - 1] = '\0';
  copy->target.name[sizeof copy->target.name - 1] = '\0';
  copy->target.alias[sizeof copy->target.alias - 1] = '\0';
  (void)mmi_IndicateId(ui_MessageAlertAlt() ? kIndMessageAlt : kIndMessage);
  (void)ui_MessageShow(copy);
  ui_MessageListUpdate(0, copy->id);
}

uint32_t ui_MessageViewHandler(QwWindow* screen, uint32_t event, uint8_t* out) {
  const auto* r = static_cast<const MessageDisplayRecord*>(ui_ScreenUserData(screen));
  switch (event) {
    case UI_VIEW_EV_LEFT:
      *out = r != nullptr && (r->kind == 2 || r->kind == 3) ? 2 : 1;
      return 1;
    case UI_VIEW_EV_RIGHT:
      ui_MessageOptions(screen, r != nullptr ? r->kind : 0);
      return 0;
    default:
      return 0;
  }
}

void ui_TextViewBootReset() { gView = ViewState{}; }

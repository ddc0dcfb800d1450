#include "ui/entry/entry_screens.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "mmi/engine/access_code.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/entry_calls.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/engine/preview.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/display_layout.h"
#include "mmi/low/event_records.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/line_requests.h"
#include "mmi/texts/ui_texts.h"
#include "messages/uimmi_engine.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/dialog_events.h"
#include "ui/dialogs/popups.h"
#include "ui/entry/screen_kind.h"
#include "ui/framework/bars.h"
#include "ui/home/measure_choices.h"
#include "ui/status_bar/status_bar.h"
#include "ui/window_system/qw_draw.h"

namespace {

constexpr char kKeyMap[] = "0123456789*#";
constexpr uint32_t kKeyLeft = 13;
constexpr uint32_t kKeyRight = 14;
constexpr uint32_t kKeyUp = 15;
constexpr uint32_t kKeyDown = 16;
constexpr uint32_t kKeyHome = 23;
constexpr uint32_t kKeyStar = 11;
constexpr uint32_t kKeyHash = 12;
constexpr uint32_t kMaskedBit = 0x80000000u;
constexpr uint32_t kKeyValueMask = 0x1FFFFFF;

constexpr uint32_t kItemCall = 85;
constexpr uint32_t kItemIdTemplate = 129;
constexpr uint32_t kItemIdPlain = 130;
constexpr uint32_t kItemIdNumber = 131;
constexpr uint32_t kItemTemplate = 134;
constexpr uint32_t kItemSecret = 137;
constexpr uint32_t kItemNumber159 = 159;
constexpr uint32_t kItemNumber181 = 181;
constexpr uint32_t kItemDial = 209;
constexpr uint32_t kItemInCall = 211;
constexpr uint32_t kItemCode = 315;
constexpr uint32_t kItemNotice89 = 89;

constexpr uint32_t kPopupNoDial = 179;
constexpr uint32_t kPopupCallActive = 383;
constexpr uint32_t kPopupNoRecord = 178;
constexpr uint32_t kPopupCannotContinue = 176;
constexpr uint32_t kTitleCode = 182;
constexpr uint32_t kTextSecretTitle = 50;

// Label ids.
constexpr uint32_t kLabelBack = 1;
constexpr uint32_t kLabelExit = 2;
constexpr uint32_t kLabelDelete = 4;
constexpr uint32_t kLabelCancel = 6;
constexpr uint32_t kLabelCall = 13;
constexpr uint32_t kLabelGo = 22;
constexpr uint32_t kLabelSend = 23;
constexpr uint32_t kLabelOk = 24;
constexpr uint32_t kLabelIdBack = 29;
constexpr uint32_t kLabelEnter = 40;

struct EntryState {
  QwWindow* screen = nullptr;
  QwWindow* homeScreen = nullptr;
  uint8_t digitReleased = 0;
};

EntryState gEntry;

EntryRecord* Rec(const QwWindow* screen) { return ui_RecordOfKind<EntryRecord>(screen, UI_ENTRY_KIND); }

EntryRecord* RecOrLog(const QwWindow* screen, uint32_t line) {
  return ui_RecordOfKindOrLog<EntryRecord>(screen, UI_ENTRY_KIND, line);
}

void Accept() { mmi_IndicateAccept(); }
void Reject() { mmi_IndicateReject(); }

void Redraw(QwWindow* screen) {
  ui_WindowInvalidate(screen);
  EntryRecord* e = Rec(screen);
  if (e != nullptr && e->textView != nullptr) ui_WindowInvalidate(e->textView);
}

void Close(QwWindow* screen) { (void)ui_ScreenCloseLevels(screen, 1); }

uint32_t KeyCode(uint32_t value) { return value & kKeyValueMask; }

bool IsDigitKey(uint32_t code) { return code >= 1 && code <= 12; }

bool AppendAndLabel(QwWindow* screen, char c, uint32_t emptyLabel, uint32_t rightLabel) {
  if (c == 0 || ui_EntryAppend(screen, c) == 0) return false;
  if (EntryRecord* e = Rec(screen)) {
    if (e->length <= e->prefixLength) ui_ScreenSetLabel1(screen, emptyLabel);
  }
  ui_EntryLabels(screen, rightLabel);
  Redraw(screen);
  return true;
}

// ---- Sending ----

// The entered number's call request: 0 accepted, 1 refused, others redraw.
uint32_t SendRequest(QwWindow* screen) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return 1;
  return mmi_EntryCallRequest(e->screen.item, e->text);
}

void SendRequestFeedback(QwWindow* screen) {
  const uint32_t result = SendRequest(screen);
  if (result == 0) {
    Accept();
  } else if (result == 1) {
    Reject();
  } else {
    Redraw(screen);
  }
}

bool SendDigits(QwWindow* screen) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return false;
  // A masked number that is the blocked one is never sent.
  if (e->masked != 0 && mmi_NumberBlocked(e->text)) {
    mmi_BlockedAction(MMI_BLOCKED_ACTION_NUMBER);
    return true;
  }
  if (e->length == 0) return false;
  // The digits for the record's channel, on the head's selected slot.
  const char last[2] = {e->text[e->length - 1], '\0'};
  mmi_PostPersRequest1C3CShort(e->channel, 0, e->screen.item == kItemInCall ? last : e->text, 0, 0, 0, MMI_SLOT_NONE);
  e->digitSent = 1;
  Redraw(screen);
  return true;
}

void DigitRelease(QwWindow* screen) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr || e->digitSent == 0) return;
  e->digitSent = 0;
  if (e->entryMode == 2 && e->length > 0) mmi_SendDigit(e->channel, 0, e->text[e->length - 1]);
}

// ---- Built-in keys ----

// The dial key of items 209 and 211: true when a character was added.
bool DialKey(QwWindow* screen, uint32_t code) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return false;
  if (e->screen.item == kItemDial && mmi_CallActive()) {
    (void)ui_ShowPopupText(kPopupCallActive);
    ui_HomeReturnSchedule();
    return false;
  }
  const char c = ui_EntryKeyChar(code);
  if (c == 0) return false;
  if (e->screen.item == kItemDial && c == '#' && e->length > e->prefixLength && e->text[e->length - 1] == '*') {
    // "*" then "#" is the pause: one "P" in place of both, in both texts.
    e->text[e->length - 1] = 'P';
    e->shown[e->length - 1] = 'P';
    ui_EntryLabels(screen, kLabelCall);
    Redraw(screen);
    return true;
  }
  if (ui_EntryAppend(screen, c) == 0) return false;
  if (e->screen.item == kItemDial) {
    ui_EntryLabels(screen, kLabelCall);
  } else {
    (void)SendDigits(screen);
    ui_ScreenSetLabel2(screen, kLabelExit);
    ui_ScreenSetLabel1(screen, kLabelBack);
  }
  Redraw(screen);
  return true;
}

// 0 accept, 1 reject, 2 done silently.
uint32_t LeftKey(QwWindow* screen) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return 1;
  if (e->handler != nullptr) {
    (void)ui_EntryHandlerCall(screen, UI_ENTRY_EV_LEFT, nullptr);
    return 2;
  }
  switch (e->screen.item) {
    case kItemCall:
    case kItemDial:
      (void)ui_EntryBackspace(screen, kLabelBack);
      if (e->length == 0) Close(screen);
      return 0;
    case kItemInCall:
      mmi_PostRequest1C15(1, 0, 0);
      ui_HomeReturnSchedule();
      return 0;
    default:
      Close(screen);
      return 0;
  }
}

int OnKey(QwWindow* screen, EntryRecord* e, uint32_t value) {
  const uint32_t code = KeyCode(value);
  if (code != kKeyHome) ui_InactivityTimerStop();
  const uint32_t item = e->screen.item;
  if (IsDigitKey(code)) {
    e->lastKey = value;
    if (ui_EntryHandlerCall(screen, UI_ENTRY_EV_DIGIT, nullptr) != 0) return 1;
    bool added = false;
    if (item == kItemCall && code == kKeyHash) {
      if (e->length > 0) {
        SendRequestFeedback(screen);
      } else {
        Reject();
      }
      return 1;
    }
    if (item == kItemCall) {
      added = AppendAndLabel(screen, ui_EntryKeyChar(code), kLabelBack, kLabelGo);
    } else if (item == kItemDial || item == kItemInCall) {
      added = DialKey(screen, code);
    }
    if (added) {
      Accept();
    } else {
      Reject();
    }
    return 1;
  }
  switch (code) {
    case kKeyLeft: {
      const uint32_t r = LeftKey(screen);
      if (r == 0) Accept();
      if (r == 1) Reject();
      return 1;
    }
    case kKeyRight:
      if (!ui_ScreenLabel2Set(screen)) {
        ui_InactivityTimerStart(0);
        Reject();
        return 1;
      }
      if (ui_EntryHandlerCall(screen, UI_ENTRY_EV_RIGHT, nullptr) != 0) return 1;
      if (item == kItemDial) {
        if (SendDigits(screen)) {
          Accept();
        } else {
          Reject();
        }
      } else if (item == kItemInCall) {
        Accept();
        ui_HomeReturnSchedule();
      } else if (item == kItemCall && e->length > 0) {
        SendRequestFeedback(screen);
      } else {
        Reject();
      }
      return 1;
    case kKeyUp:
    case kKeyDown:
      if (ui_EntryHandlerCall(screen, code == kKeyUp ? UI_ENTRY_EV_UP : UI_ENTRY_EV_DOWN, nullptr) != 0) return 1;
      Reject();
      if (item == kItemInCall) ui_HomeReturnSchedule();
      return 1;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 25:
      return 0;
    case kKeyHome:
      if (ui_EntryHandlerCall(screen, UI_ENTRY_EV_HOME, nullptr) != 0) return 1;
      if (item == kItemDial) {
        (void)SendDigits(screen);
        DigitRelease(screen);
      }
      return 1;
    default:
      Reject();
      return 1;
  }
}

int OnKeyUp(QwWindow* screen, EntryRecord* e, uint32_t value) {
  const uint32_t code = KeyCode(value);
  if (IsDigitKey(code)) {
    ui_EntryDigitReleasedSet(1);
    e->lastKey = value;
    (void)ui_EntryHandlerCall(screen, UI_ENTRY_EV_DIGIT_UP, nullptr);
    if (e->entryMode == 2) DigitRelease(screen);
    return 1;
  }
  if (code == kKeyHome) {
    (void)ui_EntryHandlerCall(screen, UI_ENTRY_EV_FOCUS, nullptr);
    return 1;
  }
  return 0;
}

void OnFocus(QwWindow* screen, EntryRecord* e) {
  if (e->statusLine != 0) {
    ui_TopBarTime(0, 0);
  } else {
    ui_TopBarStatus(0, 0);
  }
  ui_OverlayRefresh(0);
  ui_InactivityTimerStart(0);
  Redraw(screen);
}

void OnClosing(QwWindow* screen, EntryRecord* e) {
  if (e->handler != nullptr) {
    uint8_t out = 0;
    (void)e->handler(screen, UI_ENTRY_EV_CLOSING, &out);
  } else {
    DigitRelease(screen);
  }
  mmi_EntryPrepareEnd();
  if (gEntry.screen == screen) gEntry.screen = nullptr;
  ui_ScreenWindowFree(screen);
}

// A message field: true when the message holds it, else logged.
bool Has(const TaskMessage* m, uint32_t bytes) {
  if (m->size >= bytes) return true;
  log_Error(UI_LOG_ENTRY_SHORT_MSG, HAL_HERE(), m->id, m->size);
  return false;
}

uint32_t W(const TaskMessage* m, uint32_t at) { return sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + at); }
uint8_t B(const TaskMessage* m, uint32_t at) { return reinterpret_cast<const uint8_t*>(m)[at]; }

// 0x1C0F, a call progress notice: u32 status at 12, u32 code at 16, u32
// sub-status at 20.
int OnCallProgress(QwWindow* screen, EntryRecord* e, const TaskMessage* m) {
  if (!Has(m, 24)) return 1;
  const uint32_t status = W(m, 12);
  const uint32_t code = W(m, 16);
  const uint32_t sub = W(m, 20);
  int result = 1;
  if (status == 2) result = (e->screen.item == kItemIdPlain || e->screen.item == kItemTemplate) ? 1 : 0;
  if (status == 1 && code == 5) {
    if (e->prepared != 0 && e->secondMode == 1 && e->entryMode == 2) ui_HomeReturnSchedule();
    result = e->prepared != 0 ? 1 : 0;
  }
  if (e->screen.item == kItemNotice89) {
    if (code == 5) {
      ui_HomeReturnSchedule();
      return 0;
    }
    if ((code == 16 && status == 1) || status == 5) return 0;
    return result;
  }
  if ((code == 23 || code == 28) && status == 7) {
    ui_HomeReturnSchedule();
    return 0;
  }
  if ((code == 25 && status == 1 && sub != 4) || (code == 26 && status == 1)) ui_HomeReturnSchedule();
  (void)screen;
  return result;
}

int OnMessage(QwWindow* screen, EntryRecord* e, const TaskMessage* m) {
  switch (m->id) {
    case 0x1C0B:
      // u32 status at 12, u32 sub-state at 16.
      if (Has(m, 20) && W(m, 12) == 1 && W(m, 16) == 2) {
        ui_HomeReturnSchedule();
        (void)mmi_EngineModeSet(MMI_MODE_OPERATION, false);
      }
      return 0;
    case 0x1C0F:
      return OnCallProgress(screen, e, m);
    case MSG_ID_PREVIEW_RESULT: {
      // u16 channel at 12, u8 flag at 14, u8 "can continue" at 15, u8
      // fill character at 16.
      if (!Has(m, 17)) return 1;
      e->channel = sys_GetBe16(reinterpret_cast<const uint8_t*>(m) + 12);
      e->prepared = B(m, 14);
      // The call's fill character is in place before the owner handler
      // builds an identity entry from it; a call that cannot continue
      // keeps the old one.
      const char oldFill = e->fill;
      e->fill = static_cast<char>(B(m, 16));
      uint32_t code = 0;
      const bool claimed = ui_EntryHandlerCall(screen, UI_ENTRY_EV_STATE, &code) != 0 && code != 0;
      if (!claimed && B(m, 15) == 0) {
        e->fill = oldFill;
        Reject();
        (void)ui_ShowPopupText(kPopupCannotContinue);
      }
      return 1;
    }
    case MSG_ID_CALL_FRAME:
      if (!Has(m, 16)) return 1;
      if (W(m, 12) == 1) {
        if (mmi_HeadMatches(m)) return 0;
        mmi_EntryCallEnd();
        return 1;
      }
      return e->entryMode == 2 ? 1 : 0;
    case MSG_ID_PARTY_NOTICE:
      return e->entryMode == 2 ? 1 : 0;
    case MSG_ID_RECEIVED_RECORDS:
    case 0x8040:
    case 0x1C72:
      return 1;
    case 0x1C2A:
      return 0;
    case 0x8004:
      if (KeyCode(e->lastKey) == kKeyLeft) {
        const uint32_t r = LeftKey(screen);
        if (r == 0) Accept();
        if (r == 1) Reject();
      }
      return 1;
    case 0x8005:
      ui_HomeReturnSchedule();
      return 1;
    case UI_MSG_POPUP:
      if (const PopupMessage* p = ui_PopupOf(m)) ui_PopupReceive(p, screen);
      return 1;
    case 0x8024:
      Reject();
      Close(screen);
      return 1;
    default:
      return 0;
  }
}

// ---- Text layout ----

int32_t CharWidth(const QwWindow* w, const QwFont* font, char c) {
  const char s[2] = {c, '\0'};
  return Qw_FontTextWidth(w, font, s);
}

// The longest tail of text[0..n) that fits width (at most 40 characters):
// its start index.
uint32_t FitTail(const QwWindow* w, const QwFont* font, const char* text, uint32_t n, int32_t width) {
  int32_t sum = 0;
  uint32_t start = n;
  while (start > 0 && n - start < UI_ENTRY_TAIL_CHARS) {
    const int32_t cw = CharWidth(w, font, text[start - 1]);
    if (sum + cw > width) break;
    sum += cw;
    start--;
  }
  return start;
}

// The two text rows of the view in a font: the bottom one just above the
// view's lower edge, the top one a line above it (window coordinates).
void Rows(const QwWindow* view, uint32_t fontId, int16_t* ys) {
  const auto descent = static_cast<int16_t>(ui_FontDescent(view, fontId));
  const int16_t line = ui_FontLineHeight(view, fontId);
  ys[1] = static_cast<int16_t>(view->rect.h - descent - 1);
  ys[0] = static_cast<int16_t>(ys[1] - line);
}

void DrawRight(QwGc* gc, const QwFont* font, int32_t width, int32_t y, const char* text) {
  const int32_t tw = Qw_FontTextWidth(gc->window, font, text);
  ui_GcDrawTextCaptured(gc, width - tw, y, text);
}

uint32_t ParseNumber(const char* text) {
  uint32_t v = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; p++) {
    const uint32_t d = static_cast<uint32_t>(*p - '0');
    if (v > (0xFFFFFFFFu - d) / 10) return 0xFFFFFFFFu;
    v = v * 10 + d;
  }
  return v;
}

// ---- Owner handlers of the variants ----

uint32_t CodeHandler(QwWindow* screen, uint32_t event, uint8_t* out) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return 0;
  switch (event) {
    case UI_ENTRY_EV_LEFT:
      if (ui_EntryBackspace(screen, kLabelExit) != 0) return 1;
      mmi_ModeDialogDone();
      e->prepared = 1;  // the request is answered: closing does not cancel again
      *out = 1;
      return 1;
    case UI_ENTRY_EV_RIGHT:
      mmi_ModeDialogTextSend(e->text);
      e->prepared = 1;
      *out = 1;
      return 1;
    case UI_ENTRY_EV_DIGIT: {
      const char c = ui_EntryKeyChar(KeyCode(e->lastKey));
      if (c == '*' || c == '#') return 2;
      return AppendAndLabel(screen, c, kLabelExit, kLabelEnter) ? 1 : 2;
    }
    case UI_ENTRY_EV_CLOSING:
      if (e->prepared == 0) mmi_ModeDialogDone();
      return 0;
    default:
      return 0;
  }
}

void ShortNumberSubmit(QwWindow* screen, EntryRecord* e, uint8_t* out) {
  if (e->masked != 0 && mmi_NumberBlocked(e->text)) {
    mmi_BlockedAction(MMI_BLOCKED_ACTION_NUMBER);
    return;
  }
  if (e->length == 0) {
    Reject();
    return;
  }
  mmi_RequestByNumber(3, ParseNumber(e->text), ui_CfgBit22613() ? 1 : 0);
  *out = 255;
  (void)screen;
}

uint32_t ShortNumberHandler(QwWindow* screen, uint32_t event, uint8_t* out) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return 0;
  switch (event) {
    case UI_ENTRY_EV_LEFT:
      // Deleting the last character, or nothing to delete, returns home.
      if (ui_EntryBackspace(screen, kLabelCancel) == 0 || e->length == 0) *out = 255;
      return 1;
    case UI_ENTRY_EV_RIGHT:
      ShortNumberSubmit(screen, e, out);
      return 0;
    case UI_ENTRY_EV_HOME:
      *out = 255;
      return 0;
    case UI_ENTRY_EV_DIGIT: {
      const char c = ui_EntryKeyChar(KeyCode(e->lastKey));
      if (c == '#') {
        ShortNumberSubmit(screen, e, out);
        return 0;
      }
      if (c == '*') return 2;
      return AppendAndLabel(screen, c, kLabelCancel, kLabelGo) ? 1 : 2;
    }
    default:
      return 0;
  }
}

uint32_t SecretHandler(QwWindow* screen, uint32_t event, uint8_t* out) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return 0;
  if (event != UI_ENTRY_EV_DIGIT) return event == UI_ENTRY_EV_LEFT || event == UI_ENTRY_EV_RIGHT ? 2 : 0;
  switch (mmi_AccessCodeDigit(KeyCode(e->lastKey))) {
    case 0:
      (void)ui_EntryAppend(screen, '*');
      break;
    case 2:
      (void)ui_EntryAppend(screen, '*');
      *out = 1;
      break;
    case 3:
    case 6:
      e->length = 0;
      std::memset(e->text, 0, sizeof e->text);
      std::memset(e->shown, 0, sizeof e->shown);
      break;
    default:
      break;
  }
  Redraw(screen);
  return 0;
}

uint32_t NumberLeftLabel(uint32_t item) {
  if (item == kItemIdNumber) return kLabelIdBack;
  return item == kItemNumber159 ? kLabelExit : kLabelBack;
}

uint32_t NumberRightLabel(uint32_t item) {
  return item == kItemIdNumber || item == kItemNumber181 ? kLabelCall : kLabelSend;
}

uint32_t NumberHandler(QwWindow* screen, uint32_t event, uint8_t* out) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return 0;
  const uint32_t item = e->screen.item;
  switch (event) {
    case UI_ENTRY_EV_LEFT:
      // The last character deleted, or nothing to delete: the entry closes.
      if (ui_EntryBackspace(screen, NumberLeftLabel(item)) == 0 || e->length == 0) *out = 1;
      return 1;
    case UI_ENTRY_EV_RIGHT: {
      const uint32_t r = SendRequest(screen);
      if (r == 0) *out = 255;
      return r == 0 ? 1 : r == 1 ? 2 : 0;
    }
    case UI_ENTRY_EV_DIGIT:
      return AppendAndLabel(screen, ui_EntryKeyChar(KeyCode(e->lastKey)), NumberLeftLabel(item),
                            NumberRightLabel(item))
                 ? 1
                 : 2;
    default:
      return 0;
  }
}

// The opening key of a variant: handed to the key path as a key press.
void OpeningKey(QwWindow* screen, uint32_t param) {
  const uint32_t code = KeyCode(param);
  if (!IsDigitKey(code)) return;
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return;
  (void)OnKey(screen, e, param & ~kMaskedBit);
}

QwWindow* Create(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner, uint32_t maximum, uint32_t minimum,
                 uint32_t entryMode, uint32_t secondMode) {
  QwWindow* s = ui_EntryCreate(parent, item, param, owner);
  EntryRecord* e = Rec(s);
  if (e == nullptr) return nullptr;
  e->maxLength = static_cast<uint8_t>(maximum);
  e->minLength = static_cast<uint8_t>(minimum);
  e->entryMode = entryMode;
  e->secondMode = secondMode;
  return s;
}

}  // namespace

// ---- Identity and template entries ----

namespace {

constexpr uint32_t kPopupNoCallRecord = 950;
constexpr uint32_t kPopupBadCallRecord = 951;
constexpr uint32_t kPopupNoTemplate = 952;
constexpr uint32_t kIndicationNoTemplate = 102;
constexpr uint32_t kTitlePlainId = 45;
constexpr uint32_t kTitleTemplate = 47;
constexpr uint32_t kTitleNumberId = 242;
constexpr uint32_t kLabelFull = 24;

bool IsPosition(char c) { return c == 'X' || c == 'Q'; }

uint32_t Positions(const char* tmpl) {
  uint32_t n = 0;
  for (const char* t = tmpl; *t != '\0'; t++)
    if (IsPosition(*t)) n++;
  return n;
}

// The shown text of a template entry, its suffix and its labels.
void TemplateShow(QwWindow* screen) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return;
  uint32_t suffix = 0;
  (void)ui_TemplateBuild(e->tmpl, e->text, false, true, e->markerG, e->markerR, e->shown, sizeof e->shown, &suffix);
  e->suffix = suffix;
  ui_ScreenSetLabel1(screen, e->length > 0 ? kLabelDelete : kLabelIdBack);
  ui_ScreenSetLabel2(screen, ui_TemplateComplete(e->tmpl, e->text) ? kLabelFull : 0);
  Redraw(screen);
}

void TemplateLoad(EntryRecord* e, const MmiIdCallRecord& r) {
  std::snprintf(e->tmpl, sizeof e->tmpl, "%s", r.tmpl);
  std::snprintf(e->tmplWork, sizeof e->tmplWork, "%s", r.tmpl);
  e->markerG = r.markerG;
  e->markerR = r.markerR;
  e->wildcard = r.wildcard;
  const uint32_t n = Positions(e->tmpl);
  e->maxLength = static_cast<uint8_t>(n < UI_ENTRY_TEXT_BYTES ? n : UI_ENTRY_TEXT_BYTES - 1);
  e->minLength = 1;
}

// Left deletes (the template view rebuilt), and closes when nothing is
// left to delete; right sends a complete identity.
uint32_t TemplateHandler(QwWindow* screen, uint32_t event, uint8_t* out) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return 0;
  switch (event) {
    case UI_ENTRY_EV_DIGIT:
      return ui_TemplateKey(screen, KeyCode(e->lastKey)) ? 1 : 2;
    case UI_ENTRY_EV_LEFT:
      if (ui_EntryBackspace(screen, kLabelIdBack) == 0) {
        *out = 1;
        return 1;
      }
      TemplateShow(screen);
      return 1;
    case UI_ENTRY_EV_RIGHT: {
      if (!ui_TemplateComplete(e->tmpl, e->text)) return 2;
      const uint32_t r = SendRequest(screen);
      if (r == 0) *out = 255;
      return r == 0 ? 1 : r == 1 ? 2 : 0;
    }
    default:
      return 0;
  }
}

uint32_t PlainIdHandler(QwWindow* screen, uint32_t event, uint8_t* out) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return 0;
  switch (event) {
    case UI_ENTRY_EV_DIGIT:
      return ui_PlainIdKey(screen, e->lastKey) ? 1 : 2;
    case UI_ENTRY_EV_DIGIT_UP:
      // A digit sent at once is released with its key.
      if (e->digitSent != 0 && e->entryMode == 2) {
        e->digitSent = 0;
        mmi_SendDigit(e->channel, 0, ui_EntryKeyCharAD(KeyCode(e->lastKey), ui_EventValueKind(e->lastKey), 2));
      }
      return 0;
    case UI_ENTRY_EV_LEFT:
      if (ui_EntryBackspace(screen, kLabelBack) == 0) *out = 1;
      return 1;
    case UI_ENTRY_EV_RIGHT: {
      const uint32_t r = SendRequest(screen);
      if (r == 0) *out = 255;
      return r == 0 ? 1 : r == 1 ? 2 : 0;
    }
    default:
      return 0;
  }
}

// The identity entries wait for the call state notice (event 10) and then
// build themselves from the call record; the second form applies its
// opening key to the built entry.
uint32_t IdHandler(QwWindow* screen, uint32_t event, uint8_t*) {
  if (event != UI_ENTRY_EV_STATE) return 0;
  ui_IdEntryBuild(screen, 0);
  return 3;
}

uint32_t IdHandlerAlt(QwWindow* screen, uint32_t event, uint8_t*) {
  if (event != UI_ENTRY_EV_STATE) return 0;
  const EntryRecord* e = Rec(screen);
  ui_IdEntryBuild(screen, e != nullptr ? e->openParam : 0);
  return 3;
}

}  // namespace

void ui_IdEntryBuild(QwWindow* screen, uint32_t openingKey) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return;
  if (e->prepared == 0 || !mmi_CallRecordValid()) {
    Reject();
    (void)ui_ShowPopupText(e->prepared == 0 ? kPopupNoCallRecord : kPopupBadCallRecord);
    return;
  }
  const MmiIdCallRecord r = mmi_CallRecord();
  e->length = 0;
  e->prefixLength = 0;
  std::memset(e->text, 0, sizeof e->text);
  std::memset(e->shown, 0, sizeof e->shown);
  if (r.templateFlag != 0) {
    e->screen.item = kItemIdTemplate;
    TemplateLoad(e, r);
    e->handler = TemplateHandler;
    TemplateShow(screen);
    if (IsDigitKey(KeyCode(openingKey))) (void)ui_TemplateKey(screen, KeyCode(openingKey));
    return;
  }
  if (r.type != 4) {
    e->screen.item = kItemIdPlain;
    const uint32_t limit = r.limit < UI_ENTRY_TEXT_BYTES ? r.limit : UI_ENTRY_TEXT_BYTES - 1;
    e->maxLength = static_cast<uint8_t>(limit);
    // A fill character leads the identity and cannot be deleted.
    if (e->fill != '\0' && e->fill != ' ' && ui_EntryAppend(screen, e->fill) != 0) e->prefixLength = 1;
    e->handler = PlainIdHandler;
    ui_ScreenSetTitleId(screen, kTitlePlainId);
    if (IsDigitKey(KeyCode(openingKey)) && ui_PlainIdKey(screen, openingKey)) Accept();
    Redraw(screen);
    return;
  }
  e->screen.item = kItemIdNumber;
  e->maxLength = 8;
  e->minLength = 1;
  e->channel = mmi_CurrentChannel();
  e->handler = NumberHandler;
  ui_ScreenSetLabel1(screen, NumberLeftLabel(kItemIdNumber));
  ui_ScreenSetTitleId(screen, kTitleNumberId);
  if (IsDigitKey(KeyCode(openingKey)))
    (void)AppendAndLabel(screen, ui_EntryKeyChar(KeyCode(openingKey)), NumberLeftLabel(kItemIdNumber),
                         NumberRightLabel(kItemIdNumber));
  Redraw(screen);
}

bool ui_TemplateKey(QwWindow* screen, uint32_t code) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return false;
  bool entered = false;
  if (code == kKeyStar) {
    entered = e->wildcard != 0 && ui_EntryAppend(screen, 'G') != 0;
  } else if (code == kKeyHash) {
    // Every position of the current group, up to the next separator.
    uint32_t pos = 0;
    const char* t = e->tmpl;
    while (*t != '\0' && !(IsPosition(*t) && pos == e->length)) {
      if (IsPosition(*t)) pos++;
      t++;
    }
    for (; *t != '\0' && *t != '-'; t++)
      if (IsPosition(*t) && ui_EntryAppend(screen, 'G') != 0) entered = true;
  } else {
    char c = ui_EntryKeyChar(code);
    if (c != '\0' && e->wildcard != 0 && c == e->markerR) c = 'G';
    entered = c != '\0' && ui_EntryAppend(screen, c) != 0;
  }
  if (entered) TemplateShow(screen);
  return entered;
}

bool ui_PlainIdKey(QwWindow* screen, uint32_t keyValue) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return false;
  const char c = ui_EntryKeyCharAD(KeyCode(keyValue), ui_EventValueKind(keyValue), e->entryMode);
  if (c == '\0') return false;
  if (e->entryMode == 2) {
    mmi_SendDigit(e->channel, 1, c);
    e->digitSent = 1;
    return true;
  }
  if (ui_EntryAppend(screen, c) == 0) return false;
  ui_ScreenSetLabel2(screen, kLabelFull);
  Redraw(screen);
  return true;
}

// ---- Core operations ----

QwWindow* ui_EntryCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  if (parent == nullptr) parent = ui_TopScreen();
  if (parent == nullptr) {
    log_Error(UI_LOG_ENTRY_NO_PARENT, HAL_HERE(), item, 0);
    return nullptr;
  }
  ScreenDesc desc;
  ui_ScreenDescInit(&desc, ui_ScreenParamValue(param), owner);
  ui_ScreenDescFromItem(&desc, item);
  desc.item = item;
  desc.kind = UI_ENTRY_KIND;
  desc.font0 = ui_FontGet(UI_ENTRY_FONT_A);
  desc.font1 = ui_FontGet(UI_ENTRY_FONT_B);
  QwWindow* w = ui_ScreenWindowCreate(parent, &desc, sizeof(EntryRecord));
  EntryRecord* e = Rec(w);
  e->openParam = param;
  e->masked = (param & kMaskedBit) != 0 ? 1 : 0;
  e->minLength = 1;
  if (!ui_EntryItemMatchesCall(item)) ui_EntryPrepareCall(item);
  ui_EntryScreenSet(w);
  ui_ScreenSetDrawHandler(w, ui_EntryDraw);
  w->eventHandler = ui_EntryEvent;
  w->focusable = 1;
  return w;
}

void ui_EntrySetHandler(QwWindow* screen, UiEntryHandler handler) {
  EntryRecord* e = RecOrLog(screen, UI_LOG_ENTRY_NOT_ENTRY);
  if (e == nullptr) return;
  e->handler = handler;
  ui_EntryLayout(screen);
  ui_ScreenMapRaise(screen);
  if (e->textView != nullptr) Qw_WindowMap(e->textView);
}

uint32_t ui_EntryAppend(QwWindow* screen, char c) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr || e->length >= e->maxLength || e->length >= UI_ENTRY_TEXT_BYTES - 1) return 0;
  e->text[e->length] = e->secret != 0 ? '\0' : c;
  e->shown[e->length] = e->secret != 0 ? '*' : c;
  e->length++;
  e->text[e->length] = '\0';
  e->shown[e->length] = '\0';
  return 1;
}

uint32_t ui_EntryBackspace(QwWindow* screen, uint32_t emptyLabel) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr || e->length <= e->prefixLength) return 0;
  if (e->stacked != 0 && e->length < 2) return 0;
  e->length--;
  e->text[e->length] = '\0';
  e->shown[e->length] = '\0';
  if (e->length == e->prefixLength) ui_ScreenSetLabel1(screen, emptyLabel);
  if (e->length < e->prefixLength + e->minLength) ui_ScreenSetLabel2(screen, 0);
  Redraw(screen);
  ui_InactivityTimerStart(0);
  return 1;
}

void ui_EntryLabels(QwWindow* screen, uint32_t rightLabel) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return;
  if (e->length > e->prefixLength) ui_ScreenSetLabel1(screen, kLabelDelete);
  if (e->length >= e->prefixLength + e->minLength) ui_ScreenSetLabel2(screen, rightLabel);
}

char ui_EntryKeyChar(uint32_t code) { return code >= 1 && code <= 12 ? kKeyMap[code - 1] : '\0'; }

char ui_EntryKeyCharAD(uint32_t code, uint32_t eventKind, uint32_t entryMode) {
  if (eventKind == 3 && entryMode == 1) {
    switch (code) {
      case 1:
        return 'D';
      case 3:
        return 'A';
      case 6:
        return 'B';
      case 9:
        return 'C';
      default:
        break;
    }
  }
  return ui_EntryKeyChar(code);
}

uint32_t ui_EntryHandlerCall(QwWindow* screen, uint32_t event, uint32_t* codeOut) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr || e->handler == nullptr) return 0;
  uint8_t out = 0;
  const uint32_t code = e->handler(screen, event, &out);
  if (codeOut != nullptr) *codeOut = code;
  if (code == 1) Accept();
  if (code == 2) Reject();
  if (out == 0) {
    if (event == UI_ENTRY_EV_LEFT || event == UI_ENTRY_EV_RIGHT || event == UI_ENTRY_EV_UP ||
        event == UI_ENTRY_EV_DOWN)
      ui_InactivityTimerStart(0);
  } else if (out == 255) {
    ui_HomeReturnSchedule();
  } else {
    (void)ui_ScreenCloseLevels(screen, out);
  }
  return 1;
}

uint32_t ui_EntryItemClass(uint32_t item) {
  if ((item >= 129 && item <= 133) || item == 181) return 1;
  if (item == 134 || item == 211) return 2;
  return item == 209 ? 3 : 0;
}

bool ui_EntryItemMatchesCall(uint32_t item) {
  return item == 135 || item == 137 || ui_EntryItemClass(item) == mmi_CallStateClass();
}

void ui_EntryPrepareCall(uint32_t item) { mmi_EntryCallPrepare(ui_EntryItemClass(item)); }

void ui_EntryLayout(QwWindow* screen) {
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return;
  const int16_t title = static_cast<int16_t>(ui_TitleBarHeight());
  const int16_t status = ui_StatusBarHeight();
  int16_t top = status;
  if (e->stacked != 0) {
    top = title > status ? title : status;
  } else if (e->statusLine != 0) {
    top = title;
  }
  const int16_t h = static_cast<int16_t>(screen->rect.h - static_cast<int16_t>(ui_OverlayHeight()) - top);
  if (e->textView == nullptr) {
    ScreenDesc desc = e->screen;
    desc.kind = 0;
    desc.handler = nullptr;
    desc.userData = nullptr;
    e->textView = ui_WindowCreate(screen, 0, top, screen->rect.w, h > 0 ? h : 0, &desc, sizeof(ScreenDesc));
    ui_ScreenSetDrawHandler(e->textView, ui_EntryTextDraw);
    e->textView->eventHandler = [](QwEvent* ev) -> int {
      if (ev->type == QW_EVENT_DESTROYED) {
        ui_ScreenWindowFree(ev->window);
      } else if (ev->type == QW_EVENT_REFRESH) {
        if (const EntryRecord* parent = Rec(ev->window->parent)) {
          ScreenRecord* r = ui_ScreenRecord(ev->window);
          r->font0 = parent->screen.font0;
          r->font1 = parent->screen.font1;
        }
      }
      return 0;
    };
  }
}

void ui_EntryDraw(QwGc* gc) {
  QwWindow* screen = gc != nullptr ? gc->window : nullptr;
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return;
  ui_GcSetTextColour(gc, 1, e->screen.font0.colour);
  ui_GcClearWindow(gc);
  if (e->statusLine != 0) ui_TitleBarSet(UI_TITLE_CENTRE, 0, 0, e->screen.title, UI_TITLE_STYLE_TEXT);
  e->upArrow = 0;
  e->downArrow = 0;
  (void)ui_EntryHandlerCall(screen, UI_ENTRY_EV_DRAW, nullptr);
  ui_SoftKeyBarDraw(e->screen.label1.text, e->screen.label2.text, e->upArrow, e->downArrow, e->screen.font0.id);
  if (e->textView != nullptr) ui_WindowInvalidate(e->textView);
}

void ui_EntryTextDraw(QwGc* gc) {
  QwWindow* view = gc != nullptr ? gc->window : nullptr;
  if (view == nullptr) return;
  const EntryRecord* e = Rec(view->parent);
  const ScreenRecord* r = ui_ScreenRecord(view);
  if (e == nullptr || r == nullptr) return;
  ui_GcSetTextColour(gc, 1, r->font0.colour);
  ui_GcClearWindow(gc);
  ui_GcSetTextColour(gc, 0, r->font1.colour);
  const int32_t width = view->rect.w;
  const char* text = e->shown;
  const auto n = static_cast<uint32_t>(std::strlen(text));
  ui_GcSetFont(gc, UI_ENTRY_FONT_A);
  int16_t ys[2] = {};
  const QwFont* fontA = gc->font;
  if (fontA == nullptr) return;
  if (FitTail(view, fontA, text, n, width) == 0 && n <= UI_ENTRY_TAIL_CHARS) {
    Rows(view, UI_ENTRY_FONT_A, ys);
    DrawRight(gc, fontA, width, ys[1], text);
    return;
  }
  ui_GcSetFont(gc, UI_ENTRY_FONT_B);
  const QwFont* fontB = gc->font;
  if (fontB == nullptr) return;
  Rows(view, UI_ENTRY_FONT_B, ys);
  const uint32_t bottomStart = FitTail(view, fontB, text, n, width);
  char line[UI_ENTRY_TAIL_CHARS + 1];
  std::snprintf(line, sizeof line, "%s", text + bottomStart);
  DrawRight(gc, fontB, width, ys[1], line);
  uint32_t topStart = FitTail(view, fontB, text, bottomStart, width);
  if (topStart == 0) {
    std::snprintf(line, sizeof line, "%.*s", static_cast<int>(bottomStart), text);
    DrawRight(gc, fontB, width, ys[0], line);
    return;
  }
  const int32_t dots = Qw_FontTextWidth(view, fontB, "...");
  topStart = FitTail(view, fontB, text, bottomStart, width - dots);
  char top[UI_ENTRY_TAIL_CHARS + 4];
  std::snprintf(top, sizeof top, "...%.*s", static_cast<int>(bottomStart - topStart), text + topStart);
  DrawRight(gc, fontB, width, ys[0], top);
}

int ui_EntryEvent(QwEvent* event) {
  if (event == nullptr) return 0;
  QwWindow* screen = event->window;
  EntryRecord* e = Rec(screen);
  if (e == nullptr) return 0;
  if (e->screen.handler != nullptr && event->type == QW_EVENT_ENGINE) {
    if (e->screen.handler(screen, static_cast<uint32_t>(event->type), event->arg1, 0) != 0)
      return 1;
  }
  switch (event->type) {
    case QW_EVENT_KEY_DOWN:
      return OnKey(screen, e, static_cast<uint32_t>(event->arg1));
    case QW_EVENT_KEY_UP:
      return OnKeyUp(screen, e, static_cast<uint32_t>(event->arg1));
    case QW_EVENT_MESSAGE:
      if (event->arg1 == 1) Qw_WindowDestroy(screen);
      return 0;
    case QW_EVENT_FOCUS_IN:
      OnFocus(screen, e);
      return 0;
    case QW_EVENT_DESTROYED:
      OnClosing(screen, e);
      return 0;
    case QW_EVENT_ENGINE: {
      const auto* m = reinterpret_cast<const TaskMessage*>(event->arg1);
      return m != nullptr ? OnMessage(screen, e, m) : 0;
    }
    case QW_EVENT_REFRESH:
      e->screen.font0 = ui_FontGet(UI_ENTRY_FONT_A);
      e->screen.font1 = ui_FontGet(UI_ENTRY_FONT_B);
      return 0;
    default:
      return 0;
  }
}

// ---- Record access ----

const char* ui_EntryText(const QwWindow* screen) {
  const EntryRecord* e = Rec(screen);
  return e != nullptr ? e->text : nullptr;
}

const char* ui_EntryShownText(const QwWindow* screen) {
  const EntryRecord* e = Rec(screen);
  return e != nullptr ? e->shown : nullptr;
}

void ui_EntrySetLimits(QwWindow* screen, uint32_t maximum, uint32_t minimum) {
  if (EntryRecord* e = RecOrLog(screen, UI_LOG_ENTRY_NOT_ENTRY_B)) {
    e->maxLength = static_cast<uint8_t>(maximum < UI_ENTRY_TEXT_BYTES ? maximum : UI_ENTRY_TEXT_BYTES - 1);
    e->minLength = static_cast<uint8_t>(minimum);
  }
}

void ui_EntrySetModes(QwWindow* screen, uint32_t entryMode, uint32_t secondMode) {
  if (EntryRecord* e = RecOrLog(screen, UI_LOG_ENTRY_NOT_ENTRY_B)) {
    e->entryMode = entryMode;
    e->secondMode = secondMode;
  }
}

void ui_EntrySetStatusLine(QwWindow* screen, uint32_t on) {
  if (EntryRecord* e = RecOrLog(screen, UI_LOG_ENTRY_NOT_ENTRY_B)) e->statusLine = on != 0 ? 1 : 0;
}

// ---- Entry state ----

void ui_EntryScreenSet(QwWindow* screen) { gEntry.screen = screen; }
QwWindow* ui_EntryScreen() { return gEntry.screen; }

void ui_EntryScreenClose() {
  QwWindow* s = gEntry.screen;
  gEntry.screen = nullptr;
  if (s != nullptr) Qw_WindowDestroy(s);
}

void ui_EntryHomeScreenSet(QwWindow* screen) { gEntry.homeScreen = screen; }
QwWindow* ui_EntryHomeScreen() { return gEntry.homeScreen; }
void ui_EntryDigitReleasedSet(uint8_t value) { gEntry.digitReleased = value; }
uint8_t ui_EntryDigitReleased() { return gEntry.digitReleased; }

bool ui_EntryScreenActive() { return ui_ScreenKind(ui_TopScreen()) == UI_ENTRY_KIND; }

void ui_EntryBootReset() { gEntry = EntryState{}; }

// ---- Variants ----

QwWindow* ui_CodeEntryOpen(uint32_t param) {
  QwWindow* s = Create(nullptr, kItemCode, param, 0, 15, 1, 1, 0);
  EntryRecord* e = Rec(s);
  if (e == nullptr) return nullptr;
  e->statusLine = 1;
  ui_ScreenSetTitleId(s, kTitleCode);
  ui_ScreenSetLabel1(s, kLabelExit);
  ui_EntrySetHandler(s, CodeHandler);
  return s;
}

QwWindow* ui_ShortNumberOpen(QwWindow* parent, uint32_t item, uint32_t param) {
  QwWindow* s = Create(parent, item, param, 0, 4, 1, 1, 0);
  if (s == nullptr) return nullptr;
  ui_ScreenSetLabel1(s, kLabelCancel);
  ui_EntrySetHandler(s, ShortNumberHandler);
  OpeningKey(s, param);
  return s;
}

QwWindow* ui_CallEntryOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  switch (item) {
    case kItemDial: {
      if (!mmi_CallSetupFree()) {
        Reject();
        (void)ui_ShowPopupText(kPopupNoDial);
        return nullptr;
      }
      QwWindow* s = Create(parent, item, param, owner, 34, 1, 1, 0);
      if (EntryRecord* e = Rec(s)) e->channel = mmi_CurrentChannel();
      ui_EntrySetHandler(s, nullptr);
      OpeningKey(s, param);
      return s;
    }
    case kItemInCall: {
      QwWindow* s = Create(parent, item, param, owner, 100, 1, 2, 0);
      if (EntryRecord* e = Rec(s)) e->channel = mmi_CurrentChannel();
      ui_EntrySetHandler(s, nullptr);
      OpeningKey(s, param);
      return s;
    }
    case kItemCall: {
      QwWindow* s = Create(parent, item, param, owner, 4, 1, 1, 0);
      ui_EntrySetHandler(s, nullptr);
      OpeningKey(s, param);
      return s;
    }
    default:
      log_Error(UI_LOG_ENTRY_ITEM, HAL_HERE(), item, 0);
      (void)ui_ShowPopupText(kPopupNoDial);
      return nullptr;
  }
}

QwWindow* ui_IdEntryOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  if (mmi_CallActive()) {
    (void)ui_ShowPopupText(kPopupCallActive);
    return nullptr;
  }
  QwWindow* s = Create(parent, item, param, owner, 0, 1, 0, 1);
  EntryRecord* e = Rec(s);
  if (e == nullptr) return nullptr;
  e->statusLine = 1;
  ui_ScreenSetLabel1(s, kLabelBack);
  if (!mmi_CallRecordPrepare()) {
    Reject();
    (void)ui_ShowPopupText(kPopupNoRecord);
    Qw_WindowDestroy(s);
    return nullptr;
  }
  e->prepared = 1;
  ui_EntrySetHandler(s, IdHandler);
  return s;
}

QwWindow* ui_IdEntryOpenAlt(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  QwWindow* s = ui_IdEntryOpen(parent, item, param, owner);
  if (EntryRecord* e = Rec(s)) {
    e->handler = IdHandlerAlt;
    ui_ScreenSetLabel1(s, kLabelIdBack);
  }
  return s;
}

QwWindow* ui_SecretEntryOpen(uint32_t param) {
  QwWindow* s = Create(nullptr, kItemSecret, param, 0, 4, 1, 1, 0);
  EntryRecord* e = Rec(s);
  if (e == nullptr) return nullptr;
  e->statusLine = 1;
  e->secret = 1;
  ui_ScreenSetTitleText(s, kTextSecretTitle);
  ui_EntrySetHandler(s, SecretHandler);
  return s;
}

QwWindow* ui_NumberEntryOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  QwWindow* s = Create(parent, item, param, owner, 8, 1, 1, 0);
  EntryRecord* e = Rec(s);
  if (e == nullptr) return nullptr;
  e->channel = mmi_CurrentChannel();
  ui_ScreenSetLabel1(s, NumberLeftLabel(item));
  ui_EntrySetHandler(s, NumberHandler);
  OpeningKey(s, param);
  return s;
}

QwWindow* ui_TemplateEntryOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  if (!mmi_HeadFeatureCurrent()) {
    Reject();
    (void)ui_ShowPopupText(kPopupNoTemplate);
    return nullptr;
  }
  const MmiIdCallRecord r = mmi_CallRecord();
  if (r.templateFlag == 0) {
    // Nothing to shape the entry: the head's refusal tone only.
    mmi_IndicationEvent(1, kIndicationNoTemplate, 0);
    return nullptr;
  }
  QwWindow* s = Create(parent, item, param, owner, 0, 1, 0, 2);
  EntryRecord* e = Rec(s);
  if (e == nullptr) return nullptr;
  e->stacked = 1;
  e->statusLine = 1;
  TemplateLoad(e, r);
  ui_ScreenSetTitleId(s, kTitleTemplate);
  ui_EntrySetHandler(s, TemplateHandler);
  TemplateShow(s);
  OpeningKey(s, param);
  return s;
}

uint32_t ui_TemplateBuild(const char* tmpl, const char* digits, bool compact, bool mark, char markerG, char markerR,
                          char* out, uint32_t size, uint32_t* suffix) {
  if (suffix != nullptr) *suffix = 0;
  if (out == nullptr || size == 0) return 0;
  out[0] = '\0';
  if (tmpl == nullptr) return 0;
  if (digits == nullptr) digits = "";
  uint32_t n = 0;
  uint32_t used = 0;
  uint32_t filled = 0;
  char suffixText[4] = "";
  uint32_t suffixLen = 0;
  bool lastWasDigit = false;
  auto put = [&](char c) {
    if (n + 1 < size) out[n++] = c;
  };
  for (const char* t = tmpl; *t != '\0'; t++) {
    const char c = *t;
    if (c == 'X' || c == 'Q') {
      const char d = digits[used];
      if (d != '\0') {
        used++;
        filled++;
        if (c == 'Q' && suffixLen < 3) suffixText[suffixLen++] = d;
        char shown = d;
        if (mark && d == markerG) shown = 'G';
        if (mark && d == markerR) shown = 'R';
        put(shown);
        lastWasDigit = true;
      } else if (!compact) {
        put(c == 'X' ? 'X' : 'S');
      }
      continue;
    }
    if (c == '-') {
      if (!compact) {
        put('-');
      } else if (lastWasDigit && digits[used] != '\0') {
        put('-');
        lastWasDigit = false;
      }
      continue;
    }
    if (!compact) put(mark && c == markerG ? 'G' : mark && c == markerR ? 'R' : c);
  }
  out[n] = '\0';
  suffixText[suffixLen] = '\0';
  if (suffix != nullptr && suffixLen > 0) *suffix = static_cast<uint32_t>(std::strtoul(suffixText, nullptr, 10));
  return filled;
}

bool ui_TemplateComplete(const char* tmpl, const char* digits) {
  if (tmpl == nullptr) return false;
  uint32_t positions = 0;
  for (const char* t = tmpl; *t != '\0'; t++)
    if (*t == 'X' || *t == 'Q') positions++;
  return digits != nullptr && std::strlen(digits) >= positions;
}

// ---- Hooks of the screen framework ----

bool ui_EntryKeyHeld(const QwWindow* focus, uint32_t code) {
  // An identity or template entry sending its digits at once takes the
  // held keys itself (their tones last as long as the key).
  if (const EntryRecord* e = Rec(focus)) {
    return (e->screen.item == kItemIdPlain || e->screen.item == kItemTemplate) && e->entryMode == 2;
  }
  // Over a list, the left key stays with the entry that asked for it (its
  // repeat deletes).
  const EntryRecord* held = Rec(gEntry.screen);
  return code == kKeyLeft && held != nullptr && KeyCode(held->lastKey) == kKeyLeft;
}

// Item 132: the identity entry; item 133 its second form, which applies
// the key that opened it; item 135 the short number entry.
QwWindow* ui_OpenItem132(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  return ui_IdEntryOpen(parent, item, param, owner);
}

QwWindow* ui_OpenItem133(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  return ui_IdEntryOpenAlt(parent, item, param, owner);
}

QwWindow* ui_OpenItem135(QwWindow* parent, uint32_t item, uint32_t param, uint32_t) {
  return ui_ShortNumberOpen(parent, item, param);
}

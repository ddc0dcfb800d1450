#include "ui/dialogs/popups.h"

#include <cstring>

#include "core/fault_log.h"
#include "core/heap.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/heads/buttons.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/backlight.h"
#include "mmi/low/display_layout.h"
#include "mmi/low/user_feedback.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/dialog_events.h"
#include "ui/dialogs/dialog_items.h"
#include "ui/dialogs/output_notices.h"
#include "ui/dialogs/dialog_layout.h"
#include "ui/dialogs/popups_test_hooks.h"
#include "ui/framework/bars.h"
#include "ui/framework/format_text.h"
#include "ui/framework/screen_items.h"
#include "ui/status_bar/status_bar.h"

namespace {

constexpr uint32_t kDialogKind = 7;
constexpr uint32_t kDialogFont0 = 15;
constexpr uint32_t kDialogFont1 = 16;
constexpr uint32_t kTextFetchBytes = 151;  // 150 characters and a terminator
constexpr uint32_t kTextIdBytes = 37;      // ui_SetDialogTextId: 36 characters
constexpr uint32_t kItem72EmptyMs = 10;
constexpr uint32_t kShortMs = 1200;
constexpr uint32_t kLongMs = 10000;
constexpr uint32_t kMediumMs = 5000;

// Text ids shown only once the user acted or the start-up key guard ended.
constexpr uint16_t kGatedTexts[] = {3,   4,   11,  12,  39,  40,  48,  49,  51,  52,  60,  61,  71,
                                    80,  101, 102, 103, 104, 118, 119, 121, 122, 148, 149, 171, 172,
                                    292, 293, 471, 472, 545, 546, 553, 792, 793, 794, 795};
static_assert(sizeof kGatedTexts / sizeof kGatedTexts[0] == 37, "37 gated text ids");

struct PopupState {
  SwTimer* timer;
  SwStartCount run;
};
PopupState gPopup;

void NoticeOwn(const PopupMessage&, const char*) {}
UiPopupNoticeFn gNotice = NoticeOwn;

template <size_t N>
bool In(uint32_t v, const uint16_t (&set)[N]) {
  for (uint16_t s : set)
    if (s == v) return true;
  return false;
}

// Timer context: only posts the expiry with the count it was started with.
void DialogTimerFired() {
  sys_SendEvent(TASK_UIMMI_ENGINE, UI_EVENT_DIALOG_TIMER, static_cast<uint8_t>(sys_StartCountNow(&gPopup.run)));
}

bool ModePasses(uint32_t itemId, uint32_t textId) {
  // The engine mode is written only by the engine task; from another task
  // this is a plain load, and a read racing a mode switch costs at most one
  // popup shown or filtered by the old mode.
  switch (mmi_EngineMode()) {
    case MMI_MODE_START_OPERATION:
      return itemId == 72 || itemId == 73 || itemId == 376;
    case MMI_MODE_ACCESS_CODE:
      return itemId == 126 || (itemId == UI_ITEM_POPUP && textId == 57);
    default:
      return true;
  }
}

void CopyArg(char* out, const char* text) {
  if (text == nullptr) return;
  const size_t n = strnlen(text, UI_POPUP_ARG_BYTES - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

uint32_t Post(const char* sender, uint32_t itemId, uint32_t useTextId, uint32_t formatArgs, uint32_t textId,
              const char* const* args, uint32_t displayTimeMs, uint32_t homeOnClose, UiPopupCloseHook closeHook,
              UiDialogHandler handler) {
  PopupMessage m;
  std::memset(&m, 0, sizeof m);
  m.head.size = sizeof m;
  m.head.id = UI_MSG_POPUP;
  m.head.kind = 0;
  m.itemId = static_cast<int32_t>(itemId);
  PopupRequest& r = m.request;
  r.useTextId = static_cast<uint8_t>(useTextId);
  r.formatArgs = static_cast<uint8_t>(formatArgs);
  r.textId = textId;
  if (args != nullptr) {
    for (uint32_t i = 0; i < UI_POPUP_ARGS; i++) CopyArg(r.args[i], args[i]);
  }
  r.displayTimeMs = displayTimeMs;
  r.homeOnClose = static_cast<uint8_t>(homeOnClose);
  r.closeHook = closeHook;
  r.handler = handler;
  gNotice(m, sender);
  if (ModePasses(itemId, textId)) sys_SendCopy(TASK_UIMMI_ENGINE, &m.head);
  return itemId;
}

DialogRecord* DialogOf(const QwWindow* screen) {
  ScreenRecord* r = ui_ScreenRecord(screen);
  return r != nullptr && r->kind == kDialogKind ? reinterpret_cast<DialogRecord*>(r) : nullptr;
}

bool IsClosable(const QwWindow* s) {
  return s != nullptr && s->parent != nullptr && ui_ScreenItemOf(s) != UI_ITEM_HOME && s != ui_HomeWindow();
}

bool SoftKeysShown(const QwWindow* dialog) {
  const uint32_t item = ui_ScreenItemOf(dialog);
  return ui_ScreenLabel1Set(dialog) || ui_ScreenLabel2Set(dialog) ||
         (item < UI_ITEMS && (ui_ItemLabelId(1, item) != UI_ITEM_NO_LABEL ||
                              ui_ItemLabelId(2, item) != UI_ITEM_NO_LABEL));
}

// Initialises a created dialog by its item, shows it and puts it on top.
QwWindow* InitShowTop(QwWindow* dialog, bool top) {
  if (dialog == nullptr) return nullptr;
  ui_DialogInitByItem(dialog);
  if (!ui_DialogShow(dialog)) return nullptr;
  if (top) ui_ScreenMapRaise(dialog);
  return dialog;
}

}  // namespace

// ---- Senders ----

uint32_t ui_PopupPost(uint32_t itemId, uint32_t useTextId, uint32_t formatArgs, uint32_t textId,
                      const char* const* args, uint32_t displayTimeMs, uint32_t homeOnClose,
                      UiPopupCloseHook closeHook, UiDialogHandler handler) {
  return Post("ui_PopupPost", itemId, useTextId, formatArgs, textId, args, displayTimeMs, homeOnClose, closeHook,
              handler);
}

uint32_t ui_ShowPopupEx(uint32_t itemId, uint32_t useTextId, uint32_t formatArgs, uint32_t textId,
                        const char* const* args, uint32_t displayTimeMs, uint32_t homeOnClose,
                        UiPopupCloseHook closeHook) {
  return Post("ui_ShowPopupEx", itemId, useTextId, formatArgs, textId, args, displayTimeMs, homeOnClose, closeHook,
              nullptr);
}

uint32_t ui_ShowPopupText(uint32_t textId) {
  Post("ui_ShowPopupText", UI_ITEM_POPUP, 1, 0, textId, nullptr, UI_POPUP_DEFAULT_MS, 0, nullptr, nullptr);
  return textId;
}

uint32_t ui_ShowPopupTextCb(uint32_t textId, UiPopupCloseHook closeHook) {
  Post("ui_ShowPopupTextCb", UI_ITEM_POPUP, 1, 0, textId, nullptr, UI_POPUP_DEFAULT_MS, 0, closeHook, nullptr);
  return textId;
}

uint32_t ui_ShowPopupTextFlagged(uint32_t textId) {
  Post("ui_ShowPopupTextFlagged", UI_ITEM_POPUP, 1, 0, textId, nullptr, UI_POPUP_DEFAULT_MS, 1, nullptr, nullptr);
  return textId;
}

uint32_t ui_ShowPopupWithArgs(uint32_t itemId, uint32_t useTextId, uint32_t textId, const char* const* args) {
  return Post("ui_ShowPopupWithArgs", itemId, useTextId, 0, textId, args, UI_POPUP_DEFAULT_MS, 0, nullptr, nullptr);
}

uint32_t ui_ShowPopupWithHandler(uint32_t textId, UiDialogHandler handler) {
  Post("ui_ShowPopupWithHandler", UI_ITEM_POPUP_HANDLER, 1, 0, textId, nullptr, 0, 0, nullptr, handler);
  return textId;
}

// ---- Dialog records ----

QwWindow* ui_CreateDialogContext(QwWindow* parent, uint32_t itemId, uint32_t parameter, uint32_t owner,
                                 const PopupRequest* popup) {
  if (parent == nullptr) parent = ui_TopScreen();
  if (parent == nullptr) return nullptr;
  ScreenDesc desc;
  ui_ScreenDescInit(&desc, parameter, owner);
  ui_ScreenDescFromItem(&desc, itemId);
  desc.item = itemId;
  desc.kind = kDialogKind;
  desc.font0 = ui_FontGet(kDialogFont0);
  desc.font1 = ui_FontGet(kDialogFont1);
  QwWindow* w = ui_ScreenWindowCreate(parent, &desc, sizeof(DialogRecord));
  auto* d = reinterpret_cast<DialogRecord*>(ui_ScreenRecord(w));
  d->wrapWidth = ui_LayoutDialogFontA(w);
  d->textFont = d->wrapWidth;
  d->leftKeyActive = desc.rowFlag;
  d->rightKeyActive = desc.rowFlag;
  ui_SetDialogIconKind(w, 0);
  if (popup != nullptr) {
    auto* copy = static_cast<PopupRequest*>(sys_Malloc(sizeof(PopupRequest)));
    std::memcpy(copy, popup, sizeof *copy);
    ui_ScreenSetUserData(w, copy);
    d->popup = copy;
    // What the record takes from the popup message, before any handler or
    // item initialisation runs (the text gate reads textId).
    d->textId = copy->textId;
    d->displayTimeMs = copy->displayTimeMs;
    d->homeOnClose = copy->homeOnClose;
    d->closeHook = copy->closeHook;
  }
  ui_ScreenSetDrawHandler(w, ui_DialogDraw);
  w->eventHandler = ui_DialogEvent;
  w->focusable = 1;
  return w;
}

DialogRecord* ui_GetDialogRecord(const QwWindow* screen) {
  const ScreenRecord* r = ui_ScreenRecord(screen);
  DialogRecord* d = DialogOf(screen);
  if (d == nullptr) log_Error(UI_LOG_DLG_NOT_DIALOG, HAL_HERE(), r != nullptr ? r->item : 0, r != nullptr ? r->kind : 0);
  return d;
}

QwWindow* ui_OpenDialog(QwWindow* parent, uint32_t itemId, uint32_t parameter, uint32_t owner) {
  return InitShowTop(ui_CreateDialogContext(parent, itemId, parameter, owner), false);
}

QwWindow* ui_OpenDialogTop(QwWindow* parent, uint32_t itemId, uint32_t parameter, uint32_t owner) {
  return InitShowTop(ui_CreateDialogContext(parent, itemId, parameter, owner), true);
}

void ui_SetDialogHandler(QwWindow* dialog, UiDialogHandler handler) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  d->handler = handler;
  uint8_t out = 0;
  if (handler != nullptr) (void)handler(dialog, UI_DLG_EVENT_INIT, &out);
  if (ui_DialogShow(dialog)) ui_ScreenMapRaise(dialog);
}

void ui_DialogSetHandlerOnly(QwWindow* dialog, UiDialogHandler handler) {
  if (DialogRecord* d = ui_GetDialogRecord(dialog)) d->handler = handler;
}

void ui_SetDialogIconKind(QwWindow* dialog, uint32_t iconKind) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  d->iconKind = iconKind;
  uint32_t font = UI_FONT_NONE;
  (void)ui_DialogIconGlyph(iconKind, &font, 0);
  d->iconFont = font;
  if (iconKind == 14 || iconKind == 15) d->textListMode = 1;
}

void ui_SetDialogCloseMode(QwWindow* dialog, uint32_t mode) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  d->closeMode = mode;
  d->displayTimeMs = 0;
  ui_SetDialogIconKind(dialog, 12);
}

void ui_SetDialogTimed(QwWindow* dialog, uint32_t iconKind, uint32_t displayTimeMs) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  d->closeMode = 1;
  d->displayTimeMs = displayTimeMs;
  ui_SetDialogIconKind(dialog, iconKind);
}

void ui_SetDialogDisplayTime(QwWindow* dialog, uint32_t displayTimeMs) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  d->displayTimeMs = displayTimeMs;
  if (ui_ScreenHasFocus(dialog) && ui_DialogTimerRunning()) ui_DialogTimerStart(d);
}

void ui_SetDialogText(QwWindow* dialog, const char* text) {
  if (ui_GetDialogRecord(dialog) == nullptr) return;
  (void)ui_SetDialogTextEx(dialog, 1, 0, ui_DialogTextWidth(dialog), text);
}

void ui_SetDialogTextId(QwWindow* dialog, uint32_t textId, uint32_t iconKind) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  d->textId = textId;
  ui_SetDialogIconKind(dialog, iconKind);
  char text[kTextIdBytes];
  ui_SetDialogText(dialog, ui_TextGet(textId, text, sizeof text));
}

void ui_SetDialogTextFormat(QwWindow* dialog, uint32_t textId, const char* s1, const char* s2, const char* s3) {
  if (ui_GetDialogRecord(dialog) == nullptr) return;
  // The codeplug text is a format of three text arguments: only %s takes
  // one, anything else (%n among it) stays as written.
  char format[kTextFetchBytes];
  char text[kTextFetchBytes];
  ui_TextGet(textId, format, sizeof format);
  ui_FormatText(text, sizeof text, format, {s1, s2, s3});
  ui_SetDialogText(dialog, text);
}

void ui_SetDialogTextJoined(QwWindow* dialog, uint32_t textId, const char* s1, const char* s2, uint32_t iconKind) {
  if (ui_GetDialogRecord(dialog) == nullptr) return;
  ui_SetDialogIconKind(dialog, iconKind);
  char text[kTextFetchBytes];
  ui_TextGet(textId, text, sizeof text);
  for (const char* s : {s1, s2}) {
    if (s == nullptr || s[0] == '\0') continue;
    const size_t used = strnlen(text, sizeof text - 1);
    if (used + 1 >= sizeof text) break;
    text[used] = '\n';
    const size_t n = strnlen(s, sizeof text - used - 2);
    std::memcpy(text + used + 1, s, n);
    text[used + 1 + n] = '\0';
  }
  ui_SetDialogText(dialog, text);
}

void ui_DialogClearText(QwWindow* dialog) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  for (auto& line : d->lines) line[0] = '\0';
}

char* ui_DialogLine(DialogRecord* record, uint32_t index) {
  if (index > 2) {
    log_Error(UI_LOG_DLG_LINE_INDEX, HAL_HERE(), index, 0);
    index = 0;
  }
  return record->lines[index];
}

uint32_t ui_DialogLineSize(uint32_t index) {
  if (index > 2) {
    log_Error(UI_LOG_DLG_LINE_INDEX, HAL_HERE(), index, 0);
    return 0;
  }
  return UI_DIALOG_LINE_BYTES;
}

void ui_GetDialogItemLabel(QwWindow* dialog) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  ui_ItemTitle(d->screen.item, d->title, UI_DIALOG_TITLE_BYTES);
}

uint32_t ui_DialogWrapWidth(const QwWindow* dialog) {
  const DialogRecord* d = ui_GetDialogRecord(dialog);
  return d != nullptr ? d->wrapWidth : 0;
}

void ui_DialogSetWrapWidth(QwWindow* dialog, uint32_t width) {
  if (DialogRecord* d = ui_GetDialogRecord(dialog)) d->wrapWidth = width;
}

void ui_DialogSetHomeOnChange(QwWindow* dialog) {
  if (DialogRecord* d = ui_GetDialogRecord(dialog)) d->homeOnRadioChange = 1;
}

void ui_DialogSetChannelOnRefresh(QwWindow* dialog) {
  if (DialogRecord* d = ui_GetDialogRecord(dialog)) d->channelOnRefresh = 1;
}

void ui_DialogCloseOrMark(QwWindow* screen) {
  DialogRecord* d = ui_GetDialogRecord(screen);
  if (d == nullptr) return;
  if (ui_ScreenHasFocus(screen)) {
    ui_ScreenClose(screen);
  } else {
    d->focusNotice = 1;
  }
}

bool ui_DialogShow(QwWindow* dialog) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return false;
  if (!ui_StatusBarEnabled() || !ui_PopupTextAllowed(d->textId)) {
    if (d->homeOnClose == 0 && d->handler == nullptr) {
      Qw_WindowDestroy(dialog);
      return false;
    }
  }
  const QwRect r = dialog->rect;
  int16_t y = 0;
  int16_t h = r.h;
  const bool softKeys = SoftKeysShown(dialog);
  if (softKeys) h = static_cast<int16_t>(h - static_cast<int16_t>(ui_OverlayHeight()));
  if (d->statusBarOffset != 0) {
    const auto bar = static_cast<int16_t>(ui_TitleBarHeight());
    y = bar;
    h = static_cast<int16_t>(h - bar);
  }
  if (h < 0) h = 0;
  const uint32_t style = softKeys ? (d->statusBarOffset != 0 ? 0 : 3) : (d->statusBarOffset != 0 ? 2 : 4);
  d->textView = ui_DialogTextViewCreate(dialog, 0, y, r.w, h, style);
  d->shown = 1;
  ui_DialogTimerStart(d);
  ui_ScreenMap(dialog, d->textView);
  return true;
}

// ---- The shared dialog timer ----

void ui_DialogTimerStart(const DialogRecord* record) {
  if (record == nullptr || (record->closeMode != 1 && record->closeMode != 4)) return;
  const uint32_t ms = ui_DialogDisplayTime(record);
  if (ms == 0) return;
  SwTimer* t = sys_TimerEnsureFn(&gPopup.timer, DialogTimerFired);
  sys_StartCountBump(&gPopup.run);
  sys_TimerStart(t, ms);
}

void ui_DialogTimerEnsure(const DialogRecord* record) {
  if (gPopup.timer == nullptr) ui_DialogTimerStart(record);
}

void ui_DialogTimerDelete() {
  if (gPopup.timer == nullptr) return;
  sys_StartCountBump(&gPopup.run);
  sys_TimerDelete(&gPopup.timer);
}

void ui_PopupsBootReset() {
  gPopup.timer = nullptr;
  gPopup.run = {};
}

bool ui_DialogTimerRunning() { return sys_TimerActive(gPopup.timer); }

bool ui_DialogTimerExpiryCurrent(uint8_t posted) {
  const uint32_t now = sys_StartCountNow(&gPopup.run);
  return sys_StartCountCurrent(&gPopup.run, (now & ~0xFFu) | posted);
}

// ---- Arrival and opening ----

void ui_PopupReceive(const PopupMessage* message, QwWindow* focused) { ui_PopupOpen(message, focused, false); }

void ui_PopupOpen(const PopupMessage* message, QwWindow* focused, bool replace) {
  if (message == nullptr || focused == nullptr) return;
  QwWindow* parent = focused;
  const auto item = static_cast<uint32_t>(message->itemId);
  if (replace || (item == 151 && ui_ScreenItemOf(focused) == 151)) {
    QwWindow* toClose = focused;
    if (const DialogRecord* f = DialogOf(focused); f != nullptr && f->closeHook != nullptr) {
      if (QwWindow* other = f->closeHook(focused)) toClose = other;
    }
    if (IsClosable(toClose)) {
      parent = toClose->parent;
      ui_ScreenClose(toClose);
    }
  }
  QwWindow* dialog = ui_CreateDialogContext(parent, item, 0, mmi_LastKeySource(), &message->request);
  if (dialog != nullptr) {
    if (UiDialogHandler h = message->request.handler) {
      DialogRecord* d = ui_GetDialogRecord(dialog);
      d->handler = h;
      uint8_t out = 0;
      (void)h(dialog, UI_DLG_EVENT_INIT, &out);
      if (ui_DialogShow(dialog)) ui_ScreenMapRaise(dialog);
    } else {
      (void)InitShowTop(dialog, true);
    }
  }
  mmi_BacklightRestart(1);
}

// ---- Handler protocol ----

uint32_t ui_DialogHandlerCall(QwWindow* dialog, uint32_t event, uint32_t* codeOut, uint8_t initialOut) {
  DialogRecord* d = DialogOf(dialog);
  if (d == nullptr || d->handler == nullptr) {
    log_Error(UI_LOG_DLG_NO_HANDLER, HAL_HERE(), ui_ScreenItemOf(dialog), event);
    if (codeOut != nullptr) *codeOut = UI_DLG_CODE_NOT_HANDLED;
    return 0;
  }
  uint8_t out = initialOut;
  uint32_t code = d->handler(dialog, event, &out);
  const bool handled = code != UI_DLG_CODE_NOT_HANDLED;
  if (code == UI_DLG_CODE_ACCEPT) mmi_IndicateAccept();
  if (code == UI_DLG_CODE_REJECT) mmi_IndicateReject();
  // The timer, popup-arrival and focus events read their out byte
  // themselves (dialog_events.cpp); closing never closes levels.
  const bool ownOut = event == UI_DLG_EVENT_CLOSING || event == UI_DLG_EVENT_TIMER || event == UI_DLG_EVENT_POPUP ||
                      event == UI_DLG_EVENT_FOCUS || event == UI_DLG_EVENT_INIT;
  if (out == 255 && event != UI_DLG_EVENT_TIMER && event != UI_DLG_EVENT_POPUP && event != UI_DLG_EVENT_FOCUS) {
    ui_HomeReturnSchedule();
    code = UI_DLG_CODE_ACTED;
  } else if (out != 0 && !ownOut) {
    if (ui_ScreenCloseLevels(dialog, out)) code = UI_DLG_CODE_ACTED;
  }
  if (codeOut != nullptr) *codeOut = code;
  return handled ? 1 : 0;
}

// ---- Display time and text gate ----

uint32_t ui_DialogDisplayTime(const DialogRecord* record) {
  if (record == nullptr) return 0;
  switch (record->screen.item) {
    case 71:
    case 287:
    case 301:
    case 377:
    case 378:
    case 379:
      return ui_InactivityTimerPeriod();
    case 72:
      return record->lines[0][0] == '\0' && record->lines[1][0] == '\0' && record->lines[2][0] == '\0'
                 ? kItem72EmptyMs
                 : kShortMs;
    case 78:
    case 219:
    case 396:
      return kShortMs;
    case 81:
    case 82:
    case 84:
    case 205:
    case 208:
    case 275:
    case 297:
    case 376:
    case 395:
      return kLongMs;
    case 145:
    case 212:
      return kMediumMs;
    case 154:
      // The text message's time lives in its request, read at every start.
      return record->popup != nullptr ? (record->popup->displayTimeMs & 0xFFFFu) : record->displayTimeMs;
    case 199: {
      const uint32_t kind = record->screen.value;
      if (kind == 2 || kind == 8 || kind == 20 || kind == 21) return kLongMs * ui_AlertRepeatSetting();
      return kLongMs;
    }
    default:
      return record->displayTimeMs != 0 ? record->displayTimeMs : UI_POPUP_DEFAULT_MS;
  }
}

bool ui_PopupTextAllowed(uint32_t textId) {
  if (!In(textId, kGatedTexts)) return true;
  return mmi_ButtonActed() || !ui_KeyGuardActive();
}

const PopupMessage* ui_PopupOf(const TaskMessage* m) {
  if (m == nullptr || m->id != UI_MSG_POPUP || m->size < sizeof(PopupMessage)) return nullptr;
  return reinterpret_cast<const PopupMessage*>(m);
}

// ---- Test hooks ----

UiPopupNoticeFn ui_PopupNoticeOwn() { return NoticeOwn; }
UiPopupNoticeFn ui_PopupNoticeTestSet(UiPopupNoticeFn fn) { return sys_HookSet(gNotice, fn, NoticeOwn); }
uint32_t ui_DialogTimerStaleCount() { return gPopup.run.stale; }
uint8_t ui_DialogTimerExpiryByte() { return static_cast<uint8_t>(sys_StartCountNow(&gPopup.run)); }

// The channel that is busy: the current head's channel name.
void ui_BusyText(char* out, uint32_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  mmi_HeadChannelName(mmi_CurrentHeadIndex(), out, size);
}

#include "ui/dialogs/dialog_events.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/msg_forms.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/indication_map.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/low/backlight.h"
#include "mmi/low/function_lights.h"
#include "mmi/low/user_feedback.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/dialog_items.h"
#include "ui/dialogs/small_dialogs.h"
#include "ui/dialogs/dialog_layout.h"
#include "ui/dialogs/output_notices.h"
#include "ui/framework/bars.h"
#include "ui/framework/format_text.h"
#include "ui/position/clock_screen.h"
#include "ui/position/position_display.h"
#include "mmi/heads/location_requests.h"
#include "ui/dialogs/level_dialogs.h"
#include "ui/entry/message_compose.h"
#include "ui/dialogs/prompts.h"
#include "ui/dialogs/info_screens.h"
#include "ui/entry/entry_screens.h"
#include "mmi/heads/head_state.h"

namespace {

constexpr uint32_t kKeyLeft = 13;
constexpr uint32_t kKeyRight = 14;
constexpr uint32_t kKeyUp = 15;
constexpr uint32_t kKeyDown = 16;
constexpr uint32_t kKeyHome = 23;
constexpr uint32_t kHomeOut = 255;
constexpr uint32_t kTextFetchBytes = 151;
constexpr uint32_t kItemNotice = 199;     // a received message or status notice
constexpr uint32_t kItemCallAlert = 205;  // a call alert

// Action of the timer, keys and messages after the handler or the item spoke.
enum class After : uint8_t { Nothing, Close, Home };

struct EventsState {
  uint32_t deferredCount;
  uint32_t deferredText;
  uint8_t stepDirection;
  uint8_t indicationPending;
  uint8_t valueShown;
  uint16_t valueLast;
  uint8_t progress;  // the head's progress (0..100) from its last accepted report
  SwTimer* stepTimer;
  uint32_t reportsSeen;
};
EventsState gEv;

template <size_t N>
bool In(uint32_t v, const uint16_t (&set)[N]) {
  for (uint16_t s : set)
    if (s == v) return true;
  return false;
}

constexpr uint16_t kHomeOn1CAB[] = {199, 205, 203, 204, 206, 212, 219, 214, 215, 216,
                                    218, 208, 189, 192, 195, 220, 221, 222, 224, 264};
constexpr uint16_t kHomeOn1C13[] = {199, 205, 203, 204, 206, 208, 189, 192, 195, 220, 221, 222};
constexpr uint16_t kKeepOnReturnHome[] = {242, 199, 205, 203, 204, 206, 212, 219, 214, 215, 216, 208, 189,
                                          192, 195, 220, 221, 222, 303, 267, 75,  74,  276, 279, 271, 273};
constexpr uint16_t kChannelOn8021[] = {199, 205, 203, 204, 206, 212, 219, 214, 215,
                                       216, 208, 189, 192, 195, 220, 221, 224, 264};
constexpr uint16_t kHomeTexts8021[] = {285, 284, 250, 251, 252, 336, 543, 542, 544};
constexpr uint16_t kRedrawsHome[] = {199, 205, 203, 204, 214, 215, 189, 192, 195, 220, 221, 222, 224, 264, 274, 71};
constexpr uint16_t kStayOnBroadcast[] = {141, 142, 143, 268, 270};
constexpr uint16_t kDismissHomeTexts[] = {1, 2, 77, 179, 282, 284, 285, 286, 304, 691};
struct Pair {
  uint16_t text;
  uint16_t parent;
};
constexpr Pair kDismissHomePairs[] = {{292, 184}, {293, 184}, {792, 184}, {793, 184}, {471, 22},
                                      {472, 22},  {295, 189}, {294, 186}, {384, 195}, {376, 195},
                                      {423, 195}, {476, 200}, {476, 221}};

DialogRecord* Rec(const QwWindow* w) {
  ScreenRecord* r = ui_ScreenRecord(w);
  return r != nullptr && r->kind == 7 ? reinterpret_cast<DialogRecord*>(r) : nullptr;
}

bool Has(const TaskMessage* m, uint32_t bytes) { return m != nullptr && m->size >= bytes; }
const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

bool IsStandardPopup(const DialogRecord* d) { return d->screen.item == UI_ITEM_POPUP; }

void CloseDialog(QwWindow* dialog) {
  if (dialog != nullptr && dialog->parent != nullptr) ui_ScreenClose(dialog);
}

// Closes through the close hook when there is one (the screen it returns).
void CloseViaHook(QwWindow* dialog, const DialogRecord* d) {
  if (d->closeHook != nullptr) {
    if (QwWindow* other = d->closeHook(dialog)) {
      CloseDialog(other);
      return;
    }
  }
  CloseDialog(dialog);
}

void Redraw(QwWindow* dialog) { ui_WindowInvalidate(dialog); }

// A dialog that closes on an event that passes on: the window system would
// offer the event to the closed dialog's parent through the freed window, so
// the dialog hands it to its parent itself once it is closed, and reports it
// consumed.
int CloseAndPassOn(QwWindow* dialog, const TaskMessage* m) {
  QwWindow* parent = dialog->parent;
  CloseDialog(dialog);
  if (parent != nullptr) (void)Qw_WindowSendEngineMessage(parent, m);
  return 1;
}

// True while a dialog delivers 0x1C13 again after asking for the home
// screen: the home screen takes it then, or nobody does.
bool gRedelivering;

void Tone(bool accept) {
  if (accept) {
    mmi_IndicateAccept();
  } else {
    mmi_IndicateReject();
  }
}

void PostEvent(uint16_t id) { sys_SendEvent(TASK_UIMMI_ENGINE, id, 0); }

void StepFired() { sys_PostCallNoArgs(TASK_UIMMI_ENGINE, [](void*) { ui_StepSend(); }); }

void PostValueRequest(uint16_t id, uint32_t value) {
  uint8_t* p = mmi_RequestBuild(VALUE_REQUEST_BYTES);
  msg_ValueRequestPut(p, value);
  mmi_RequestSend(id, p);
}

// ---- Keys ----

int KeyLeft(QwWindow* dialog, DialogRecord* d) {
  const bool label = ui_ScreenLabel1Set(dialog);
  if (d->handler != nullptr) {
    (void)ui_DialogHandlerCall(dialog, UI_DLG_EVENT_LEFT, nullptr, label ? 1 : 0);
    return 1;
  }
  bool close = true;
  bool tone = true;
  switch (d->screen.item) {
    case 146:
      mmi_PostPersRequest1C4D(static_cast<uint16_t>(d->screen.selection), d->requestId, 2);
      d->answered = 1;
      tone = false;
      break;
    case 147:
    case 151:
      close = false;
      ui_DialogDismiss(d, dialog);
      break;
    case 203:
    case 204:
      close = false;
      ui_ChannelRequestFlag(0);
      ui_HomeReturnSchedule();
      break;
    case 205:
      close = false;
      ui_HomeReturnSchedule();
      ui_ChannelRequest(14);
      break;
    case 221:
      close = false;
      ui_ChannelRequestFlag(1);
      break;
    case 222:
      mmi_AlertFlagClear();
      break;
    case 227:
    case 228:
      close = false;
      break;
    case 267:
      ui_AnswerRequest1D2A(0);
      break;
    case UI_ITEM_PROMPT:
      if (label) ui_PromptAnswerNo(dialog);
      break;
    case 271:
      ui_HomeReturnSchedule();
      break;
    case 287: {
      close = false;
      QwWindow* target = ui_ScreenFindDepth(289, nullptr);
      CloseDialog(target != nullptr ? target : dialog->parent);
      break;
    }
    default:
      break;
  }
  // The dialog may be gone now: only the label state read above is used.
  if (close && label) CloseViaHook(dialog, d);
  if (tone) Tone(label);
  return 1;
}

// The position screens: pages, grid results and position messages.
bool IsPositionScreen(uint32_t item) {
  return item == 75 || item == 271 || item == 273 || item == 276 || item == 279;
}

void KeyStep(QwWindow* dialog, DialogRecord* d, bool up) {
  if (d->handler != nullptr) {
    uint32_t code = 0;
    (void)ui_DialogHandlerCall(dialog, up ? UI_DLG_EVENT_UP : UI_DLG_EVENT_DOWN, &code, 0);
    if (code == 0) {
      mmi_IndicateReject();
    } else if (code != UI_DLG_CODE_ACTED) {
      ui_DialogTimerStart(d);
      Redraw(dialog);
    }
    return;
  }
  const uint32_t item = d->screen.item;
  if (item == 215 || item == 220) {
    ui_StepStart(up ? 1 : 0);
  } else if (item == 219) {
    const bool moved = ui_DialogScroll(dialog, up ? -1 : 1, false);
    Tone(moved);
    if (moved) Redraw(dialog);
  } else if (IsPositionScreen(item)) {
    if (up) {
      ui_PosPagePrev(dialog);
    } else {
      ui_PosPageNext(dialog);
    }
    ui_PosPageDraw(dialog);
  } else if (item != 227 && item != 228) {
    mmi_IndicateReject();
  }
}

int KeyHome(QwEvent* e, QwWindow* dialog, DialogRecord* d) {
  if (d->handler != nullptr) {
    if (d->screen.rowFlag != 0) {
      (void)ui_DialogHandlerCall(dialog, UI_DLG_EVENT_RIGHT, nullptr, ui_ScreenLabel2Set(dialog) ? 1 : 0);
    } else {
      (void)ui_DialogHandlerCall(dialog, UI_DLG_EVENT_HOME, nullptr, d->closeMode == 2 ? 0 : kHomeOut);
    }
    return 1;
  }
  const uint32_t item = d->screen.item;
  const uint32_t closeMode = d->closeMode;
  if (IsStandardPopup(d)) {
    const uint32_t t = d->textId;
    if (t == 10 || t == 25 || t == 178 || t == 381) {
      ui_DialogDismiss(d, dialog);
      return 1;
    }
    if (t == 20 || t == 131 || t == 337 || t == 383) {
      // Dismissed, and the key goes on to the parent (handed over here: the
      // dialog may be closed now).
      QwWindow* parent = dialog->parent;
      const uintptr_t key = e->arg1;
      ui_DialogDismiss(d, dialog);
      if (parent != nullptr) (void)Qw_WindowSendKeyDown(parent, static_cast<uint32_t>(key));
      return 1;
    }
  }
  if (item == 151) return 1;
  if (item == 205) ui_DialogConfirm(dialog, d);
  if (item == 206 || item == 221) ui_ChannelRequestFlag(0);
  if (closeMode != 2) ui_HomeReturnSchedule();
  return 1;
}

int OnKey(QwEvent* e, QwWindow* dialog, DialogRecord* d) {
  const uint32_t code = ui_ScreenParamValue(static_cast<uint32_t>(e->arg1));
  e->arg1 = code;
  if (d->keysLocked != 0) return 1;
  if (ui_DialogKeyPassesOn(d, ui_ScreenRecord(dialog->parent), code)) return 0;
  switch (code) {
    case kKeyLeft:
      return KeyLeft(dialog, d);
    case kKeyRight:
      ui_DialogConfirm(dialog, d);
      return 1;
    case kKeyUp:
    case kKeyDown:
      KeyStep(dialog, d, code == kKeyUp);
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
      return KeyHome(e, dialog, d);
    default:
      if (d->screen.item != 227) mmi_IndicateReject();
      return 1;
  }
}

// ---- Timer, repeat, arrival ----

int OnTimer(QwWindow* dialog, DialogRecord* d, const TaskMessage* m) {
  if (Has(m, 9) && !ui_DialogTimerExpiryCurrent(Bytes(m)[8])) return 1;
  uint8_t out = d->closeMode == 1 ? 1 : 0;
  After after = After::Nothing;
  if (d->handler != nullptr) {
    uint8_t handlerOut = out;
    const uint32_t code = d->handler(dialog, UI_DLG_EVENT_TIMER, &handlerOut);
    if (code == UI_DLG_CODE_ACCEPT) mmi_IndicateAccept();
    if (code == UI_DLG_CODE_REJECT) mmi_IndicateReject();
    if (code == UI_DLG_CODE_REDRAW_RESTART) {
      Redraw(dialog);
      ui_DialogTimerStart(d);
      return 1;
    }
    if (code == UI_DLG_CODE_RESTART) {
      ui_DialogTimerStart(d);
      return 1;
    }
    after = handlerOut == kHomeOut ? After::Home : (handlerOut != 0 ? After::Close : After::Nothing);
  } else {
    switch (d->screen.item) {
      case 84:
        if (!ui_ScreenHasFocus(dialog)) out = 0;
        break;
      case 147:
        ui_DialogDismiss(d, dialog);
        return 1;
      case 221:
        out = 0;
        break;
      case 204:
        ui_ChannelRequestFlag(0);
        break;
      case 205:
        ui_ChannelRequest(14);
        break;
      case 219:
        (void)ui_DialogScroll(dialog, 0, false);
        mmi_PostPersRequest1CE5(28);
        Redraw(dialog);
        ui_DialogTimerStart(d);
        return 1;
      default:
        break;
    }
    if (ui_DialogItemRedrawsHome(d->screen.item)) {
      after = After::Home;
    } else if (out != 0) {
      after = After::Close;
    }
  }
  if (ui_DialogTimerRunning()) return 1;
  if (after == After::Home) ui_HomeReturnSchedule();
  if (after == After::Close) (void)ui_ScreenCloseLevels(dialog, 1);
  return 1;
}

int OnRepeat(QwWindow* dialog, DialogRecord* d) {
  const uint32_t key = mmi_LastKeyCode();
  if (ui_DialogKeyPassesOn(d, ui_ScreenRecord(dialog->parent), key)) return 0;
  if ((key == 28 || key == 29) && d->screen.item == 78) {
    if (key == 28) {
      ui_BrightnessStepUp();
    } else {
      ui_BrightnessStepDown();
    }
    Redraw(dialog);
    return 1;
  }
  if (d->handler == nullptr || (key != kKeyUp && key != kKeyDown)) return 1;
  uint32_t code = 0;
  (void)ui_DialogHandlerCall(dialog, key == kKeyUp ? UI_DLG_EVENT_REPEAT_UP : UI_DLG_EVENT_REPEAT_DOWN, &code, 0);
  if (code != 0 && code != UI_DLG_CODE_ACTED) {
    ui_DialogTimerStart(d);
    Redraw(dialog);
  }
  return 1;
}

int OnPopup(QwWindow* dialog, DialogRecord* d, const PopupMessage* p) {
  if (p == nullptr) return 1;
  const PopupMessage* offered = p;
  PopupMessage cut;
  if (!ui_PopupTextAllowed(p->request.textId)) {
    if (p->request.homeOnClose == 0 && p->request.handler == nullptr) return 1;
    cut = *p;
    cut.request.displayTimeMs = UI_POPUP_GATED_MS;
    offered = &cut;
  }
  bool replace = d->closeMode == 1;
  if (d->handler != nullptr) {
    uint8_t out = replace ? 1 : 0;
    d->offeredPopup = offered;
    (void)d->handler(dialog, UI_DLG_EVENT_POPUP, &out);
    d->offeredPopup = nullptr;
    if (out > 1) log_Error(UI_LOG_DLG_POPUP_OUT, HAL_HERE(), out, d->screen.item);
    replace = out != 0;
  } else {
    const uint32_t item = d->screen.item;
    if (item == 80 || item == 267) replace = true;
    if (item == 84 || d->textId == 287) replace = false;
  }
  if (offered->itemId == static_cast<int32_t>(UI_ITEM_POPUP) && offered->request.textId == UI_DEFERRED_TEXT &&
      IsStandardPopup(d) && gEv.deferredCount == 0) {
    gEv.deferredCount = 1;
    gEv.deferredText = UI_DEFERRED_TEXT;
    return 1;
  }
  ui_PopupOpen(offered, dialog, replace);
  return 1;
}

// ---- Focus and closing ----

void OnFocus(QwWindow* dialog, DialogRecord* d) {
  if (d->focusNotice != 0) mmi_PostEngineEvent(d->screen.item, 1);
  // The top strip's default view is the status bar, as on the home screen.
  if (d->textListMode != 0 && d->statusBarOffset == 0) {
    ui_TopBarTime(0, 0);
  } else {
    ui_TopBarStatus(0, 0);
  }
  if (!mmi_PowerStateIdle() && (ui_ScreenLabel1Set(dialog) || ui_ScreenLabel2Set(dialog))) {
    ui_OverlayRefresh(0);
  } else {
    ui_OverlayHide();
  }
  ui_DialogTimerStart(d);
  if (d->handler != nullptr) {
    uint8_t out = 0;
    (void)d->handler(dialog, UI_DLG_EVENT_FOCUS, &out);
    if (out == kHomeOut) {
      ui_HomeReturnSchedule();
    } else if (out == 1) {
      mmi_PostEngineEvent(d->screen.item, 1);
    } else if (out != 0) {
      log_Error(UI_LOG_DLG_FOCUS_OUT, HAL_HERE(), out, d->screen.item);
    }
  } else if (d->screen.item == 84) {
    ui_Item84Init(dialog);
  }
}

void OnClosing(QwWindow* dialog, DialogRecord* d) {
  if (gEv.indicationPending != 0) {
    gEv.indicationPending = 0;
    (void)mmi_IndicationSetExclusive(0, 154, 0);
  }
  if (d->shown != 0) {
    if (d->handler != nullptr) {
      uint8_t out = d->homeOnClose != 0 ? kHomeOut : 0;
      (void)d->handler(dialog, UI_DLG_EVENT_CLOSING, &out);
      if (out == kHomeOut) ui_HomeReturnSchedule();
    } else {
      const uint32_t item = d->screen.item;
      if (item != UI_ITEM_POPUP && d->homeOnClose != 0) ui_HomeReturnSchedule();
      // A stored-location screen asks for the location again as it goes, so
      // the next one shows a fresh answer; the position screen starts over
      // from its first page with no grid result pending.
      if (item == 276 || item == 271 || item == 279) mmi_LocationRequest7();
      if (item == 75) {
        ui_PositionScreenReset(1);
        mmi_IndicatorOff(30, mmi_CurrentHeadIndex());
      }
      if (item == 146 && d->answered == 0) mmi_PostPersRequest1C4D(static_cast<uint16_t>(d->screen.selection), d->requestId, 2);
      if (item == 72) PostEvent(0x8026);
      if (item == 290) mmi_HomeRefresh(0);
      if (item == UI_ITEM_PROMPT) ui_PromptRelease(dialog);
      if (gEv.deferredCount != 0) {
        gEv.deferredCount--;
        (void)ui_ShowPopupText(gEv.deferredText);
      }
    }
  }
  // The notice and call alert dialogs leave no pending call on the head;
  // the notice dialog also stops the alert's repeats.
  const uint32_t item = d->screen.item;
  if (item == kItemNotice || item == kItemCallAlert) {
    if (item == kItemNotice) ui_AlertEnd();
    mmi_HeadScratchReset(mmi_CurrentHeadIndex());
  }
  ui_ScreenWindowFree(dialog);
}

// ---- Messages ----

int OnMessage(QwWindow* dialog, DialogRecord* d, const TaskMessage* m) {
  const uint32_t item = d->screen.item;
  const uint8_t* p = Bytes(m);
  // The message sending dialog follows the service's result itself.
  if (item == UI_ITEM_MESSAGE_SENDING) {
    const int r = ui_MessageSendingEvent(dialog, m);
    if (r >= 0) return r;
  }
  switch (m->id) {
    case 0x1C6B:
      if (item == UI_ITEM_PROG_MODE) {
        ui_ProgModeText(dialog);
        Redraw(dialog);
      }
      return 1;
    case UI_MSG_PROMPT_REQUEST:
      ui_PromptRequest(dialog, m);
      return 1;
    case UI_MSG_PROMPT_UPDATE:
      (void)ui_PromptUpdate(dialog, m);
      return 1;
    case MSG_ID_ACTIVITY_NOTICE:
    case MSG_ID_PERIODIC_NOTICE:
      if (item == 152) CloseDialog(dialog);
      return 1;
    case MSG_ID_CALL_FRAME:
      if (In(item, kHomeOn1C13) && !gRedelivering) {
        ui_HomeReturnSchedule();
        gRedelivering = true;
        ui_EventDeliver(m);
        gRedelivering = false;
        return 1;
      }
      return 0;
    case MSG_ID_SERVICE_OUTCOME:
      if (item == 221) {
        mmi_BacklightOnActivity();
        if (Has(m, 9) && p[8] == 0) {
          mmi_IndicateReject();
          (void)ui_ScreenOpen(dialog, 204, 0);
        } else {
          ui_HomeReturnSchedule();
        }
      }
      return 0;
    case MSG_ID_CHANNEL_SERVICE_REQUEST:
      if (item == 146 && Has(m, 17)) {
        const uint32_t state = sys_GetBe32(p + 8);
        if (state == 2 && p[12] != 0) d->answered = 1;
        if (state == 3) {
          d->answered = 1;
          if (p[16] != 0) return CloseAndPassOn(dialog, m);
        }
      }
      return 0;
    case 0x1C42:
      return CloseAndPassOn(dialog, m);
    case 0x1C74:
      if (Has(m, 10) && p[8] == 0 && p[9] == 0) {
        ui_HomeReturnSchedule();
        PostEvent(MSG_ID_INDICATOR30_OFF);
      }
      return 1;
    case 0x1C7D:
      if (mmi_HeadMatches(m) && Has(m, 16)) {
        const uint32_t status = sys_GetBe32(p + 8);
        if (item == 81 && status == 4) {
          char text[16];
          std::snprintf(text, sizeof text, "%ld", static_cast<long>(static_cast<int32_t>(sys_GetBe32(p + 12))));
          ui_GetDialogItemLabel(dialog);
          ui_SetDialogIconKind(dialog, 14);
          ui_SetDialogText(dialog, text);
        }
        Redraw(dialog);
      }
      return 0;
    case 0x1C86:
      if (item == 222 && Has(m, 13) && p[8] != 0 && p[12] == 3) {
        ui_HomeReturnSchedule();
        return 1;
      }
      return 0;
    case 0x1CA2:
      if (item == 290 && Has(m, 12) && sys_GetBe32(p + 8) == 3) CloseDialog(dialog);
      return 1;
    case 0x1CAB:
      if (d->homeOnRadioChange != 0 || In(item, kHomeOn1CAB)) ui_HomeReturnSchedule();
      return 0;
    case MSG_ID_MEASURE_ANSWER: {
      // The sub-code is the report's kind word at 12 (bytes 8..11 are the
      // address); item 219's status record is the three words from 16.
      if (!Has(m, 16)) return 0;
      const uint32_t sub = sys_GetBe32(p + 12);
      switch (sub) {
        case 0:
        case 3:
        case 9:
          return 1;
        case 13:
          if (!Has(m, 20)) return 0;
          mmi_HeadSetSlotShort(mmi_CurrentHeadIndex(), static_cast<uint16_t>(sys_GetBe32(p + 16)));
          ui_StepValueLoad();
          if (item == 215 || item == 220) ui_StepText(dialog);
          Redraw(dialog);
          return 0;
        case 14:
          if (item != 222) return 0;
          if (ui_PendingAccepts(m)) {
            Redraw(dialog);
            return 1;
          }
          ui_HomeReturnSchedule();
          return 0;
        case 28:
          if (item == 219) {
            ui_Dialog219StatusSet(p + 16, m->size - 16u);
            (void)ui_DialogScroll(dialog, 0, false);
            Redraw(dialog);
          }
          return 0;
        default:
          return 0;
      }
    }
    case UI_MSG_NETWORK_LIST:
      if (item == 215 || item == 220) {
        ui_StepText(dialog);
        Redraw(dialog);
      }
      return 0;
    case UI_EVENT_SECRET_ENTRY:
      (void)ui_SecretEntryOpen(0);
      return 1;
    case 0x1D15:
      if (item == 141 && Has(m, 9)) {
        char text[kTextFetchBytes] = {};
        const uint32_t n = m->size - 8u < sizeof text - 1 ? m->size - 8u : sizeof text - 1;
        std::memcpy(text, p + 8, n);
        ui_SetDialogIconKind(dialog, 6);
        ui_SetDialogText(dialog, text);
        d->keysLocked = 1;
      }
      ui_Dialog1D15(dialog, m);
      Redraw(dialog);
      return 1;
    case MSG_ID_ACC_ATTACH:
      // The attach report's value, 0 once the accessory's network is attached.
      if (item == 267 && Has(m, ACC_ATTACH_BYTES) && sys_GetBe32(p + ACC_ATTACH_AT_VALUE) == 0)
        return CloseAndPassOn(dialog, m);
      return 0;
    case UI_EVENT_DIALOG_TIMER:
      return OnTimer(dialog, d, m);
    case 0x8004:
      return OnRepeat(dialog, d);
    case UI_EVENT_INACTIVITY: {
      if (!ui_ScreenHasFocus(dialog)) return 0;
      if (d->handler != nullptr) {
        uint8_t out = kHomeOut;
        (void)d->handler(dialog, UI_DLG_EVENT_RETURN_HOME, &out);
        if (out == 0) return 1;
        ui_HomeReturnSchedule();
        return 1;
      }
      return In(item, kKeepOnReturnHome) ? 1 : 0;
    }
    case 0x800E:
      if (item == 80) return CloseAndPassOn(dialog, m);
      return 0;
    case 0x8014:
      if (item == 290) return CloseAndPassOn(dialog, m);
      return 0;
    case UI_EVENT_ICON_PAGE:
      ui_DialogIconPageNext(dialog);
      return 0;
    case 0x8021:
      if (d->channelOnRefresh != 0 || In(item, kChannelOn8021)) ui_ChannelRequestFlag(1);
      if (IsStandardPopup(d) && In(d->textId, kHomeTexts8021)) {
        d->homeOnClose = 1;
        return 1;
      }
      return item == 376 || item == 72 ? 1 : 0;
    case UI_EVENT_ENGINE2:
      if (Has(m, UI_EVENT_ENGINE2_AT_RESULT + 1) && sys_GetBe32(p + UI_EVENT_ENGINE2_AT_ITEM) == item) {
        const uint8_t result = p[UI_EVENT_ENGINE2_AT_RESULT];
        if (result == 0 && ui_ScreenHasFocus(dialog)) return CloseAndPassOn(dialog, m);
        ui_DialogCloseOrMark(dialog);
        return result;
      }
      return 0;
    case UI_MSG_POPUP:
      return OnPopup(dialog, d, ui_PopupOf(m));
    case MSG_ID_REFRESH:
      Redraw(dialog);
      return 0;
    case MSG_ID_INDICATOR30_ON:
    case MSG_ID_INDICATOR30_OFF:
      if (Has(m, MSG_EVENT_AT_VALUE + 1)) {
        if (m->id == MSG_ID_INDICATOR30_ON) {
          mmi_IndicatorOn(30, p[8]);
        } else {
          mmi_IndicatorOff(30, p[8]);
        }
      }
      return 0;
    case UI_MSG_GRID_RESULT:
      if (ui_PositionGridMessage(item, m)) ui_PosPageDraw(dialog);
      return 1;
    case 0x1CFB:
      if (item != 273 || !Has(m, 16)) return 0;
      if (sys_GetBe32(p + 12) == 1) {
        ui_PositionFromReport(m);
        ui_PosPageDraw(dialog);
      } else if (sys_GetBe32(p + 12) == 2) {
        ui_DialogCloseOrMark(dialog);
        ui_ShowPopupText(445);
      }
      return 1;
    case 0x1CFE:
      if (!IsPositionScreen(item) || !Has(m, 16)) return 0;
      if (sys_GetBe32(p + 12) == 2) {
        uint8_t record[92];
        mmi_LocationGet(record);
        ui_PositionFromAnswer(record);
        mmi_RefreshTimerStart();  // the home screen draws the channel from the head's record
        ui_PosPageDraw(dialog);
      }
      return 1;
    case 0x1C75:
      if (item == 74) {
        // The reply turns the waiting screen into the position screen.
        QwWindow* parent = dialog->parent;
        CloseDialog(dialog);
        QwWindow* shown = ui_ScreenOpen(parent, 75, 0);
        PostEvent(MSG_ID_INDICATOR30_ON);
        ui_PositionFromReply(m);
        if (shown != nullptr) ui_PosPageDraw(shown);
        return 1;
      }
      if (item != 75) return 0;
      ui_PositionFromReply(m);
      ui_PosPageDraw(dialog);
      return 1;
    case 0x8052:
      return 1;
    case UI_EVENT_SCREEN_REFRESH: {
      if (!IsStandardPopup(d) || d->textId != 576 || dialog->parent == nullptr) return 0;
      d->homeOnClose = 1;
      QwWindow* parent = dialog->parent;
      const bool consumed = parent->childCount >= 2;
      for (QwWindow* c = parent->firstChild; c != nullptr;) {
        QwWindow* next = c->nextSibling;
        if (c != dialog && ui_ScreenRecord(c) != nullptr) Qw_WindowDestroy(c);
        c = next;
      }
      return consumed ? 1 : 0;
    }
    case 0x805A:
      if (IsStandardPopup(d) && (d->textId == 545 || d->textId == 546 || d->textId == 71))
        return CloseAndPassOn(dialog, m);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

int ui_DialogEvent(QwEvent* event) {
  if (event == nullptr) return 0;
  QwWindow* dialog = event->window;
  DialogRecord* d = Rec(dialog);
  if (d == nullptr) return 0;
  if (event->type == QW_EVENT_ENGINE) {
    const auto* m = reinterpret_cast<const TaskMessage*>(event->arg1);
    if (m != nullptr && (m->id == MSG_ID_MEASURE_ANSWER || m->id == 0x1CE8 || m->id == 0x1C7A)) gEv.reportsSeen++;
  }
  if (d->screen.handler != nullptr && event->type == QW_EVENT_ENGINE) {
    if (d->screen.handler(dialog, static_cast<uint32_t>(event->type), event->arg1, 0) != 0)
      return 1;
  }
  switch (event->type) {
    case QW_EVENT_KEY_DOWN:
      return OnKey(event, dialog, d);
    case QW_EVENT_MESSAGE:
      if (event->arg1 == 1 && !In(d->screen.item, kStayOnBroadcast)) Qw_WindowDestroy(dialog);
      return 0;
    case QW_EVENT_FOCUS_IN:
      OnFocus(dialog, d);
      return 0;
    case QW_EVENT_FOCUS_OUT:
      ui_DialogTimerDelete();
      return 0;
    case QW_EVENT_DESTROYED:
      OnClosing(dialog, d);
      return 0;
    case QW_EVENT_ENGINE:
      return OnMessage(dialog, d, reinterpret_cast<const TaskMessage*>(event->arg1)) != 0 ? 1 : 0;
    default:
      return 0;
  }
}

void ui_DialogDismiss(DialogRecord* record, QwWindow* dialog) {
  if (record == nullptr) return;
  if (record->closeHook != nullptr) {
    CloseViaHook(dialog, record);
    return;
  }
  if (record->homeOnClose != 0) {
    ui_HomeReturnSchedule();
    return;
  }
  const uint32_t parentItem = ui_ScreenItemOf(dialog->parent);
  for (const Pair& pair : kDismissHomePairs) {
    if (pair.text == record->textId && pair.parent == parentItem) {
      ui_HomeReturnSchedule();
      return;
    }
  }
  if (In(record->textId, kDismissHomeTexts)) {
    ui_HomeReturnSchedule();
    return;
  }
  if (record->textId == 287) return;
  CloseDialog(dialog);
}

void ui_DialogConfirm(QwWindow* dialog, DialogRecord* d) {
  const bool label = ui_ScreenLabel2Set(dialog);
  if (d->handler != nullptr) {
    (void)ui_DialogHandlerCall(dialog, UI_DLG_EVENT_RIGHT, nullptr, label ? 1 : 0);
    return;
  }
  switch (d->screen.item) {
    case 71:
      if (mmi_ModeFlag()) mmi_PostPersRequest1C64(mmi_StartKind(), 0);
      break;
    case 84:
      // Closed first: the editor then opens on the dialog's parent and
      // takes the focus.
      if (label) {
        CloseDialog(dialog);
        ui_Item84Apply(7);
      }
      return;
    case 146:
      mmi_PostPersRequest1C4D(static_cast<uint16_t>(d->screen.selection), d->requestId, 1);
      d->answered = 1;
      mmi_IndicateAccept();
      return;
    case UI_ITEM_PROMPT:
      ui_PromptAnswerYes(dialog);
      CloseDialog(dialog);
      return;
    case 189:
      mmi_PostPersRequest1CBE(1);
      break;
    case 191:
      mmi_PostPersRequest1CBE(7);
      mmi_IndicateAccept();
      return;
    case 192:
      mmi_PostPersRequest1CBE(2);
      mmi_IndicateAccept();
      return;
    case 195:
      mmi_PostPersRequest1CBE(0);
      (void)ui_ShowPopupText(374);
      CloseDialog(dialog);
      return;
    case 199:
      // The message notice: home, and the newest unread message asked of
      // the stored message list (its view report opens the message).
      ui_HomeReturnSchedule();
      ui_MessageListUpdate(5, 0);
      return;
    case 205:
      if (mmi_CallActive()) {
        (void)ui_ShowPopupText(383);
        mmi_IndicateAccept();
      }
      return;
    case 215:
    case 220:
      ui_StepRequest(0);
      if (gEv.valueShown != 0) {
        gEv.valueShown = 0;
      } else {
        ui_StepValueLoad();
      }
      ui_StepText(dialog);
      Redraw(dialog);
      return;
    case 222:
      ui_StepRequest(5);
      ui_HomeReturnSchedule();
      return;
    case 227:
    case 228:
      Tone(label);
      return;
    case 267:
      ui_AnswerRequest1D2A(1);
      CloseDialog(dialog);
      (void)ui_ShowPopupText(470);
      return;
    case 379:
      // The reminder's question follows it.
      (void)ui_Dialog377Open(dialog, d);
      mmi_IndicateAccept();
      return;
    default:
      break;
  }
  if (label) {
    CloseDialog(dialog);
    mmi_IndicateAccept();
  } else {
    mmi_IndicateReject();
  }
}

bool ui_DialogItemRedrawsHome(uint32_t item) { return In(item, kRedrawsHome); }

bool ui_DialogKeyPassesOn(const DialogRecord* record, const ScreenRecord* parent, uint32_t key) {
  if (record == nullptr || parent == nullptr || (key != kKeyUp && key != kKeyDown)) return false;
  if (!IsStandardPopup(record)) return false;
  const uint32_t t = record->textId;
  if (t != 71 && t != 545 && t != 299) return false;
  return parent->kind == 1 && parent->selection >= 6 && parent->selection <= 8;
}

uint32_t ui_StdDialogHandler(QwWindow* dialog, uint32_t event, uint8_t* out, bool goHome) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return 0;
  switch (event) {
    case UI_DLG_EVENT_INIT:
      // A dialog without a second label answers with the left key alone:
      // it gets label 4.
      if (!ui_ScreenLabel2Set(dialog)) ui_ScreenSetLabel1(dialog, 4);
      if (d->popup != nullptr && d->popup->formatArgs != 0) {
        d->textId = d->popup->textId;
        ui_SetDialogTextFormat(dialog, d->popup->textId, d->popup->args[0], d->popup->args[1], d->popup->args[2]);
      } else {
        ui_SetDialogTextId(dialog, d->popup != nullptr ? d->popup->textId : d->textId, d->iconKind);
      }
      return UI_DLG_CODE_SILENT;
    case UI_DLG_EVENT_LEFT:
      if (out != nullptr) *out = goHome ? kHomeOut : 1;
      return UI_DLG_CODE_ACCEPT;
    case UI_DLG_EVENT_TIMER:
      if (out != nullptr) *out = goHome ? kHomeOut : 1;
      return UI_DLG_CODE_SILENT;
    default:
      return 0;
  }
}

namespace {
uint32_t StdTimed(QwWindow* dialog, uint32_t event, uint8_t* out, uint32_t kind, bool goHome) {
  if (event == UI_DLG_EVENT_INIT) ui_SetDialogTimed(dialog, kind, UI_POPUP_DEFAULT_MS);
  return ui_StdDialogHandler(dialog, event, out, goHome);
}
}  // namespace

uint32_t ui_StdDialogTimed(QwWindow* dialog, uint32_t event, uint8_t* out) {
  return StdTimed(dialog, event, out, 2, false);
}
uint32_t ui_StdDialogTimedWarn(QwWindow* dialog, uint32_t event, uint8_t* out) {
  return StdTimed(dialog, event, out, 4, false);
}
uint32_t ui_StdDialogTimedHome(QwWindow* dialog, uint32_t event, uint8_t* out) {
  return StdTimed(dialog, event, out, 2, true);
}

void ui_StepStart(uint32_t direction) {
  gEv.valueShown = 1;
  gEv.stepDirection = static_cast<uint8_t>(direction);
  mmi_IndicateAccept();
  SwTimer* t = sys_TimerEnsureFn(&gEv.stepTimer, StepFired);
  if (!sys_TimerActive(t)) sys_TimerStart(t, UI_STEP_MS);
}

void ui_StepSend() { ui_StepRequest(gEv.stepDirection != 0 ? 2 : 3); }
void ui_StepRequest(uint32_t value) { PostValueRequest(UI_REQ_STEP, value); }
bool ui_StepValueShown() { return gEv.valueShown != 0; }

void ui_StepValueLoad() {
  const uint16_t value = mmi_HeadSlotShort(mmi_CurrentHeadIndex());
  if (value == 0) return;
  gEv.valueLast = value;
  gEv.valueShown = 1;
}

uint16_t ui_StepValueLast() { return gEv.valueLast; }

void ui_StepValueForget() {
  gEv.valueShown = 0;
  gEv.valueLast = UI_STEP_VALUE_NONE;
}

bool ui_PendingAccepts(const TaskMessage* m) {
  if (m == nullptr || m->size < UI_PROGRESS_REPORT_BYTES) return false;
  const uint32_t value = sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 16);
  if (value > UI_PROGRESS_MAX) return false;
  gEv.progress = static_cast<uint8_t>(value);
  return true;
}

uint32_t ui_StepProgress() { return gEv.progress; }

void ui_StepText(QwWindow* dialog) { (void)ui_NetworkListFill(dialog, 0); }
void ui_AnswerRequest1D2A(uint32_t value) { PostValueRequest(UI_REQ_ANSWER, value); }
uint32_t ui_DeferredPopupCount() { return gEv.deferredCount; }
uint32_t ui_DialogReportsSeen() { return gEv.reportsSeen; }

void ui_DialogEventsReset() {
  if (gEv.stepTimer != nullptr) sys_TimerDelete(&gEv.stepTimer);
  gEv = EventsState{};
}

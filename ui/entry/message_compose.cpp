#include "ui/entry/message_compose.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/entry_calls.h"
#include "mmi/engine/indication_map.h"
#include "mmi/engine/operation_modes.h"
#include "mmi/engine/preview.h"
#include "mmi/heads/call_alerts.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/popups.h"
#include "ui/entry/text_editor.h"
#include "ui/entry/text_view.h"
#include "ui/framework/screens.h"
#include "ui/lists/key_repeat.h"
#include "ui/menus/choice_builders.h"
#include "ui/position/position_display.h"

namespace {

constexpr uint32_t kLabelBack = 1;
constexpr uint32_t kLabelDelete = 4;
constexpr uint32_t kLabelSend = 20;
constexpr uint32_t kLabelOk = 24;
constexpr uint32_t kLabelSelect = 16;
constexpr uint32_t kLabelHide = 66;
constexpr uint32_t kTextSending = 90;
constexpr uint32_t kTextSentUnit = 934;
constexpr uint32_t kTextNoReplyText = 358;
constexpr uint32_t kPopupDelivered = 158;
constexpr uint32_t kPopupForwarded = 874;
constexpr uint32_t kPopupFailed = 870;
constexpr uint32_t kPopupRefused = 132;
constexpr uint32_t kPopupBusy = 883;
constexpr uint32_t kPopupNoService = 688;
constexpr uint32_t kPopupInvalidUnit = 331;
constexpr uint32_t kPopupNoMessages = 534;
constexpr uint32_t kPopupNoView = 691;
constexpr uint32_t kPopupCallActive = 383;
constexpr uint32_t kItemCurrentPage = 160;
constexpr uint32_t kItemReplyCompose = 10;
constexpr uint32_t kItemMessageList = 156;
constexpr uint32_t kItemReplyList = 414;
constexpr uint32_t kItemListView = 415;
constexpr uint32_t kOptionStatus = 5;
constexpr uint32_t kOptionStatusOnly = 6;
constexpr uint32_t kOptionReply = 7;
constexpr uint32_t kOptionForward = 8;
constexpr uint32_t kOptionDefault = 2;
constexpr uint32_t kCodeReply = 1;
constexpr uint32_t kCodeTypedUnit = 3;
constexpr uint32_t kCodeGroup = 4;
constexpr uint32_t kDestChoiceTemplate = 118;
constexpr uint32_t kDestChoiceTitle = 238;
constexpr uint32_t kOptionsTemplate = 358;
constexpr uint32_t kOptionsTitle = 61;
constexpr uint32_t kEngineConditionQuiet = 13;
constexpr uint32_t kCapabilityMessageList = 128;

struct PendingMessage {
  char text[UI_PENDING_TEXT_CHARS + 1];
  char unitAddress[UI_ADDRESS_CHARS + 2];
  char groupAddress[UI_ADDRESS_CHARS + 2];
  uint8_t kept;
};

// What the sending dialog follows: the request code of the last send, the
// service's reply to it, and the last request kept for a resend.
struct SendState {
  uint32_t kind;
  uint8_t reply[UI_MESSAGE_REPLY_BYTES];
  char resultText[46];
  uint8_t request[UI_MESSAGE_REQUEST_BYTES];
  uint8_t hasRequest;
};

PendingMessage gPending;
SendState gSend;

// The digits of an address text as a number; false for anything else or a
// value above 32 bits.
bool ParseAddress(const char* text, uint32_t* value) {
  if (text == nullptr || text[0] == '\0') return false;
  uint64_t v = 0;
  for (const char* p = text; *p != '\0'; p++) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > 0xFFFFFFFFu) return false;
  }
  *value = static_cast<uint32_t>(v);
  return true;
}

void KeepPending(const char* text) {
  std::snprintf(gPending.text, sizeof gPending.text, "%s", text != nullptr ? text : "");
}

// The kept request (from its kind word on) sent again as a new message.
void Resend() {
  uint8_t* p = mmi_RequestBuild(UI_MESSAGE_SEND_BYTES);
  std::memcpy(p + 4, gSend.request, sizeof gSend.request);
  mmi_RequestSend(UI_MSG_MESSAGE_SEND, p);
}

// The open message view (item 124) and its record, null when none.
const MessageDisplayRecord* ViewRecord(QwWindow* screen) {
  QwWindow* view = screen;
  if (ui_ScreenItemOf(view) != UI_ITEM_MESSAGE_VIEW) view = ui_ScreenFindDepth(UI_ITEM_MESSAGE_VIEW, nullptr);
  return view != nullptr ? static_cast<const MessageDisplayRecord*>(ui_ScreenUserData(view)) : nullptr;
}

// Both close or keep the list themselves: the list stays as they leave it.
uint32_t DestinationSelected(QwWindow* list, uint32_t value) {
  ui_MessageDestinationChoice(list, value);
  return 2;
}
uint32_t OptionSelected(QwWindow* list, uint32_t value) {
  ui_MessageOptionAction(list, value);
  return 2;
}

// The popup of a result, with the delivered dialog's handler; its text is
// formatted with the reply's alias and value texts.
void ResultPopup(uint32_t textId) {
  char alias[UI_POPUP_ARG_BYTES] = {};
  char value[UI_POPUP_ARG_BYTES] = {};
  const uint32_t aliasLen = gSend.reply[0] < 45 ? gSend.reply[0] : 45;
  std::snprintf(alias, sizeof alias, "%.*s", static_cast<int>(aliasLen), reinterpret_cast<const char*>(gSend.reply + 1));
  const uint32_t valueLen = gSend.reply[52] < 35 ? gSend.reply[52] : 35;
  std::snprintf(value, sizeof value, "%.*s", static_cast<int>(valueLen), reinterpret_cast<const char*>(gSend.reply + 53));
  const char* args[UI_POPUP_ARGS] = {alias, value, gSend.resultText};
  (void)ui_PopupPost(UI_ITEM_POPUP_HANDLER, 1, 1, textId, args, 0, 0, nullptr, ui_MessageSentHandler);
}

}  // namespace

void ui_MessageRequestEncode(const MessageSendRequest& request, uint8_t* out) {
  if (out == nullptr) return;
  ChannelQuery q;
  q.channel = request.channel;
  q.kind = request.code;
  q.value = request.value;
  q.text = request.text;
  q.destination = request.destination;
  msg_ChannelQueryPut(out, q);
}

QwWindow* ui_MessageCompose(uint32_t kind, uint32_t option, uint32_t item, uint32_t titleId) {
  char text[UI_PENDING_TEXT_CHARS + 1] = "";
  bool kept = false;
  if (kind == 1) {
    (void)mmi_UserTextLoad(text, sizeof text);
  } else if ((kind == 2 || kind == 3) && gPending.kept != 0) {
    std::snprintf(text, sizeof text, "%s", gPending.text);
    gPending.kept = 0;
    kept = true;
  }
  QwWindow* editor = ui_TextEditCreate(nullptr, option);
  if (editor == nullptr) return nullptr;
  ui_ScreenRecord(editor)->item = item;
  if (kept) ui_TextEditSetSelection(editor, kLabelBack, kLabelOk, kLabelSelect);
  ui_TextEditOpen(editor, titleId, nullptr, text, mmi_MessageMaxLength(), kLabelBack, kLabelSend,
                  ui_MessageComposeHandler);
  return editor;
}

QwWindow* ui_MessageComposeItem(uint32_t item) {
  const uint32_t kind = item == 161 || item == 356 ? 1 : 0;
  const uint32_t option = item == 356 || item == 357 ? kOptionStatus : kOptionDefault;
  return ui_MessageCompose(kind, option, item, 0);
}

QwWindow* ui_MessageEditPending(uint32_t item, const char* text, uint32_t option, uint32_t titleId) {
  KeepPending(text);
  gPending.kept = 1;
  return ui_MessageCompose(2, option, item, titleId);
}

QwWindow* ui_MessageEditCurrent() {
  char page[UI_PENDING_TEXT_CHARS + 1];
  ui_PosPageText(page, sizeof page);
  return ui_MessageEditPending(kItemCurrentPage, page, kOptionDefault, 0);
}

void ui_MessagePendingCopy(char* out, uint32_t size) {
  if (out != nullptr && size > 0) std::snprintf(out, size, "%s", gPending.text);
}

uint32_t ui_MessageComposeHandler(QwWindow* screen, const char* text, uint8_t, uint8_t selectionMode, uint8_t,
                                  uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_EDIT_EV_LEFT:
      *out = 1;
      return UI_EDIT_CODE_SILENT;
    case UI_EDIT_EV_RIGHT:
    case UI_EDIT_EV_HOME: {
      const bool forbidden = mmi_HeadKind(mmi_CurrentHeadIndex()) > 2;
      KeepPending(text);
      const uint32_t value = ui_TextEditValue(screen);
      if (value == kOptionStatus || value == kOptionStatusOnly) {
        // Status texts have no sender on this radio: the path is logged.
        log_Error(UI_LOG_COMPOSE_STATUS, HAL_HERE(), value, 0);
        return UI_EDIT_CODE_SILENT;
      }
      if (value == kOptionReply || value == kOptionForward) {
        ui_MessageReplySend(value);
        return UI_EDIT_CODE_SILENT;
      }
      if (forbidden) return UI_EDIT_CODE_SILENT;
      if (selectionMode != 0) {
        ui_MessageSendTo(mmi_CurrentChannel(), value);
        return UI_EDIT_CODE_SILENT;
      }
      ChoiceListTemplate t;
      ui_ChoiceTemplateInit(&t, kDestChoiceTemplate, kDestChoiceTitle, DestinationSelected);
      ui_ChoiceTemplateAddOptionId(&t, 75, 871);
      ui_ChoiceTemplateAddOptionId(&t, 76, 872);
      ui_ChoiceTemplateAddOptionId(&t, 77, 873);
      (void)ui_ChoiceTemplateOpen(&t, 0);
      return UI_EDIT_CODE_SILENT;
    }
    case UI_EDIT_EV_INSERT: {
      const TextEditRecord* t = ui_TextEditRecord(screen);
      if (t != nullptr && t->inserting == '*') {
        ui_KeyRepeatStop();
        return UI_EDIT_CODE_REFUSE;
      }
      return UI_EDIT_CODE_SILENT;
    }
    case UI_EDIT_EV_CLOSING:
      KeepPending(text);
      gPending.kept = 1;
      mmi_UserTextSave(gPending.text);
      return UI_EDIT_CODE_SILENT;
    case UI_EDIT_EV_CALL_STATE:
      ui_TextEditSetMax(screen, mmi_MessageMaxLength());
      if (mmi_MessageAllowed()) return UI_EDIT_CODE_SILENT;
      (void)ui_ShowPopupText(kPopupNoMessages);
      return UI_EDIT_CODE_REFUSE_SILENT;
    default:
      return UI_EDIT_CODE_SILENT;
  }
}

void ui_MessageDestinationChoice(QwWindow* list, uint32_t option) {
  // The editor the choice was opened over: the list's parent, or the focus
  // when the choice is answered without a list screen.
  QwWindow* editor = list != nullptr ? list->parent : ui_FocusWindow();
  if (ui_TextEditRecord(editor) == nullptr) editor = nullptr;
  switch (option) {
    case 76:
      ui_HomeReturnSchedule();
      return;
    case 77:
      // As event 0x8055 with its flag clear: the editor's text emptied.
      if (editor != nullptr) ui_TextEditSetText(editor, "");
      if (list != nullptr) (void)ui_ScreenCloseLevels(list, 1);
      return;
    case 75:
      ui_MessageSendTo(mmi_CurrentChannel(), editor != nullptr ? ui_TextEditValue(editor) : kOptionDefault);
      return;
    default:
      log_Error(UI_LOG_COMPOSE_OPTION, HAL_HERE(), option, 0);
      mmi_IndicateReject();
      if (list != nullptr) (void)ui_ScreenCloseLevels(list, 1);
      return;
  }
}

void ui_MessageSendTo(uint16_t channel, uint32_t kind) {
  if (kind == 5 || kind == 6) {
    log_Error(UI_LOG_COMPOSE_DEST, HAL_HERE(), kind, 0);
    mmi_IndicateReject();
    return;
  }
  if (kind == kOptionReply || kind == kOptionForward) {
    ui_MessageReplySend(kind);
    return;
  }
  // The destination is the one the user types.
  (void)channel;
  (void)ui_AddressEntryOpen();
}

void ui_MessageReplySend(uint32_t kind) {
  const MessageDisplayRecord* r = ViewRecord(nullptr);
  if (r == nullptr) {
    log_Error(UI_LOG_COMPOSE_NO_VIEW, HAL_HERE(), kind, 0);
    (void)ui_ShowPopupText(kPopupNoView);
    return;
  }
  if (kind == kOptionReply) {
    char dest[UI_MESSAGE_DEST_CHARS];
    std::snprintf(dest, sizeof dest, "%u", static_cast<unsigned>(r->sender.id));
    ui_MessageSend(mmi_CurrentChannel(), kCodeReply, r->sender.id, dest);
    return;
  }
  // A forward goes where the user types.
  (void)ui_AddressEntryOpen();
}

QwWindow* ui_AddressEntryOpen() {
  QwWindow* editor = ui_TextEditCreate(nullptr, 0);
  if (editor == nullptr) return nullptr;
  ui_ScreenRecord(editor)->item = UI_ITEM_ADDRESS_ENTRY;
  if (mmi_CallIsUnit()) {
    // A unit address: digits only, up to 8 of them (0xFFFCDF is 16776415).
    ui_TextEditSetInputType(editor, 0);
    ui_TextEditSetOptionA(editor, 0);
    ui_TextEditOpen(editor, 0, nullptr, gPending.unitAddress, UI_ADDRESS_CHARS, kLabelBack, kLabelOk,
                    ui_UnitAddressHandler);
  } else {
    ui_TextEditSetCaseMode(editor, 4);
    ui_TextEditOpen(editor, 0, nullptr, gPending.groupAddress, UI_ADDRESS_CHARS, kLabelBack, kLabelOk,
                    ui_GroupAddressHandler);
  }
  return editor;
}

uint32_t ui_UnitAddressHandler(QwWindow*, const char* text, uint8_t, uint8_t, uint8_t, uint32_t event,
                               uint8_t* out) {
  switch (event) {
    case UI_EDIT_EV_LEFT:
      *out = 1;
      return UI_EDIT_CODE_SILENT;
    case UI_EDIT_EV_RIGHT:
    case UI_EDIT_EV_HOME: {
      uint32_t unit = 0;
      if (!ParseAddress(text, &unit) || unit == mmi_OwnUnitId() || unit > UI_UNIT_ADDRESS_LAST) {
        (void)ui_ShowPopupText(kPopupInvalidUnit);
        return UI_EDIT_CODE_REFUSE_SILENT;
      }
      std::snprintf(gPending.unitAddress, sizeof gPending.unitAddress, "%s", text);
      ui_MessageSend(mmi_CurrentChannel(), kCodeTypedUnit, unit, text);
      return UI_EDIT_CODE_SILENT;
    }
    default:
      return UI_EDIT_CODE_SILENT;
  }
}

uint32_t ui_GroupAddressHandler(QwWindow*, const char* text, uint8_t, uint8_t, uint8_t, uint32_t event,
                                uint8_t* out) {
  switch (event) {
    case UI_EDIT_EV_LEFT:
      *out = 1;
      return UI_EDIT_CODE_SILENT;
    case UI_EDIT_EV_RIGHT:
    case UI_EDIT_EV_HOME: {
      uint32_t group = 0;
      if (!ParseAddress(text, &group)) return UI_EDIT_CODE_REFUSE;
      std::snprintf(gPending.groupAddress, sizeof gPending.groupAddress, "%s", text);
      ui_MessageSendGroup(text);
      return UI_EDIT_CODE_SILENT;
    }
    case UI_EDIT_EV_CASE:
      return UI_EDIT_CODE_REFUSE_SILENT;
    default:
      return UI_EDIT_CODE_SILENT;
  }
}

void ui_MessageSendGroup(const char* text) {
  uint32_t group = 0;
  if (!ParseAddress(text, &group)) return;
  ui_MessageSend(mmi_CurrentChannel(), kCodeGroup, group, text);
}

namespace {

// The text cut to the field, always terminated.
void CutCopy(char* out, size_t size, const char* text) {
  const size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

void ui_MessageSend(uint16_t channel, uint32_t code, uint32_t value, const char* destination) {
  MessageSendRequest r{};
  r.channel = channel;
  r.code = code;
  r.value = value;
  // Both texts are cut to their fields.
  CutCopy(r.text, sizeof r.text, gPending.text);
  CutCopy(r.destination, sizeof r.destination, destination != nullptr ? destination : "");
  ui_MessageSendPost(r);
}

void ui_MessageSendPost(const MessageSendRequest& request) {
  uint8_t* p = mmi_RequestBuild(UI_MESSAGE_SEND_BYTES);
  ui_MessageRequestEncode(request, p);
  std::memcpy(gSend.request, p + 4, sizeof gSend.request);
  gSend.hasRequest = 1;
  gSend.kind = request.code;
  std::memset(gSend.reply, 0, sizeof gSend.reply);
  gSend.resultText[0] = '\0';
  mmi_RequestSend(UI_MSG_MESSAGE_SEND, p);
  if (mmi_HeadKind(mmi_CurrentHeadIndex()) > 2) return;
  (void)ui_ShowPopupWithHandler(kTextSending, ui_MessageSendingHandler);
}

uint32_t ui_MessageSendingHandler(QwWindow* dialog, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_INIT:
      ui_ScreenRecord(dialog)->item = UI_ITEM_MESSAGE_SENDING;
      ui_ScreenSetLabel2(dialog, 0);
      ui_SetDialogTextId(dialog, kTextSending, 0);
      if (mmi_CallActive()) {
        ui_SetDialogTimed(dialog, 0, UI_SENDING_CALL_MS);
      } else {
        ui_SetDialogTimed(dialog, 0, UI_SENDING_MS);
        ui_ScreenSetLabel2(dialog, kLabelHide);
      }
      return 0;
    case UI_DLG_EVENT_RIGHT:
      if (gSend.hasRequest == 0) {
        log_Error(UI_LOG_COMPOSE_NO_REQUEST, HAL_HERE(), 0, 0);
        return UI_DLG_CODE_REJECT;
      }
      Resend();
      return UI_DLG_CODE_ACCEPT;
    case UI_DLG_EVENT_LEFT:
    case UI_DLG_EVENT_TIMER:
      *out = 255;
      return 0;
    case UI_DLG_EVENT_CLOSING:
      gSend.hasRequest = 0;
      std::memset(gSend.request, 0, sizeof gSend.request);
      return 0;
    default:
      return UI_DLG_CODE_NOT_HANDLED;
  }
}

// 0x1C48 (pers/core/service_result.h): status, result, sub-code (detail),
// then from 28 the reply (alias length and text, value, value text length
// and text).
int ui_MessageSendingEvent(QwWindow* dialog, const TaskMessage* m) {
  if (dialog == nullptr || m == nullptr) return -1;
  if (m->id == 0x1C13) {
    ui_InactivityTimerStart(0);
    return 0;
  }
  if (m->id != UI_MSG_MESSAGE_RESULT) return -1;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  if (m->size < PERS_SERVICE_RESULT_AT_DETAIL + 4) {
    log_Error(UI_LOG_COMPOSE_SHORT, HAL_HERE(), m->id, m->size);
    return 1;
  }
  const PersServiceResult r = pers_ServiceResultGet(p);
  if (r.status != 1) return 0;
  const uint32_t result = r.result;
  const uint32_t sub = r.detail;
  switch (result) {
    case 1: {
      if (m->size < PERS_SERVICE_RESULT_AT_ALIAS_LENGTH + UI_MESSAGE_REPLY_BYTES) {
        log_Error(UI_LOG_COMPOSE_SHORT, HAL_HERE(), m->id, m->size);
        return 1;
      }
      std::memcpy(gSend.reply, p + PERS_SERVICE_RESULT_AT_ALIAS_LENGTH, sizeof gSend.reply);
      const uint32_t len = gSend.reply[0] < 45 ? gSend.reply[0] : 45;
      std::snprintf(gSend.resultText, sizeof gSend.resultText, "%.*s", static_cast<int>(len),
                    reinterpret_cast<const char*>(gSend.reply + 1));
      if (gSend.kind == kCodeTypedUnit) {
        ui_SetDialogTextId(dialog, kTextSentUnit, 0);
      } else if (gSend.resultText[0] != '\0') {
        ui_SetDialogTextJoined(dialog, kTextSending, " ", gSend.resultText, 0);
      } else {
        char none[46];
        (void)ui_TextGet(kTextNoReplyText, none, sizeof none);
        ui_SetDialogTextJoined(dialog, kTextSending, " ", none, 0);
      }
      ui_WindowInvalidate(dialog);
      return 1;
    }
    case 3:
      mmi_IndicateAccept();
      ResultPopup(kPopupDelivered);
      return 1;
    case 4:
      mmi_Indicate80Fwd();
      ResultPopup(kPopupForwarded);
      return 1;
    case 5:
      switch (sub) {
        case 0:
          log_Error(UI_LOG_COMPOSE_RESULT, HAL_HERE(), result, sub);
          break;
        case 1:
          mmi_Indicate81();
          (void)ui_ShowPopupText(kPopupFailed);
          break;
        case 4:
        case 5:
          mmi_IndicateReject();
          (void)ui_ShowPopupText(kPopupRefused);
          break;
        case 8:
          mmi_AlertEnd();
          (void)ui_ShowPopupText(kPopupBusy);
          break;
        case 10:
          mmi_AlertEnd();
          (void)ui_ShowPopupText(kPopupNoService);
          break;
        default:
          mmi_AlertEnd();
          (void)ui_ShowPopupText(kPopupFailed);
          break;
      }
      return 1;
    default:
      log_Error(UI_LOG_COMPOSE_RESULT, HAL_HERE(), result, sub);
      ui_WindowInvalidate(dialog);
      return 1;
  }
}

uint32_t ui_MessageSentHandler(QwWindow* dialog, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_INIT: {
      ui_SetDialogTimed(dialog, 2, UI_SENT_MS);
      if (mmi_Condition() != static_cast<int32_t>(kEngineConditionQuiet)) ui_ScreenSetLabel1(dialog, kLabelDelete);
      const DialogRecord* d = ui_GetDialogRecord(dialog);
      const PopupRequest* r = d != nullptr ? d->popup : nullptr;
      if (r != nullptr && r->formatArgs != 0) {
        ui_SetDialogTextFormat(dialog, r->textId, r->args[0], r->args[1], r->args[2]);
      } else if (r != nullptr) {
        ui_SetDialogTextId(dialog, r->textId, 2);
      }
      return 0;
    }
    case UI_DLG_EVENT_LEFT:
    case UI_DLG_EVENT_TIMER: {
      // Back down to the message list or the message, else home.
      uint32_t depth = 0;
      if (ui_ScreenFindDepth(kItemListView, &depth) != nullptr ||
          ui_ScreenFindDepth(UI_ITEM_MESSAGE_VIEW, &depth) != nullptr) {
        *out = static_cast<uint8_t>(depth < 255 ? depth : 254);
      } else {
        *out = 255;
      }
      return event == UI_DLG_EVENT_LEFT ? static_cast<uint32_t>(UI_DLG_CODE_ACCEPT) : 0u;
    }
    default:
      return UI_DLG_CODE_NOT_HANDLED;
  }
}

QwWindow* ui_MessageComposeOpen(QwWindow*, uint32_t item, uint32_t, uint32_t) { return ui_MessageComposeItem(item); }

void ui_MessageListUpdate(uint32_t request, uint16_t id) {
  if (request == 0) {
    // A new message: the open list screens show it at their next refresh.
    if (QwWindow* list = ui_ScreenFindDepth(kItemListView, nullptr)) ui_WindowInvalidate(list);
    if (QwWindow* list = ui_ScreenFindDepth(kItemMessageList, nullptr)) ui_WindowInvalidate(list);
    return;
  }
  // On the received list (0).
  uint8_t* p = mmi_RequestBuild(MESSAGE_LIST_REQUEST_BYTES);
  msg_MessageListRequestPut(p, {request, 0, id});
  mmi_RequestSend(MSG_ID_MESSAGE_LIST_REQUEST, p);
}

void ui_MessageListOpen(uint32_t kind) {
  (void)ui_ScreenOpen(nullptr, kind == kOptionReply || kind == kOptionForward ? kItemReplyList : kItemMessageList, 0);
}

void ui_MessageOptions(QwWindow* screen, uint32_t kind) {
  const bool send = mmi_MessageAllowed();
  const bool list = mmi_ChannelHasCapability(kCapabilityMessageList);
  const bool userText = ui_UserTextPresent();
  if (kind == kOptionReply || kind == kOptionForward) {
    if (!send) {
      if (list) ui_MessageListOpen(kind);
      return;
    }
    if (!list && !userText) {
      (void)ui_MessageCompose(0, kind, kItemReplyCompose, 0);
      return;
    }
  }
  ChoiceListTemplate t;
  ui_ChoiceTemplateInit(&t, kOptionsTemplate, kOptionsTitle, OptionSelected);
  if (send && userText) ui_ChoiceTemplateAddOptionId(&t, 51, 717);
  if (send) ui_ChoiceTemplateAddOptionId(&t, 52, 718);
  if (list) ui_ChoiceTemplateAddOptionId(&t, 50, 716);
  ui_ChoiceTemplateAddOptionId(&t, 97, 988);
  // The view's own options: reply and forward when the sender is another
  // unit, calling back when the call state permits.
  if (const MessageDisplayRecord* r = ViewRecord(screen)) {
    const bool other = r->sender.id != mmi_OwnUnitId();
    if (r->kind >= 1 && r->kind <= 3 && other) ui_ChoiceTemplateAddOptionId(&t, 11, 985);
    if ((r->kind == 2 || r->kind == 3)) ui_ChoiceTemplateAddOptionId(&t, 95, 986);
    if (!mmi_CallActive()) ui_ChoiceTemplateAddOptionId(&t, r->kind == 3 ? 96 : 10, 0);
  }
  (void)ui_ChoiceTemplateOpen(&t, kind);
}

void ui_MessageOptionAction(QwWindow* list, uint32_t option) {
  const uint32_t kind = list != nullptr ? ui_ScreenParamValue(ui_ScreenRecord(list)->value) : 0;
  switch (option) {
    case 50:
      ui_MessageListOpen(kind);
      return;
    case 51:
      (void)ui_MessageCompose(1, kind == kOptionForward ? kOptionForward : kOptionReply, kItemReplyCompose, 0);
      return;
    case 52:
      (void)ui_MessageCompose(0, kind == kOptionForward ? kOptionForward : kOptionReply, kItemReplyCompose, 0);
      return;
    case 97:
      mmi_StatusScreenOpen();
      return;
    case 10:
    case 11:
    case 12:
    case 95:
    case 96:
      // The viewed message's own options (reply, forward, call back): they
      // used to fall to the fault below and were refused.
      ui_MessageViewOption(list, option);
      return;
    default:
      log_Error(UI_LOG_COMPOSE_OPTIONS, HAL_HERE(), option, 0);
      mmi_IndicateReject();
      if (list != nullptr) (void)ui_ScreenCloseLevels(list, 1);
      return;
  }
}

namespace {

void ViewOption(QwWindow* screen, uint32_t option, bool listView) {
  const MessageDisplayRecord* r = ViewRecord(screen);
  switch (option) {
    case 8:
      if (listView && r != nullptr) {
        if (screen != nullptr) (void)ui_ScreenCloseLevels(screen, 1);
        ui_MessageOptions(nullptr, kOptionReply);
        return;
      }
      break;
    case 10:
    case 96:
      if (r == nullptr) break;
      if (mmi_CallActive()) {
        (void)ui_ShowPopupText(kPopupCallActive);
        return;
      }
      mmi_CallRequestUnit(option == 10 ? r->sender.id : r->target.id);
      return;
    case 11:
      ui_MessageOptions(screen, kOptionReply);
      return;
    case 12:
      if (r == nullptr) break;
      ui_MessageListUpdate(1, r->id);
      return;
    case 95:
      ui_MessageOptions(screen, kOptionForward);
      return;
    default:
      break;
  }
  log_Error(UI_LOG_COMPOSE_OPTIONS, HAL_HERE(), option, 0);
  mmi_IndicateReject();
}

}  // namespace

void ui_MessageViewOption(QwWindow* screen, uint32_t option) { ViewOption(screen, option, false); }
void ui_MessageListOption(QwWindow* screen, uint32_t option) { ViewOption(screen, option, true); }

bool ui_UserTextPresent() { return mmi_UserTextLoad(nullptr, 0); }

void ui_MessageComposeBootReset() {
  gPending = PendingMessage{};
  gSend = SendState{};
}

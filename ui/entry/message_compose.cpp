#include "ui/entry/message_compose.h"

#include <cstdio>
#include <cstring>

#include "core/fault_log.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_standins.h"
#include "mmi/engine/screen_app_standins.h"
#include "mmi/heads/control_heads.h"
#include "mmi/low/user_feedback.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/popups.h"
#include "ui/entry/text_editor.h"
#include "ui/framework/screens.h"
#include "ui/lists/key_repeat.h"
#include "ui/position/position_display.h"

namespace {

constexpr uint32_t kLabelBack = 1;
constexpr uint32_t kLabelSend = 20;
constexpr uint32_t kLabelOk = 24;
constexpr uint32_t kLabelSelect = 16;
constexpr uint32_t kLabelHide = 66;
constexpr uint32_t kTextSending = 90;
constexpr uint32_t kPopupInvalidUnit = 331;
constexpr uint32_t kPopupNoMessages = 534;
constexpr uint32_t kItemCurrentPage = 160;
constexpr uint32_t kOptionStatus = 5;
constexpr uint32_t kOptionReply = 7;
constexpr uint32_t kOptionForward = 8;
constexpr uint32_t kOptionDefault = 2;
constexpr uint32_t kPowerKeyAddress = 64;
constexpr uint32_t kCodeTypedUnit = 3;
constexpr uint32_t kCodeGroup = 4;

struct PendingMessage {
  char text[UI_PENDING_TEXT_CHARS + 1];
  char unitAddress[UI_ADDRESS_CHARS + 2];
  char groupAddress[UI_ADDRESS_CHARS + 2];
  uint8_t kept;
};

PendingMessage gPending;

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

uint32_t SendingHandler(QwWindow* dialog, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_DLG_EVENT_INIT:
      if (mmi_CallActive()) {
        ui_SetDialogTimed(dialog, 0, UI_SENDING_CALL_MS);
      } else {
        ui_SetDialogTimed(dialog, 0, UI_SENDING_MS);
        ui_ScreenSetLabel2(dialog, kLabelHide);
      }
      return 0;
    case UI_DLG_EVENT_LEFT:
    case UI_DLG_EVENT_TIMER:
      *out = 255;
      return 0;
    default:
      return UI_DLG_CODE_NOT_HANDLED;
  }
}

}  // namespace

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
  std::snprintf(gPending.text, sizeof gPending.text, "%s", text != nullptr ? text : "");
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
      std::snprintf(gPending.text, sizeof gPending.text, "%s", text != nullptr ? text : "");
      const uint32_t value = ui_TextEditValue(screen);
      if (value == kOptionStatus) log_Error(UI_LOG_COMPOSE_STATUS, HAL_HERE(), value, 0);
      if (value == kOptionReply || value == kOptionForward) {
        log_Error(UI_LOG_COMPOSE_NO_VIEW, HAL_HERE(), 0, 0);
        (void)ui_ShowPopupText(691);
        return UI_EDIT_CODE_SILENT;
      }
      if (mmi_HeadKind(mmi_CurrentHeadIndex()) > 2) return UI_EDIT_CODE_SILENT;
      if (selectionMode != 0) {
        ui_MessageDestinationChoice(screen, 75);
        return UI_EDIT_CODE_SILENT;
      }
      (void)ui_AddressEntryOpen();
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
      std::snprintf(gPending.text, sizeof gPending.text, "%s", text != nullptr ? text : "");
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

void ui_MessageDestinationChoice(QwWindow* editor, uint32_t option) {
  switch (option) {
    case 76:
      ui_HomeReturnSchedule();
      return;
    case 77:
      if (editor != nullptr) {
        ui_TextEditSetText(editor, "");
        (void)ui_ScreenCloseLevels(editor, 1);
      }
      return;
    case 75:
      (void)ui_AddressEntryOpen();
      return;
    default:
      log_Error(UI_LOG_COMPOSE_OPTION, HAL_HERE(), option, 0);
      mmi_IndicateReject();
      return;
  }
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
  mmi_PowerKeyActionTake(kPowerKeyAddress);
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
      ui_MessageSend(kCodeTypedUnit, unit, text);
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
      ui_MessageSend(kCodeGroup, group, text);
      return UI_EDIT_CODE_SILENT;
    }
    case UI_EDIT_EV_CASE:
      return UI_EDIT_CODE_REFUSE_SILENT;
    default:
      return UI_EDIT_CODE_SILENT;
  }
}

void ui_MessageSend(uint32_t code, uint32_t value, const char* destination) {
  ui_MessageSendPost(code, value, destination);
}

void ui_MessageSendPost(uint32_t code, uint32_t value, const char* destination) {
  mmi_PostMessageSend(code, value, gPending.text, destination != nullptr ? destination : "");
  if (mmi_HeadKind(mmi_CurrentHeadIndex()) > 2) return;
  (void)ui_ShowPopupWithHandler(kTextSending, SendingHandler);
}

QwWindow* ui_MessageComposeOpen(QwWindow*, uint32_t item, uint32_t, uint32_t) { return ui_MessageComposeItem(item); }

void ui_MessageListUpdate(uint32_t, uint16_t) { PLACEHOLDER("ui_MessageListUpdate"); }

void ui_MessageOptions(QwWindow*, uint32_t) { PLACEHOLDER("ui_MessageOptions"); }

bool ui_UserTextPresent() { return mmi_UserTextLoad(nullptr, 0); }

void ui_MessageComposeBootReset() { gPending = PendingMessage{}; }

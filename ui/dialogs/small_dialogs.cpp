#include "ui/dialogs/small_dialogs.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/popups.h"
#include "ui/dialogs/screen_helpers.h"
#include "ui/entry/text_editor.h"
#include "ui/framework/screens.h"
#include "ui/menus/choice_builders.h"

namespace {

constexpr uint32_t kIdentityMs = 10000;
constexpr uint32_t kIdentityOwner = 3;
constexpr uint32_t kIdentityChars = 50;
constexpr uint32_t kOptionsTitle = 228;
constexpr uint32_t kEditInputType = 2;
constexpr uint32_t kLabelBack = 1;
constexpr uint32_t kLabelOptions = 22;
constexpr uint32_t kPopupStored = 829;
constexpr uint32_t kPopupRefused = 830;
constexpr uint32_t kTextNotAvailable = 209;  // "Not available"
constexpr uint32_t kNoticeIconKind = 14;

uint8_t Head() { return mmi_CurrentHeadIndex(); }

// The head allows its text to be cleared while its name byte 1 is set.
bool ClearAllowed() {
  const HeadState* s = mmi_HeadStateOf(Head());
  return s != nullptr && s->nameByte1 != 0;
}

uint32_t HeadTextMax() {
  const HeadState* s = mmi_HeadStateOf(Head());
  const uint32_t limit = s != nullptr ? s->persLimit : 0;
  return limit == 0 || limit > UI_HEAD_TEXT_CHARS ? UI_HEAD_TEXT_CHARS : limit;
}

void SendHeadText(uint8_t kind, const char* text) {
  uint8_t* p = mmi_RequestBuild(UI_HEAD_TEXT_SIZE);
  const size_t n = text != nullptr ? strnlen(text, UI_HEAD_TEXT_CHARS) : 0;
  p[12] = kind;
  p[13] = static_cast<uint8_t>(n);
  if (n != 0) std::memcpy(p + 14, text, n);
  mmi_RequestSend(UI_MSG_HEAD_TEXT, p);
}

QwWindow* BackTo84(QwWindow* popup) { return ui_ScreenBelow84(popup); }
QwWindow* BackTo375(QwWindow* popup) { return ui_ScreenBelow375(popup); }

uint32_t EditorReply(QwWindow* editor, uint32_t event, uintptr_t a, uint32_t) {
  if (event != QW_EVENT_ENGINE) return 0;
  const auto* m = reinterpret_cast<const TaskMessage*>(a);
  if (m == nullptr || m->id != UI_MSG_HEAD_TEXT_REPLY) return 0;
  ui_Item84Reply(editor, m);
  return 1;
}

uint32_t EditorHandler(QwWindow* editor, const char* text, uint8_t, uint8_t, uint8_t modified, uint32_t event,
                       uint8_t* out) {
  switch (event) {
    case UI_EDIT_EV_LEFT:
      *out = 1;
      return UI_EDIT_CODE_SILENT;
    case UI_EDIT_EV_RIGHT:
      ui_Item84Options(editor, text, modified != 0);
      return UI_EDIT_CODE_SILENT;
    default:
      return UI_EDIT_CODE_SILENT;
  }
}

uint32_t OptionSelect(QwWindow* list, uint32_t value) { return ui_Item84OptionSelect(list, value); }

}  // namespace

// ---- Identity popup ----

QwWindow* ui_Item83Show() {
  mmi_IndicateAccept();
  QwWindow* dialog = ui_CreateDialogContext(ui_TopScreen(), UI_ITEM_IDENTITY, 0, kIdentityOwner);
  if (dialog == nullptr) return nullptr;
  ui_GetDialogItemLabel(dialog);
  ui_SetDialogTimed(dialog, 14, kIdentityMs);
  ui_ScreenSetLabel1(dialog, kLabelBack);
  const uint8_t head = Head();
  uint32_t number = 0;
  (void)mmi_HeadNameNumber(head, &number);
  char text[kIdentityChars + UI_DIALOG_LINE_BYTES + 2] = {};
  std::snprintf(text, kIdentityChars + 1, "%lu", static_cast<unsigned long>(number));
  const HeadState* s = mmi_HeadStateOf(head);
  const uint8_t state = s != nullptr ? s->nameByte0 : 0;
  const uint32_t stateText = state == 0 ? 981 : (state <= 2 ? 806 : 0);
  if (stateText != 0) {
    const size_t n = std::strlen(text);
    text[n] = '\n';
    ui_TextGet(stateText, text + n + 1, static_cast<uint32_t>(sizeof text - n - 1));
  }
  ui_SetDialogText(dialog, text);
  if (!ui_DialogShow(dialog)) return nullptr;
  ui_ScreenMapRaise(dialog);
  return dialog;
}

QwWindow* ui_OpenItem83(QwWindow*, uint32_t, uint32_t, uint32_t) { return ui_Item83Show(); }

// ---- Head text entry ----

void ui_Item84Init(QwWindow* dialog) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  ui_SetDialogIconKind(dialog, 14);
  ui_GetDialogItemLabel(dialog);
  for (auto& line : d->lines) line[0] = '\0';
  mmi_HeadNameCopy(Head(), d->lines[0], UI_DIALOG_LINE_BYTES);
}

void ui_Item84Apply(uint32_t) {
  // The editor opens on the dialog's parent: over the dialog it would close
  // with it.
  QwWindow* parent = ui_TopScreen();
  if (parent != nullptr && ui_ScreenItemOf(parent) == UI_ITEM_HEAD_TEXT && parent->parent != nullptr)
    parent = parent->parent;
  QwWindow* editor = ui_TextEditCreate(parent, 0);
  if (editor == nullptr) return;
  ui_ScreenRecord(editor)->item = UI_ITEM_HEAD_TEXT_EDIT;
  ui_TextEditSetInputType(editor, kEditInputType);
  char text[UI_HEAD_TEXT_CHARS + 1] = {};
  mmi_HeadNameCopy(Head(), text, sizeof text);
  ui_TextEditOpen(editor, 0, nullptr, text, HeadTextMax(), kLabelBack, kLabelOptions, EditorHandler);
  ui_ScreenSetHandler(editor, EditorReply);
}

void ui_Item84Options(QwWindow* editor, const char* text, bool modified) {
  ChoiceListTemplate t;
  ui_ChoiceTemplateInit(&t, UI_ITEM_HEAD_TEXT_OPTIONS, kOptionsTitle, OptionSelect);
  if (modified) ui_ChoiceTemplateAddOption(&t, UI_HEAD_TEXT_SEND);
  ui_ChoiceTemplateAddOption(&t, UI_HEAD_TEXT_CLOSE);
  if (ClearAllowed()) ui_ChoiceTemplateAddOption(&t, UI_HEAD_TEXT_CLEAR);
  if (text != nullptr && text[0] != '\0') ui_ChoiceTemplateAddOption(&t, UI_HEAD_TEXT_CLEAR_EDIT);
  ui_ChoiceTemplateRegister(&t, 0);
  (void)ui_ScreenOpen(editor, UI_ITEM_HEAD_TEXT_OPTIONS, 0);
}

uint32_t ui_Item84OptionSelect(QwWindow* list, uint32_t option) {
  uint32_t depth = 0;
  QwWindow* editor = ui_ScreenFindDepth(UI_ITEM_HEAD_TEXT_EDIT, &depth);
  switch (option) {
    case UI_HEAD_TEXT_CLEAR_EDIT:
      if (ui_TextEditRecord(editor) != nullptr) {
        ui_TextEditSetText(editor, "");
        ui_TextEditMarkModified(editor);
      }
      break;
    case UI_HEAD_TEXT_CLEAR:
      SendHeadText(1, "");
      break;
    case UI_HEAD_TEXT_SEND: {
      char text[UI_HEAD_TEXT_CHARS + 1] = {};
      if (ui_TextEditRecord(editor) != nullptr) ui_TextEditText(editor, text, sizeof text);
      SendHeadText(0, text);
      break;
    }
    case UI_HEAD_TEXT_CLOSE:
      (void)ui_ScreenClose(ui_ScreenBelow84(list));
      break;
    default:
      log_Error(UI_LOG_HEAD_TEXT_OPTION, HAL_HERE(), option, 0);
      break;
  }
  return 3;
}

void ui_Item84Reply(QwWindow* editor, const TaskMessage* m) {
  if (m == nullptr || m->size < UI_HEAD_TEXT_REPLY_SIZE) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  if (p[13] != 0) {
    // Up to the head text dialog when it is still open, else the editor.
    QwWindow* above84 = ui_ScreenBelow84(editor);
    (void)ui_ScreenClose(above84 != nullptr ? above84 : editor);
    mmi_IndicateAccept();
  } else if (p[12] != 0) {
    (void)ui_ShowPopupTextCb(kPopupStored, BackTo84);
    mmi_IndicateAccept();
  } else {
    (void)ui_ShowPopupTextCb(kPopupRefused, BackTo375);
    mmi_IndicateReject();
  }
}

// ---- Items that only name themselves ----

// Items 40, 42, 226, 244 and 405 have an open hook but no screen of
// their own: each opens a dialog with the title its menu record holds and
// the "not available" text, so a menu row bound to one answers visibly
// instead of opening nothing.
QwWindow* ui_ItemNoticeOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  mmi_IndicateReject();
  QwWindow* dialog = ui_CreateDialogContext(parent, item, param, owner);
  if (dialog == nullptr) return nullptr;
  ui_GetDialogItemLabel(dialog);
  ui_ScreenSetLabel1(dialog, kLabelBack);
  ui_SetDialogTextId(dialog, kTextNotAvailable, kNoticeIconKind);
  return dialog;
}

QwWindow* ui_OpenItem40(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  return ui_ItemNoticeOpen(parent, item, param, owner);
}

QwWindow* ui_OpenItem42(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  return ui_ItemNoticeOpen(parent, item, param, owner);
}

QwWindow* ui_OpenItem226(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  return ui_ItemNoticeOpen(parent, item, param, owner);
}

QwWindow* ui_OpenItem244(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  return ui_ItemNoticeOpen(parent, item, param, owner);
}

QwWindow* ui_OpenItem405(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  return ui_ItemNoticeOpen(parent, item, param, owner);
}

#include "mmi/engine/mode_dialogs.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/low/backlight.h"
#include "mmi/low/user_feedback.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/call_result_dialogs.h"
#include "ui/dialogs/popups.h"
#include "ui/entry/entry_screens.h"
#include "ui/lists/node_list.h"
#include "ui/status_bar/status_bar.h"

namespace {

constexpr uint32_t kTextBytes = MMI_MODE_TEXT_CHARS + 1;

struct State {
  uint32_t dialogMode;
  uint32_t dialogFlags;
  uint32_t dialogState;
  char dialogText[kTextBytes];
  char lastText[kTextBytes];
  uint32_t selection;
  uint8_t option;
  uint8_t mode3Active;
  uint8_t operationFlag;
  uint8_t record1D15Valid;
  uint8_t record1D13[MMI_RECORD_1D13_SIZE];
  uint8_t record1D15[MMI_RECORD_1D15_SIZE];
};

State g;

// Request kinds of 0x1D23.
enum : uint32_t {
  kKindFlag = 1,
  kKindSelection = 2,
  kKindOption = 3,
  kKindItem306 = 4,
  kKindItem307 = 5,
  kKindItem308 = 6,
  kKindAccept = 7,
  kKindDecline = 8,
  kKindDone = 17,
  kKindText = 18,
};

// Operation modes with their own handling.
enum : uint32_t {
  kModeOperation = 3,
  kModeProgress = 6,
  kModeProgressPopup = 7,
  kModeConfirm = 14,
  kModeTextOnly = 19,
};

// The bit of the device search in the screens' operation mask.
constexpr uint32_t kOperationBit = 1;

// Notification kinds.
constexpr uint32_t kNoticeModeOnly = 15;
constexpr uint32_t kNoticeLastText = 4;

// Menu items and their flag bits.
struct ItemBit {
  uint32_t item;
  uint32_t bit;
};
constexpr ItemBit kItemBits[] = {{294, 5}, {306, 1}, {307, 2}, {308, 3}, {309, 4}, {310, 6}, {312, 7}};
constexpr uint32_t kItemAlways = 311;
constexpr uint32_t kItemNeedsLastText = 309;
constexpr uint32_t kSelectionItems[3] = {32, 22, 33};
constexpr uint32_t kOptionItemOn = 34;
constexpr uint32_t kOptionItemOff = 35;
constexpr uint32_t kStyleBit = 7;

bool Short(const TaskMessage* m, uint32_t size) {
  if (m->size >= size) return false;
  log_Error(MMI_LOG_MODE_SHORT, HAL_CALLER(), m->id, m->size);
  return true;
}

// The 16-byte text field as a text of at most 15 characters.
void TextFrom(const uint8_t* field, char* out) {
  std::memcpy(out, field, MMI_MODE_TEXT_CHARS);
  out[MMI_MODE_TEXT_CHARS] = '\0';
}

void Request(uint32_t kind, uint8_t value = 0) { mmi_PostModeDialogRequest(kind, value, nullptr); }

// The request of an action item, 0 for an item without one.
uint32_t ActionKind(uint32_t item) {
  switch (item) {
    case 306:
      return kKindItem306;
    case 307:
    case 309:
      return kKindItem307;
    case 308:
      return kKindItem308;
    default:
      return 0;
  }
}

void Show(void*) { mmi_ModeDialogShow(); }
void Confirm(void*) { mmi_ModeDialogConfirm(); }

}  // namespace

void mmi_ModeDialogsInit() { g = State{}; }

// ---- Notifications -------------------------------------------------------------

void mmi_OnModeDialogText(const TaskMessage* m) {
  if (Short(m, MMI_MODE_DIALOG_TEXT_SIZE)) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  const uint32_t mode = sys_GetBe32(p + MODE_DIALOG_TEXT_AT_MODE);
  const uint32_t kind = sys_GetBe32(p + MODE_DIALOG_TEXT_AT_KIND);
  const uint32_t state = sys_GetBe32(p + MODE_DIALOG_TEXT_AT_STATE);
  char text[kTextBytes];
  TextFrom(p + MODE_DIALOG_TEXT_AT_TEXT, text);

  g.dialogFlags = sys_GetBe32(p + MODE_DIALOG_TEXT_AT_FLAGS);
  bool changed = true;
  if (kind == kNoticeModeOnly) {
    g.dialogMode = mode;
  } else if (mode == kModeProgress || mode == kModeProgressPopup || mode == kModeConfirm) {
    std::memcpy(g.dialogText, text, kTextBytes);
    g.dialogMode = mode;
  } else if (mode == kModeTextOnly) {
    std::memcpy(g.dialogText, text, kTextBytes);
    changed = false;
  } else {
    changed = mode != g.dialogMode || std::strcmp(text, g.dialogText) != 0;
    std::memcpy(g.dialogText, text, kTextBytes);
    g.dialogMode = mode;
  }

  g.selection = sys_GetBe32(p + MODE_DIALOG_TEXT_AT_SELECTION);
  g.option = p[MODE_DIALOG_TEXT_AT_OPTION];
  const bool operation = g.dialogMode == kModeOperation;
  if (operation && g.mode3Active == 0) {
    ui_OperationEnter(kOperationBit);
  } else if (!operation && g.mode3Active != 0) {
    ui_OperationLeave(kOperationBit);
  }
  g.mode3Active = operation ? 1 : 0;

  if (state != g.dialogState) {
    g.dialogState = state;
    ui_StatusIconUpdate(MMI_MODE_STATUS_NOTICE);
  }
  if (kind == kNoticeLastText || g.lastText[0] == '\0') std::memcpy(g.lastText, text, kTextBytes);

  // The notification goes on to the dialogs: no screen keeps a state that
  // the notification's kind or value (bytes 20 and 28) updates in their place.
  if (!changed) return;

  switch (g.dialogMode) {
    case kModeOperation:
      if (!ui_ScreenFindById(MMI_MODE_SCREEN_OPERATION)) {
        (void)ui_OpenNodeListLocal();
        mmi_BacklightRestart(1);
        return;
      }
      break;
    case kModeProgress:
    case kModeProgressPopup:
      if (!ui_ScreenFindById(MMI_MODE_SCREEN_PROGRESS)) {
        (void)ui_CodeEntryOpen(0);
        if (g.dialogMode == kModeProgressPopup) ui_ShowPopupText(MMI_MODE_POPUP_PROGRESS);
        mmi_BacklightRestart(1);
      }
      return;
    default:
      break;
  }
  ui_ShowRequestStatus(g.dialogMode, g.dialogText);
}

void mmi_OnModeDialogFlag(const TaskMessage* m) {
  if (Short(m, MMI_MODE_DIALOG_FLAG_SIZE)) return;
  mmi_ModeDialogFlagSet(sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 16) != 0 ? 1 : 0);
}

void mmi_OnModeDialogResult(const TaskMessage* m) {
  // A well-formed result ends here: no screen keeps a state that a result's
  // kind, device name or value would update, so only a short one is noted.
  (void)Short(m, MMI_MODE_DIALOG_RESULT_SIZE);
}

// ---- Queries -------------------------------------------------------------------

bool mmi_ModeItemEnabled(uint32_t item) {
  if (item == kItemAlways) return true;
  for (const ItemBit& b : kItemBits) {
    if (b.item != item) continue;
    const bool set = (g.dialogFlags >> b.bit & 1u) != 0;
    return item == kItemNeedsLastText ? set && g.lastText[0] != '\0' : set;
  }
  log_Error(MMI_LOG_MODE_ITEM, HAL_CALLER(), item, 0);
  return false;
}

uint32_t mmi_ModeSelectionItem() {
  if (g.selection < 3) return kSelectionItems[g.selection];
  log_Error(MMI_LOG_MODE_SELECTION, HAL_CALLER(), g.selection, 0);
  return kSelectionItems[0];
}

uint32_t mmi_ModeOptionItem() { return g.option != 0 ? kOptionItemOn : kOptionItemOff; }
uint8_t mmi_ModeDialogFlag() { return g.operationFlag; }
uint8_t mmi_ModeDialog3Active() { return g.mode3Active; }
uint32_t mmi_ModeDialogState() { return g.dialogState; }
bool mmi_ModeDialogState2() { return g.dialogState == 2; }
const char* mmi_ModeDialogLastText() { return g.lastText; }
bool mmi_ModeDialogMode11or12() { return g.dialogMode == 11 || g.dialogMode == 12; }
uint32_t mmi_ModeDialogMode() { return g.dialogMode; }
const char* mmi_ModeDialogText() { return g.dialogText; }

void mmi_ModeDialogStyle(uint8_t* styleByte) { *styleByte = (g.dialogFlags >> kStyleBit & 1u) != 0 ? 3 : 2; }

// ---- Answers -------------------------------------------------------------------

void mmi_ModeSelectionSend(uint32_t item) {
  for (uint32_t value = 0; value < 3; value++) {
    if (kSelectionItems[value] != item) continue;
    Request(kKindSelection, static_cast<uint8_t>(value));
    return;
  }
  log_Error(MMI_LOG_MODE_SELECTION_ITEM, HAL_CALLER(), item, 0);
  Request(kKindSelection, static_cast<uint8_t>(g.selection));
}

void mmi_ModeOptionSend(uint32_t item) {
  if (item == kOptionItemOn || item == kOptionItemOff) {
    Request(kKindOption, item == kOptionItemOn ? 1 : 0);
    return;
  }
  log_Error(MMI_LOG_MODE_OPTION_ITEM, HAL_CALLER(), item, 0);
  Request(kKindOption, g.option);
}

void mmi_ModeItemAction(uint32_t item) {
  const uint32_t kind = ActionKind(item);
  if (kind == 0) {
    log_Error(MMI_LOG_MODE_ACTION_ITEM, HAL_CALLER(), item, 0);
    mmi_IndicateReject();
    return;
  }
  Request(kind);
  mmi_IndicateAccept();
}

uint32_t mmi_ModeItemActionQuiet(uint32_t item) {
  mmi_ModeItemAction(item);
  return 0;
}

bool mmi_ModeDialogAccept() {
  if (g.dialogMode != kModeConfirm) return false;
  Request(kKindAccept);
  return true;
}

bool mmi_ModeDialogDecline() {
  if (g.dialogMode != kModeConfirm) return false;
  Request(kKindDecline);
  return true;
}

void mmi_ModeDialogDone() { Request(kKindDone); }
void mmi_ModeDialogTextSend(const char* text) { mmi_PostModeDialogRequest(kKindText, 0, text); }

void mmi_PostModeDialogRequest(uint32_t kind, uint8_t value, const char* text) {
  uint8_t* p = mmi_RequestBuild(MMI_MODE_DIALOG_REQUEST_SIZE);
  msg_ModeDialogRequestPut(p, kind, value, text);
  mmi_RequestSend(MSG_ID_MODE_DIALOG_REQUEST, p);
}

void mmi_PostPersRequest1D08() { mmi_RequestSend(MSG_ID_MODE_QUERY_1D08, mmi_RequestBuild(ENGINE_NOTICE_BYTES)); }

void mmi_ModeDialogFlagSet(uint8_t value) {
  const uint8_t before = g.operationFlag;
  g.operationFlag = value;
  if (before == 0 && value != 0) Request(kKindFlag);
}

// ---- Dialog posting ------------------------------------------------------------

void mmi_ModeDialogRefresh() {
  if (!ui_OperationDialogOpen()) sys_PostCallNoArgs(TASK_UIMMI_ENGINE, Show);
}

void mmi_ModeDialogConfirmPost() { sys_PostCallNoArgs(TASK_UIMMI_ENGINE, Confirm); }

void mmi_ModeDialogShow() { ui_ShowRequestStatus(g.dialogMode, g.dialogText); }

void mmi_ModeDialogConfirm() {
  if (g.dialogMode == kModeConfirm) ui_ShowRequestStatus(g.dialogMode, g.dialogText);
}

// ---- Stored records ------------------------------------------------------------

void mmi_OnNotify1D13(const TaskMessage* m) {
  if (Short(m, MMI_RECORD_1D13_SIZE)) return;
  std::memcpy(g.record1D13, m, MMI_RECORD_1D13_SIZE);
}

const uint8_t* mmi_Record1D13() { return g.record1D13; }

void mmi_OnNotify1D15(const TaskMessage* m) {
  if (Short(m, MMI_RECORD_1D15_SIZE)) return;
  std::memcpy(g.record1D15, m, MMI_RECORD_1D15_SIZE);
  g.record1D15Valid = 1;
}

uint8_t mmi_Record1D15Valid() { return g.record1D15Valid; }

const uint8_t* mmi_Record1D15() {
  if (g.record1D15Valid == 0) SYS_FATAL(MSG_ID_RECORD_1D15, 0);
  return g.record1D15;
}

bool mmi_NoticeActive() { return g.record1D13[12] != 0; }
bool mmi_NoticeStateValid() { return g.record1D15Valid != 0; }
const uint8_t* mmi_NoticeState() { return mmi_Record1D15(); }

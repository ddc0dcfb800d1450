#include "ui/dialogs/prompts.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/task.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/low/backlight.h"
#include "mmi/low/event_records.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/dialog_items.h"
#include "ui/dialogs/popups.h"
#include "ui/framework/screens.h"

namespace {

constexpr uint32_t kProgTextChars = 36;
constexpr uint32_t kTextProgIdle = 94;
constexpr uint32_t kTextProgramming = 424;
constexpr uint32_t kTextNotice = 138;
constexpr uint32_t kKindNotice = 8;
constexpr uint32_t kKindNoticeText = 11;
constexpr uint32_t kNoticeTextAt = 29;
constexpr uint32_t kNoticeRecordBytes = 44;
constexpr uint32_t kIconAnimated = 6;
constexpr uint32_t kIndicationAlert = 195;
constexpr uint32_t kKindWithTitle = 5;

// Icon kind by prompt kind.
constexpr uint32_t kIconByKind[UI_PROMPT_KINDS] = {5, 4, 0, 2, 6, 14};

struct ProgName {
  uint32_t kind;
  const char* name;
};
constexpr ProgName kProgNames[] = {
    {1, "\nCLONE\n"}, {2, "\nCAL\n"},        {3, "\nDB\n"},  {6, "\nDSP\n"},
    {9, "\nFPGA\n"},  {10, "\nPROTOTYPE\n"}, {12, "\nTPM\n"},
};

uint32_t gInitCount;

// Appends src to out (size bytes), bounded to size - 1 characters.
void Append(char* out, uint32_t size, const char* src) {
  const size_t used = std::strlen(out);
  if (used + 1 >= size) return;
  std::strncat(out, src, size - 1 - used);
}

// A text field of the request: at most `field` - 1 bytes, terminated.
void Field(const uint8_t* request, uint32_t at, uint32_t field, char* out, uint32_t size) {
  const uint32_t n = field - 1 < size - 1 ? field - 1 : size - 1;
  std::memcpy(out, request + at, n);
  out[n] = '\0';
}

uint8_t* CopyOf(const QwWindow* dialog) { return static_cast<uint8_t*>(ui_ScreenUserData(dialog)); }

bool SamePrompt(const uint8_t* a, const uint8_t* b) {
  return a[UI_PROMPT_AT_REQUESTER] == b[UI_PROMPT_AT_REQUESTER] &&
         a[UI_PROMPT_AT_REQUESTER + 1] == b[UI_PROMPT_AT_REQUESTER + 1] &&
         sys_GetBe32(a + UI_PROMPT_AT_ID) == sys_GetBe32(b + UI_PROMPT_AT_ID);
}

bool IsPrompt(const QwWindow* screen) {
  return screen != nullptr && ui_ScreenKind(screen) == 7 && ui_ScreenItemOf(screen) == UI_ITEM_PROMPT;
}

// The prompt dialog on the screen stack showing the same prompt as
// `request`, if any.
QwWindow* OpenCopyOf(const uint8_t* request) {
  for (QwWindow* w = ui_TopScreen(); w != nullptr; w = w->parent) {
    if (!IsPrompt(w)) continue;
    const uint8_t* copy = CopyOf(w);
    if (copy != nullptr && SamePrompt(copy, request)) return w;
  }
  return nullptr;
}

// Head of an answer or status to the PERS task: the requester's node and
// port, the local node and 0.
void AnswerHead(uint8_t* out, uint32_t size, uint16_t id, const uint8_t* from) {
  std::memset(out, 0, size);
  auto* m = reinterpret_cast<TaskMessage*>(out);
  m->size = static_cast<uint16_t>(size);
  m->id = id;
  m->kind = 0;
  out[8] = from[UI_PROMPT_AT_REQUESTER];
  out[9] = from[UI_PROMPT_AT_REQUESTER + 1];
  out[10] = sys_LocalNodeId();
  out[11] = 0;
  std::memcpy(out + 12, from + UI_PROMPT_AT_ID, 4);
}

void PromptOpenCall(void* args) { ui_PromptOpen(static_cast<const uint8_t*>(args)); }

}  // namespace

// ---- Programming-mode screen ----

void ui_ProgModeTextFor(uint32_t kind, uint32_t idKind, uint8_t number, char* out, uint32_t size) {
  if (size == 0) return;
  out[0] = '\0';
  const uint32_t limit = size < kProgTextChars + 1 ? size : kProgTextChars + 1;
  if (kind == 0) {
    (void)ui_TextGet(kTextProgIdle, out, limit);
    return;
  }
  (void)ui_TextGet(kTextProgramming, out, limit);
  const char* name = "\nUNKNOWN\n";
  for (const ProgName& p : kProgNames) {
    if (p.kind == kind) name = p.name;
  }
  Append(out, limit, name);
  if (idKind == 0) Append(out, limit, "TORSO ID ");
  if (idKind == 1) Append(out, limit, "CH ID ");
  char digits[4];
  std::snprintf(digits, sizeof digits, "%02u", static_cast<unsigned>(number % 100));
  Append(out, limit, digits);
}

void ui_ProgModeText(QwWindow* dialog) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  d->textId = kTextProgIdle;
  const uint32_t kind = mmi_FaultInfoCode();
  char text[kProgTextChars + 1] = {};
  if (kind == kKindNotice) {
    d->textId = kTextNotice;
    if (mmi_NoticeStateValid()) {
      const uint8_t* notice = mmi_NoticeState();
      const uint32_t room = kNoticeRecordBytes - kNoticeTextAt - 1;
      std::memcpy(text, notice + kNoticeTextAt, room < sizeof text - 1 ? room : sizeof text - 1);
      ui_SetDialogIconKind(dialog, kIconAnimated);
    }
  } else if (kind == kKindNoticeText) {
    d->textId = kTextNotice;
    (void)ui_TextGet(kTextNotice, text, sizeof text);
  } else {
    ui_ProgModeTextFor(kind, mmi_FaultInfoKind(), mmi_FaultInfoSource(), text, sizeof text);
  }
  ui_SetDialogText(dialog, text);
  d->keysLocked = 1;
}

// ---- Remote prompt ----

void ui_PromptRequest(QwWindow* focused, const TaskMessage* m) {
  if (m == nullptr || focused == nullptr) return;
  if (m->size < UI_PROMPT_REQUEST_SIZE) {
    log_Error(UI_LOG_PROMPT_SHORT, HAL_HERE(), m->id, m->size);
    return;
  }
  // Only the home screen in focus takes a prompt; a prompt dialog in focus
  // (this prompt or another) and every other screen ignore it, also when
  // the message passes on to the home screen below them.
  if (ui_ScreenItemOf(focused) != UI_ITEM_HOME || !ui_ScreenHasFocus(focused)) return;
  uint8_t request[UI_PROMPT_REQUEST_SIZE];
  std::memcpy(request, m, sizeof request);
  const uint32_t kind = sys_GetBe32(request + UI_PROMPT_AT_KIND);
  if (kind >= UI_PROMPT_KINDS) {
    log_Error(UI_LOG_PROMPT_KIND, HAL_HERE(), kind, sys_GetBe32(request + UI_PROMPT_AT_ID));
    ui_PromptAnswer(request, UI_PROMPT_BUSY);
    return;
  }
  if (OpenCopyOf(request) != nullptr) return;
  const bool busy = mmi_CallActive() || ui_TopScreenItem() != UI_ITEM_HOME;
  if (busy && request[UI_PROMPT_AT_INSIST] == 0) {
    ui_PromptAnswer(request, UI_PROMPT_BUSY);
    return;
  }
  ui_HomeReturnSchedule();
  void* args = sys_PostCall(TASK_UIMMI_ENGINE, PromptOpenCall, UI_PROMPT_REQUEST_SIZE);
  std::memcpy(args, request, UI_PROMPT_REQUEST_SIZE);
  sys_PostCommit(TASK_UIMMI_ENGINE);
  ui_PromptAnswer(request, UI_PROMPT_SHOWN);
}

void ui_PromptOpen(const uint8_t* request) {
  // A repeat of a prompt opened meanwhile gets no second copy.
  if (OpenCopyOf(request) != nullptr) return;
  auto* copy = static_cast<uint8_t*>(sys_Malloc(UI_PROMPT_REQUEST_SIZE));
  std::memcpy(copy, request, UI_PROMPT_REQUEST_SIZE);
  mmi_BacklightOnActivity();
  QwWindow* dialog = ui_CreateDialogContext(nullptr, UI_ITEM_PROMPT, 0, copy[UI_PROMPT_AT_REQUESTER]);
  if (dialog == nullptr) {
    sys_Free(copy);
    return;
  }
  ui_ScreenSetUserData(dialog, copy);
  ui_DialogInitByItem(dialog);
  if (!ui_DialogShow(dialog)) return;
  ui_ScreenMapRaise(dialog);
  if (copy[UI_PROMPT_AT_ALERT] != 0) {
    if (sys_GetBe32(copy + UI_PROMPT_AT_KIND) == 0) {
      mmi_IndicationEvent(1, kIndicationAlert, 0);
    } else {
      mmi_IndicateAccept();
    }
  }
}

void ui_PromptInit(QwWindow* dialog) {
  DialogRecord* d = ui_GetDialogRecord(dialog);
  if (d == nullptr) return;
  const uint8_t* copy = CopyOf(dialog);
  if (copy == nullptr) SYS_FATAL(UI_ITEM_PROMPT, 0);
  const uint32_t kind = sys_GetBe32(copy + UI_PROMPT_AT_KIND);
  // The request was checked when it came in: only our own code gets here
  // with another kind.
  if (kind >= UI_PROMPT_KINDS) SYS_FATAL(kind, UI_ITEM_PROMPT);
  gInitCount++;
  ui_SetDialogCloseMode(dialog, copy[UI_PROMPT_AT_NEEDS_ANSWER] != 0 ? 3 : 1);
  ui_SetDialogIconKind(dialog, kIconByKind[kind]);
  char text[UI_PROMPT_SHOWN_CHARS + 1] = {};
  if (kind == kKindWithTitle) {
    Field(copy, UI_PROMPT_AT_TITLE, UI_PROMPT_TITLE_BYTES, text, sizeof text);
    Append(text, sizeof text, "\n");
  }
  char body[UI_PROMPT_TEXT_BYTES] = {};
  Field(copy, UI_PROMPT_AT_TEXT, UI_PROMPT_TEXT_BYTES, body, sizeof body);
  Append(text, sizeof text, body);
  ui_SetDialogText(dialog, text);
  UiLabel left{};
  UiLabel right{};
  (void)ui_LabelTextGet(0, &left);
  (void)ui_LabelTextGet(0, &right);
  Field(copy, UI_PROMPT_AT_LEFT, UI_PROMPT_LABEL_BYTES, left.text, UI_PROMPT_LABEL_CHARS + 1);
  Field(copy, UI_PROMPT_AT_RIGHT, UI_PROMPT_LABEL_BYTES, right.text, UI_PROMPT_LABEL_CHARS + 1);
  d->screen.label1 = left;
  d->screen.label2 = right;
}

void ui_PromptAnswer(uint8_t* request, uint32_t answer) {
  uint8_t out[UI_PROMPT_ANSWER_SIZE];
  AnswerHead(out, sizeof out, UI_MSG_PROMPT_ANSWER, request);
  sys_PutBe32(out + 16, answer);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(out));
}

void ui_PromptStatus(const uint8_t* update, uint32_t status) {
  uint8_t out[UI_PROMPT_STATUS_SIZE];
  AnswerHead(out, sizeof out, UI_MSG_PROMPT_STATUS, update);
  std::memcpy(out + 16, update + 16, 4);
  sys_PutBe32(out + 20, status);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(out));
}

namespace {

void AnswerOnce(QwWindow* dialog, uint32_t answer) {
  uint8_t* copy = CopyOf(dialog);
  if (copy == nullptr) SYS_FATAL(UI_ITEM_PROMPT, answer);
  if (copy[UI_PROMPT_AT_REQUESTER] == UI_PROMPT_ANSWERED) return;
  ui_PromptAnswer(copy, answer);
  copy[UI_PROMPT_AT_REQUESTER] = UI_PROMPT_ANSWERED;
}

}  // namespace

void ui_PromptAnswerNo(QwWindow* dialog) { AnswerOnce(dialog, UI_PROMPT_LEFT); }

void ui_PromptAnswerYes(QwWindow* dialog) { AnswerOnce(dialog, UI_PROMPT_RIGHT); }

void ui_PromptRelease(QwWindow* dialog) {
  if (CopyOf(dialog) == nullptr) SYS_FATAL(UI_ITEM_PROMPT, 1);
  AnswerOnce(dialog, UI_PROMPT_CLOSED);
  sys_Free(ui_ScreenTakeUserData(dialog));
}

uint32_t ui_PromptUpdate(QwWindow* focused, const TaskMessage* m) {
  if (m == nullptr || focused == nullptr) return 0;
  if (m->size < UI_PROMPT_UPDATE_SIZE) {
    log_Error(UI_LOG_PROMPT_SHORT, HAL_HERE(), m->id, m->size);
    return 0;
  }
  const auto* update = reinterpret_cast<const uint8_t*>(m);
  if (!ui_ScreenHasFocus(focused)) return 0;
  if (ui_ScreenItemOf(focused) == UI_ITEM_HOME) {
    ui_PromptStatus(update, UI_PROMPT_STATUS_NONE);
    return 1;
  }
  if (!IsPrompt(focused)) return 0;
  const uint8_t* copy = CopyOf(focused);
  if (copy == nullptr) SYS_FATAL(UI_ITEM_PROMPT, 2);
  if (!SamePrompt(copy, update)) return 0;
  if (sys_GetBe32(update + 16) != 0) {
    ui_PromptStatus(update, UI_PROMPT_STATUS_SHOWN);
    return 0;
  }
  ui_DialogCloseOrMark(focused);
  ui_PromptStatus(update, UI_PROMPT_STATUS_CANCELLED);
  return 1;
}

uint32_t ui_PromptInitCount() { return gInitCount; }

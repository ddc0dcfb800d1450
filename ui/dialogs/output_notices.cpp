#include "ui/dialogs/output_notices.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "mmi/engine/head_control.h"
#include "mmi/heads/buttons.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/backlight.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "ui/dialogs/popups.h"
#include "ui/dialogs/screen_helpers.h"
#include "ui/framework/format_text.h"
#include "ui/framework/screens.h"

namespace {

constexpr uint32_t kTextHeader = 466;
constexpr uint32_t kTextChangedOn = 462;
constexpr uint32_t kTextChangedOff = 463;
constexpr uint32_t kTextSelectedOn = 464;
constexpr uint32_t kTextSelectedOff = 465;
constexpr uint32_t kTextCurrentOutput = 453;
constexpr uint32_t kTextUnit = 315;
constexpr uint32_t kTextStatus = 317;
constexpr uint32_t kTextMessage = 327;
constexpr uint32_t kItemOutputSelect = 79;
constexpr uint32_t kItemOutputCompact = 80;
constexpr uint32_t kItemNotice = 199;
constexpr uint32_t kItemCallAlertNotice = 205;
constexpr uint32_t kIndicationAlert = 80;
constexpr uint32_t kKindHome = 1;

// 0x1C42 fields.
constexpr uint32_t kAtNode = 10;
constexpr uint32_t kAtKind = 12;
constexpr uint32_t kAtNumber = 16;
constexpr uint32_t kAtTextLength = 20;
constexpr uint32_t kAtText = 21;
constexpr uint32_t kTextField = 87;
constexpr uint32_t kAtNameLength = 108;
constexpr uint32_t kAtName = 109;
constexpr uint32_t kNameField = 47;
constexpr uint32_t kAtSender = 156;
constexpr uint32_t kNoticeNeeds = kAtSender + 4;
// The message text a notice shows.
constexpr uint32_t kMessageTextChars = 14;

// The kinds as the unit services send them: 2 a message (a canned code
// with its text), 5 a call alert, 7 the answer to the radio's status query,
// 8 a status; a message and a status are stored for the reminder as 21 and
// 20.
enum : uint32_t {
  kKindMessage = 2,
  kKindCallAlert = 5,
  kKindStatusAnswer = 7,
  kKindStatus = 8,
  kStoredStatus = 20,
  kStoredMessage = 21,
};

struct NoticeState {
  alignas(TaskMessage) uint8_t store[UI_NOTICE_BYTES];
  int32_t repeatCount = -1;  // -1 until the setting is read
  uint16_t remaining = 0;
  SwTimer* reminder = nullptr;
  SwTimer* repeat = nullptr;
  SwStartCount reminderRun{};
  SwStartCount repeatRun{};
};

NoticeState g;

uint32_t StoredKind() { return sys_GetBe32(g.store + kAtKind); }

void StoreClear() {
  std::memset(g.store, 0, sizeof g.store);
  auto* head = reinterpret_cast<TaskMessage*>(g.store);
  head->size = UI_NOTICE_BYTES;
  head->id = UI_MSG_UNIT_EVENT;
}

// A counted text of a message field into out: at most the field's room
// and max characters, terminated.
void FieldText(const uint8_t* bytes, uint32_t atLength, uint32_t at, uint32_t field, uint32_t max, char* out,
               uint32_t size) {
  uint32_t n = bytes[atLength];
  if (n > field) n = field;
  if (n > max) n = max;
  if (size == 0) return;
  if (n > size - 1) n = size - 1;
  uint32_t i = 0;
  for (; i < n && bytes[at + i] != 0; i++) out[i] = static_cast<char>(bytes[at + i]);
  out[i] = '\0';
}

void DefaultOutputName(uint32_t index, char* out, uint32_t size) {
  std::snprintf(out, size, "Fn1 Output");
  if (size > 3) out[2] = static_cast<char>('1' + (index % 10));
}

void OutputName(uint32_t index, const char* name, char* out, uint32_t size) {
  if (name != nullptr && name[0] != '\0') {
    std::snprintf(out, size, "%.*s", static_cast<int>(UI_OUTPUT_NAME_CHARS), name);
  } else {
    DefaultOutputName(index, out, size);
  }
}

// ---- Timers (timer context: post the expiry with its count) ----

void PostCounted(SwStartCount* run, void (*fn)()) {
  struct Args {
    uint32_t count;
    SwStartCount* run;
    void (*fn)();
  };
  auto* a = static_cast<Args*>(sys_PostCall(
      TASK_UIMMI_ENGINE,
      [](void* p) {
        const auto* args = static_cast<const Args*>(p);
        if (sys_StartCountCurrent(args->run, args->count)) args->fn();
      },
      sizeof(Args)));
  a->count = sys_StartCountNow(run);
  a->run = run;
  a->fn = fn;
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void ReminderExpired() { PostCounted(&g.reminderRun, ui_NoticeReminderFired); }
void RepeatExpired() { PostCounted(&g.repeatRun, ui_NoticeRepeatFired); }

void TimerDelete(SwTimer** timer, SwStartCount* run) {
  sys_StartCountBump(run);
  if (*timer != nullptr) sys_TimerDelete(timer);
}

uint32_t RepeatSetting() {
  if (!db_IsInstanceOpen(2)) return 0;
  return db_ReadField(nullptr, UI_FIELD_NOTICE_REPEAT, 0, 0, 32, 0, 0);
}

}  // namespace

// ---- Output popups ----

void ui_OutputStatePopup(uint32_t index, uint32_t withHeader, uint32_t on, uint32_t compact, const char* name) {
  char header[UI_OUTPUT_NAME_CHARS + 1] = "";
  if (withHeader != 0) (void)ui_TextGet(kTextHeader, header, sizeof header);
  char shown[UI_OUTPUT_NAME_CHARS + 1];
  OutputName(index, name, shown, sizeof shown);
  char state[UI_OUTPUT_NAME_CHARS + 1];
  (void)ui_TextGet(on != 0 ? kTextChangedOn : kTextChangedOff, state, sizeof state);
  if (withHeader != 0 && compact != 0) {
    const char* args[] = {shown, state, ""};
    (void)ui_ShowPopupWithArgs(kItemOutputCompact, 0, 0, args);
    return;
  }
  const char* args[] = {header, shown, state};
  (void)ui_ShowPopupWithArgs(UI_ITEM_POPUP, 0, 0, args);
}

void ui_OutputSelectPopup(uint32_t index, uint32_t on, const char* name) {
  char shown[UI_OUTPUT_NAME_CHARS + 1];
  // The current output is the one a button's third press binds (none: 16).
  if (index == mmi_OutputButton()) {
    (void)ui_TextGet(kTextCurrentOutput, shown, sizeof shown);
  } else {
    OutputName(index, name, shown, sizeof shown);
  }
  char state[UI_OUTPUT_NAME_CHARS + 1];
  (void)ui_TextGet(on != 0 ? kTextSelectedOn : kTextSelectedOff, state, sizeof state);
  const char* args[] = {shown, state, ""};
  (void)ui_ShowPopupWithArgs(kItemOutputSelect, 0, 0, args);
}

// ---- Names ----

void ui_NameOrNumber(const char* text, uint32_t number, uint32_t textId, char* out, uint32_t size) {
  if (out == nullptr || size == 0) return;
  if (text != nullptr && text[0] != '\0') {
    std::snprintf(out, size, "%s", text);
    return;
  }
  char format[UI_TEXT_CHARS + 1];
  (void)ui_TextGet(textId, format, sizeof format);
  (void)ui_FormatText(out, size, format, {number});
}

void ui_AliasText(const char* text, uint32_t number, char* out, uint32_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (mmi_SettingKind30Get() && text != nullptr && text[0] != '\0') {
    std::snprintf(out, size, "%s", text);
    return;
  }
  if (number != 0) ui_NameOrNumber(nullptr, number, kTextUnit, out, size);
}

// ---- Message notices ----

void ui_MessageNoticeShow(QwWindow*, const TaskMessage* m) {
  if (m == nullptr) return;
  if (m->size < kNoticeNeeds) {
    log_Error(UI_LOG_NOTICE_SHORT, HAL_HERE(), m->size, 0);
    return;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(m);
  uint8_t slot = 0;
  if (!mmi_HeadIndexForNode(bytes[kAtNode], &slot)) return;
  const uint32_t sender = sys_GetBe32(bytes + kAtSender);
  if (HeadState* s = mmi_HeadStateOf(slot)) s->scratchWord = sender;
  if (!mmi_HeadMatches(m)) {
    // Another head's notice takes the display only from the home screen:
    // whatever the user has open on this head stays.
    if (ui_ScreenKind(ui_TopScreen()) != kKindHome) return;
    if (mmi_HeadSwitchAllowed() && !mmi_HeadEventActive(mmi_CurrentHeadIndex())) mmi_HeadSwitch();
    if (!mmi_HeadMatches(m)) return;
  }
  mmi_BacklightRestart(1);
  HeadState* s = mmi_HeadStateOf(slot);
  char name[UI_NOTICE_NAME_CHARS + 1];
  FieldText(bytes, kAtNameLength, kAtName, kNameField, UI_NOTICE_NAME_CHARS, name, sizeof name);
  char shown[UI_NOTICE_NAME_CHARS + 1];
  ui_AliasText(name, sender, shown, sizeof shown);
  if (s != nullptr) std::snprintf(s->scratchText, sizeof s->scratchText, "%s", shown);
  const uint32_t kind = sys_GetBe32(bytes + kAtKind);
  uint32_t textId = kTextUnit;
  switch (kind) {
    case kKindMessage:
      ui_NoticeStore(m);
      textId = kTextMessage;
      break;
    case kKindStatus:
      ui_NoticeStore(m);
      textId = kTextStatus;
      break;
    case kKindStatusAnswer:
    case kStoredStatus:
      textId = kTextStatus;
      break;
    case kStoredMessage:
      // The reminder's copy names its number as the first showing did.
      textId = kTextMessage;
      break;
    default:
      break;
  }
  char text[kMessageTextChars + 1];
  FieldText(bytes, kAtTextLength, kAtText, kTextField, kMessageTextChars, text, sizeof text);
  char notice[UI_NOTICE_TEXT_CHARS + 1];
  ui_NameOrNumber(text, sys_GetBe16(bytes + kAtNumber), textId, notice, sizeof notice);
  if (s != nullptr) std::snprintf(s->scratchText2, sizeof s->scratchText2, "%s", notice);
  mmi_PostEngineEvent2(kind == kKindCallAlert ? kItemCallAlertNotice : kItemNotice, kind);
}

bool ui_NoticeRepeatAllowed(uint32_t kind) {
  if (g.repeatCount < 0) {
    const uint32_t v = RepeatSetting();
    g.repeatCount = v > 60 ? 0 : static_cast<int32_t>(v / 10);
  }
  if (kind == kKindStatus || kind == kKindMessage) g.remaining = static_cast<uint16_t>(g.repeatCount);
  return g.remaining != 1;
}

void ui_NoticeStore(const TaskMessage* m) {
  if (m == nullptr || m->size < kNoticeNeeds) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(m);
  const uint32_t kind = sys_GetBe32(bytes + kAtKind);
  if (kind != kKindStatus && kind != kKindMessage) return;
  if (!ui_NoticeRepeatAllowed(kind)) return;
  StoreClear();
  const uint32_t n = m->size < UI_NOTICE_BYTES ? m->size : UI_NOTICE_BYTES;
  std::memcpy(g.store + sizeof(TaskMessage), bytes + sizeof(TaskMessage), n - sizeof(TaskMessage));
  sys_PutBe32(g.store + kAtKind, kind == kKindStatus ? kStoredStatus : kStoredMessage);
  // A new notice restarts the timers of the one it replaces.
  if (sys_TimerActive(g.reminder)) {
    sys_StartCountBump(&g.reminderRun);
    sys_TimerStart(g.reminder, UI_NOTICE_FIRST_MS);
  }
  if (sys_TimerActive(g.repeat)) ui_NoticeRepeatTimerStart();
}

uint32_t ui_NoticeStoredKind() { return StoredKind(); }

bool ui_NoticeRepeatOff() {
  (void)ui_NoticeRepeatAllowed(0);
  return g.repeatCount == 0;
}

uint32_t ui_AlertRepeatSetting() {
  (void)ui_NoticeRepeatAllowed(0);
  // A radio whose setting is not programmed (0) alerts once, as by default.
  if (g.repeatCount == 0 && RepeatSetting() == 0) return 1;
  return static_cast<uint32_t>(g.repeatCount);
}

void ui_NoticeRepeatTimerStart() {
  // Repeats run for a stored notice, and never while the setting asks for none.
  if (StoredKind() == 0 || ui_NoticeRepeatOff()) return;
  if (g.repeat == nullptr) g.repeat = sys_TimerCreateFn(RepeatExpired);
  sys_StartCountBump(&g.repeatRun);
  sys_TimerStart(g.repeat, UI_NOTICE_REPEAT_MS);
}

void ui_AlertEnd() { TimerDelete(&g.repeat, &g.repeatRun); }

void ui_AlertAcknowledge() {
  StoreClear();
  TimerDelete(&g.reminder, &g.reminderRun);
  TimerDelete(&g.repeat, &g.repeatRun);
}

void ui_NoticeTimerStart(uint32_t first) {
  if (StoredKind() == 0) return;
  if (g.reminder == nullptr) g.reminder = sys_TimerCreateFn(ReminderExpired);
  if (first != 0) {
    sys_StartCountBump(&g.reminderRun);
    sys_TimerStart(g.reminder, UI_NOTICE_FIRST_MS);
    return;
  }
  if (sys_TimerActive(g.reminder) && sys_TimerRemainingMs(g.reminder) >= UI_NOTICE_STEP_MS) return;
  sys_StartCountBump(&g.reminderRun);
  sys_TimerStart(g.reminder, UI_NOTICE_STEP_MS);
}

void ui_NoticeReminderFired() {
  TimerDelete(&g.reminder, &g.reminderRun);
  if (StoredKind() != 0) ui_EventDeliver(reinterpret_cast<const TaskMessage*>(g.store));
}

void ui_NoticeRepeatFired() {
  if (g.remaining > 1) g.remaining--;
  (void)mmi_IndicateId(kIndicationAlert);
  if (g.remaining != 1 && StoredKind() != 0) {
    ui_NoticeRepeatTimerStart();
  } else {
    TimerDelete(&g.repeat, &g.repeatRun);
  }
}

void ui_NoticesBootReset() {
  g.reminder = nullptr;
  g.repeat = nullptr;
  StoreClear();
  g.repeatCount = -1;
  g.remaining = 0;
}

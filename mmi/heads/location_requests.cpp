#include "mmi/heads/location_requests.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/ui_texts.h"
#include "pers/services/programmable_actions.h"
#include "platform/hal/hal.h"
#include "ui/dialogs/popups.h"
#include "ui/dialogs/screen_helpers.h"
#include "ui/entry/text_editor.h"
#include "ui/framework/format_text.h"
#include "ui/framework/screens.h"
#include "ui/position/position_display.h"
#include "ui/window_system/qw_window.h"

namespace {

constexpr uint32_t kDefaultChars = 28;
// The result popups are dialog items (each shows its own text).
constexpr uint32_t kPopupSent = 395;
constexpr uint32_t kPopupCancelled = 396;
constexpr uint32_t kPopupFailed = 204;
constexpr uint32_t kTextBytes = UI_TEXT_CHARS + 1;

struct State {
  uint8_t info[MMI_LOCATION_INFO_BYTES];
  uint8_t record[MMI_LOCATION_RECORD_BYTES];
  char text[MMI_LOCATION_LABEL_CHARS + 1];
  uint32_t value;
  uint32_t valueTaken;
  uint32_t options[4];  // of the location list opened last; 0 ends
};

State g;

bool Long(const TaskMessage* m, uint32_t bytes) {
  if (m->size >= bytes) return true;
  log_Error(MMI_LOG_LOCATION_SHORT, HAL_HERE(), m->id, m->size);
  return false;
}

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

// Clears the fields a "no position" record must not carry.
void ClearNoPosition(uint8_t* r) {
  for (uint32_t at : {12u, 20u, 24u, 32u, 36u, 40u, 44u, 72u}) sys_PutBe32(r + at, 0);
  for (uint32_t at : {16u, 28u, 76u}) sys_PutBe16(r + at, 0);
  sys_PutBe32(r + 48, 3);
  r[68] = 0;
}

// The fields of the text go to the position display's field count.
void CountFields() {
  uint32_t lines = 0;
  while (lines <= MMI_LOCATION_LABEL_CHARS && mmi_LocationField(lines, nullptr, 0) != 0) lines++;
  ui_PosFieldCountSet(lines == 0 ? 0 : lines - 1);
}

void Copy(char* out, uint32_t size, const char* text) {
  if (out != nullptr && size > 0) std::snprintf(out, size, "%s", text);
}

uint8_t* Build(uint8_t node) { return mmi_RequestBuild(MMI_LOCATION_REQUEST_SIZE, node); }

constexpr uint32_t kEntryInputType = 3;  // any printable character
constexpr uint32_t kLabelBack = 1;
constexpr uint32_t kLabelOk = 24;
constexpr uint32_t kItemKeySource = 383;  // opened for the source of the last key

uint32_t ReplyWatch(QwWindow*, uint32_t event, uintptr_t a, uint32_t) {
  if (event != QW_EVENT_ENGINE) return 0;
  const auto* m = reinterpret_cast<const TaskMessage*>(a);
  if (m == nullptr || m->id != MSG_ID_LOCATION_REPLY) return 0;
  mmi_LocationReplyPopup(m);
  return 1;
}

// The entry's confirmation sends the text and waits for the replies.
uint32_t EntryHandler(QwWindow* screen, const char* text, uint8_t, uint8_t, uint8_t, uint32_t event, uint8_t* out) {
  switch (event) {
    case UI_EDIT_EV_LEFT:
      *out = 1;
      return UI_EDIT_CODE_SILENT;
    case UI_EDIT_EV_RIGHT:
      mmi_LocationRequest8(text);
      mmi_LocationReplyWatch(screen);
      return UI_EDIT_CODE_ACCEPT;
    default:
      return UI_EDIT_CODE_SILENT;
  }
}

}  // namespace

// ---- Requests ---------------------------------------------------------------------

void mmi_LocationRequestSend(uint32_t kind, uint8_t node, uint32_t argument, const char* text) {
  uint8_t* p = Build(node);
  sys_PutBe32(p + LOCATION_REQUEST_AT_KIND, kind);
  sys_PutBe32(p + LOCATION_REQUEST_AT_VALUE, argument);
  if (text != nullptr) {
    const size_t n = strnlen(text, MMI_LOCATION_TEXT_MAX);
    p[LOCATION_REQUEST_AT_TEXT_LENGTH] = static_cast<uint8_t>(n);
    std::memcpy(p + LOCATION_REQUEST_AT_TEXT, text, n);
  }
  mmi_RequestSend(MSG_ID_LOCATION_REQUEST, p);
}

void mmi_LocationRequest1() { mmi_LocationRequestSend(1, sys_LocalNodeId(), 0, nullptr); }
void mmi_LocationRequest3() { mmi_LocationRequestSend(3, sys_LocalNodeId(), 0, nullptr); }
void mmi_LocationRequest4(uint32_t argument) { mmi_LocationRequestSend(4, sys_LocalNodeId(), argument, nullptr); }
void mmi_LocationRequest5() { mmi_LocationRequestSend(5, sys_LocalNodeId(), 0, nullptr); }
void mmi_LocationRequest6(uint32_t argument) { mmi_LocationRequestSend(6, sys_LocalNodeId(), argument, nullptr); }
void mmi_LocationRequest7() { mmi_LocationRequestSend(7, sys_LocalNodeId(), 0, nullptr); }
void mmi_LocationRequest8(const char* text) { mmi_LocationRequestSend(8, sys_LocalNodeId(), 0, text); }
void mmi_LocationRequest9(uint32_t argument) { mmi_LocationRequestSend(9, sys_LocalNodeId(), argument, nullptr); }
void mmi_LocationRequest10(uint32_t argument) { mmi_LocationRequestSend(10, sys_LocalNodeId(), argument, nullptr); }
void mmi_LocationRequest11(uint32_t argument) { mmi_LocationRequestSend(11, sys_LocalNodeId(), argument, nullptr); }
void mmi_LocationRequest12(uint32_t argument) { mmi_LocationRequestSend(12, sys_LocalNodeId(), argument, nullptr); }
void mmi_LocationRequest13(uint32_t argument) { mmi_LocationRequestSend(13, sys_LocalNodeId(), argument, nullptr); }

void mmi_LocationRequestEntry(uint8_t node, bool toPending) {
  mmi_LocationRequestSend(0, node, g.valueTaken, nullptr);
  HeadState* s = mmi_HeadStateCurrent();
  if (s == nullptr) return;
  if (toPending) {
    s->pendingValue = g.valueTaken;
    s->pendingFlag = 0;
  } else {
    s->rememberedValue = g.valueTaken;
    s->rememberedFlag = 0;
  }
}

// ---- Stored location -------------------------------------------------------------

void mmi_LocationTextStore(const TaskMessage* m) {
  if (!Long(m, MMI_LOCATION_STORE_SIZE)) return;
  const uint8_t* p = Bytes(m);
  std::memcpy(g.record, p + 68, sizeof g.record);
  if (sys_GetBe32(g.record) == 3) ClearNoPosition(g.record);
  std::memset(g.text, 0, sizeof g.text);
  std::memcpy(g.text, p + 22, MMI_LOCATION_LABEL_CHARS);
  CountFields();
  g.value = sys_GetBe32(p + 16);
}

void mmi_LocationTextSet(const char* text, uint32_t value) {
  std::memset(g.text, 0, sizeof g.text);
  std::strncpy(g.text, text, MMI_LOCATION_LABEL_CHARS);
  g.value = value;
  CountFields();
}

void mmi_LocationGet(uint8_t* out92) {
  std::memcpy(out92, g.record, sizeof g.record);
  g.valueTaken = g.value;
}

bool mmi_LocationPresent() { return g.value != 0; }

uint32_t mmi_LocationField(uint32_t index, char* out, uint32_t size) {
  char chosen[MMI_LOCATION_LABEL_CHARS + 1] = {};
  uint32_t answer = 0;
  if (g.text[0] != '\0' && mmi_SettingKind30Get()) {
    answer = 1;
    char work[MMI_LOCATION_LABEL_CHARS + 1];
    std::memcpy(work, g.text, sizeof work);
    const char* line = work;
    uint32_t i = 0;
    char* cut = nullptr;
    for (char* s = work;; s = cut + 1) {
      cut = std::strchr(s, '\n');
      if (cut != nullptr) *cut = '\0';
      if (i == index) {
        line = s;
        break;
      }
      i++;
      if (cut == nullptr) {
        answer = 0;
        line = work;  // the first line, cut at its end above
        break;
      }
    }
    Copy(chosen, sizeof chosen, line);
  } else {
    answer = index == 0 ? 1 : 0;
    mmi_LocationDefaultText(chosen, sizeof chosen);
  }
  if (out == nullptr) return answer;
  Copy(out, size, chosen);
  // A line that is only the unit's number shows as the default text.
  char* end = nullptr;
  const unsigned long leading = std::strtoul(chosen, &end, 10);
  if (end != chosen && leading == g.value) mmi_LocationDefaultText(out, size);
  return answer;
}

void mmi_LocationDefaultText(char* out, uint32_t size) {
  if (out == nullptr || size == 0) return;
  char format[kTextBytes];
  ui_TextGet(315, format, sizeof format);
  char text[kDefaultChars + 1];
  (void)ui_FormatText(text, sizeof text, format, {g.value});
  Copy(out, size, text);
}

void mmi_LocationValueText(uint32_t useDefault, char* out, uint32_t size) {
  if (out == nullptr || size == 0) return;
  if (useDefault != 0) {
    mmi_LocationDefaultText(out, size);
    return;
  }
  std::snprintf(out, size, "%" PRIu32, g.value);
}

// ---- Action results -------------------------------------------------------------------

void mmi_LocationInfoClear() { std::memset(g.info, 0, sizeof g.info); }

void mmi_LocationInfoSend() {
  uint8_t* p = mmi_RequestBuild(MMI_LOCATION_INFO_BYTES);
  p[9] = 4;
  sys_PutBe16(p + LOCATION_INFO_AT_CHANNEL, sys_GetBe16(g.info + 12));
  sys_PutBe32(p + LOCATION_INFO_AT_KEY, sys_GetBe32(g.info + 16));
  p[LOCATION_INFO_AT_BYTE] = g.info[20];
  sys_PutBe32(p + LOCATION_INFO_AT_PARAM1, sys_GetBe32(g.info + 24));
  sys_PutBe32(p + LOCATION_INFO_AT_PARAM2, sys_GetBe32(g.info + 28));
  mmi_RequestSend(MSG_ID_LOCATION_INFO, p);
}

void mmi_LocationResult(const TaskMessage* m) {
  if (!Long(m, MMI_LOCATION_INFO_BYTES)) return;
  if (mmi_PowerStateIdle()) {
    mmi_IndicateReject();
    return;
  }
  std::memcpy(g.info, Bytes(m), sizeof g.info);
  // The result is the u32 the PERS task writes (94 handed on).
  if (sys_GetBe32(g.info + PERS_HANDED_ON_AT_RESULT) == MMI_LOCATION_SUCCESS) {
    ui_ShowPopupWithArgs(kPopupSent, 0, 0, nullptr);
    mmi_IndicateAccept();
    return;
  }
  ui_ShowPopupWithArgs(kPopupFailed, 0, 0, nullptr);
  mmi_IndicateReject();  // the failure step
  mmi_LocationInfoClear();
}

void mmi_LocationCancelResult(const TaskMessage* m) {
  if (!Long(m, PERS_KEY_RESULT_BYTES)) return;
  const uint8_t* p = Bytes(m);
  // Both words as the PERS task writes them: a result of 1 (refused) is not
  // taken for success by its zero top byte.
  if (sys_GetBe32(p + PERS_KEY_RESULT_AT_RESULT) == 0 && sys_GetBe32(p + PERS_KEY_RESULT_AT_KEY) == MMI_LOCATION_SUCCESS) {
    ui_ShowPopupWithArgs(kPopupCancelled, 0, 0, nullptr);
  } else {
    ui_ShowPopupWithArgs(kPopupFailed, 0, 0, nullptr);
    mmi_IndicateReject();
  }
  mmi_LocationInfoClear();
}

// ---- Location menus ------------------------------------------------------------------

void mmi_LocationMenu(uint32_t flags, QwWindow* parent) {
  uint32_t n = 0;
  std::memset(g.options, 0, sizeof g.options);
  if ((flags & 0x10) == 0) g.options[n++] = 56;
  if ((flags & 1) != 0) g.options[n++] = 57;
  if ((flags & 2) != 0) g.options[n++] = 58;
  (void)ui_ScreenOpen(parent, 380, 0);
}

void mmi_LocationMenuSelect(uint32_t list, uint32_t value, uint32_t stored) {
  if (list == 380 && value == 57) {
    mmi_IndicateAccept();
    std::memset(g.options, 0, sizeof g.options);
    g.options[0] = 61;
    g.options[1] = 59;  // the text entry is always offered
    (void)ui_ScreenOpen(nullptr, 381, 0);
  } else if (list == 380 && value == 58) {
    mmi_LocationRequest9(stored);
  } else if (list == 380 && value == 56) {
    mmi_LocationRequest6(stored & 0xFF);
  } else if (list == 381 && value == 59) {
    (void)mmi_LocationTextEntryOpen();
  } else if (list == 381 && value == 61) {
    (void)ui_ScreenOpen(nullptr, kItemKeySource, mmi_LastKeySource());
  } else {
    log_Error(MMI_LOG_LOCATION_OPTION, HAL_HERE(), list, value);
  }
}

const uint32_t* mmi_LocationMenuOptions() { return g.options; }

QwWindow* mmi_LocationTextEntryOpen() {
  QwWindow* editor = ui_TextEditCreate(nullptr, 0);
  if (editor == nullptr) return nullptr;
  ui_ScreenRecord(editor)->item = MMI_LOCATION_ENTRY_ITEM;
  ui_TextEditSetInputType(editor, kEntryInputType);
  ui_TextEditOpen(editor, 0, nullptr, "", MMI_LOCATION_TEXT_MAX, kLabelBack, kLabelOk, EntryHandler);
  return editor;
}

void mmi_LocationReplyWatch(QwWindow* screen) {
  if (screen != nullptr) ui_ScreenSetHandler(screen, ReplyWatch);
}

QwWindow* mmi_LocationReplyTarget(QwWindow* popup) {
  for (QwWindow* w = popup != nullptr ? popup->parent : nullptr; w != nullptr; w = w->parent) {
    if (ui_ScreenRecord(w) == nullptr) continue;
    const uint32_t item = ui_ScreenItemOf(w);
    if (item == 0 || item == 278) return w;
    if (item == 1) return nullptr;
  }
  return nullptr;
}

void mmi_LocationReplyPopup(const TaskMessage* m) {
  if (!Long(m, 17)) return;
  const uint8_t* p = Bytes(m);
  const uint32_t code = sys_GetBe32(p + 12);
  const uint8_t reason = p[16];
  auto closing = [](uint32_t text) {
    (void)ui_ShowPopupTextCb(text, mmi_LocationReplyTarget);
  };
  switch (code) {
    case 6:
      mmi_IndicateAccept();
      closing(776);
      return;
    case 7: {
      mmi_IndicateReject();
      uint32_t text = 530;
      if (reason == 2) {
        text = 777;
      } else if (reason == 3) {
        text = 557;
      } else if (reason == 1) {
        text = 691;
      } else {
        log_Error(MMI_LOG_LOCATION_REPLY, HAL_HERE(), reason, 0);
      }
      closing(text);
      return;
    }
    case 8:
      mmi_IndicateAccept();
      closing(779);
      return;
    case 9:
      mmi_IndicateReject();
      closing(778);
      return;
    case 0:
    case 1:
      if ((p[9] & ~0x04u) != 0) return;  // another port's reply: consumed
      (void)ui_ShowPopupTextFlagged(code == 0 ? 456 : 454);
      return;
    case 2:
      ui_ShowPopupText(458);
      return;
    case 4:
      ui_ShowPopupText(474);
      return;
    case 5:
      ui_ShowPopupText(475);
      return;
    case 10:
      ui_ShowPopupText(629);
      return;
    default:
      return;
  }
}

const uint8_t* mmi_LocationInfo() { return g.info; }

void mmi_LocationTestReset() { g = State{}; }

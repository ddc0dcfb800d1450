#include "mmi/engine/unit_position.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "core/text.h"
#include "core/timer_start_count.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/message_services.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/low/backlight.h"
#include "mmi/low/event_records.h"
#include "mmi/low/function_lights.h"
#include "mmi/low/user_feedback.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "ui/dialogs/popups.h"
#include "ui/dialogs/screen_helpers.h"

namespace {

constexpr uint32_t kHeads = 2;
constexpr uint32_t kPositionAt = LOC_POSITION_BLOCK_AT;  // the position block in 0x1CFB

// Session event sub-kinds of 0x1CFA.
enum : uint32_t {
  kSessionBegins = 0,
  kSessionEnds = 1,
  kSessionFails = 2,
  kSessionResult = 3,
  kSessionAccept = 4,
  kSessionAnswer = 5,
};
constexpr uint32_t kIndicationBegins = 185;
constexpr uint32_t kIndicationEnds = 133;
constexpr uint32_t kIndicationFails = 187;
constexpr uint32_t kIndicationResult = 186;
constexpr uint32_t kPopupEnds = 442;
constexpr uint32_t kPopupFails = 444;
constexpr uint32_t kPopupAccept = 440;

UnitPositionDisplay g[kHeads];
SwStartCount g_run[kHeads];

uint32_t PositionState(const uint8_t* block) { return sys_GetBe32(block); }

// A received alias: at most 14 characters fit the field with their
// terminator; a longer one is kept as none.
uint8_t StoreAlias(const uint8_t* from, uint8_t length, char* alias) {
  std::memset(alias, 0, MMI_ALIAS_MAX + 1);
  if (length > MMI_ALIAS_MAX) return 0;
  std::memcpy(alias, from, length);
  return length;
}

// Seconds of the display time; a closed instance 2 is a fatal read.
uint32_t DisplaySeconds() { return db_ReadField(nullptr, MMI_FIELD_POSITION_TIME, 0, 0, 16, 0, 0); }

void WindowEnded() {}

void Changed() { sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_UNIT_POSITION_CHANGED, 0); }

// Timer context: the expiry runs on the engine with the count it was posted with.
void PostExpiry(uint32_t* head) {
  struct Expiry {
    uint32_t head;
    uint32_t run;
  };
  auto* e = static_cast<Expiry*>(sys_PostCall(
      TASK_UIMMI_ENGINE,
      [](void* args) {
        const auto* x = static_cast<const Expiry*>(args);
        if (sys_StartCountCurrent(&g_run[x->head], x->run)) mmi_UnitPositionExpired(x->head);
      },
      sizeof(Expiry)));
  e->head = *head;
  e->run = sys_StartCountNow(&g_run[*head]);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

void DisplayTimerStart(uint32_t head, uint32_t ms) {
  UnitPositionDisplay& r = g[head];
  if (r.displayTimer == nullptr) r.displayTimer = sys_TimerCreateArg(PostExpiry, head);
  sys_StartCountBump(&g_run[head]);
  sys_TimerStart(r.displayTimer, ms);
}

void DisplayTimerDelete(uint32_t head) {
  sys_StartCountBump(&g_run[head]);
  sys_TimerDelete(&g[head].displayTimer);
}

bool BadHead(uint32_t head, uint32_t line) {
  if (head < kHeads) return false;
  log_Error(line, HAL_CALLER(), head, 0);
  return true;
}

bool Short(const TaskMessage* m, uint32_t need) {
  if (m->size >= need) return false;
  log_Error(MMI_LOG_POSITION_SHORT, HAL_CALLER(), m->id, m->size);
  return true;
}

// Operation 0: a new report.
void NewReport(const uint8_t* b) {
  const uint8_t node = b[10];
  const uint32_t unit = sys_GetBe32(b + LOC_UNIT_POSITION_AT_ID);
  const uint8_t* block = b + kPositionAt;
  uint8_t head = 2;
  if (!mmi_HeadIndexForNode(node, &head)) {
    log_Error(MMI_LOG_POSITION_HEAD, HAL_HERE(), node, 0);
    return;
  }
  if (ui_TopScreenItem() != MMI_POSITION_SCREEN || mmi_HeadShownKey(head) != unit) ui_HomeReturnSchedule();
  mmi_BacklightOnActivity();
  if (!mmi_HeadIndexForNode(node, &head)) {
    log_Error(MMI_LOG_POSITION_HEAD_AGAIN, HAL_HERE(), node, 0);
    return;
  }
  const uint32_t seconds = DisplaySeconds();
  UnitPositionDisplay& r = g[head];
  if (r.windowTimer == nullptr) r.windowTimer = sys_TimerCreateFn(WindowEnded);
  // A repeated report of a unit shown inside its window only refreshes.
  for (const UnitPositionDisplay& other : g) {
    if (other.active != 0 && other.unitId == unit && sys_TimerActive(other.windowTimer)) {
      if (PositionState(block) != MMI_POSITION_NONE) std::memcpy(r.position, block, MMI_POSITION_BLOCK);
      return;
    }
  }
  mmi_IndicationEvent(1, MMI_POSITION_INDICATION, 0);
  sys_TimerStart(r.windowTimer, seconds * 500);
  const bool sameUnit = r.active != 0 && r.unitId == unit;
  if (!(sameUnit && PositionState(block) == MMI_POSITION_NONE)) std::memcpy(r.position, block, MMI_POSITION_BLOCK);
  r.active = 1;
  DisplayTimerStart(head, seconds * 1000);
  if (r.unitId != unit) Changed();
  r.unitId = unit;
  r.aliasLength = StoreAlias(b + 22, b[21], r.alias);
  mmi_HeadShownKeySet(head, unit, b[LOC_UNIT_POSITION_AT_WATCH]);
}

void FormatId(uint32_t id, char* buffer, uint32_t size);

void AliasOrId(uint8_t length, const char* alias, uint32_t id, char* buffer, uint32_t size) {
  if (size == 0) return;
  if (length != 0 && mmi_SettingKind30Get()) {  // stored names shown
    std::strncpy(buffer, alias, size - 1);
    buffer[size - 1] = '\0';
    return;
  }
  FormatId(id, buffer, size);
}

// UI text 315 with the unit id in place of its number conversion (the
// codeplug's text never reaches a printf-style formatter).
void FormatId(uint32_t id, char* buffer, uint32_t size) {
  char text[64];
  ui_TextGet(MMI_POSITION_ID_TEXT, text, sizeof text);
  mmi_TextWithNumber(text, id, buffer, size);
}

}  // namespace

uint32_t mmi_HeadShownKey(uint32_t head) { return head < kHeads ? g[head].shownUnit : 0; }

void mmi_HeadShownKeySet(uint32_t head, uint32_t unitId, uint8_t requestFlag) {
  if (head >= kHeads) return;
  g[head].shownUnit = unitId;
  g[head].shownRequest = requestFlag;
}

void mmi_UnitPositionMessage(const TaskMessage* m) {
  if (Short(m, MMI_UNIT_POSITION_SIZE)) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  switch (sys_GetBe32(b + LOC_UNIT_POSITION_AT_MODE)) {
    case 0:
      NewReport(b);
      return;
    case 3: {
      uint8_t head = 2;
      if (!mmi_HeadIndexForNode(b[10], &head)) {
        log_Error(MMI_LOG_POSITION_REFRESH_HEAD, HAL_HERE(), b[10], 0);
        return;
      }
      std::memcpy(g[head].position, b + kPositionAt, MMI_POSITION_BLOCK);
      mmi_HeadShownKeySet(head, sys_GetBe32(b + LOC_UNIT_POSITION_AT_ID), b[LOC_UNIT_POSITION_AT_WATCH]);
      return;
    }
    default:
      return;  // 1 and 2 are the screens' (the recall answers)
  }
}

void mmi_LocationSessionEvent(const TaskMessage* m) {
  if (Short(m, MMI_SESSION_EVENT_MIN)) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  const uint8_t length = b[LOC_VIEW_STATE_AT_NAME];
  if (length <= MMI_ALIAS_MAX && Short(m, MMI_SESSION_EVENT_MIN + length)) return;
  const uint8_t node = b[10];
  const uint32_t kind = sys_GetBe32(b + LOC_VIEW_STATE_AT_MODE);
  uint8_t head = 2;
  if (!mmi_HeadIndexForNode(node, &head)) {
    log_Error(MMI_LOG_SESSION_HEAD, HAL_HERE(), node, kind);
    return;
  }
  const bool current = head == mmi_CurrentHeadIndex();
  UnitPositionDisplay& r = g[head];
  switch (kind) {
    case kSessionBegins:
      if (current) {
        mmi_IndicationEvent(1, kIndicationBegins, 0);
        mmi_IndicatorOn(MMI_POSITION_LIGHT, node);
      }
      return;
    case kSessionEnds:
      if (current) {
        ui_ShowPopupText(kPopupEnds);
        mmi_IndicationEvent(1, kIndicationEnds, 0);
        mmi_CallDisplayStateSet(0);
        mmi_IndicatorOff(MMI_POSITION_LIGHT, node);
      }
      break;
    case kSessionFails:
      if (current) {
        ui_ShowPopupText(kPopupFails);
        mmi_IndicationEvent(1, kIndicationFails, 0);
        mmi_IndicatorOff(MMI_POSITION_LIGHT, node);
      }
      break;
    case kSessionResult:
      r.sessionUnitId = sys_GetBe32(b + LOC_VIEW_STATE_AT_ID);
      r.sessionAliasLength = StoreAlias(b + LOC_VIEW_STATE_AT_NAME + 1, length, r.sessionAlias);
      if (current) {
        mmi_IndicationEvent(1, kIndicationResult, 0);
        mmi_CallDisplayStateSet(0);
        mmi_IndicatorOff(MMI_POSITION_LIGHT, node);
      }
      break;
    case kSessionAccept:
      r.active = 0;
      if (current) mmi_AcceptWithText(kPopupAccept);
      return;
    case kSessionAnswer:
      if (r.active != 0) mmi_UnitPositionReply(head);
      return;
    default:
      return;
  }
  // Sub-kinds 1..3 end the session's activity on every head.
  mmi_EngineRestart();
  mmi_CallCloseFromState4();
}

void mmi_UnitPositionExpired(uint32_t head) {
  if (head >= kHeads) return;
  UnitPositionDisplay& r = g[head];
  if (sys_TimerActive(r.displayTimer)) return;  // started again meanwhile
  r.active = 0;
  DisplayTimerDelete(head);
  Changed();
}

void mmi_UnitPositionClear(uint32_t head) {
  if (BadHead(head, MMI_LOG_POSITION_CLEAR_HEAD)) return;
  UnitPositionDisplay& r = g[head];
  r.active = 0;
  if (r.displayTimer != nullptr) {
    DisplayTimerDelete(head);
    Changed();
  }
}

bool mmi_UnitPositionActive(uint32_t head) {
  if (BadHead(head, MMI_LOG_POSITION_ACTIVE_HEAD)) return false;
  return g[head].active != 0;
}

bool mmi_UnitPositionAny() { return g[0].active != 0 || g[1].active != 0; }

bool mmi_UnitPositionValid(uint32_t head) {
  if (BadHead(head, MMI_LOG_POSITION_VALID_HEAD)) return false;
  return PositionState(g[head].position) != MMI_POSITION_NONE;
}

void mmi_UnitPositionAlias(uint32_t head, char* buffer, uint32_t size) {
  if (BadHead(head, MMI_LOG_POSITION_ALIAS_HEAD)) return;
  const UnitPositionDisplay& r = g[head];
  AliasOrId(r.aliasLength, r.alias, r.unitId, buffer, size);
}

void mmi_UnitPositionSessionAlias(uint32_t head, char* buffer, uint32_t size) {
  if (BadHead(head, MMI_LOG_POSITION_SESSION_ALIAS_HEAD)) return;
  const UnitPositionDisplay& r = g[head];
  AliasOrId(r.sessionAliasLength, r.sessionAlias, r.sessionUnitId, buffer, size);
}

void mmi_UnitPositionRequest(uint32_t operation, uint32_t value) {
  uint8_t* p = mmi_RequestBuild(MMI_UNIT_POSITION_REQUEST_SIZE);
  msg_RequestWordsPut(p, operation, value);
  mmi_RequestSend(MSG_ID_UNIT_POSITION_REQUEST, p);
}

void mmi_UnitPositionRecall() { mmi_UnitPositionRequest(0, 0); }

void mmi_UnitPositionReply(uint32_t head) {
  if (head >= kHeads) return;
  mmi_UnitPositionRequest(1, g[head].reply);
}

const UnitPositionDisplay* mmi_UnitPositionRecord(uint32_t head) { return head < kHeads ? &g[head] : nullptr; }

void mmi_UnitPositionTestReset() {
  for (uint32_t h = 0; h < kHeads; h++) {
    sys_StartCountBump(&g_run[h]);
    g[h] = {};
  }
}

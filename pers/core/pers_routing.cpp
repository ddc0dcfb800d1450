#include "pers/core/pers_routing.h"

#include <cstring>

#include "core/console_reply.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/power_down.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "calls/call_pers_services.h"
#include "cp/network/radio_state.h"
#include "device_api/api_service.h"
#include "location/areas/area_tables.h"
#include "location/loc_pers_reporting.h"
#include "messages/pers.h"
#include "pers/mode2/mode2.h"
#include "pers/core/pers_common_dispatch.h"
#include "pers/core/pers_hub.h"
#include "pers/core/pers_request_dispatch.h"
#include "pers/core/pers_startup.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "platform/hal/hal.h"
#include "test_console/cctm_pers_services.h"
#include "test_console/console_dispatch.h"

namespace {

using ModeHandler = void (*)(TaskMessage* m);

// Mode 6, powering down: only the power-down filter takes messages.
void PowerDownMode(TaskMessage* m) { (void)path_PowerMessageFilter(m); }

constexpr ModeHandler kModeHandlers[] = {
    pers_StartupModeMessage,  pers_RequestDispatch,     pers_Mode2Handle,         pers_ModeHandlerTest,
    pers_ModeHandlerService,  pers_ModeHandlerKeyfill,  PowerDownMode,
};
static_assert(sizeof kModeHandlers / sizeof kModeHandlers[0] == PERS_MODE_COUNT);

constexpr uint16_t kIdLast = 0x63FF;
constexpr uint16_t kEvtChannelRunning = 0x0C10;

// Classes (id >> 10) for the hub and for the mode handler.
constexpr bool ToHub(uint32_t cls) { return cls == 1 || cls == 7 || cls == 8 || cls == 9 || cls == 11; }
constexpr bool ToMode(uint32_t cls) {
  return cls == 3 || cls == 5 || cls == 7 || cls == 10 || cls == 20 || cls == 24;
}

// The completing messages of the pending console commands.
struct Completion {
  uint32_t command;
  uint16_t id;
  uint32_t result;
};
constexpr Completion kCompletions[] = {
    {PERS_PENDING_CMD_17, 0x0C06, 0},  {PERS_PENDING_CMD_18, 0x0C0A, 4},  {PERS_PENDING_CMD_18, 0x0C07, 0},
    {PERS_PENDING_CMD_160, 0x0C10, 0}, {PERS_PENDING_CMD_160, MSG_ID_CHANNEL_REFUSED, 4}, {PERS_PENDING_CMD_214, 0x0C0A, 4},
    {PERS_PENDING_CMD_214, 0x0C06, 0}, {PERS_PENDING_CMD_214, 0x0C07, 0},
};

uint32_t g_pending;
void MessageNoticeOwn(uint16_t, const uint8_t*, uint32_t) {}
void StageNoticeOwn(uint32_t) {}
PersMessageNoticeFn g_message_notice = MessageNoticeOwn;
PersStageNoticeFn g_stage_notice = StageNoticeOwn;
PersChannelRunningFn g_running;
bool g_running_told;

bool KnownCommand(uint32_t command) {
  for (const Completion& c : kCompletions)
    if (c.command == command) return true;
  return false;
}

void ReplyTestDigitsCall(void* args) { pers_ReplyTestDigits(args); }

void Stage(uint32_t stage) { g_stage_notice(stage); }

}  // namespace

bool pers_MessageHas(const TaskMessage* m, uint32_t bytes) {
  if (m->size >= bytes) return true;
  log_Error(PERS_LOG_SHORT_MESSAGE, HAL_CALLER(), m->id, m->size);
  return false;
}

void pers_TaskMessage(TaskMessage* m) {
  g_message_notice(m->id, reinterpret_cast<const uint8_t*>(m + 1), m->size - sizeof(TaskMessage));
  if (m->id == kEvtChannelRunning && !g_running_told && g_running != nullptr) {
    g_running_told = true;
    // The entry the power-up selection asked for (the requested session's).
    g_running(call_GetSessionChannel(call_GetRequestedSession()));
  }
  if (loc_PersPreFilter(m)) return Stage(PERS_STAGE_CONSUMED);
  if (m->id != 0 && m->id <= kIdLast) {
    const uint32_t cls = m->id >> 10;
    if (ToHub(cls)) {
      Stage(PERS_STAGE_HUB);
      pers_Hub(m, 0);
    }
    if (ToMode(cls)) {
      const uint32_t mode = pers_GetMode();
      if (mode >= PERS_MODE_COUNT) SYS_FATAL(mode, PERS_MODE_COUNT);
      Stage(PERS_STAGE_MODE_FIRST + mode);
      kModeHandlers[mode](m);
    }
  }
  Stage(PERS_STAGE_API);
  api_OnPersMessage(m);
}

void pers_IgnoreMessage(TaskMessage*) {}

void pers_ModeHandlerService(TaskMessage* m) { pers_MessageDispatch(m); }
void pers_ModeHandlerKeyfill(TaskMessage* m) { pers_MessageDispatch(m); }

void pers_ModeHandlerTest(TaskMessage* m) {
  switch (m->id) {
    case 0x0C37:
      cctm_StoreTestCallInfo(m);
      break;
    case 0x1CF1:
      cctm_PrintErrorDumpReply(m);
      break;
    case 0x1CF3:
      cctm_ReplyIntList(m);
      break;
    case 0x1D4D:
      cctm_TextReport(m);
      break;
    default:
      pers_MessageDispatch(m);
      break;
  }
  pers_CompletePendingConsoleCmd(m->id);
}

void pers_SetPendingConsoleCmd(uint32_t command_id) { g_pending = command_id; }

void pers_CompletePendingConsoleCmd(uint16_t id) {
  if (g_pending == 0) return;
  if (!KnownCommand(g_pending)) SYS_FATAL(g_pending, id);
  if (g_pending == PERS_PENDING_CMD_18) call_NotifySelectionUnusable(0);
  for (const Completion& c : kCompletions) {
    if (c.command != g_pending || c.id != id) continue;
    ConsoleReplyMessage* reply = cctm_ReplyCreate(g_pending);
    if (reply == nullptr) {
      log_Error(PERS_LOG_NO_REPLY, HAL_HERE(), g_pending, 0);
      return;
    }
    reply->body.status = c.result;
    g_pending = 0;
    cctm_ReplySend(reply);
    return;
  }
}

void pers_InstallTestDigitsCallback() { cp_DigitConsumerPost(pers_OnTestDigits); }

// The CP task's record is the count and CP_DIGIT_BUFFER digit bytes, shorter
// than the block: only the record is copied, the rest of the block is 0.
void pers_OnTestDigits(const uint8_t* record) {
  static_assert(sizeof(uint32_t) + CP_DIGIT_BUFFER <= PERS_TEST_DIGITS_BLOCK);
  void* args = sys_PostCall(TASK_PERS, ReplyTestDigitsCall, PERS_TEST_DIGITS_BLOCK);
  std::memset(args, 0, PERS_TEST_DIGITS_BLOCK);
  std::memcpy(args, record, sizeof(uint32_t) + CP_DIGIT_BUFFER);
  sys_PostCommit(TASK_PERS);
}

void pers_ReplyTestDigits(const void* block) {
  if (block == nullptr) {
    log_Error(PERS_LOG_NO_DIGITS, HAL_HERE(), 0, 0);
    return;
  }
  ConsoleReplyMessage* reply = cctm_ReplyCreate(0);
  if (reply == nullptr) {
    log_Error(PERS_LOG_NO_REPLY, HAL_HERE(), 0, 0);
    return;
  }
  const auto* b = static_cast<const uint8_t*>(block);
  uint32_t count = 0;
  std::memcpy(&count, b, sizeof count);
  if (count > PERS_TEST_DIGITS_MAX) count = PERS_TEST_DIGITS_MAX;
  char text[PERS_TEST_DIGITS_MAX + 1] = {};
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t d = b[4 + i];
    text[i] = d <= 9 ? static_cast<char>('0' + d) : d <= 15 ? static_cast<char>('A' + d - 10) : d == 16 ? '-' : '?';
  }
  cctm_TextSet(&reply->body.value, text);
  cctm_ReplySend(reply);
}

void pers_SetSidataHook(PersSidataHook fn) {
  // The test console's dispatcher keeps the one hook it asks (and logs a
  // different one installed over it).
  cctm_SetAdmissionHook(fn);
}
PersSidataHook pers_GetSidataHook() { return cctm_GetAdmissionHook(); }

PersMessageNoticeFn pers_MessageNoticeOwn() { return MessageNoticeOwn; }

PersMessageNoticeFn pers_MessageNoticeTestSet(PersMessageNoticeFn fn) {
  return sys_HookSet(g_message_notice, fn, MessageNoticeOwn);
}

PersStageNoticeFn pers_StageNoticeOwn() { return StageNoticeOwn; }

PersStageNoticeFn pers_StageNoticeTestSet(PersStageNoticeFn fn) {
  return sys_HookSet(g_stage_notice, fn, StageNoticeOwn);
}

void pers_ChannelRunningListenerSet(PersChannelRunningFn fn) {
  g_running = fn;
  g_running_told = false;
}

void pers_RoutingTestReset() {
  g_pending = 0;
  cctm_SetAdmissionHook(nullptr);
  g_message_notice = MessageNoticeOwn;
  g_stage_notice = StageNoticeOwn;
  g_running = nullptr;
  g_running_told = false;
}

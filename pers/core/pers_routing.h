// PERS message routing and the small mode handlers.
//
// Every message of the PERS ring that is not a deferred call reaches
// pers_TaskMessage, which shows it, by the class of its id (id >> 10), to:
//   1. the location pre-filter, which may consume it (nothing else runs);
//   2. the hub, for classes 1, 7, 8, 9 and 11;
//   3. the handler of the current PersMode, for classes 3, 5, 7, 10, 20, 24
//      (class 7: the hub first, the mode handler second);
//   4. the device API hook, last; id 0 and ids above 0x63FF go only here.
// The test mode completes console commands that wait for a CP result
// (pending command 17, 18, 160 or 214) and turns the CP test mode's digit
// blocks into console replies.
//
// Runs on the PERS task, except pers_OnTestDigits (CP task: it only posts).
#pragma once

#include <cstdint>

#include "core/msg.h"

enum : uint32_t {
  PERS_LOG_SHORT_MESSAGE = 9110,  // a message shorter than its row reads (id, size)
  PERS_LOG_NO_DIGITS = 9111,      // a digit reply without a block (0, 0)
  PERS_LOG_NO_REPLY = 9112,       // no console reply could be made (command, 0)
  PERS_LOG_SIDATA_HOOK = 9113,    // unused: the console logs a different admission hook (CCTM_LOG_ADMISSION_HOOK)
};

// Pending console commands and their completing messages.
enum : uint32_t {
  PERS_PENDING_CMD_17 = 17,
  PERS_PENDING_CMD_18 = 18,
  PERS_PENDING_CMD_160 = 160,
  PERS_PENDING_CMD_214 = 214,
};

// The test digit block: u32 count (host order), then the digit bytes.
constexpr uint32_t PERS_TEST_DIGITS_BLOCK = 20;
constexpr uint32_t PERS_TEST_DIGITS_MAX = 13;

void pers_TaskMessage(TaskMessage* m);
void pers_IgnoreMessage(TaskMessage* m);
void pers_ModeHandlerService(TaskMessage* m);
void pers_ModeHandlerKeyfill(TaskMessage* m);
void pers_ModeHandlerTest(TaskMessage* m);
void pers_SetPendingConsoleCmd(uint32_t command_id);
void pers_CompletePendingConsoleCmd(uint16_t id);
void pers_InstallTestDigitsCallback();
void pers_OnTestDigits(const uint8_t* record);  // the CP task's digit record
// On the PERS task: the console reply of a digit block (null: logged).
void pers_ReplyTestDigits(const void* block);
// The test console's sidata admission hook (kept by test_console/console_dispatch).
using PersSidataHook = bool (*)(uint32_t command);
void pers_SetSidataHook(PersSidataHook fn);
PersSidataHook pers_GetSidataHook();

// True when the message holds `bytes` bytes (head included); otherwise logs
// (id, size) and returns false, so the row is dropped.
bool pers_MessageHas(const TaskMessage* m, uint32_t bytes);

// The notice of every message the task's handler receives (id, body after
// the 8-byte head, its size), before anything else; and the notice of each
// stage of the routing as it runs: the pre-filter's consumption, the hub,
// the mode handler of mode n (PERS_STAGE_MODE_FIRST + n), the device API
// hook. At start-up the routing's own, which do nothing
// (pers_MessageNoticeOwn, pers_StageNoticeOwn); a test that watches the
// routing puts its own here (null, or the routing's test reset: the own
// again); the one in place before is returned.
enum : uint32_t {
  PERS_STAGE_CONSUMED = 0,
  PERS_STAGE_HUB = 1,
  PERS_STAGE_API = 2,
  PERS_STAGE_MODE_FIRST = 10,
};
using PersMessageNoticeFn = void (*)(uint16_t id, const uint8_t* body, uint32_t size);
PersMessageNoticeFn pers_MessageNoticeOwn();
PersMessageNoticeFn pers_MessageNoticeTestSet(PersMessageNoticeFn fn);
using PersStageNoticeFn = void (*)(uint32_t stage);
PersStageNoticeFn pers_StageNoticeOwn();
PersStageNoticeFn pers_StageNoticeTestSet(PersStageNoticeFn fn);
// The first 0x0C10 (the selected channel runs) after this is set is told to
// fn with the power-up channel (null: none); the simulator prints it.
using PersChannelRunningFn = void (*)(uint16_t channel);
void pers_ChannelRunningListenerSet(PersChannelRunningFn fn);

// Test support: the pending command and the sidata hook cleared, the own
// notices back.
void pers_RoutingTestReset();

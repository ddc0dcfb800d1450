#include "pers/status/status_event.h"

#include <cstring>

#include "calls/call_pers_services.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/task.h"
#include "cp/network/radio_state.h"
#include "cp/network/selected_channel.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "pers/services/alert_outputs.h"
#include "pers/services/programmable_actions.h"
#include "pers/timed_switch.h"
#include "pers/trunked/call_mark.h"
#include "platform/hal/hal.h"
#include "trunking/trk_pers_services.h"
#include "trunking/compat/group_crypto_aliases.h"

namespace {

uint32_t g_category4;

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }
uint32_t Category(const TaskMessage* m) { return msg_ValueRequestGet(m); }
// The argument byte (byte 20) of categories 8 and 18; 0 when the request is
// too short to hold it.
uint8_t Argument(const TaskMessage* m) { return m->size > 20 ? Bytes(m)[20] : 0; }

TaskMessage* NewAddressed(uint16_t size, uint16_t id) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(size));
  std::memset(m, 0, size);
  *m = {size, id, MSG_KIND_HEAP_BUILT};
  auto* b = reinterpret_cast<uint8_t*>(m);
  b[8] = sys_LocalNodeId();
  b[9] = 0;
  b[10] = sys_LocalNodeId();
  b[11] = sys_LocalPortId();
  return m;
}

void PostPlain(uint16_t id) {
  const TaskMessage m = {sizeof(TaskMessage), id, 0};
  sys_SendCopy(TASK_PERS, &m);
}

void SendStatusEventCall(void* args) {
  const auto* b = static_cast<const PersStatusEventBlock*>(args);
  pers_SendStatusEvent(b->category, b->code, b->qualifier, b->announce);
}

using Entry = void (*)(TaskMessage* m);
void Nothing(TaskMessage*) {}

// Off entries (actions 0 and 3), categories 0..19; null: none (logged).
constexpr Entry kOff[] = {
    [](TaskMessage*) { pers_AlertsEnable(1); },
    [](TaskMessage*) { alert_ModeEnter(); },
    [](TaskMessage*) { call_MonitorOn(0, cp_SelectedChannelGet()); },
    [](TaskMessage*) { call_MonitorOn(1, cp_SelectedChannelGet()); },
    [](TaskMessage*) { cp_RadioStatePostLeave(); },
    Nothing,
    Nothing,
    Nothing,
    [](TaskMessage* m) { sys_SendEvent(TASK_PERS, 0x2008, Argument(m)); },
    [](TaskMessage*) { call_ExclusiveEvent4(); },
    [](TaskMessage*) { call_ExclusiveEvent1(1); },
    [](TaskMessage*) { call_Category11Switch(1); },
    [](TaskMessage*) { pers_Category12Off(1, 1, 1); },
    [](TaskMessage*) { trk_UnitServiceOff(); },
    Nothing,
    [](TaskMessage*) { trk_UnitSubServiceSet(1); },
    [](TaskMessage*) { PostPlain(0x2823); },
    Nothing,
    [](TaskMessage* m) { pers_ActionServiceNotice(1, Argument(m) != 0); },
    Nothing,
};
static_assert(sizeof kOff / sizeof kOff[0] == 20);

// On entries (action 1), categories 0..27.
constexpr Entry kOn[] = {
    [](TaskMessage*) { pers_AlertsDisable(); },
    [](TaskMessage*) { alert_ModeLeave(1); },
    [](TaskMessage*) { call_MonitorOff(cp_SelectedChannelGet()); },
    [](TaskMessage*) { call_MonitorOff(cp_SelectedChannelGet()); },
    [](TaskMessage*) { cp_RadioStatePostEnter(); },
    Nothing,
    Nothing,
    Nothing,
    [](TaskMessage* m) { sys_SendEvent(TASK_PERS, 0x2009, Argument(m)); },
    [](TaskMessage*) { call_ExclusiveEvent5(1); },
    [](TaskMessage*) { call_ExclusiveEvent2(1, 0); },
    [](TaskMessage*) { call_Category11Switch(0); },
    [](TaskMessage*) { pers_Category12On(1, 1, 1); },
    [](TaskMessage*) { trk_UnitServiceOn(); },
    Nothing,
    [](TaskMessage*) { trk_UnitSubServiceSet(0); },
    [](TaskMessage*) { PostPlain(0x2824); },
    Nothing,
    [](TaskMessage* m) { pers_ActionServiceNotice(0, Argument(m) != 0); },
    Nothing,
    nullptr,
    [](TaskMessage*) { sys_IntervalServiceOnMode(0); },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](TaskMessage*) { pers_CallMarkClear(); },
};
static_assert(sizeof kOn / sizeof kOn[0] == PERS_SERVICE_CATEGORIES);

// The state query, categories 0..19.
enum class Answer : uint8_t { Value, Inverted, NotApplicable, Silent, Logged };
struct Query {
  Answer answer;
  uint32_t (*value)();
};
constexpr Query kQuery[] = {
    {Answer::Value, pers_AlertsDisabled},
    {Answer::Inverted, alert_ModeState},
    {Answer::Silent, nullptr},
    {Answer::Silent, nullptr},
    {Answer::Value, pers_Category4State},
    {Answer::NotApplicable, nullptr},
    {Answer::Silent, nullptr},
    {Answer::Silent, nullptr},
    {Answer::Logged, nullptr},
    {Answer::Inverted, call_ExclusiveService9Off},
    {Answer::Inverted, call_ReportJobActive},
    {Answer::Inverted, call_Category11State},
    {Answer::Inverted, pers_Category12State},
    {Answer::Inverted, trk_UnitServiceStateA},
    {Answer::Inverted, trk_UnitServiceStateB},
    {Answer::Silent, nullptr},
    {Answer::NotApplicable, nullptr},
    {Answer::Silent, nullptr},
    {Answer::Logged, nullptr},
    {Answer::NotApplicable, nullptr},
};
static_assert(sizeof kQuery / sizeof kQuery[0] == 20);

}  // namespace

void pers_SendStatusEvent(uint32_t category, uint32_t code, uint8_t qualifier, uint8_t announce) {
  TaskMessage* m = NewAddressed(PERS_STATUS_EVENT_SIZE, PERS_MSG_STATUS_EVENT);
  auto* b = reinterpret_cast<uint8_t*>(m);
  sys_PutBe32(b + 12, category);
  sys_PutBe32(b + 16, code);
  b[20] = qualifier;
  b[21] = announce;
  sys_SendMessage(TASK_PERS, PERS_MSG_STATUS_EVENT, m);
}

void pers_PostStatusEvent(const PersStatusEventBlock* block) {
  void* args = sys_PostCall(TASK_PERS, SendStatusEventCall, sizeof(PersStatusEventBlock));
  std::memcpy(args, block, sizeof(PersStatusEventBlock));
  sys_PostCommit(TASK_PERS);
}

void pers_ServiceOff(TaskMessage* m) {
  const uint32_t c = Category(m);
  if (c >= sizeof kOff / sizeof kOff[0] || kOff[c] == nullptr) {
    log_Error(PERS_LOG_SERVICE_OFF, HAL_HERE(), c, 0);
    return;
  }
  kOff[c](m);
}

void pers_ServiceOn(TaskMessage* m) {
  const uint32_t c = Category(m);
  if (c >= PERS_SERVICE_CATEGORIES || kOn[c] == nullptr) {
    log_Error(PERS_LOG_SERVICE_ON, HAL_HERE(), c, 0);
    return;
  }
  kOn[c](m);
}

void pers_ServiceCheck19(TaskMessage* m) {
  const uint32_t c = Category(m);
  if (c != 19) log_Error(PERS_LOG_SERVICE_CHECK, HAL_HERE(), c, 0);
}

void pers_ServiceStateQuery(TaskMessage* m) {
  const uint32_t c = Category(m);
  const Query q = c < sizeof kQuery / sizeof kQuery[0] ? kQuery[c] : Query{Answer::Logged, nullptr};
  uint32_t state = 0;
  switch (q.answer) {
    case Answer::Silent:
      return;
    case Answer::Logged:
      log_Error(PERS_LOG_SERVICE_QUERY, HAL_HERE(), c, 0);
      return;
    case Answer::NotApplicable:
      state = 4;
      break;
    case Answer::Value:
      state = q.value();
      break;
    case Answer::Inverted:
      state = (q.value() ^ 1u) & 0xFF;
      break;
  }
  TaskMessage* r = NewAddressed(PERS_SERVICE_REPLY_SIZE, PERS_MSG_SERVICE_REPLY);
  auto* b = reinterpret_cast<uint8_t*>(r);
  sys_PutBe32(b + 12, c);
  sys_PutBe32(b + 16, state);
  sys_SendMessage(TASK_PERS, PERS_MSG_SERVICE_REPLY, r);
}

void pers_ReportCategory4On() {
  pers_SendStatusEvent(4, 1, 0, 1);
  g_category4 = 1;
  alert_InhibitSet(2);
}

void pers_ReportCategory4Off() {
  pers_SendStatusEvent(4, 0, 0, 1);
  g_category4 = 0;
  alert_InhibitClear(2);
}

void pers_ReportCategory4Code4() { pers_SendStatusEvent(4, 4, 0, 1); }

uint32_t pers_Category4State() { return g_category4; }

void pers_StatusEventTestReset() { g_category4 = 0; }

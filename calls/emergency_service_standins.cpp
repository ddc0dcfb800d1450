#include "calls/emergency_service_standins.h"

#include <cstring>

#include "core/msg.h"
#include "core/standin_calls.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_net_services.h"

namespace {

CallEmergencyServicesFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }

struct AlarmCompletion {
  AlarmDataDoneFn done;
  AlarmDataResult result;
};

void AlarmCompleted(void* args) {
  AlarmCompletion c{};
  std::memcpy(&c, args, sizeof c);
  if (c.done != nullptr) c.done(&c.result);
}

void PostAlarmCompletion(AlarmDataDoneFn done, const AlarmDataResult& result) {
  const AlarmCompletion c{done, result};
  void* args = sys_PostCall(TASK_PERS, AlarmCompleted, sizeof c);
  std::memcpy(args, &c, sizeof c);
  sys_PostCommit(TASK_PERS);
}

}  // namespace

const RequestSlotOps call_AlarmRequestSlotOps = {nullptr, nullptr, nullptr, nullptr, nullptr};

void call_AlarmDataRequest(AlarmDataDoneFn done, const uint8_t* block, uint32_t node, uint32_t port,
                           uint16_t channel, uint32_t dataWord) {
  PLACEHOLDER("call_AlarmDataRequest");
  Record("call_AlarmDataRequest " + std::to_string(node) + " " + std::to_string(port) + " " +
         std::to_string(channel) + " " + std::to_string(dataWord));
  if (block != nullptr) std::memcpy(g.alarm_block, block, sizeof g.alarm_block);
  uint16_t network = 0;
  if (!cfg_GetChannelNetwork(channel, &network)) {
    PostAlarmCompletion(done, {{1, 2, 0, 0}});
    return;
  }
  if (g.hold_alarm) {
    g.alarm_done = done;
    return;
  }
  PostAlarmCompletion(done, g.alarm_answer);
}

uint32_t call_ChannelDataLookup(uint16_t channel, uint8_t* first, uint8_t* second, uint16_t value, uint8_t limit,
                                uint32_t kind) {
  PLACEHOLDER("call_ChannelDataLookup");
  Record("call_ChannelDataLookup " + std::to_string(channel) + " " + std::to_string(value) + " " +
         std::to_string(limit) + " " + std::to_string(kind));
  *first = 100;
  *second = 0;
  return 0;
}

CallEmergencyServicesFake* call_EmergencyServicesFake() { return &g; }

void call_AlarmDataTestComplete(const AlarmDataResult& result) {
  const AlarmDataDoneFn done = g.alarm_done;
  g.alarm_done = nullptr;
  PostAlarmCompletion(done, result);
}

void call_EmergencyServicesStandinsTestReset() { g = {}; }

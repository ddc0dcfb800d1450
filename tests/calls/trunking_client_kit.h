// What the tests of the trunking clients of call services share: a trunking
// event handed to one subscriber handle's subscriptions as the bus delivers
// it (without the bus's address filter, which is the bus's own business),
// and the answers of the traffic channel client table given to a client
// slot's operations. Each runs on the CP task, then lets 5 ms pass so the
// copies the call-backs post are handled.
#pragma once

#include <cstdint>

#include "tests/core/boot_fixture.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_traffic_clients.h"

namespace trunking_client_kit {

inline void DeliverToHandle(uint16_t handle, const TrkEvent& event) {
  RunOnTask(TASK_CP, [handle, &event] {
    const uint32_t id = trk_EventId(&event);
    TrkEventSubscriptionView subs[8];
    uint32_t capacity = 0;
    const uint32_t n = trk_EventBusTestBucket(trk_EventBucketOf(id), subs, 8, &capacity);
    for (uint32_t i = 0; i < n; ++i)
      if (subs[i].handle == handle && subs[i].event_id == id) subs[i].fn(&event);
  });
  tk::RunFor(5);
}

inline void ControlResult(uint8_t slot, uint32_t klass) {
  const TrafficClientOps* ops = trk_ClientView().ops[slot];
  RunOnTask(TASK_CP, [klass, ops] {
    const TrafficResult r = {klass, 0};
    ops->result(&r);
  });
  tk::RunFor(5);
}

inline void ChangeStatus(uint8_t slot, uint32_t klass) {
  const TrafficClientOps* ops = trk_ClientView().ops[slot];
  RunOnTask(TASK_CP, [klass, ops] {
    const TrafficStatus s = {klass, 0, 0};
    ops->status(&s);
  });
  tk::RunFor(5);
}

inline void Ended(uint8_t slot, uint8_t released) {
  const TrafficClientOps* ops = trk_ClientView().ops[slot];
  RunOnTask(TASK_CP, [released, ops] { ops->ended(&released); });
  tk::RunFor(5);
}

}  // namespace trunking_client_kit

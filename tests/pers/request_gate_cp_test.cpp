// A session command on a started radio with receive-only conventional
// channel 0 selected: the CP task answers it with its refusal 0x0C0A {slot, 0, 0x100},
// the PERS dispatch hands that to the slot's owner and releases the slot,
// and no supervision stop follows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calls/channel_selection.h"
#include "calls/slots/request_posting.h"
#include "tests/cp/started_radio_fixture.h"
#include "tests/doubles/calls/session_recorder.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace request_gate_cp_test {

std::vector<std::vector<uint8_t>> g_refusals;  // 0x0C0A bodies heard by the PERS task
std::vector<std::string> g_results;

void GateCpResult(uint8_t slot, uint32_t key, uint32_t* v) {
  g_results.push_back(std::to_string(slot) + " " + std::to_string(key) + " " + std::to_string(*v));
}
const RequestSlotOps kOps = {nullptr, GateCpResult, nullptr, nullptr, nullptr};

// Channel 0 without a transmit frequency (field 0x1050F 0, receive only):
// the conventional route refuses to key it.
class RequestGateCpTest : public StartedRadioTest {
 protected:
  uint32_t BuildInstanceOne() override {
    static std::vector<FcValue> values;
    FcInstance inst = fc_FactoryInstance(1);
    values.assign(inst.values, inst.values + inst.valueCount);
    for (FcValue& v : values)
      if (v.id == 0x1050F && v.record == 0) v.number = 0;
    inst.values = values.data();
    return BuildCodeplugInstance(1, inst);
  }
};

TEST_F(RequestGateCpTest, ConventionalChannelRefusesTheCommand) {
  SelectChannelZero();
  call_NetScanStandinsTestReset();
  call_SelectionTestReset();
  call_SessionTestForceReselect(true, CALL_RESELECT_DONE);  // the selection re-applied at once
  pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
    if (id == 0x0C0A) g_refusals.emplace_back(b, b + n);
  });
  uint8_t slot = 0xFF;
  RunOnTask(TASK_PERS, [&] {
    pers_RequestGateInit(&call_RequestGatePolicy);
    slot = call_PostSessionCommand(5, &kOps, false, false, 0);
  });
  tk::RunFor(200);
  std::vector<uint8_t> want(8, 0);
  want[0] = slot;
  const uint32_t refused = PERS_REQUEST_REFUSED;
  std::memcpy(want.data() + 4, &refused, 4);
  EXPECT_EQ(g_refusals, (std::vector<std::vector<uint8_t>>{want}));
  EXPECT_EQ(g_results, (std::vector<std::string>{std::to_string(slot) + " 5 256"}));
  EXPECT_FALSE(pers_RequestSlotsActive());
  tk::RunFor(PERS_REQUEST_TIMEOUT_MS + 500);  // no stop
}

}  // namespace request_gate_cp_test

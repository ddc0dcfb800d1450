// The session flag on a started radio with receive-only conventional channel
// 0 selected: its session command is refused by the CP task (0x0C0A), which
// ends the flag's command: active and slot reset, and no supervision stop
// follows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "calls/channel_selection.h"
#include "calls/slots/request_posting.h"
#include "core/bitfield.h"
#include "pers/status/small_services.h"
#include "tests/cp/started_radio_fixture.h"
#include "tests/doubles/calls/session_recorder.h"

namespace session_flag_refusal_test {

// Channel 0 without a transmit frequency (field 0x1050F 0, receive only):
// the conventional route refuses to key it.
class SessionFlagRefusalTest : public StartedRadioTest {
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

TEST_F(SessionFlagRefusalTest, ConventionalChannelRefusalResetsTheFlag) {
  SelectChannelZero();
  call_NetScanStandinsTestReset();
  call_SelectionTestReset();
  call_SessionTestForceReselect(true, CALL_RESELECT_DONE);  // the selection re-applied at once
  static std::vector<uint8_t> m;
  m.assign(16, 0);
  *reinterpret_cast<TaskMessage*>(m.data()) = {16, 0x2837, 0};
  sys_PutBe32(m.data() + 12, 1);
  uint8_t slot = 0xFF;
  RunOnTask(TASK_PERS, [&] {
    pers_RequestGateInit(&call_RequestGatePolicy);
    pers_OnMsg2837(reinterpret_cast<TaskMessage*>(m.data()));
    slot = pers_SessionFlagSlot();
  });
  EXPECT_LT(slot, PERS_REQUEST_SLOTS);
  tk::RunFor(200);
  EXPECT_EQ(PersCount(0x0C0A), 1u);
  EXPECT_EQ(PersCount(0x2C56), 1u);
  EXPECT_EQ(pers_SessionFlagActive(), 0);
  EXPECT_EQ(pers_SessionFlagSlot(), PERS_SESSION_FLAG_NO_SLOT);
  EXPECT_FALSE(pers_RequestSlotsActive());
  tk::RunFor(PERS_REQUEST_TIMEOUT_MS + 500);  // no stop
}

}  // namespace session_flag_refusal_test

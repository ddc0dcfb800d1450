// How the call services reach each other's built modules: the scans'
// selection report 0x0C17 through the PERS request dispatch, a network
// change loading the per-network service options, the message service's
// claim by an alert slot, and the outgoing call set-up's back-off.
#include <gtest/gtest.h>

#include <cstring>

#include "calls/call_pers_services.h"
#include "calls/emergency/exclusive_level.h"
#include "calls/message_service.h"
#include "calls/outgoing_call.h"
#include "calls/service_options.h"
#include "core/task.h"
#include "pers/core/pers_startup.h"
#include "tests/calls/calls_fixture.h"
#include "tests/doubles/calls/message_services_recorder.h"

namespace service_wiring_test {

class ServiceWiringTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    pers_ModeTestSet(PERS_MODE_RADIO_LOCATION);  // the request dispatch takes the CP reports
  }
};

// 0x0C17 {u16 list, u16 channel, u16 address} from the CP task: the session
// machine takes the channel as current and the address as selected.
TEST_F(ServiceWiringTest, SelectionReportSetsCurrentChannelAndAddress) {
  struct Case {
    uint16_t list, channel, address;
  };
  for (const Case& c : {Case{0, 1, 1}, Case{0, 2, 0}, Case{1, 0, 2}}) {
    SCOPED_TRACE(testing::Message() << "list " << c.list << " channel " << c.channel << " address " << c.address);
    OnPers([c] {
      alignas(8) uint8_t m[16] = {};
      *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x0C17, MSG_KIND_PLAIN};
      sys_PutBe16(m + 8, c.list);
      sys_PutBe16(m + 10, c.channel);
      sys_PutBe16(m + 12, c.address);
      sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m));
    }, 20);
    uint16_t current = 0, selected = 0;
    OnPers([&] {
      current = call_GetCurrentChannel();
      selected = call_GetSelectedChannel();
    });
    EXPECT_EQ(current, c.channel);
    EXPECT_EQ(selected, c.address);
  }
}

// A network change of the tracking loads that network's service options: on
// a network of sub-type 5 the first call slot sends the notice 0x143D
// instead of opening a slot.
TEST_F(ServiceWiringTest, NetworkChangeLoadsTheServiceOptions) {
  // Network 1 of sub-type 5 with call slots of type 0 allowed in mode 0.
  Plug({{{0x11527, 1}, 5}, {{0x1151D, 1}, 1}, {{0x11525, 1}, 1}});
  OnPers([] {
    call_ServiceOptionsTestReset();
    call_NetworkTrackingReset();
    call_NetworkTrackingApply(1, 0);  // entry 1: network 1
  }, 20);
  Bodies().clear();
  bool started = false;
  uint8_t slot = 0;
  OnPers([&] { started = call_StartCallSlot(0, 0, &slot, 1); }, 20);
  EXPECT_TRUE(started);
  EXPECT_EQ(Sent(CALL_MSG_NOTICE_CALL).size(), 1u) << "the sub-type 5 notice instead of a slot";
}

// The alert slot's claim and the programmable action's step: only a
// presented (2) or confirmed (12) message is taken, the claim not for a
// message of kind 6; a taken one runs the continue step.
TEST_F(ServiceWiringTest, MessageServiceClaimAndStep) {
  struct Case {
    uint32_t state, kind;
    bool ready, claimed;
  };
  const Case cases[] = {
      {0, 1, false, false}, {0, 6, false, false}, {2, 1, true, true},
      {2, 6, true, false},  {12, 1, true, true},  {12, 6, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " kind " << c.kind);
    MessageServicesStandIn record = {};
    alignas(8) uint8_t payload[SVC_MESSAGE_PAYLOAD_BYTES] = {};
    sys_PutBe32(payload + SVC_MSG_KIND, c.kind);
    ServiceRequestRecord request = {};
    request.payload = payload;
    bool ready = false, claimed = false;
    OnPers([&] {
      call_MessageServiceTestSet(c.state, &request);
      call_MessageServicesTestStandIn(&record);  // the continue step only recorded
      ready = call_MsgServiceReady();
      claimed = call_MsgServiceClaim();
      call_MessageServicesTestStandIn(nullptr);
      call_MessageServiceTestReset();
    });
    EXPECT_EQ(ready, c.ready);
    EXPECT_EQ(claimed, c.claimed);
    EXPECT_EQ(record.calls, c.claimed ? Strings{"call_MessageServiceContinue"} : Strings{});
  }
}

}  // namespace service_wiring_test

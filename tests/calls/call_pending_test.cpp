// The call pending state: the set-up reports and their PERS reports with the
// tag, the call-idle step in its order, and the diagnostic flag's 50 ms
// debounce (two changes cancel; one that stands is sent as the trunking
// state and written to the diagnostics log).
#include <gtest/gtest.h>

#include "drivers/structured_log.h"
#include "tests/calls/calls_fixture.h"

namespace call_pending_test {

class CallPendingTest : public CallsTest {
 protected:
  static void Started(uint8_t value, uint8_t tag) {
    OnPers([=] {
      alignas(8) uint8_t m[12] = {};
      *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x0C07, MSG_KIND_PLAIN};
      m[8] = value;
      m[9] = tag;
      call_OnEvent0C07(reinterpret_cast<TaskMessage*>(m));
    });
  }
  static bool Pending() {
    bool p = false;
    OnPers([&] { p = call_IsCallPending(); });
    return p;
  }
  // The 0x1C86 bodies as "flag value".
  static Strings TrunkingStates() {
    Strings out;
    for (const Bytes& b : Sent(0x1C86)) out.push_back(std::to_string(b[8]) + " " + std::to_string(b[15]));
    return out;
  }
};

TEST_F(CallPendingTest, SetUpStartedThenOverReportsTheTagThenZero) {
  // The call report PERS keeps: (value, code, tag).
  auto report = [] {
    const PersCallHooksView v = pers_CallHooksTestView();
    return std::vector<uint32_t>{v.value, v.code, v.tag};
  };
  Started(5, 9);
  EXPECT_TRUE(Pending());
  EXPECT_EQ(report(), (std::vector<uint32_t>{5, 1, 9})) << "set-up started";
  OnPers([] { call_OnEvent0C00(); });
  EXPECT_EQ(report(), (std::vector<uint32_t>{0, 3, 9})) << "the set-up report with the tag";
  OnPers([] { call_OnEvent0C06(); });
  EXPECT_FALSE(Pending());
  EXPECT_EQ(report(), (std::vector<uint32_t>{0, 0, 0})) << "call idle";
  EXPECT_EQ(pers_CallHooksTestView().reports, 3u);
}

TEST_F(CallPendingTest, CallIdleRunsItsStepsInOrder) {
  // The session objects' state word 3 and a held channel of the call
  // features: call idle clears both before the report.
  OnPers([] {
    call_ObjectsTellState(3);
    call_FeatureHeldChannel(4);
  });
  // A trunked selection in service with its re-selection armed: the retry
  // step asks the network scan to re-select.
  Sel().trunkedActive = 1;
  Sel().reselectArmed = 1;
  Sel().trunkList = 0;
  Sel().usableChannel = 0;
  Sel().usableFlag = 1;
  OnPers([] { pers_NetScanTestState()->active = 1; });  // a scan that takes the re-select
  OnPers([] { call_OnEvent0C06(); });
  EXPECT_EQ(Take(), (Strings{"call_ResetCallFeatures"}));
  EXPECT_EQ(call_SessionObjectsTestView().stateWord, 0u);
  EXPECT_EQ(call_FeaturesTestView().heldChannel, 0xFFFF);
  // The call-idle report reads the state word after the objects cleared it.
  EXPECT_EQ(pers_CallHooksTestView().value, 0u);
  EXPECT_EQ(pers_CallHooksTestView().code, 0u);
  EXPECT_EQ(pers_CallHooksTestView().reports, 1u);
  EXPECT_EQ(pers_NetScanStateGet().return_requested, 1) << "the scan re-selects";
  OnPers([] { pers_NetScanTestReset(); });
}

TEST_F(CallPendingTest, DiagnosticFlagDebounce) {
  // Off then on within 50 ms: nothing.
  OnPers([] { call_OnEvent0C04(0); }, 20);
  OnPers([] { call_OnEvent0C04(1); }, 100);
  EXPECT_TRUE(TrunkingStates().empty());
  // Off alone: (0, 2) after 50 ms; on later: (0, 1).
  OnPers([] { call_OnEvent0C04(0); }, 40);
  EXPECT_TRUE(TrunkingStates().empty());
  tk::RunFor(30);
  EXPECT_EQ(TrunkingStates(), (Strings{"1 2"}));
  OnPers([] { call_OnEvent0C04(1); }, 100);
  EXPECT_EQ(TrunkingStates(), (Strings{"1 2", "1 1"}));
  OnPers([] { call_OnEvent0C04(1); }, 100);  // no change: nothing
  EXPECT_EQ(TrunkingStates().size(), 2u);
}

}  // namespace call_pending_test

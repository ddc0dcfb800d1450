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
  void SetUp() override {
    CallsTest::SetUp();
    pers_CallHooksFake()->log = &L();
  }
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
  Started(5, 9);
  EXPECT_TRUE(Pending());
  OnPers([] { call_OnEvent0C00(); });
  OnPers([] { call_OnEvent0C06(); });
  EXPECT_FALSE(Pending());
  const Strings calls = Take();
  const Strings reports = [&] {
    Strings r;
    for (const std::string& c : calls)
      if (c.rfind("pers_ReportCallState", 0) == 0) r.push_back(c);
    return r;
  }();
  EXPECT_EQ(reports, (Strings{"pers_ReportCallState 5 1 9", "pers_ReportCallState 0 3 9",
                              "pers_ReportCallState 0 0 0"}));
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
  OnPers([] { call_OnEvent0C06(); });
  EXPECT_EQ(Take(), (Strings{"call_ResetCallFeatures", "pers_NetScanReselectA", "pers_ReportCallState 0 0 0"}));
  EXPECT_EQ(call_SessionObjectsTestView().stateWord, 0u);
  EXPECT_EQ(call_FeaturesTestView().heldChannel, 0xFFFF);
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

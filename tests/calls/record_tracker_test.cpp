// The table 0x1D0 tracker on a booted radio with the factory codeplug (and
// rows of the test's own): refresh by the channel's network, select with
// its persistent item and serial command report, load.
#include <gtest/gtest.h>

#include "calls/slots/record_tracker.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "storage/nv_store.h"
#include "tests/calls/calls_fixture.h"
#include "tests/serial_cmd/scp_taps.h"
#include "tests/ui/ui_taps.h"

namespace record_tracker_test {

class RecordTrackerTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    call_TrackedRecordTestReset();
    scp_tap::Taps()->reports.clear();
  }
  static CallTrackedRecord State() { return call_TrackedRecordState(); }
};

// select stores the record's value and key, writes item 105 and reports
// '&' with 3 and the value; a refresh on a network with the tracked key keeps
// the record; no network, or a key of 0, clears it.
TEST_F(RecordTrackerTest, SelectAndRefresh) {
  Plug({{{0x1D000, 1}, 0x1234}, {{0x1D001, 1}, 7}, {{0x1154D, 1}, 7}, {{0x1154E, 1}, 1}});
  uint16_t value = 0;
  OnPers([&] { value = call_TrackedRecordSelect(1); });
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(State().record, 1);
  EXPECT_EQ(State().key, 7);
  EXPECT_EQ(scp_tap::Taps()->reports, (Strings{"scp_SendEventReport(38,3,4660)"}));
  uint8_t item[6] = {};
  OnPers([&] { (void)nv_Read(CALL_NV_TRACKED_RECORD, item, sizeof item); });
  EXPECT_EQ(Bytes(item, item + 6), (Bytes{0x12, 0x34, 0, 1, 0, 7}));

  // Channel 1 is on network 1, whose key is the tracked one.
  uint16_t record = 0;
  uint16_t field = 0;
  OnPers([&] {
    record = call_TrackedRecordFor(1);
    field = call_TrackedNetworkFieldFor(1);
  });
  EXPECT_EQ(record, 1);
  EXPECT_EQ(field, 1);
  EXPECT_EQ(State().value, 0x1234);

  // Channel 0's network has key 0; a channel beyond the table has no network.
  for (uint16_t channel : {uint16_t{0}, uint16_t{0xFFFF}}) {
    SCOPED_TRACE(channel);
    OnPers([] { (void)call_TrackedRecordSelect(1); });
    OnPers([&] { record = call_TrackedRecordFor(channel); });
    EXPECT_EQ(record, CALL_TRACKED_NONE);
    EXPECT_EQ(State().value, 0);
    EXPECT_EQ(State().key, 0);
  }
}

// A network whose key is not the tracked one leads through its 0x1CF record
// and two 0x149 node values to the record.
TEST_F(RecordTrackerTest, RefreshFollowsTheChain) {
  Plug({{{0x1154D, 1}, 7},
        {{0x1154E, 1}, 0},
        {{0x1CF01, 0}, 1},
        {{0x14904, 1}, 0},
        {{0x14904, 0}, 1},
        {{0x1D000, 1}, 0x77},
        {{0x1D001, 1}, 3}});
  uint16_t record = 0;
  OnPers([&] { record = call_TrackedRecordFor(1); });
  EXPECT_EQ(record, 1);
  EXPECT_EQ(State().value, 0x77);
  EXPECT_EQ(State().key, 7) << "the network's key, not the record's";
  EXPECT_EQ(State().network_field, 0);
  EXPECT_TRUE(scp_tap::Taps()->reports.empty()) << "a refresh writes and reports nothing";
}

// load reads item 105 once and registers the two providers.
TEST_F(RecordTrackerTest, Load) {
  Plug({{{0x1D000, 1}, 0x55}, {{0x1D001, 1}, 9}});
  OnPers([] { (void)call_TrackedRecordSelect(1); });
  call_TrackedRecordTestReset();
  ui_TestTaps()->calls.clear();
  OnPers([] {
    call_TrackedRecordLoad();
    call_TrackedRecordLoad();
  });
  EXPECT_TRUE(State().loaded);
  EXPECT_EQ(State().value, 0x55);
  EXPECT_EQ(State().record, 1);
  EXPECT_EQ(State().key, 9);
}

}  // namespace record_tracker_test

// The network service options in a booted radio: the load from the
// network's fields (and a network whose data setting names no record), the
// mode rule, the call, answer and data slot starts with their refusals, the
// notices of a sub-type 5 network, the hold timer and the slot-matching
// call-backs.
#include <gtest/gtest.h>

#include "calls/outgoing_call.h"
#include "calls/data_support.h"
#include "calls/service_options.h"
#include "calls/session_slots_test_hooks.h"
#include "tests/calls/calls_fixture.h"

namespace {

struct OptionsDataRecord {
  std::vector<std::string> calls;
};
OptionsDataRecord g_options_data;

void OptionsDataStarted(const SessionSlotParams* request, uint32_t value) {
  g_options_data.calls.push_back("started " + std::to_string(request->kind) + " " + std::to_string(value));
}
void OptionsDataResult(const SessionSlotParams* request, uint32_t value, uint32_t failed, uint32_t code) {
  g_options_data.calls.push_back("result " + std::to_string(request->kind) + " " + std::to_string(value) + " " +
                                 std::to_string(failed) + " " + std::to_string(code));
}

class ServiceOptionsTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    // The test plays the slots' air side.
    call_SessionSlotsTestReset(true);
    call_SessionSlotsTestHoldReports(true);
    OnPers([] { msg_DataSupportTestReset(); });
    g_options_data = {};
    OnPers([] {
      call_OutgoingCallTestReset();
      call_ServiceOptionsTestReset();
      call_OutgoingCallInit();
      call_ServiceOptionsInit();
    });
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr) OnPers([] { call_ServiceOptionsInit(); });
    CallsTest::TearDown();
  }
  // Network 0 (analog, sub-type 0x11527) with these option fields, loaded.
  void Load(const Rows& rows, uint16_t network = 0) {
    Plug(rows);
    OnPers([network] { call_LoadNetworkServiceOptions(network); });
  }
  static bool CallSlot(uint32_t type, uint32_t mode, uint16_t channel = 0) {
    bool ok = false;
    OnPers([&] {
      uint8_t slot = SLOT_NONE;
      ok = call_StartCallSlot(type, mode, &slot, channel);
    });
    return ok;
  }
  // Opens a slot of its own (the current slot) and answers it.
  static uint8_t OpenSlot() {
    uint8_t slot = SLOT_NONE;
    OnPers([&slot] {
      const SessionSlotParams p{};
      slot = call_SessionSlotOpen(0, nullptr, 0, &p, 7, 0);
    });
    return slot;
  }
  static bool Blocks(uint32_t mode) {
    bool blocks = false;
    OnPers([&] { blocks = call_ModeBlocks(mode); });
    return blocks;
  }
};

// The mode rule: the hold timer refuses; mode 1 needs 0x1151C; mode 0
// needs 0x11525 and, with 0x11520 and the slot layer's own condition, no
// path event 1; sub-type 6 clears both mode flags. The slot layer holds no
// such condition, so the path event never refuses mode 0.
TEST_F(ServiceOptionsTest, ModeRule) {
  struct Case {
    uint32_t mode0, mode1, extra, subtype;
    bool path;
    bool blocks0, blocks1;
  };
  const Case cases[] = {
      {0, 0, 0, 0, false, true, true},  {1, 0, 0, 0, false, false, true},
      {0, 1, 0, 0, false, true, false}, {1, 1, 1, 0, false, false, false},
      {1, 1, 1, 0, true, false, false}, {1, 1, 0, 0, true, false, false},
      {1, 1, 0, 6, false, true, true},
  };
  EXPECT_FALSE(call_SessionSlotCondition());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode0 << c.mode1 << c.extra << " sub-type " << c.subtype << " path "
                                    << c.path);
    OnPers([] { call_ServiceOptionsInit(); });
    Load({{{0x11525, 0}, c.mode0}, {{0x1151C, 0}, c.mode1}, {{0x11520, 0}, c.extra}, {{0x11527, 0}, c.subtype}});
    if (c.path) OnPers([] { call_ServiceOptionsSetPathFlag(); });
    EXPECT_EQ(Blocks(0), c.blocks0);
    EXPECT_EQ(Blocks(1), c.blocks1);
    EXPECT_TRUE(Blocks(2));
  }
}

TEST_F(ServiceOptionsTest, CallSlotStart) {
  // Slots 0 and 1 taken: the call slot is slot 2. Network 0 is secure
  // (key selection mode 2).
  ASSERT_EQ(OpenSlot(), 0);
  ASSERT_EQ(OpenSlot(), 1);
  Load({{{0x1151D, 0}, 1}, {{0x1151E, 0}, 0}, {{0x11525, 0}, 1}, {{0x1151C, 0}, 1}, {{0x1051E, 0}, 1},
        {{0x1C81D, 0}, 2}});
  EXPECT_FALSE(CallSlot(1, 1)) << "type 1 not allowed";
  EXPECT_FALSE(CallSlot(0, 2)) << "mode 2";
  EXPECT_FALSE(CallSlot(0, 0, 0x7FFF)) << "no such channel";
  ASSERT_TRUE(CallSlot(0, 1));
  ASSERT_EQ(call_SessionSlotsTestView().opens, 3u);
  const SessionSlotRecord a = call_SessionSlotsTestView().slots[2];
  EXPECT_EQ(a.params.statusNumber, MSG_STATUS_NONE);  // the factory network is no status network
  EXPECT_EQ(a.params.flags, SLOT_FLAG_SECURE | SLOT_FLAG_MODE1);
  EXPECT_EQ(a.slotClass, 7u);
  EXPECT_EQ(a.noWait, 0u);

  // The matching call-back closes the call slot (2) once, with reason 3.
  uint32_t first = 9, second = 9, other = 9;
  OnPers([&] {
    other = call_MatchCallSlot(1);
    first = call_MatchCallSlot(2);
    second = call_MatchCallSlot(2);
  });
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 0u);
  EXPECT_FALSE(call_SessionSlotsTestView().slots[2].used);
  EXPECT_EQ(call_SessionSlotsTestView().slots[2].closeReason, 3u);

  // Type 3 skips the flags and the mode rule and asks for no wait: refused
  // while other slots run, taken once they are free.
  ASSERT_TRUE(CallSlot(3, 2));
  EXPECT_EQ(call_SessionSlotsTestView().refusals, 1u);
  call_SessionSlotsTestReset(true);
  call_SessionSlotsTestHoldReports(true);
  ASSERT_TRUE(CallSlot(3, 2));
  const SessionSlotRecord b = call_SessionSlotsTestView().slots[0];
  EXPECT_EQ(b.noWait, 1u) << "type 3";
  EXPECT_EQ(b.params.flags, SLOT_FLAG_SECURE);

  // A running outgoing call refuses; so does a channel without status on a
  // network that needs one.
  call_SessionSlotsTestReset(true);
  call_SessionSlotsTestHoldReports(true);
  OnPers([] {
    const SessionSlotParams r{};
    ASSERT_TRUE(call_OutgoingCallStart(&r, 1, nullptr));
  });
  EXPECT_FALSE(CallSlot(0, 1));
  OnPers([] { call_OutgoingCallInit(); });
  Load({{{0x1151D, 0}, 1}, {{0x1151C, 0}, 1}, {{0x1051E, 0}, 0}});
  EXPECT_FALSE(CallSlot(0, 1));
  EXPECT_EQ(call_SessionSlotsTestView().opens, 1u) << "only the outgoing call's own slot";
}

// On a sub-type 5 network a call slot start sends its notice instead,
// once per run.
TEST_F(ServiceOptionsTest, NoticeOncePerRunOnSubtypeFive) {
  Load({{{0x1151E, 1}, 1}, {{0x1151C, 1}, 1}}, 1);  // network 1: P25, sub-type 5
  EXPECT_TRUE(CallSlot(3, 0));
  EXPECT_TRUE(CallSlot(3, 2));
  EXPECT_TRUE(CallSlot(1, 1));
  EXPECT_TRUE(CallSlot(1, 1));
  EXPECT_EQ(Sent(CALL_MSG_NOTICE_CALL).size(), 1u);
  EXPECT_EQ(Sent(CALL_MSG_NOTICE_TYPE1).size(), 1u);
  EXPECT_EQ(call_SessionSlotsTestView().opens, 0u);
}

TEST_F(ServiceOptionsTest, AnswerSlot) {
  // The controller holds channel 0, whose network 0 is secure.
  OnPers([] {
    Sel().currentChannel = 0;
    call_ControllerKind1Begin();
  });
  Load({{{0x1151B, 0}, 0}, {{0x1C81D, 0}, 2}});
  bool ok = true;
  uint8_t slot = SLOT_NONE;
  OnPers([&] { ok = call_StartAnswerSlot(0, &slot); });
  EXPECT_FALSE(ok) << "0x1151B clear";
  Load({{{0x1151E, 0}, 0}, {{0x1C81D, 0}, 2}});
  OnPers([&] { ok = call_StartAnswerSlot(1, &slot); });
  EXPECT_FALSE(ok) << "type 1 not allowed";
  OnPers([&] { ok = call_StartAnswerSlot(0, &slot); });
  ASSERT_TRUE(ok);
  ASSERT_EQ(call_SessionSlotsTestView().opens, 1u);
  const SessionSlotParams p = call_SessionSlotsTestView().slots[0].params;
  EXPECT_EQ(p.kind, 10u);
  EXPECT_EQ(p.statusNumber, 0x44);
  EXPECT_EQ(p.flags, SLOT_FLAG_SECURE);
  EXPECT_EQ(call_SessionSlotsTestView().slots[0].noWait, 1u);
  OnPers([] { call_ControllerKind1End(); });
}

TEST_F(ServiceOptionsTest, DataSlotResultCodes) {
  const std::pair<uint32_t, uint32_t> rows[] = {{0, 10},  {3, 10},  {8, 10},   {1, 6},  {2, 6},   {4, 6},
                                                {16, 6},  {32, 6},  {128, 6},  {512, 6}, {4096, 6}, {64, 2},
                                                {256, 2}, {5, 10},  {8192, 10}};
  for (const auto& [word, code] : rows) EXPECT_EQ(call_DataSlotResultCode(word), code) << word;
}

// A data slot: started marks it running (a second start is refused), a
// result word ends it with its code, the ended report with (0, 0); the
// mode rule refuses when 0x1151A is set.
TEST_F(ServiceOptionsTest, DataSlotFlow) {
  Load({{{0x1151D, 0}, 0}});
  static SessionSlotParams request{};
  request.kind = 7;
  auto start = [](uint32_t type) {
    bool ok = false;
    OnPers([&] {
      uint8_t slot = SLOT_NONE;
      ok = call_StartDataSlot(type, &request, OptionsDataStarted, OptionsDataResult, &slot);
    });
    return ok;
  };
  EXPECT_FALSE(start(0)) << "type 0 not allowed";
  ASSERT_TRUE(start(3));
  OnPers([] { call_SessionSlotsTestReportLast(SLOT_REPORT_STARTED, 5); });
  EXPECT_TRUE(call_DataSlotRunning());
  EXPECT_FALSE(start(3));
  OnPers([] { call_SessionSlotsTestReportLast(SLOT_REPORT_FAILURE, 64); });
  EXPECT_FALSE(call_DataSlotRunning());
  ASSERT_TRUE(start(3));
  OnPers([] {
    call_SessionSlotsTestReportLast(SLOT_REPORT_STARTED, 6);
    call_SessionSlotsTestReportLast(SLOT_REPORT_FAILURE, 8);
    call_SessionSlotsTestReportLast(SLOT_REPORT_ENDED, 9);
  });
  EXPECT_EQ(g_options_data.calls,
            (Strings{"started 7 5", "result 7 64 1 2", "started 7 6", "result 7 8 1 10", "result 7 9 0 0"}));
  EXPECT_TRUE(start(3)) << "the ended slot is no longer running";
  Load({{{0x1151A, 0}, 1}, {{0x11525, 0}, 0}});
  EXPECT_FALSE(start(3)) << "0x1151A: mode 0 not allowed";
}

TEST_F(ServiceOptionsTest, HoldTimer) {
  Load({{{0x1152B, 0}, 0}, {{0x11525, 0}, 1}});
  OnPers([] { call_HoldStart(); });
  EXPECT_FALSE(call_HoldBusy()) << "0x1152B = 0 starts no timer";
  EXPECT_FALSE(Blocks(0));

  // The expiry closes the current slot with reason 3.
  ASSERT_EQ(OpenSlot(), 0);
  Load({{{0x1152B, 0}, 300}, {{0x11525, 0}, 1}});
  OnPers([] { call_HoldStart(); });
  EXPECT_TRUE(call_HoldBusy());
  EXPECT_TRUE(Blocks(0));
  tk::RunFor(299'900);
  EXPECT_TRUE(call_SessionSlotsTestView().slots[0].used);
  tk::RunFor(200);
  EXPECT_FALSE(call_SessionSlotsTestView().slots[0].used);
  EXPECT_EQ(call_SessionSlotsTestView().slots[0].closeReason, 3u);
  OnPers([] { call_HoldStop(); });
  EXPECT_FALSE(call_HoldBusy());

  // An expiry queued before the stop is dropped.
  ASSERT_EQ(OpenSlot(), 0);
  Load({{{0x1152B, 0}, 1}});
  OnPers([] { call_HoldStart(); });
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    sys_TaskDelayMs(1200);
    call_HoldStop();
  });
  tk::RunFor(1400);
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_TRUE(call_SessionSlotsTestView().slots[0].used) << "the current slot stays open";
  EXPECT_EQ(call_ServiceOptionsStaleExpiries(), 1u);
}

// Regression: a network whose 0x11538 names no record of table 0x14B
// stopped the radio at every load, power-up included. It is logged once per
// run and its data setting is 0; a valid record still gives its value.
TEST_F(ServiceOptionsTest, DataSettingWithoutARecordIsLoggedOnce) {
  Load({{{0x11538, 0}, 0}, {{0x14B00, 0}, 77}});
  EXPECT_EQ(call_ServiceOptionsDataSetting(), 77);
  Load({{{0x11538, 0}, 5}});
  OnPers([] { call_LoadNetworkServiceOptions(0); });
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_EQ(call_ServiceOptionsDataSetting(), 0);
  EXPECT_EQ(tk::LogCount(OPTIONS_LOG_DATA_SETTING), 1u);
}

}  // namespace

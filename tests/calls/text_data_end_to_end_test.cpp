// A text data request in a radio started as in the field, through the real
// PERS dispatch: call_SendTextData on the PERS task, the data call activity,
// the data path's session and transfer, the outgoing call and its 0x1C13
// frame, the hand-over notice 0x2C06, the done result 0x1404 and the report
// 0x1402 as the PERS task hears them, the indication raised for the request
// and the requester's end call-back. Only the session slot layer is scripted
// (its stand-in): the set-up ends at once, which the outgoing call takes as
// sent. A connected report would leave the call connected, and an ended
// report is taken only before that, so "connected then ended" never ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "calls/data_requests.h"
#include "calls/call_requests.h"
#include "calls/session_machine.h"
#include "calls/session_slots_test_hooks.h"
#include "calls/service_requests.h"
#include "core/bitfield.h"
#include "core/msg.h"
#include "core/task.h"
#include "pers/core/pers_routing.h"
#include "pers/status/request_services.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "tests/doubles/calls/session_recorder.h"

namespace text_data_end_to_end_test {

struct TextDataHeard {
  uint16_t id;
  std::vector<uint8_t> body;
};
std::vector<TextDataHeard> g_text_heard;
std::vector<DataEndRecord> g_text_ends;

bool TextDataFollowed(uint16_t id) { return id == 0x2C06 || id == 0x1C13 || id == 0x1404 || id == 0x1402 || id == 0x1C0F; }

class TextDataEndToEndTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootAsInTheField();
    if (HasFatalFailure()) return;
    RunOnTask(TASK_PERS, [] { pers_RequestServicesStart(); });
    tk::RunFor(200);
    call_SessionTestForceReselect(true, CALL_RESELECT_DONE);  // the activity's selection re-applied at once
    // The test kit's start leaves the call session table empty; the data
    // path follows the head session, so the radio holds one on channel 0.
    RunOnTask(TASK_PERS, [] {
      uint32_t handle = 0;
      (void)call_OpenSession(3, 4, 2, 0, &handle, nullptr, 0, 0, 0);
    });
    tk::RunFor(50);
    // The slot's air side ends the set-up; the base session's channel 0 is
    // the pending address (zone-channel entry 0: its network's repeat
    // settings).
    static const SessionSlotScriptStep kEnded[] = {{SLOT_REPORT_ENDED, 0}};
    call_SessionSlotsTestReset(true);
    call_SessionSlotsTestScript(kEnded, 1);
    g_text_heard.clear();
    g_text_ends.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (TextDataFollowed(id)) g_text_heard.push_back({id, {b, b + n}});
    });
  }
  void TearDown() override {
    call_SessionTestForceReselect(false, 0);
    pers_MessageTap(nullptr);
    tk::MachineTest::TearDown();
  }
  static const TextDataHeard* Find(uint16_t id) {
    const auto it = std::find_if(g_text_heard.begin(), g_text_heard.end(), [id](const TextDataHeard& h) { return h.id == id; });
    return it != g_text_heard.end() ? &*it : nullptr;
  }
};

TEST_F(TextDataEndToEndTest, TextDataHandedOverDoneAndAnswered) {
  RunOnTask(TASK_PERS, [] {
    const DataRequestCaller caller = {9, 5, 77, 1, 3, [](void*, const DataEndRecord* r) { g_text_ends.push_back(*r); },
                                      nullptr};
    (void)call_SendTextData(&caller, 0, "HELLO", 6);
  });
  tk::RunFor(500);
  ASSERT_EQ(call_SessionSlotsTestView().opens, 1u) << "the outgoing call opened its slot";

  const TextDataHeard* notice = Find(0x2C06);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->body, (std::vector<uint8_t>{9, 5, 4, 2, 0, 0, 0, 0, 0, 0, 0, 77, 1, 0, 0, 3}));
  // The text goes to a signalling network without data numbers: class 9,
  // whose completion raises {1, 5}.
  bool raised = false;
  for (const TextDataHeard& h : g_text_heard)
    if (h.id == 0x1C0F && sys_GetBe32(h.body.data() + 4) == 1 && sys_GetBe32(h.body.data() + 8) == 5) raised = true;
  EXPECT_TRUE(raised);
  EXPECT_NE(Find(0x1404), nullptr);
  const TextDataHeard* answered = Find(0x1402);
  ASSERT_NE(answered, nullptr);
  EXPECT_EQ(sys_GetBe32(answered->body.data() + 4), 0u) << "result 0";
  ASSERT_EQ(g_text_ends.size(), 1u);
  EXPECT_EQ(g_text_ends[0].result, 0u);
  EXPECT_EQ(g_text_ends[0].value, 77u);
  // In order: the frame before the hand-over, the result before the report.
  std::vector<uint16_t> order;
  for (const TextDataHeard& h : g_text_heard)
    if (h.id != 0x1C0F) order.push_back(h.id);
  EXPECT_EQ(order, (std::vector<uint16_t>{0x1C13, 0x2C06, 0x1404, 0x1402}));
  const TextDataHeard* reported = Find(0x1402);
  EXPECT_EQ(sys_GetBe32(reported->body.data() + 0), 1u) << "class 1";
  EXPECT_EQ(sys_GetBe32(reported->body.data() + 8), 0u) << "detail";
}

}  // namespace text_data_end_to_end_test

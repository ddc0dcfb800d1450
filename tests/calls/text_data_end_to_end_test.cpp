// A text data request in a radio started as in the field, through the real
// PERS dispatch: call_SendTextData on the PERS task, the data path's
// hand-over, its done result 0x1404 and its report 0x1402 as the PERS task
// hears them, the indication raised for the request and the requester's end
// call-back. The data path's own steps (the data call activity, the session,
// the outgoing call and its frame) are stand-ins on this branch: the test
// plays the hand-over and the two messages the data path sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "calls/data_requests.h"
#include "calls/pending_m1.h"
#include "calls/service_requests.h"
#include "core/bitfield.h"
#include "core/msg.h"
#include "core/task.h"
#include "pers/core/pers_routing.h"
#include "pers/status/request_services.h"
#include "tests/storage/codeplug_build.h"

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
    call_PendingTestReset();
    g_text_heard.clear();
    g_text_ends.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (TextDataFollowed(id)) g_text_heard.push_back({id, {b, b + n}});
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    tk::MachineTest::TearDown();
  }
  static void ToPers(std::vector<uint8_t> m) {
    *reinterpret_cast<TaskMessage*>(m.data()) = {static_cast<uint16_t>(m.size()), sys_GetBe16(m.data() + 2), 0};
    RunOnTask(TASK_PERS, [m] { sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m.data())); });
    tk::RunFor(50);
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
  tk::RunFor(50);
  ASSERT_EQ(call_PendingFake()->calls, (std::vector<std::string>{"msg_DataCallPush 1"}));
  // The data path's transfer: handed over, done without a reply, reported.
  RunOnTask(TASK_PERS, [] { call_DataRequestHandedOver(); });
  tk::RunFor(50);
  std::vector<uint8_t> done(32, 0);
  sys_PutBe16(done.data() + 2, 0x1404);
  sys_PutBe32(done.data() + 8, SVC_CLASS_DATA);
  ToPers(done);
  std::vector<uint8_t> report(20, 0);
  sys_PutBe16(report.data() + 2, SVC_MSG_DONE);
  sys_PutBe32(report.data() + 8, SVC_CLASS_DATA);
  ToPers(report);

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
  // The outgoing call's 0x1C13 frame comes with the data path and the
  // outgoing call session, not on this branch.
}

}  // namespace text_data_end_to_end_test

// A call request in a whole radio on the factory codeplug: after the PERS
// task's real start-up, a 0x2800 from (node 5, port 3) goes through the
// PERS dispatch to the call request manager, whose reports the PERS task
// hears in order; a request naming no entry (0xFFFF, or one at the entry
// count) is refused with a report and the radio keeps running.
#include <gtest/gtest.h>

#include <vector>

#include "calls/activity_stack.h"
#include "calls/call_requests.h"
#include "calls/channel_selection.h"
#include "calls/indications.h"
#include "calls/session_machine.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "core/task.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/pers_post.h"
#include "platform/board/factory_image.h"
#include "storage/codeplug_db.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/report_hooks.h"
#include "tests/doubles/calls/session_recorder.h"
#include "tests/doubles/calls/session_cp_tap.h"

namespace {

struct Heard {
  uint16_t id;
  std::vector<uint8_t> body;  // after the 8-byte head
};
std::vector<Heard> g_pers;

class CallRequestEndToEndTest : public tk::MachineTest {
 protected:
  void TearDown() override {
    pers_MessageTap(nullptr);
    call_SessionCpTap(nullptr);
    tk::MachineTest::TearDown();
  }
  // The factory image and codeplug, then a board reset and a boot whose PERS
  // start-up decides as it does in the field.
  static void Boot() {
    FirstStartWithFactoryCodeplug();
    if (::testing::Test::HasFatalFailure()) return;
    call_RequestStandinsTestReset();
    call_SelectionTestReset();
    g_pers.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) { g_pers.push_back({id, {b, b + n}}); });
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    // No trunked site in this kit: the CP task would never run the trunked
    // entry, so the channel requests of the sessions are granted at once.
    call_SessionCpTap([](const uint8_t* m, uint32_t) {
      const uint16_t id = reinterpret_cast<const TaskMessage*>(m)->id;
      if (id != CALL_CP_CHANNEL_REQUEST && id != CALL_CP_NO_CHANNEL) return false;
      sys_PostCallNoArgs(TASK_PERS, [](void*) { call_OnEvent0C10(); });
      return true;
    });
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(2'000);
  }
  // Posts 0x2800 {node, port, entry} to the PERS task from the CP task.
  static void Request(uint8_t node, uint8_t port, uint16_t entry) {
    g_pers.clear();
    RunOnTask(TASK_CP, [=] {
      alignas(8) uint8_t m[20] = {};
      *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x2800, 0};
      m[8] = node;
      m[9] = port;
      sys_PutBe16(m + 14, entry);
      sys_PutBe16(m + 18, 0xFFFF);
      sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m));
    });
    tk::RunFor(200);
  }
  // The reports in the order heard: {id, body}.
  static std::vector<Heard> Reports() {
    std::vector<Heard> out;
    for (const Heard& h : g_pers)
      if (h.id == PERS_MSG_CALL_RESULT || h.id == PERS_MSG_TRUNKING_STATE) out.push_back(h);
    return out;
  }
  static std::vector<uint8_t> Result(uint32_t code, uint8_t value, uint32_t kind) {
    std::vector<uint8_t> b(20, 0);
    b[0] = 5, b[1] = 3, b[2] = sys_LocalNodeId(), b[3] = sys_LocalPortId();
    sys_PutBe32(b.data() + 4, code);
    b[8] = value;
    sys_PutBe32(b.data() + 12, kind);
    return b;
  }
};

TEST_F(CallRequestEndToEndTest, RequestForTheTrunkedEntryAndRefusals) {
  Boot();
  uint32_t mode = 99;
  RunOnTask(TASK_PERS, [&mode] { mode = pers_GetMode(); });
  // The radio modes (the factory codeplug's has location on): their request
  // dispatch takes 0x2800.
  ASSERT_TRUE(mode == PERS_MODE_RADIO || mode == PERS_MODE_RADIO_LOCATION) << mode;

  constexpr uint16_t kTrunkedEntry = 2;  // the factory entry on the P25 trunked network
  Request(5, 3, kTrunkedEntry);
  uint32_t h = 99;
  bool on_entry = false;
  RunOnTask(TASK_PERS, [&] {
    h = call_Msg2800Handle();
    on_entry = call_IsCallSession(h) && call_GetSessionChannel(h) == kTrunkedEntry;
  });
  ASSERT_TRUE(on_entry);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].id, PERS_MSG_CALL_RESULT);
  EXPECT_EQ(reports[0].body, Result(0, static_cast<uint8_t>(h), 3));
  EXPECT_EQ(reports[1].id, PERS_MSG_TRUNKING_STATE);
  std::vector<uint8_t> state(16, 0);
  state[0] = state[2] = sys_LocalNodeId();
  state[1] = state[3] = sys_LocalPortId();
  state[8] = 1;
  state[15] = 3;
  EXPECT_EQ(reports[1].body, state);

  uint16_t count = 0;
  RunOnTask(TASK_PERS, [&count] { count = db_GetRecordCount(nullptr, 0x107FF); });
  for (uint16_t entry : {uint16_t{0xFFFF}, count}) {
    SCOPED_TRACE(entry);
    Request(5, 3, entry);
    const auto refused = Reports();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].id, PERS_MSG_CALL_RESULT);
    EXPECT_EQ(refused[0].body, Result(2, 5, 1));
  }
  // The radio runs on: the PERS task still answers.
  EXPECT_EQ(tk::LastFatal(), nullptr);
  Request(5, 3, kTrunkedEntry);
  EXPECT_EQ(Reports().size(), 2u);
}

}  // namespace

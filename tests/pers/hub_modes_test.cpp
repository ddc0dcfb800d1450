// The hub mode handlers' own steps (the hub mode step of hub mode 0, the
// restricted handler's steps), the activity notice on the virtual clock, and
// the hub in a radio booted through the PERS start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/task.h"
#include "cp/network/zone_memory.h"
#include "pers/core/pers_startup.h"
#include "pers/services/pers_hub_modes.h"
#include "platform/board/factory_image.h"
#include "storage/nv_store.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/pers/hub_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// The notice timer's and notification's ids the UIMMI_ENGINE task received
// (its handler wrapped).
std::vector<uint16_t> g_engine;
MsgHandler g_engine_handler;
void WrapEngine() {
  TaskControlBlock* t = sys_TaskControlBlock(TASK_UIMMI_ENGINE);
  g_engine_handler = t->handler;
  t->handler = [](TaskMessage* m) {
    if (m->id == 0x803A || m->id == 0x803B) g_engine.push_back(m->id);
    g_engine_handler(m);
  };
}
void UnwrapEngine() {
  if (g_engine_handler != nullptr) sys_TaskControlBlock(TASK_UIMMI_ENGINE)->handler = g_engine_handler;
  g_engine_handler = nullptr;
}

}  // namespace

// Hub mode 0 takes its next mode from 0x1C6A word 12; the other hub modes
// leave 0x1C6A alone, and a short 0x1C6A is dropped.
TEST_F(HubTest, HubModeStep) {
  const uint32_t next[] = {1, 0, 2, 4, 5, 3, 0};  // by word 0..6
  for (uint32_t word = 0; word < 7; ++word) {
    SetHubMode(0);
    Hub({PERS_MSG_HUB_MODE, 16, {{12, word}}});
    EXPECT_EQ(pers_HubMode(), next[word]) << word;
  }
  SetHubMode(1);
  Hub({PERS_MSG_HUB_MODE, 16, {{12, 5}}});
  EXPECT_EQ(pers_HubMode(), 1u);
  SetHubMode(0);
  Hub({PERS_MSG_HUB_MODE, 15, {{12, 0}}});
  EXPECT_EQ(pers_HubMode(), 0u);
  EXPECT_TRUE(tk::Logged(PERS_LOG_SHORT_MESSAGE));
}

// The restricted handler's own steps by id and word, between the indexed
// operations and the alert outputs (0x2C00 class) or ahead of both.
TEST_F(HubTest, RestrictedOwnSteps) {
  struct Case {
    const char* name;
    Msg msg;
    Strings own;
    uint32_t log;  // line logged, 0 none
  };
  const Case cases[] = {
      {"0x1CED word 0", {0x1CED, 16, {{12, 0}}}, {}, 0},
      {"0x1C7E word 4", {0x1C7E, 16, {{12, 4}}}, {}, 0},
      {"0x1C7E word 1 short", {0x1C7E, 17, {{12, 1}}}, {}, PERS_LOG_SHORT_MESSAGE},
      {"0x1C27 word 24 = 2", {0x1C27, 28, {{24, 2}}}, {}, 0},
      {"0x1C27 word 24 = 7", {0x1C27, 28, {{24, 7}}}, {}, PERS_LOG_HUB_1C27_WORD},
      {"0x1C27 short", {0x1C27, 27}, {}, PERS_LOG_SHORT_MESSAGE},
      {"0x2C0F", {0x2C0F}, {}, 0},
      {"0x2C17", {0x2C17}, {}, 0},
      {"0x2C19", {0x2C19}, {}, PERS_LOG_INFO_NO_CODEPLUG},
      {"0x2C1D", {0x2C1D}, {}, 0},
      {"0x2C35", {0x2C35}, {}, 0},
      {"0x2C16 with the codeplug closed", {0x2C16}, {}, PERS_LOG_HUB_DB_CLOSED},
      {"0x2C3A", {0x2C3A}, {}, 0},
  };
  SetHubMode(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calls().clear();
    tk::ClearLogs();
    Hub(c.msg);
    char id[8];
    snprintf(id, sizeof id, "%04X", c.msg.id);
    const std::string A = std::string("pers_AlertsOnMessage ") + id, I = std::string("pers_IndexedOpDispatch ") + id;
    // The channel information step copies a 0x1C00-class message for the MMI
    // engine (and refuses 0x2C19 with the codeplug closed, logged).
    Strings want = {std::string("scp_OnPersMessage ") + id};
    if (c.msg.id < 0x2000) want.push_back(std::string("engine copy ") + id);
    want.push_back(std::string("pers_SysMessage ") + id);
    if (c.msg.id >= 0x2C00) want.push_back(I);
    want.insert(want.end(), c.own.begin(), c.own.end());
    want.push_back(A);
    if (c.msg.id < 0x2C00) want.push_back(I);
    EXPECT_EQ(HubCalls(), want);
    if (c.log != 0) {
      EXPECT_TRUE(tk::Logged(c.log));
    } else {
      EXPECT_TRUE(tk::Logs().empty());
    }
  }
}

// The zone memory steps of 0x2C00 and 0x2C16 with a codeplug: an entry or
// list that names no record is logged, not stored; the radio runs on.
TEST_F(HubTest, ZoneMemoryStepsCheckTheIndex) {
  Plug({}, {}, {});
  SetHubMode(1);
  for (uint16_t id : {uint16_t{0x2C00}, uint16_t{0x2C16}}) {
    for (uint32_t index : {0u, 0x7777u}) {
      tk::ClearLogs();
      // The index: u16 at 14 of 0x2C00, u16 at 12 of 0x2C16.
      Hub({id, 32, {{12, id == 0x2C00 ? index : index << 16}}});
      EXPECT_EQ(tk::Logged(PERS_LOG_HUB_NO_RECORD), index != 0) << std::hex << id << " " << index;
    }
  }
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// ---- Activity notice -----------------------------------------------------------------

class ActivityNoticeTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    g_engine.clear();
    WrapEngine();
  }
  void TearDown() override {
    UnwrapEngine();
    HubTest::TearDown();
  }
  static void Notice(uint32_t kind, uint32_t task = TASK_PERS) {
    static uint32_t k;
    k = kind;
    RunOnTask(task, [] { pers_ActivityNotice(k); });
  }
  static void RepeatStart(uint16_t timer_event, uint16_t event_id, uint32_t notify, uint32_t task) {
    static uint16_t t, e;
    static uint32_t n;
    t = timer_event, e = event_id, n = notify;
    RunOnTask(task, [] { pers_HubRepeatStart(t, e, n); });
  }
  // The kinds of the notices that reached the PERS task through UILOW.
  static std::vector<uint32_t> Kinds() {
    std::vector<uint32_t> out;
    for (const auto& h : HeardOf(PERS_MSG_ACTIVITY_NOTICE)) out.push_back(sys_GetBe32(h.body.data() + 4));
    return out;
  }
};

// No notice before the timer exists; then kinds 1, 2, 1 within one period give
// kind 1 at once and the latest pending kind, 1, at the expiry, which opens a
// new period; an expiry with nothing pending sends nothing.
TEST_F(ActivityNoticeTest, OnePerPeriodWithTheLatestPendingKind) {
  Notice(1);
  tk::RunFor(1'000);
  EXPECT_EQ(Kinds(), std::vector<uint32_t>{});
  RepeatStart(PERS_EVT_HUB_REPEAT, 0, 0, TASK_PERS);
  Notice(1);
  tk::RunFor(100);
  ASSERT_EQ(Kinds(), std::vector<uint32_t>{1});
  const uint8_t n = sys_LocalNodeId(), p = sys_LocalPortId();
  EXPECT_EQ(HeardOf(PERS_MSG_ACTIVITY_NOTICE)[0].body, (Bytes{n, p, n, p, 0, 0, 0, 1}));
  Notice(2);
  tk::RunFor(100);
  RunOnTask(TASK_PERS, [] { pers_ActivityNotice1(); });
  tk::RunFor(400);
  EXPECT_EQ(Kinds(), std::vector<uint32_t>{1}) << "within the period";
  tk::RunFor(300);
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{1, 1})) << "the pending kind at the expiry";
  tk::RunFor(1'000);
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{1, 1})) << "nothing pending at the next expiry";
  RunOnTask(TASK_PERS, [] { pers_ActivityNotice2(); });
  tk::RunFor(50);
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{1, 1, 2})) << "the next notice goes at once";
  EXPECT_TRUE(g_engine.empty()) << "no notification stored";
}

// The MMI engine's start comes first: its timer (event 0x803A to itself) and
// notification (0x803B to task 8) stay when the PERS services start asks for
// (0x2005, 0, 0); every notice sent is followed by the notification.
TEST_F(ActivityNoticeTest, FirstTimerAndNotificationStay) {
  RepeatStart(0x803A, 0x803B, TASK_UIMMI_ENGINE, TASK_UIMMI_ENGINE);
  RepeatStart(PERS_EVT_HUB_REPEAT, 0, 0, TASK_PERS);
  Notice(1, TASK_UIMMI_ENGINE);
  tk::RunFor(100);
  EXPECT_EQ(Kinds(), std::vector<uint32_t>{1});
  EXPECT_EQ(g_engine, std::vector<uint16_t>{0x803B});
  tk::RunFor(800);
  EXPECT_EQ(g_engine, (std::vector<uint16_t>{0x803B, 0x803A})) << "the engine's own timer event";
  EXPECT_EQ(HeardOf(PERS_EVT_HUB_REPEAT).size(), 0u);
  Notice(2);
  tk::RunFor(50);
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(g_engine, (std::vector<uint16_t>{0x803B, 0x803A, 0x803B}));
}

// ---- In a radio ------------------------------------------------------------------------

// A radio with the factory codeplug (two zones, the zone memory option set),
// booted through the PERS start-up to mode 2.
class HubInRadioTest : public HubTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    board_FactoryImageWrite(FactoryImage{});
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    const FcInstance& one = Plugged({}, {{0x12628, 0, 1}}, {}, {{8, 2}});
    for (uint8_t i = 0; i < 4; i++) ASSERT_EQ(BuildCodeplugInstance(i, i == 1 ? one : fc_FactoryInstance(i)), 0u);
    tk::RunFor(500);
    tk::MachineReset();
    Pers().clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) { Pers().push_back({id, {b, b + n}}); });
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(2'000);
  }
  // Posts the message to the PERS task from the CP task, as another node's
  // request arrives.
  static void Inject(const Msg& m) {
    static Bytes b;
    b = Build(m);
    RunOnTask(TASK_CP, [] { sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b.data())); });
    tk::RunFor(100);
  }
};

TEST_F(HubInRadioTest, IdentityAndZoneMemory) {
  uint32_t mode = 99;
  RunOnTask(TASK_PERS, [&mode] { mode = pers_GetMode(); });
  ASSERT_EQ(mode, PERS_MODE_RADIO_LOCATION);
  // The selection report 0x2C2F of the start-up, as 0x1C6A, took the hub to
  // mode 2.
  EXPECT_EQ(pers_HubMode(), 2u);

  // 0x1C7C kind 0 from node 9: the platform name.
  Pers().clear();
  Inject({PERS_MSG_IDENTITY_QUERY, 16, {{12, 0}}});
  const auto replies = HeardOf(PERS_MSG_IDENTITY_REPLY);
  ASSERT_EQ(replies.size(), 1u);
  const Bytes& r = replies[0].body;
  EXPECT_EQ(r[0], 9);
  EXPECT_EQ(r[8], 1) << "flag";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 10), r[9]), std::string(sys_PlatformName()).substr(0, 31));

  // Out of hub mode 0 a further 0x1C6A changes nothing; in hub mode 2 0x1C7E
  // word 3 activates the zone memory, which writes its table for the two
  // zones.
  uint8_t table[CP_ZONE_MEMORY_BYTES] = {};
  ASSERT_FALSE(nv_Read(CP_ZONE_MEMORY_VARIABLE, table, sizeof table));
  // The selectors' start-up sends its own word-3 request (toggle position,
  // initial value), and the zone memory activates once: start it afresh so
  // that this request is the first.
  RunOnTask(TASK_CP, [] { cp_ZoneMemoryTestReset(); });
  Inject({PERS_MSG_HUB_MODE, 16, {{12, 0}}});
  EXPECT_EQ(pers_HubMode(), 2u);
  Inject({0x1C7E, 20, {{12, 3}, {16, 0x00000001}}});
  ASSERT_TRUE(nv_Read(CP_ZONE_MEMORY_VARIABLE, table, sizeof table));
  EXPECT_EQ(sys_GetBe16(table), 2u) << "the table of two zones";
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// The PERS start-up decision on a booted machine: a first boot builds the
// factory codeplug, the board is reset with its flash kept, and the second
// boot decides from the restart letter, the DSP, the OTP lock and the
// codeplug. Each case checks what the PERS task heard, the start message the
// CP task received, the ports given, the persistent variables and the next
// boot letter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/bitfield.h"
#include "core/boot_params.h"
#include "core/node_id.h"
#include "core/power_down.h"
#include "core/reboot.h"
#include "cp/core/cp_task.h"
#include "cp/core/cp_task_test_hooks.h"
#include "drivers/dio.h"
#include "drivers/radio_inhibit.h"
#include "drivers/serial_port_manager.h"
#include "drivers/dio_test_hooks.h"
#include "calls/arbiter/remote_commands.h"
#include "calls/call_pers_services.h"
#include "calls/slots/slot_jobs.h"
#include "mmi/low/uilow_task.h"
#include "otap/db_update.h"
#include "otap/operation_requests.h"
#include "otap/udp_bearer.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "serial_cmd/scp_commands.h"
#include "pers/services/io_functions.h"
#include "pers/core/pers_common_dispatch.h"
#include "pers/core/pers_ports.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "platform/board/dsp_model.h"
#include "platform/board/factory_image.h"
#include "platform/board/io_ports.h"
#include "drivers/logical_inputs.h"
#include "platform/board/nor_flash.h"
#include "storage/factory_codeplug.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "tests/doubles/mmi/uilow_holds.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"

namespace {

struct Heard {
  uint16_t id;
  std::vector<uint8_t> body;  // after the 8-byte head
};
std::vector<Heard> g_pers;
std::vector<uint16_t> g_cp;

// Messages the CP and IO_HI tasks received, whole: their handlers wrapped.
struct Received {
  uint32_t task;
  uint16_t id;
  std::vector<uint8_t> body;  // after the 8-byte head
};
std::vector<Received> g_received;
MsgHandler g_cp_handler;
MsgHandler g_io_handler;
void Receive(uint32_t task, TaskMessage* m) {
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  g_received.push_back({task, m->id, {b + sizeof(TaskMessage), b + m->size}});
}
// Wraps each task's handler once the task exists (a task is created during
// the boot's run, and its first messages follow at once).
bool g_wrap;
void Wrap(uint32_t task, MsgHandler fn, MsgHandler* saved) {
  TaskControlBlock* t = sys_TaskControlBlock(task);
  if (t->handler == nullptr || t->handler == fn) return;
  *saved = t->handler;
  t->handler = fn;
}
void WrapReceivers() {
  if (!g_wrap) return;
  Wrap(TASK_CP, [](TaskMessage* m) {
    Receive(TASK_CP, m);
    g_cp_handler(m);
  }, &g_cp_handler);
  Wrap(TASK_IO_HI, [](TaskMessage* m) {
    Receive(TASK_IO_HI, m);
    g_io_handler(m);
  }, &g_io_handler);
}

// Instance 1 of the factory schema with record 0 of the numbers given and
// the personality array replaced: `personality` null leaves it empty
// (unreadable), `keep_personality` the factory's.
struct PlugOne {
  std::vector<FcValue> values;
  FcInstance inst;
  uint32_t word[1];
  PlugOne(const uint32_t* personality, std::vector<std::pair<uint32_t, uint32_t>> numbers = {},
          bool keep_personality = false) {
    const FcInstance& base = fc_FactoryInstance(1);
    values.assign(base.values, base.values + base.valueCount);
    for (const auto& [field, number] : numbers) {
      const uint32_t id = field;
      auto same = std::find_if(values.begin(), values.end(), [id](const FcValue& v) { return v.id == id && v.record == 0; });
      if (same != values.end()) {
        same->number = number;
      } else {
        values.push_back({id, 0, number, nullptr, nullptr, 0});
      }
    }
    if (personality != nullptr) word[0] = *personality;
    for (FcValue& v : values) {
      if (keep_personality || v.id != PERS_FIELD_PERSONALITY) continue;
      v.words = word;
      v.length = personality != nullptr ? 1 : 0;
    }
    inst = base;
    inst.values = values.data();
    inst.valueCount = static_cast<uint32_t>(values.size());
  }
};

uint16_t Nv16(uint16_t item) {
  uint16_t v = 0xFFFF;
  return nv_Read(item, &v, sizeof v) ? v : 0xFFFF;
}

}  // namespace

class PersStartupTest : public tk::MachineTest {
 protected:
  void TearDown() override {
    mmi_UilowTestHoldStart(false);
    pers_MessageTap(nullptr);
    cp_RouteTap(nullptr);
    bootldr_PowerUpLetterSet(BOOTLDR_POWER_UP_LETTER);
    tk::MachineTest::TearDown();
  }

  // The first boot: the factory image, the instances of `instances` (bit n:
  // instance n) built from the factory schema, then a board reset with the
  // flash kept. before_reset runs on the booted machine last.
  static void Prepare(uint32_t instances = 0xF, const FcInstance* one = nullptr, void (*before_reset)() = nullptr) {
    board_FactoryImageWrite(FactoryImage{});
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(tk::RunUntil([] { return sys_TasksReleased() != 0; }, 10'000), KERN_RUN_CONDITION);
    for (uint8_t i = 0; i < 4; i++) {
      if ((instances >> i & 1) == 0) continue;
      ASSERT_EQ(BuildCodeplugInstance(i, i == 1 && one != nullptr ? *one : fc_FactoryInstance(i)), 0u);
    }
    if (before_reset != nullptr) before_reset();
    tk::RunFor(500);
    tk::MachineReset();
  }

  // The second boot with the real decision, run for run_ms (two seconds)
  // after the tasks are released. loader: BOOTLDR_POWER_UP, or
  // HAL_RESET_SOFTWARE with the restart list already in the hand-over area.
  static void Decide(char letter, uint32_t loader = BOOTLDR_POWER_UP, void (*setup)() = nullptr,
                     uint32_t run_ms = 2'000) {
    g_pers.clear();
    g_cp.clear();
    bootldr_PowerUpLetterSet(letter);
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) { g_pers.push_back({id, {b, b + n}}); });
    BootFirmware(loader, PERS_CP_START_DECIDE, true);
    cp_RouteTap([](uint16_t id, const char*) {
      if (id == CP_MSG_START || id == CP_MSG_START_ALTERNATE || id == CP_MSG_START_ALTERNATE2 ||
          id == PERS_MSG_TEST_ENTERED)
        g_cp.push_back(id);
    });
    if (setup != nullptr) setup();  // nothing has run yet
    g_received.clear();
    ASSERT_EQ(tk::RunUntil(
                  [] {
                    WrapReceivers();
                    return sys_TasksReleased() != 0;
                  },
                  10'000),
              KERN_RUN_CONDITION);
    tk::RunFor(run_ms);
  }

  // The start-up ids the PERS task heard, in order.
  static std::vector<uint16_t> StartupIds() {
    std::vector<uint16_t> ids;
    for (const Heard& h : g_pers) {
      const bool verdict = h.id >= PERS_MSG_VERDICT_NORMAL && h.id <= PERS_MSG_VERDICT_KEYFILL;
      if (verdict || h.id == PERS_MSG_SELECTION_REPORT || h.id == PERS_MSG_CP_MODE_ANSWER ||
          h.id == PERS_MSG_MODE_REPORT || h.id == PATH_MSG_POWER_EVENT)
        ids.push_back(h.id);
    }
    return ids;
  }
  static const Heard* Find(uint16_t id) {
    for (const Heard& h : g_pers)
      if (h.id == id) return &h;
    return nullptr;
  }
  static void PostWord(uint16_t id, uint32_t word) {
    alignas(8) uint8_t buf[16] = {};
    auto* m = reinterpret_cast<TaskMessage*>(buf);
    *m = {sizeof buf, id, 0};
    sys_PutBe32(buf + 12, word);
    sys_SendCopy(TASK_PERS, m);
  }
  // The reason of the mode report (u32 at 16 of the message).
  static uint32_t ReportedReason() {
    const Heard* h = Find(PERS_MSG_MODE_REPORT);
    return h != nullptr && h->body.size() >= 12 ? sys_GetBe32(h->body.data() + 8) : 0xFFFFFFFF;
  }
};

// One row per restart letter and per failing check.
TEST_F(PersStartupTest, DecisionTable) {
  constexpr uint16_t V = PERS_MSG_VERDICT_NORMAL, T = PERS_MSG_VERDICT_TEST, S = PERS_MSG_VERDICT_SERVICE,
                     K = PERS_MSG_VERDICT_KEYFILL, R = PERS_MSG_SELECTION_REPORT, A = PERS_MSG_CP_MODE_ANSWER,
                     M = PERS_MSG_MODE_REPORT;
  constexpr uint32_t kFree = IO_PORT_OWNER_DEFAULT;  // port 0's owner when nobody took it
  constexpr uint32_t kNone = IO_PORT_OWNER_FREE;
  static const uint32_t kSeven = 7;
  static const uint32_t kTwo = 2;
  struct Case {
    const char* name;
    char letter;
    uint32_t instances;
    const uint32_t* personality;  // null: the array left empty
    void (*setup)();              // after the board reset, before the boot
    void (*first)();              // on the first boot, before the reset
    std::vector<uint16_t> heard;
    std::vector<uint16_t> cp;
    uint32_t mode, reason;
    uint32_t port0, port2;
    uint16_t nv68, nv72;  // 72 is cleared when the personality is read (0x2C30's 0x1C6B)
    uint16_t inhibit_start = 0;  // 0x12213 element 0
  };
  void (*const stun)() = [] { (void)io_SetInhibitState(IO_INHIBIT_STUNNED, 0); };
  // An activation recorded in the update record before the restart.
  void (*const UpdatePending)() = [] {
    RunOnTask(TASK_FS_CLIENT, [] { ASSERT_TRUE(otap_OperationsTestWriteRecord(OTAP_UPDATE_ACTIVATE_REQUESTED, 0x1234)); });
  };
  const std::vector<Case> cases = {
      {"normal start", '-', 0xF, &kTwo, nullptr, nullptr, {V, R, A, M}, {CP_MSG_START_ALTERNATE2}, 2, 7, kFree,
       PERS_PORT_KIND_GPS, 2, 0},
      {"personality 7", '-', 0xF, &kSeven, nullptr, nullptr, {V, R, M}, {}, 4, 0, PERS_PORT_KIND_PROGRAMMING, kNone,
       0, 0xFFFF},
      {"personality unreadable", '-', 0xF, nullptr, nullptr, nullptr, {V, R, M}, {}, 4, 0,
       PERS_PORT_KIND_PROGRAMMING, kNone, 0, 0xFFFF},
      {"OTP unlocked", '-', 0xF, &kTwo, [] { board_NorSetProtectionLock(0xFFFE); }, nullptr, {S, R, M}, {}, 4, 1,
       PERS_PORT_KIND_PROGRAMMING, kNone, 0xFFFF, 0},
      {"instance 0 open, 2 missing", '-', 0xB, &kTwo, nullptr, nullptr, {S, R, M}, {}, 4, 3,
       PERS_PORT_KIND_PROGRAMMING, kNone, 0xFFFF, 0},
      {"instance 0 missing", '-', 0xE, &kTwo, nullptr, nullptr, {S, R, M}, {}, 4, 2, PERS_PORT_KIND_PROGRAMMING,
       kNone, 0xFFFF, 0},
      {"DSP fault bit", '-', 0xF, &kTwo, [] { board_DspSetInfoWord(0x000D); }, nullptr, {S, R, M}, {}, 4, 10,
       PERS_PORT_KIND_PROGRAMMING, kNone, 0xFFFF, 0},
      {"letter !", '!', 0xF, &kTwo, nullptr, nullptr, {S, R, M}, {}, 4, 11, kFree, kNone, 0xFFFF, 0},
      {"letter *", '*', 0xF, &kTwo, nullptr, nullptr, {S, R, M}, {}, 4, 12, PERS_PORT_KIND_PROGRAMMING, kNone,
       0xFFFF, 0},
      {"letter #", '#', 0xF, &kTwo, nullptr, nullptr, {S, R, M}, {}, 4, 0, PERS_PORT_KIND_PROGRAMMING, kNone, 0xFFFF, 0},
      {"letter # while inhibited: the normal start", '#', 0xF, &kTwo, nullptr, stun, {V, R, A, M},
       {CP_MSG_START_ALTERNATE2}, 2, 7, kFree, PERS_PORT_KIND_GPS, 2, 0},
      {"letter # while inhibited, inhibit start set", '#', 0xF, &kTwo, nullptr, stun, {S, R, M}, {}, 4, 0,
       PERS_PORT_KIND_PROGRAMMING, kNone, 0xFFFF, 0, 1},
      {"letter $", '$', 0xF, &kTwo, nullptr, nullptr, {K, M}, {}, 5, 7, PERS_PORT_KIND_KEYFILL, kNone, 0xFFFF, 0},
      // Service mode for the update (reason 8), whose sequence fails at once
      // (no manifest) and ends, as every sequence does, in the power event
      // that restarts the radio.
      {"letter $ with an update pending", '$', 0xF, &kTwo, nullptr, UpdatePending, {S, R, M, PATH_MSG_POWER_EVENT}, {},
       PERS_MODE_POWERDOWN, 8, kFree, kNone, 0xFFFF, 0},
      // The test mode gives the GPS receiver its port too (location
      // reporting on, the radio's own receiver).
      {"letter %", '%', 0xF, &kTwo, nullptr, nullptr, {T, R, A, M}, {CP_MSG_START_ALTERNATE, PERS_MSG_TEST_ENTERED},
       3, 7, PERS_PORT_KIND_CONSOLE, PERS_PORT_KIND_GPS, 0xFFFF, 0},
      {"CP refuses", '-', 0xF, &kTwo, [] { cp_TaskTestRefuseStart(true); }, nullptr, {V, R, A, M},
       {CP_MSG_START_ALTERNATE2}, 4, 2, PERS_PORT_KIND_PROGRAMMING, kNone, 2, 0},
      {"DSP bit 2 clear at the answer", '-', 0xF, &kTwo, [] { board_DspSetInfoWord(0x0008); }, nullptr,
       {V, R, A, M}, {CP_MSG_START_ALTERNATE2}, 4, 6, PERS_PORT_KIND_PROGRAMMING, kNone, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::MachineTest::TearDown();
    tk::MachineTest::SetUp();
    PlugOne one(c.personality, {{PERS_FIELD_INHIBIT_START, c.inhibit_start}});
    Prepare(c.instances, &one.inst, c.first);
    Decide(c.letter, BOOTLDR_POWER_UP, c.setup);
    EXPECT_EQ(StartupIds(), c.heard);
    EXPECT_EQ(g_cp, c.cp);
    EXPECT_EQ(pers_GetMode(), c.mode);
    EXPECT_EQ(ReportedReason(), c.reason);
    EXPECT_EQ(io_PortGetOwner(0), c.port0);
    EXPECT_EQ(io_PortGetOwner(2), c.port2);
    EXPECT_EQ(Nv16(PERS_NV_SELECTION), c.nv68);
    EXPECT_EQ(Nv16(PERS_NV_SAVED_MODE), c.nv72);
    EXPECT_EQ(sys_NextBootLetter(), 'A');
    // 0x2C2F byte 14: the inhibit state the selection found.
    const Heard* report = Find(PERS_MSG_SELECTION_REPORT);
    if (report != nullptr) {
      EXPECT_EQ(report->body.at(6), c.first == stun ? 1 : 0);
    }
  }
}

// '#' with the sub-letter '~' (a restart with argument 2 hands both over).
TEST_F(PersStartupTest, HashWithTildeGivesReasonFive) {
  Prepare();
  sys_BootAreaClear();
  for (const char* t : {"QxxxF", "nE~", "A", "C-#"}) ASSERT_EQ(sys_BootAreaAddText(t), 1u);
  Decide('-', HAL_RESET_SOFTWARE);
  EXPECT_EQ(sys_BootSubLetter(), '~');
  EXPECT_EQ(pers_GetMode(), PERS_MODE_SERVICE);
  EXPECT_EQ(ReportedReason(), PERS_REASON_LETTER_HASH_TILDE);
}

// '^' only posts the power event: the task stays in mode 0 until the
// power-down that the event starts restarts the radio.
TEST_F(PersStartupTest, PowerLetterPostsThePowerEventOnly) {
  Prepare();
  g_pers.clear();
  bootldr_PowerUpLetterSet('^');
  pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) { g_pers.push_back({id, {b, b + n}}); });
  BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
  EXPECT_BOARD_RESET(tk::RunFor(20'000), HAL_RESET_SOFTWARE);
  EXPECT_EQ(StartupIds(), (std::vector<uint16_t>{PATH_MSG_POWER_EVENT}));
  EXPECT_EQ(path_PowerEventSent(), 1u);
}

// Without a verdict a 0x1D4F asking for service takes the service selection
// with reason 0.
TEST_F(PersStartupTest, ServiceRequestWithoutVerdict) {
  Prepare();
  Decide('-', BOOTLDR_POWER_UP, [] {
    pers_CpStartSet(PERS_CP_START_NO_VERDICT);
    mmi_UilowTestHoldStart(true);  // this test posts the user interface's notice
  });
  PostWord(PERS_MSG_SELECT_REQUEST, 1);
  tk::RunFor(500);
  EXPECT_EQ(pers_GetMode(), PERS_MODE_SERVICE);
  EXPECT_EQ(ReportedReason(), PERS_REASON_LETTER_HASH);
  EXPECT_EQ(io_PortGetOwner(0), PERS_PORT_KIND_PROGRAMMING);
}

// The selection starts once: a second 0x1D4F and a late verdict, handled
// before CP answers, start nothing (the verdict only changes the selection).
TEST_F(PersStartupTest, SelectionStartsOnce) {
  Prepare();
  Decide('-', BOOTLDR_POWER_UP, [] {
    pers_CpStartSet(PERS_CP_START_NO_VERDICT);
    mmi_UilowTestHoldStart(true);  // this test posts the user interface's notice
  });
  PostWord(PERS_MSG_SELECT_REQUEST, 0);
  PostWord(PERS_MSG_SELECT_REQUEST, 1);
  PostWord(PERS_MSG_VERDICT_NORMAL, 0);
  tk::RunFor(1'000);
  EXPECT_EQ(g_cp, (std::vector<uint16_t>{CP_MSG_START_ALTERNATE}));
  size_t reports = 0;
  for (const Heard& h : g_pers) reports += h.id == PERS_MSG_SELECTION_REPORT ? 1 : 0;
  EXPECT_EQ(reports, 1u);
  EXPECT_EQ(pers_GetMode(), PERS_MODE_RADIO_LOCATION);
}

// The radio modes' ports: a second source for one port and an API type above
// 12 are logged and get no port, where they stopped every boot before.
TEST_F(PersStartupTest, RadioPortsMendedFaults) {
  static const uint32_t kTwo = 2;
  // The serial command protocol on API type 2 (the GPS receiver's port 2),
  // the serial data port enabled with API type 13.
  PlugOne one(&kTwo, {{PERS_FIELD_SCP_ENABLE, 1}, {PERS_FIELD_SCP_API_TYPE, 2}, {PERS_FIELD_DATA_ENABLE, 1},
                      {PERS_FIELD_DATA_API_TYPE, 13}});
  Prepare(0xF, &one.inst);
  Decide('-');
  EXPECT_EQ(pers_GetMode(), PERS_MODE_RADIO_LOCATION);
  EXPECT_EQ(io_PortGetOwner(2), PERS_PORT_KIND_SERIAL_COMMAND) << "the first source keeps the port";
  EXPECT_TRUE(tk::Logged(PERS_LOG_PORT_TAKEN));
  EXPECT_TRUE(tk::Logged(PERS_LOG_API_TYPE));
  for (uint8_t p = 0; p < IO_PORT_COUNT; p++) EXPECT_NE(io_PortGetOwner(p), PERS_PORT_KIND_DATA) << int(p);
}

// The mode-0 handler waits for the supply-ready input: held low for a second,
// the task sleeps on its first message and handles no verdict; once the
// input rises the selection goes on.
TEST_F(PersStartupTest, ModeZeroWaitsForTheReadyInput) {
  Prepare();
  Decide('-', BOOTLDR_POWER_UP, [] { board_IoPinSetInput(IO_PORTS_READY_PIN, false); }, 1'000);
  EXPECT_EQ(io_IsInputAsserted(IO_INPUT_SUPPLY_READY), IO_INPUT_NOT_ASSERTED);
  EXPECT_EQ(StartupIds(), std::vector<uint16_t>{});
  EXPECT_EQ(pers_GetMode(), PERS_MODE_STARTUP);
  board_IoPinSetInput(IO_PORTS_READY_PIN, true);
  tk::RunFor(1'000);
  EXPECT_EQ(StartupIds(), (std::vector<uint16_t>{PERS_MSG_VERDICT_NORMAL, PERS_MSG_SELECTION_REPORT,
                                                 PERS_MSG_CP_MODE_ANSWER, PERS_MSG_MODE_REPORT}));
  EXPECT_EQ(pers_GetMode(), PERS_MODE_RADIO_LOCATION);
}

// The exact bytes (after the head) of every message of the start-up and of
// the dispatch senders, in one table: by the PERS task itself, the CP task and
// IO_HI. The runs are a normal start (mode 2), the letters '%', '$' and '*',
// the seam's 0x1837, and senders reached in mode 2.
TEST_F(PersStartupTest, MessageBytes) {
  struct Row {
    const char* run;
    uint32_t task;
    uint16_t id;
    std::vector<uint8_t> body;
  };
  std::vector<std::pair<std::string, std::vector<Received>>> runs;
  auto run = [this, &runs](const char* name, char letter, void (*setup)(), void (*after)()) {
    tk::MachineTest::TearDown();
    tk::MachineTest::SetUp();
    Prepare();
    g_wrap = true;
    Decide(letter, BOOTLDR_POWER_UP, setup);
    g_wrap = false;
    if (after != nullptr) after();
    std::vector<Received> all;
    for (const Heard& h : g_pers) all.push_back({TASK_PERS, h.id, h.body});
    for (const Received& r : g_received) all.push_back(r);
    runs.push_back({name, all});
  };
  run("normal", '-', nullptr, [] {
    alignas(8) uint8_t buf[24] = {};
    auto post = [&buf](uint16_t id, std::initializer_list<std::pair<uint32_t, uint32_t>> words) {
      std::memset(buf, 0, sizeof buf);
      auto* m = reinterpret_cast<TaskMessage*>(buf);
      *m = {sizeof buf, id, 0};
      for (const auto& [at, v] : words) sys_PutBe32(buf + at, v);
      buf[16] = id == 0x2844 ? 0xAB : buf[16];
      buf[17] = id == 0x2844 ? 0xCD : buf[17];
      sys_SendCopy(TASK_PERS, m);
      tk::RunFor(50);
    };
    post(0x2838, {{12, 3}});
    post(0x2838, {{12, 1}});
    post(0x2844, {{12, 1}});
    post(0x1C59, {{12, 5}});
    RunOnTask(TASK_PERS, [] { pers_Restart(6, 0, false); });
  });
  run("test", '%', nullptr, nullptr);
  run("key-fill", '$', nullptr, nullptr);
  run("service", '*', nullptr, nullptr);
  run("seam 0x1837", '-', [] { pers_CpStartSet(CP_MSG_START); }, nullptr);
  const uint8_t n = sys_LocalNodeId();
  const uint8_t p = sys_LocalPortId();
  const auto option = static_cast<uint8_t>(sys_BootNOptionAbsent());
  constexpr uint32_t P = TASK_PERS, C = TASK_CP, I = TASK_IO_HI;
  const std::vector<Row> rows = {
      {"normal", P, 0x2839, {0, 1, 0, 1}},
      {"normal", P, 0x2C2F, {n, p, n, p, 2, 2, 0, 0, option, 1, 0, 0}},
      {"normal", C, 0x1859, {0, 0, 0, 0}},
      {"normal", I, 0x9001, {}},
      {"normal", P, 0x2C30, {n, p, n, p, 0, 0, 0, 2, 0, 0, 0, 7, n, 0, 0, 0}},
      {"normal", P, 0x2C2D, {0, 0, 0, 2}},
      {"normal", C, 0x182E, {0, 0, 0, 6, 0, 0, 0, 1}},
      {"normal", C, 0x182F, {0, 0, 0, 5, 0, 0, 0, 1}},
      {"normal", I, 0x9002, {0, 0, 0, 1, 0x0C, 0x57, 0xAB, 0xCD}},
      {"normal", P, 0x1C5A, {n, 0, n, p, 0, 0, 0, 5, 0, 0, 0, 4}},
      {"normal", P, 0x1D38, {n, 0, n, 0}},
      {"test", P, 0x283A, {0, 1, 0, 1}},
      {"test", P, 0x2C2F, {n, p, n, p, 5, 2, 0, 0, option, 1, 0, 0}},
      {"test", C, 0x1838, {0, 0, 0, 0}},
      {"test", P, 0x2C30, {n, p, n, p, 0, 0, 0, 3, 0, 0, 0, 7, n, 0, 0, 0}},
      {"key-fill", P, 0x283C, {0, 1, 0, 1}},
      {"key-fill", P, 0x2C30, {n, p, n, p, 0, 0, 0, 5, 0, 0, 0, 7, n, 0, 0, 0}},
      {"service", P, 0x283B, {0, 1, 0, 1}},
      {"service", P, 0x2C2F, {n, p, n, p, 3, 2, 0, 0, option, 1, 0, 0}},
      {"service", P, 0x2C30, {n, p, n, p, 0, 0, 0, 4, 0, 0, 0, 12, 0, 0, 0, 0}},
      {"seam 0x1837", C, 0x1837, {0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.run) + " " + std::to_string(r.id));
    const std::vector<Received>* got = nullptr;
    for (const auto& [name, list] : runs)
      if (name == r.run) got = &list;
    ASSERT_NE(got, nullptr);
    const Received* first = nullptr;
    for (const Received& m : *got)
      if (m.task == r.task && m.id == r.id && first == nullptr) first = &m;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->body, r.body);
  }
}

// The 0x2C2F emergency input kind from the input at start: asserted with
// argument 1 = 0 (action 0) gives 0, with 1 (action 4) 1; released, without
// an input or with another argument (action 2) 2.
TEST_F(PersStartupTest, SelectionReportEmergencyKind) {
  struct Case {
    bool configured, asserted;
    uint16_t a1;
    uint8_t kind;
  };
  static const Case cases[] = {
      {false, false, 0, 2}, {true, true, 0, 0}, {true, true, 1, 1}, {true, true, 2, 2}, {true, false, 1, 2},
  };
  static const Case* c;
  for (const Case& each : cases) {
    c = &each;
    SCOPED_TRACE(std::to_string(c->a1) + (c->asserted ? " asserted" : " released"));
    tk::MachineTest::TearDown();
    tk::MachineTest::SetUp();
    // Line 19 (driver line 1) runs operation 4, active high.
    PlugOne one(nullptr,
                {{IO_FIELD_LINE, 19}, {IO_FIELD_ROLE, 4}, {IO_FIELD_DIRECTION, IO_DIRECTION_INPUT},
                 {IO_FIELD_LEVEL, 1}, {IO_FIELD_ARGUMENT_1, c->a1}}, true);
    Prepare(0xF, c->configured ? &one.inst : nullptr);
    Decide('*', BOOTLDR_POWER_UP, [] {
      // A pin of its own for driver line 1 before the start claims it.
      constexpr uint16_t kPin = 40;
      io_DioTestSetLine(1, kPin, IO_DIO_NO_PIN, IO_DIO_KIND_INPUT);
      board_IoPinSetInput(kPin, c->asserted);
    }, 500);
    const Heard* report = Find(PERS_MSG_SELECTION_REPORT);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->body.at(5), c->kind);
  }
}

// The ports each mode gives: the console letter, the service mode's
// programming port, the test mode's GPS port, the radio modes' sources in
// their order (a source without a port skipped), NV 70 turning the serial
// command type into NV 71 and the next boot letter, and the over-the-air
// programming start's flag.
TEST_F(PersStartupTest, PortsTable) {
  using Numbers = std::vector<std::pair<uint32_t, uint32_t>>;
  using Owners = std::map<uint8_t, uint32_t>;  // ports 0..2 always checked
  constexpr uint32_t kFree = IO_PORT_OWNER_DEFAULT, kNone = IO_PORT_OWNER_FREE;
  constexpr uint32_t PROG = PERS_PORT_KIND_PROGRAMMING, CON = PERS_PORT_KIND_CONSOLE, SCP = PERS_PORT_KIND_SERIAL_COMMAND,
                     GPS = PERS_PORT_KIND_GPS, DATA = PERS_PORT_KIND_DATA, REM = PERS_PORT_KIND_REMOTE,
                     LOG = PERS_PORT_KIND_LOG;
  static void (*const nv70)() = [] {
    ASSERT_TRUE(nv_BeginUpdate());
    const uint8_t on = 1;
    nv_Write(PERS_NV_PORT_UPDATE, &on, 1);
    nv_EndUpdate(nullptr);
  };
  static void (*const nv58)() = [] {
    ASSERT_TRUE(nv_BeginUpdate());
    const uint8_t on = 1;
    nv_Write(PERS_NV_STARTED, &on, 1);
    nv_EndUpdate(nullptr);
  };
  static void (*const remote)() = [] { call_RemotePortTestSet(true, 6); };
  struct Case {
    const char* name;
    const char* image;  // the restart list's image letter and last text (its restart letter)
    const char* last;
    Numbers numbers;
    void (*first)();  // on the first boot
    void (*setup)();  // before the second
    uint32_t mode;
    Owners owners;
    uint32_t nv71;     // 0xFFFFFFFF: not written
    char next_letter;  // the next boot letter
    int otap_flag;     // -1: no over-the-air programming start
    bool gps_settings; // the GPS port's assignment loads the location settings of instance 1
  };
  const Case cases[] = {
      {"service, console letter B", "B", "C-#", {}, nullptr, nullptr, 4, {{0, kFree}, {1, PROG}, {2, kNone}}, ~0u, 'A', -1,
       false},
      {"service, console letter C", "C", "C-#", {}, nullptr, nullptr, 4, {{0, kFree}, {1, kNone}, {2, PROG}}, ~0u, 'A', -1,
       false},
      {"service, console letter A", "A", "C-#", {}, nullptr, nullptr, 4, {{0, PROG}, {1, kNone}, {2, kNone}}, ~0u, 'A', -1,
       false},
      {"test, GPS port 2", "A", "C-%", {{0x14516, 1}, {0x14500, 2}}, nullptr, nullptr, 3,
       {{0, CON}, {1, kNone}, {2, GPS}}, ~0u, 'A', -1, true},
      {"test, GPS on the console port", "A", "C-%", {{0x14516, 1}, {0x14500, 4}}, nullptr, nullptr, 3,
       {{0, CON}, {1, kNone}, {2, kNone}}, ~0u, 'A', -1, false},
      {"test, GPS port off", "A", "C-%", {{0x14516, 0}, {0x14500, 2}}, nullptr, nullptr, 3,
       {{0, CON}, {1, kNone}, {2, kNone}}, ~0u, 'A', -1, false},
      // The console's attach on port 2 asks for letter C at the next restart.
      {"test, GPS port 2 with console letter C", "C", "C-%", {{0x14516, 1}, {0x14500, 2}}, nullptr, nullptr, 3,
       {{0, kFree}, {1, kNone}, {2, CON}}, ~0u, 'C', -1, false},
      {"radio, every source", "A", "C-",
       {{PERS_FIELD_SCP_ENABLE, 1}, {PERS_FIELD_SCP_API_TYPE, 1}, {PERS_FIELD_DATA_ENABLE, 1},
        {PERS_FIELD_DATA_API_TYPE, 5}, {0x10933, 1}, {0x10934, 7}},
       nullptr, remote, 2, {{0, kFree}, {1, SCP}, {2, GPS}, {5, DATA}, {6, REM}, {7, LOG}}, ~0u, 'A', 1, false},
      {"radio, sources off", "A", "C-",
       {{PERS_FIELD_SCP_ENABLE, 0}, {PERS_FIELD_SCP_API_TYPE, 1}, {PERS_FIELD_DATA_ENABLE, 0},
        {PERS_FIELD_DATA_API_TYPE, 5}},
       nullptr, nullptr, 2, {{0, kFree}, {1, kNone}, {2, GPS}, {5, kNone}}, ~0u, 'A', 1, false},
      {"radio, NV 70 with serial commands on type 1", "A", "C-",
       {{PERS_FIELD_SCP_ENABLE, 1}, {PERS_FIELD_SCP_API_TYPE, 1}}, nv70, nullptr, 2, {{0, kFree}, {1, SCP}, {2, GPS}},
       1, 'B', 1, false},
      {"radio, NV 70 with serial commands on type 2", "A", "C-",
       {{PERS_FIELD_SCP_ENABLE, 1}, {PERS_FIELD_SCP_API_TYPE, 2}}, nv70, nullptr, 2, {{0, kFree}, {1, kNone}, {2, SCP}},
       2, 'C', 1, false},
      {"radio, NV 70 with serial commands off", "A", "C-", {{PERS_FIELD_SCP_API_TYPE, 1}}, nv70, nullptr, 2,
       {{0, kFree}, {1, kNone}, {2, GPS}}, 0, 'A', 1, false},
      {"radio, NV 58 set", "A", "C-", {}, nv58, nullptr, 2, {{0, kFree}, {1, kNone}, {2, GPS}}, ~0u, 'A', 0, false},
  };
  static const uint32_t kTwo = 2;
  static void (*setup)();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::MachineTest::TearDown();
    tk::MachineTest::SetUp();
    PlugOne one(&kTwo, c.numbers);
    Prepare(0xF, &one.inst, c.first);
    sys_BootAreaClear();
    for (const char* t : {"QxxxF", "HE-", c.image, c.last}) ASSERT_EQ(sys_BootAreaAddText(t), 1u);
    setup = c.setup;
    slotjob_TestReset();  // no location settings loaded (the machine is stopped here)
    Decide('-', HAL_RESET_SOFTWARE, [] {
      if (setup != nullptr) setup();
    });
    EXPECT_EQ(pers_GetMode(), c.mode);
    for (const auto& [port, owner] : c.owners) EXPECT_EQ(io_PortGetOwner(port), owner) << "port " << int(port);
    uint32_t nv71 = 0;
    EXPECT_EQ(nv_Read(PERS_NV_SCP_API_TYPE, &nv71, sizeof nv71) ? nv71 : ~0u, c.nv71);
    EXPECT_EQ(sys_NextBootLetter(), c.next_letter);
    // The operation permission creates the bearer list as it is stored.
    const bool given = otap_BearerListExists();
    EXPECT_EQ(c.otap_flag == 1, given && otap_OperationPermission() == 1);
    EXPECT_EQ(c.otap_flag == 0, given && otap_OperationPermission() == 0);
    // Loaded: the slot jobs hold the interval of the codeplug's instance 1
    // (never 0 there). The radio mode's call service start loads them too.
    EXPECT_EQ(slotjob_TestView().locationIntervalSec != 0, c.gps_settings || c.mode == 2);
  }
}

// Entering mode 2 starts location reporting over data, and with it the
// host's remote unit command lines: the serial command protocol's frame "b"
// goes to the remote unit command service from then on.
TEST_F(PersStartupTest, ModeTwoTakesTheRemoteUnitCommandLines) {
  Prepare();
  Decide('-', BOOTLDR_POWER_UP, [] { scp_SetFrameHook(nullptr); });
  EXPECT_EQ(pers_GetMode(), PERS_MODE_RADIO_LOCATION);
  EXPECT_EQ(scp_FrameHookForTest(), &call_RemoteOnHostLine);
  scp_SetFrameHook(nullptr);
}

// The PERS start-up decision on a booted machine: a first boot builds the
// factory codeplug, the board is reset with its flash kept, and the second
// boot decides from the restart letter, the DSP, the OTP lock and the
// codeplug. Each case checks what the PERS task heard, the start message the
// CP task received, the ports given, the persistent variables and the next
// boot letter.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/bitfield.h"
#include "core/boot_params.h"
#include "core/power_down.h"
#include "core/reboot.h"
#include "cp/core/cp_task.h"
#include "cp/core/cp_test_hooks.h"
#include "drivers/radio_inhibit.h"
#include "drivers/serial_port_manager.h"
#include "mmi/low/uilow_task.h"
#include "otap/otap_services.h"
#include "pers/core/pers_ports.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "platform/board/dsp_model.h"
#include "platform/board/factory_image.h"
#include "platform/board/nor_flash.h"
#include "storage/factory_codeplug.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"

namespace {

struct Heard {
  uint16_t id;
  std::vector<uint8_t> body;  // after the 8-byte head
};
std::vector<Heard> g_pers;
std::vector<uint16_t> g_cp;

// Instance 1 of the factory schema with the personality array replaced:
// `personality` null leaves it empty (unreadable).
struct PlugOne {
  std::vector<FcValue> values;
  FcInstance inst;
  uint32_t word[1];
  PlugOne(const uint32_t* personality, std::vector<std::pair<uint32_t, uint32_t>> numbers = {}) {
    const FcInstance& base = fc_FactoryInstance(1);
    values.assign(base.values, base.values + base.valueCount);
    for (const auto& [id, number] : numbers) values.push_back({id, 0, number, nullptr, nullptr, 0});
    if (personality != nullptr) word[0] = *personality;
    for (FcValue& v : values) {
      if (v.id != PERS_FIELD_PERSONALITY) continue;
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

  // The second boot with the real decision, run for two seconds after the
  // tasks are released. loader: BOOTLDR_POWER_UP, or HAL_RESET_SOFTWARE with
  // the restart list already in the hand-over area.
  static void Decide(char letter, uint32_t loader = BOOTLDR_POWER_UP, void (*setup)() = nullptr) {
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
    ASSERT_EQ(tk::RunUntil([] { return sys_TasksReleased() != 0; }, 10'000), KERN_RUN_CONDITION);
    tk::RunFor(2'000);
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
    uint16_t nv68, nv72;
  };
  const std::vector<Case> cases = {
      {"normal start", '-', 0xF, &kTwo, nullptr, nullptr, {V, R, A, M}, {CP_MSG_START_ALTERNATE2}, 2, 7, kFree,
       PERS_PORT_KIND_GPS, 2, 0},
      {"personality 7", '-', 0xF, &kSeven, nullptr, nullptr, {V, R, M}, {}, 4, 0, PERS_PORT_KIND_PROGRAMMING, kNone,
       0, 0xFFFF},
      {"personality unreadable", '-', 0xF, nullptr, nullptr, nullptr, {V, R, M}, {}, 4, 0,
       PERS_PORT_KIND_PROGRAMMING, kNone, 0, 0xFFFF},
      {"OTP unlocked", '-', 0xF, &kTwo, [] { board_NorSetProtectionLock(0xFFFE); }, nullptr, {S, R, M}, {}, 4, 1,
       PERS_PORT_KIND_PROGRAMMING, kNone, 0xFFFF, 0xFFFF},
      {"instance 0 open, 2 missing", '-', 0xB, &kTwo, nullptr, nullptr, {S, R, M}, {}, 4, 3,
       PERS_PORT_KIND_PROGRAMMING, kNone, 0xFFFF, 0xFFFF},
      {"instance 0 missing", '-', 0xE, &kTwo, nullptr, nullptr, {S, R, M}, {}, 4, 2, PERS_PORT_KIND_PROGRAMMING,
       kNone, 0xFFFF, 0xFFFF},
      {"DSP fault bit", '-', 0xF, &kTwo, [] { board_DspSetInfoWord(0x000D); }, nullptr, {S, R, M}, {}, 4, 10,
       PERS_PORT_KIND_PROGRAMMING, kNone, 0xFFFF, 0xFFFF},
      {"letter !", '!', 0xF, &kTwo, nullptr, nullptr, {S, R, M}, {}, 4, 11, kFree, kNone, 0xFFFF, 0xFFFF},
      {"letter *", '*', 0xF, &kTwo, nullptr, nullptr, {S, R, M}, {}, 4, 12, PERS_PORT_KIND_PROGRAMMING, kNone,
       0xFFFF, 0xFFFF},
      {"letter #", '#', 0xF, &kTwo, nullptr, nullptr, {S, R, M}, {}, 4, 0, PERS_PORT_KIND_PROGRAMMING, kNone, 0xFFFF, 0xFFFF},
      {"letter $", '$', 0xF, &kTwo, nullptr, nullptr, {K, M}, {}, 5, 7, PERS_PORT_KIND_KEYFILL, kNone, 0xFFFF, 0xFFFF},
      {"letter $ with an update pending", '$', 0xF, &kTwo, [] { otap_UpdatePendingTestSet(true); }, nullptr,
       {S, R, M}, {}, 4, 8, kFree, kNone, 0xFFFF, 0xFFFF},
      {"letter %", '%', 0xF, &kTwo, nullptr, nullptr, {T, R, A, M}, {CP_MSG_START_ALTERNATE, PERS_MSG_TEST_ENTERED},
       3, 7, PERS_PORT_KIND_CONSOLE, kNone, 0xFFFF, 0xFFFF},
      {"CP refuses", '-', 0xF, &kTwo, [] { cp_TaskTestRefuseStart(true); }, nullptr, {V, R, A, M},
       {CP_MSG_START_ALTERNATE2}, 4, 2, PERS_PORT_KIND_PROGRAMMING, kNone, 2, 0},
      {"DSP bit 2 clear at the answer", '-', 0xF, &kTwo, [] { board_DspSetInfoWord(0x0008); }, nullptr,
       {V, R, A, M}, {CP_MSG_START_ALTERNATE2}, 4, 6, PERS_PORT_KIND_PROGRAMMING, kNone, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::MachineTest::TearDown();
    tk::MachineTest::SetUp();
    PlugOne one(c.personality);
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

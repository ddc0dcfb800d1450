// Activations across restarts on the whole radio: the request restarts it
// into the update sequence (service mode, reason 8), the sequence backs the
// database up, runs the manifest's patch script through the programming
// engine and restarts it again; the next normal start runs on the new
// database, and the update flag word counts the trial starts until the
// entity start confirms the update. A software file moves the image slots
// through the boot loader's rule, and a power cut after any record write
// still ends with the old or the new database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/identity.h"
#include "core/task.h"
#include "otap/activation.h"
#include "otap/db_update.h"
#include "otap/operation_requests.h"
#include "otap/update_flag.h"
#include "otap/update_scheduler.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "platform/board/boot_loader.h"
#include "platform/board/nor_flash.h"
#include "platform/board/spi_flash.h"
#include "platform/testkit/testkit.h"
#include "storage/flash_fs.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/otap/otap_log_kit.h"
#include "tests/otap/otap_radio_kit.h"
#include "tests/otap/patch_script_kit.h"
#include "tests/otap/update_steps_kit.h"
#include "tools/otap_file/otap_file.h"

namespace db_activation_end_to_end_test {

using Bytes = std::vector<uint8_t>;
namespace otf = kr_otap_file;

constexpr uint32_t kUpdateManifest = 0x4100;
constexpr uint32_t kScript = 0x4200;
constexpr uint32_t kSoftwareFile = 0x4300;
const Bytes kNew = {'N', 'E', 'W', '-', 'D', 'B', '0', '1'};
const Bytes kHalf = {'H', 'A', 'L', 'F', 'W', 'A', 'Y', '!'};

// What the PERS task heard: the mode reports' {mode, reason} and the
// update notices' texts.
struct Heard {
  std::vector<std::pair<uint32_t, uint32_t>> modes;
  std::vector<std::string> notices;
};
Heard g_heard;

void Listen() {
  g_heard = {};
  pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) {
    if (id == PERS_MSG_MODE_REPORT && n >= 12) g_heard.modes.emplace_back(sys_GetBe32(body + 4), sys_GetBe32(body + 8));
    if (id == OTAP_MSG_UPDATE_NOTICE && n >= 36) {
      const uint8_t len = body[20] > OTAP_NOTICE_TEXT_MAX ? OTAP_NOTICE_TEXT_MAX : body[20];
      g_heard.notices.emplace_back(reinterpret_cast<const char*>(body + 21), len);
    }
  });
}

DbUpdateRecord RecordOnFlash() {
  DbUpdateRecord r = otap_DbRecordDefaults();
  const auto b = otap_test::ReadVolumeFile("ru/u/record");
  if (b && b->size() == OTAP_DB_RECORD_SIZE) r = otap_DbRecordDecode(b->data());
  return r;
}

// The update flag word as the serial flash holds it.
uint32_t TrialFlagWord() {
  uint8_t b[4];
  board_SpiFlashPeek(otap_UpdateFlagAddress(), b, sizeof b);
  return sys_GetBe32(b);
}

// Image slot words of flash 1 (slot 1, slot 2).
constexpr uint32_t kSerialSlotWord[2] = {0x0FFFFC, 0x17FFFC};
uint16_t SlotWord(uint32_t slot) {
  uint8_t b[2];
  board_SpiFlashPeek(kSerialSlotWord[slot - 1], b, 2);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}
void SetSlotWord(uint32_t slot, uint16_t w) {
  const uint8_t b[2] = {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
  board_SpiFlashPoke(kSerialSlotWord[slot - 1], b, 2);
}
// A slot word's state: its highest clear bit among bits 9..0, plus 1 (0:
// none); the word of a state with that one bit clear.
uint32_t SlotState(uint16_t w) {
  for (uint32_t bit = 10; bit-- > 0;)
    if ((w >> bit & 1) == 0) return bit + 1;
  return 0;
}
constexpr uint16_t SlotStateWord(uint32_t s) { return s == 0 ? 0xFFFF : static_cast<uint16_t>(0xFFFF & ~(1u << (s - 1))); }

bool InEventLog(const std::string& line) {
  const std::vector<std::string> log = otap_test::LogTexts();
  return std::find(log.begin(), log.end(), line) != log.end();
}

// The files of the volume under prefix.
std::vector<std::string> Files(const char* prefix) {
  std::vector<std::string> out;
  FsDirCursor c;
  if (fs_DirOpen(&c, prefix) != FS_OK) return out;
  FsDirEntry e;
  while (fs_DirNext(&c, &e)) out.emplace_back(e.name);
  fs_DirClose(&c);
  return out;
}

// A power cut after the at'th record write of a run (0: none).
struct Cut {
  static inline int writes = 0;
  static inline int at = 0;
  static inline bool due = false;
  static void Arm(int n) {
    writes = 0;
    at = n;
    due = false;
    otap_DbRecordTestObserver([](const DbUpdateRecord&) { due |= ++writes == at; });
  }
};

class DbActivationEndToEndTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    otap_test::BootOtapRadio();
    Listen();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    otap_DbRecordTestObserver(nullptr);
    tk::MachineTest::TearDown();
  }

  // The manifest with the script (and a software file for target 0 when
  // asked), written into the transfer area as the transfers leave them.
  static void WriteUpdate(const std::vector<Bytes>& script_lines, bool software = false) {
    const uint8_t me = static_cast<uint8_t>(io_GetPlatformVariant());
    otf::ManifestContents m;
    if (!script_lines.empty()) m.files.push_back({kScript, {me}});
    if (software) m.files.push_back({kSoftwareFile, {me}});
    otap_test::WriteVolumeFile("ru/t/00004100.dat", otf::Wrap(kUpdateManifest, 2, {}, otf::ManifestBody(m)));
    if (!script_lines.empty())
      otap_test::WriteVolumeFile("ru/t/00004200.dat", otf::Wrap(kScript, 1, {}, otap_test::ScriptPayload(script_lines)));
    if (software) {
      Bytes payload = otf::MethodRecord(0, 0, 0);
      payload.resize(64, 0x33);
      otap_test::WriteVolumeFile("ru/t/00004300.dat", otf::Wrap(kSoftwareFile, 0, {}, payload));
    }
  }

  // Posts the request of an activation (or a rollback) of kUpdateManifest to
  // FS_CLIENT; the restart it asks for follows.
  static void Request(bool rollback) {
    static bool back;
    back = rollback;
    sys_PostCallNoArgs(TASK_FS_CLIENT, [](void*) { EXPECT_TRUE(otap_RequestOperation(back, true, kUpdateManifest)); });
  }
  // A restart asked for by the radio itself within ms, then the next start.
  static void Restart(uint32_t within_ms, bool decide = true) {
    EXPECT_BOARD_RESET(tk::RunFor(within_ms), HAL_RESET_SOFTWARE);
    Start(HAL_RESET_SOFTWARE, decide);
  }
  // A start until the tasks are released; decide: with the PERS task's own
  // start-up decision (and so the user interface's start, whose end starts
  // the OTAP entity), else with its start-up skipped (no entity start).
  static void Start(uint32_t loader, bool decide = true) {
    tk::MachineReset();
    g_heard.modes.clear();
    BootFirmware(loader, decide ? PERS_CP_START_DECIDE : 0);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(300);  // the mode report
  }
  // The start of the update sequence (service mode, reason 8) runs it to
  // its restart.
  static void Sequence() {
    ASSERT_FALSE(g_heard.modes.empty());
    EXPECT_EQ(g_heard.modes.back(), (std::pair<uint32_t, uint32_t>{PERS_MODE_SERVICE, PERS_REASON_OTAP}));
    EXPECT_BOARD_RESET(tk::RunFor(OTAP_DBU_GUARD_MS), HAL_RESET_SOFTWARE);
  }
  // Runs until the radio restarts itself (the reset's reason), a power cut
  // is due or ms have passed (0).
  static uint32_t RunToRestart(uint32_t ms) {
    tk::detail::BeforeExpectedStop();
    try {
      (void)tk::RunUntil([] { return Cut::due; }, ms);
    } catch (const tk::FatalStop& stop) {
      EXPECT_EQ(stop.reason, uint32_t{HAL_RESET_SOFTWARE}) << stop.what();
      return stop.reason;
    }
    return 0;
  }
  // The starts of reason 8 until the sequences are done (at most three).
  static void RunSequences() {
    for (int i = 0; i < 3 && !g_heard.modes.empty() && g_heard.modes.back().second == PERS_REASON_OTAP; i++) {
      Restart(OTAP_DBU_GUARD_MS);
    }
  }
  // A normal start: not service mode for the update.
  static void ExpectNormalStart() {
    tk::RunFor(1'000);
    ASSERT_FALSE(g_heard.modes.empty());
    EXPECT_NE(g_heard.modes.back().second, PERS_REASON_OTAP);
  }
  // The restart fan-out the user interface sends once its start has ended.
  static void SendRestartFanOut() {
    // What the PERS task's radio-mode start does first (this start skipped
    // it): the boot information located, the operation permission given.
    RunOnTask(TASK_PERS, [] { cp_NodeTableInit(); });
    otap_SetOperationPermission(1);
    tk::RunFor(100);
    alignas(8) uint8_t buf[12] = {};
    auto* m = reinterpret_cast<TaskMessage*>(buf);
    *m = {sizeof buf, 0x1D40, 0};
    sys_SendCopy(TASK_PERS, m);
    tk::RunFor(2'000);
  }
};

// A ready manifest activated with type 0 on a radio ready to restart: the
// request restarts it at once into the sequence, which patches the database
// and restarts; the next start runs on the new data with the update on
// trial (flag word 31, then 15), and the entity start logs the outcome and
// confirms it (0). Without that confirmation the trial starts run out (7, 3,
// 1) and the next start rolls the update back (result 6). A rollback of the
// confirmed update brings the old data back (state 5).
TEST_F(DbActivationEndToEndTest, DatabaseUpdateAcrossRestarts) {
  const Bytes old = otap_test::SymbolRecords();
  ASSERT_NE(old, kNew);
  WriteUpdate(otap_test::WriteSymbolsScript(kNew));
  // The scheduler makes the manifest ready; it checks target 2's image, so
  // a checkable one stands in its first copy meanwhile (the DSP's own image
  // goes back before the next start loads it).
  const Bytes image2 = otf::TargetImage(2, 4096, 3);
  Bytes dsp_image(image2.size());
  board_NorPeek(0x360000, dsp_image.data(), static_cast<uint32_t>(dsp_image.size()));
  board_NorPoke(0x360000, image2.data(), static_cast<uint32_t>(image2.size()));
  RunOnTask(TASK_FS_CLIENT, [] {
    otap_SchedStart(nullptr);
    (void)otap_SchedNotify(1, kUpdateManifest);
  });
  ASSERT_EQ(tk::RunUntil([] { return otap_SchedState(kUpdateManifest) == OTAP_SCHED_READY; }, 300'000), KERN_RUN_CONDITION);
  board_NorPoke(0x360000, dsp_image.data(), static_cast<uint32_t>(dsp_image.size()));
  otap_test::StartLog(0);
  sys_PostCallNoArgs(TASK_FS_CLIENT, [](void*) { EXPECT_EQ(otap_Activate(kUpdateManifest, kUpdateManifest, 0, 0), 1u); });
  Restart(30'000);
  Sequence();
  ASSERT_FALSE(g_heard.notices.empty());
  EXPECT_EQ(g_heard.notices[0], "FACTORY DB");
  EXPECT_EQ(TrialFlagWord(), 31u) << "committed: trial starts begin";
  Start(HAL_RESET_SOFTWARE, false);
  EXPECT_EQ(TrialFlagWord(), 15u);
  EXPECT_EQ(otap_test::SymbolRecords(), kNew);
  DbUpdateRecord r = RecordOnFlash();
  EXPECT_EQ(r.state, uint32_t{OTAP_UPDATE_ACTIVATED});
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.currentSufi, kUpdateManifest);
  EXPECT_EQ(r.forced, 1);
  EXPECT_EQ(r.outcomeLogged, 0);
  EXPECT_TRUE(InEventLog("Pending activation 00004100"));
  // This start's flash, for the trial without a confirmation below.
  NorSnapshot* trial = board_NorSnapshot();

  SendRestartFanOut();
  EXPECT_EQ(TrialFlagWord(), 0u) << "confirmed";
  EXPECT_EQ(RecordOnFlash().outcomeLogged, 1);
  EXPECT_TRUE(InEventLog("Activation 00004100 result=0"));
  Request(true);
  Restart(30'000);
  RunSequences();
  ExpectNormalStart();
  EXPECT_EQ(otap_test::SymbolRecords(), old);
  r = RecordOnFlash();
  EXPECT_EQ(r.state, uint32_t{OTAP_UPDATE_ROLLED_BACK});
  EXPECT_EQ(r.currentSufi, 0xFFFFFFFFu);

  // Unconfirmed: each power-up spends a trial start until none is left.
  tk::MachineReset();
  board_NorRestore(trial);
  board_NorSnapshotFree(trial);
  const uint8_t fifteen[4] = {0, 0, 0, 15};
  board_SpiFlashPoke(otap_UpdateFlagAddress(), fifteen, sizeof fifteen);
  for (const uint32_t word : {7u, 3u}) {
    SCOPED_TRACE(word);
    Start(BOOTLDR_POWER_UP, false);
    EXPECT_EQ(TrialFlagWord(), word);
    EXPECT_EQ(otap_test::SymbolRecords(), kNew);
  }
  Start(BOOTLDR_POWER_UP, false);  // the last trial start: the database stays closed
  EXPECT_EQ(TrialFlagWord(), 1u);
  Start(BOOTLDR_POWER_UP);
  RunSequences();
  ExpectNormalStart();
  EXPECT_EQ(otap_test::SymbolRecords(), old);
  r = RecordOnFlash();
  EXPECT_EQ(r.state, uint32_t{OTAP_UPDATE_ACTIVATED});
  EXPECT_EQ(r.result, 6u);
}


// A software file for target 0 with flash 1's first copy on trial (state 4)
// and the second ready (state 1): the overlay step swaps them (transition 0)
// and restarts; the boot loader starts the new first copy on trial (state
// 2 to 4), so the resumed overlay step accepts it (transition 1); the
// manifest has no script for this radio (131): the update is done.
TEST_F(DbActivationEndToEndTest, SoftwareActivationThroughTheLoaderRule) {
  otap_test::StartLog(0);
  WriteUpdate({}, true);
  SetSlotWord(1, SlotStateWord(4));
  SetSlotWord(2, SlotStateWord(1));
  Request(false);
  Restart(30'000);
  EXPECT_EQ(bootldr_LastSlot(), 1u);
  EXPECT_EQ(sys_ImageBank(), 1u);
  Sequence();  // restarts at the overlay step
  Start(HAL_RESET_SOFTWARE);
  EXPECT_EQ(bootldr_LastSlot(), 2u);
  EXPECT_TRUE(bootldr_LastSlotStarted());
  // The board runs from the slot the loader picked: the radio reads its
  // image texts there.
  EXPECT_EQ(sys_ImageBank(), 2u);
  Sequence();
  Start(HAL_RESET_SOFTWARE);
  ExpectNormalStart();
  const DbUpdateRecord r = RecordOnFlash();
  EXPECT_EQ(r.state, uint32_t{OTAP_UPDATE_ACTIVATED});
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.currentSufi, kUpdateManifest);
  EXPECT_EQ(SlotState(SlotWord(2)), 7u) << "the first copy";
  EXPECT_EQ(SlotState(SlotWord(1)), 8u) << "the second copy: B";
  EXPECT_TRUE(InEventLog("DB update not required"));
}

// A script the engine refuses after it has written: the update fails
// (result 3), the backup brings the old data back and the update's files
// are gone.
TEST_F(DbActivationEndToEndTest, RefusedScriptRestoresTheBackup) {
  const Bytes old = otap_test::SymbolRecords();
  std::vector<Bytes> lines = otap_test::WriteSymbolsScript(kNew);
  lines.push_back({0x9C, 0x12, 0x34, 0x0D});  // "varh" of a slot this radio lacks: A2 1A
  WriteUpdate(lines);
  Request(false);
  Restart(30'000);
  RunSequences();
  ExpectNormalStart();
  EXPECT_EQ(otap_test::SymbolRecords(), old);
  const DbUpdateRecord r = RecordOnFlash();
  EXPECT_EQ(r.state, uint32_t{OTAP_UPDATE_ACTIVATED});
  EXPECT_EQ(r.result, 3u);
  EXPECT_EQ(Files("ru/b/"), std::vector<std::string>{});
  EXPECT_EQ(Files("ru/t/"), std::vector<std::string>{});
}

// A power cut right after each write of the update record, in a run whose
// script commits twice: every run ends on a normal start with the old data
// or the new (never the first commit alone), the record finished.
TEST_F(DbActivationEndToEndTest, PowerCutAfterEachRecordWriteEndsOldOrNew) {
  const Bytes old = otap_test::SymbolRecords();
  std::vector<Bytes> lines = otap_test::WriteSymbolsScript(kHalf);
  for (const Bytes& l : otap_test::WriteSymbolsScript(kNew)) lines.push_back(l);
  WriteUpdate(lines);
  tk::RunFor(500);
  NorSnapshot* before = board_NorSnapshot();
  uint8_t flag[4];
  board_SpiFlashPeek(otap_UpdateFlagAddress(), flag, sizeof flag);
  int writes = 0;
  for (int n = 0; n <= writes; n++) {
    SCOPED_TRACE(testing::Message() << "cut after write " << n << " of " << writes);
    if (n > 0) {
      tk::MachineReset();
      board_NorRestore(before);
      board_SpiFlashPoke(otap_UpdateFlagAddress(), flag, sizeof flag);
      Start(BOOTLDR_POWER_UP);
    }
    Cut::Arm(n);
    Request(false);
    uint32_t why = RunToRestart(30'000);
    int starts = 0;
    for (; starts < 8; starts++) {
      if (Cut::due) {
        Cut::due = false;
        Start(BOOTLDR_POWER_UP);
      } else if (why != 0) {
        Start(why);
      } else {
        ADD_FAILURE() << "neither a restart nor a cut";
        break;
      }
      if (::testing::Test::HasFatalFailure()) break;
      if (g_heard.modes.empty() || g_heard.modes.back().second != PERS_REASON_OTAP) break;
      why = RunToRestart(OTAP_DBU_GUARD_MS + 5'000);
    }
    ASSERT_LT(starts, 8);
    if (n == 0) writes = Cut::writes;
    ExpectNormalStart();
    const Bytes now = otap_test::SymbolRecords();
    EXPECT_TRUE(now == old || now == kNew);
    const DbUpdateRecord r = RecordOnFlash();
    EXPECT_TRUE(r.state == OTAP_UPDATE_ACTIVATED || r.state == OTAP_UPDATE_ROLLED_BACK) << r.state;
    EXPECT_EQ(r.step, uint32_t{OTAP_DBSTEP_NONE});
    if (now == kNew) {
      EXPECT_EQ(r.result, 0u);
      EXPECT_EQ(r.currentSufi, kUpdateManifest);
    }
  }
  EXPECT_GT(writes, 4);
  board_NorSnapshotFree(before);
}

}  // namespace db_activation_end_to_end_test

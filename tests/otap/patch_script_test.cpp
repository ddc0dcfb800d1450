// Database patch scripts against the real programming engine on the linked
// pipes 3 and 4: the sequence from a manifest to its final code, the lines
// sent as the patch log shows them, and the reply rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/task.h"
#include "core/upcalls.h"
#include "drivers/serial_port_manager.h"
#include "otap/otap_file_ops.h"
#include "otap/operation_requests.h"
#include "otap/otap_log.h"
#include "otap/patch_script.h"
#include "platform/board/dsp_model.h"
#include "platform/board/spi_flash.h"
#include "platform/testkit/testkit.h"
#include "storage/codeplug_db.h"
#include "storage/flash_fs.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/otap/otap_log_kit.h"
#include "tests/otap/otap_radio_kit.h"
#include "tests/otap/patch_script_kit.h"
#include "tests/otap/update_steps_kit.h"
#include "tools/otap_file/otap_file.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace of = kr_otap_file;

constexpr uint32_t kScriptManifest = 0x100;
constexpr uint32_t kScriptFile = 0x200;

using Done = otap_test::Recorded<uint32_t, 3>;

class PatchScriptTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    RunOnTask(TASK_FS_CLIENT, [] { otap_LogLevelSet(0); });
  }

  // Writes the manifest (its one database file for variant) and the file
  // with payload, and runs the sequence: the begin's answer.
  static uint32_t RunSequence(const Bytes& payload, uint8_t variant) {
    of::ManifestContents m;
    m.files.push_back({kScriptFile, {variant}});
    otap_test::WriteVolumeFile("ru/t/00000100.dat", of::Wrap(kScriptManifest, 2, {}, of::ManifestBody(m)));
    otap_test::WriteVolumeFile("ru/t/00000200.dat", of::Wrap(kScriptFile, 1, {}, payload));
    otap_test::WriteVolumeFile("ru/l/dbpatch", {});
    Done::calls = 0;
    static uint32_t begun;
    RunOnTask(TASK_FS_CLIENT, [] { begun = otap_DbPatchBegin("ru/t/00000100.dat", Done::Record); });
    if (begun != 0) return begun;
    EXPECT_EQ(tk::RunUntil([] { return Done::calls > 0; }, 30'000), KERN_RUN_CONDITION);
    tk::RunFor(200);  // the ports' release
    EXPECT_EQ(Done::calls, 1);
    return Done::value;
  }
};

Bytes Script(std::initializer_list<Bytes> lines) {
  Bytes b = {0};  // format byte
  for (const Bytes& l : lines) b.insert(b.end(), l.begin(), l.end());
  return b;
}

TEST_F(PatchScriptTest, ScriptsEndWithTheirCodeAndLogTheirLines) {
  const uint8_t me = static_cast<uint8_t>(io_GetPlatformVariant());
  const Bytes refused = {0x9C, 0x12, 0x34, 0x0D};  // "varh" of a slot this radio lacks: A2 1A
  Bytes long_line = {0x9C};
  long_line.resize(700, 0x41);
  long_line.push_back(0x0D);
  std::string cut = ">";
  for (int i = 0; i < 20; i++) cut += "9C";
  const std::string kCut = cut + "...";
  const struct {
    const char* name;
    Bytes payload;
    uint32_t code;
    std::vector<std::string> log;
  } cases[] = {
      {"format byte only", {0}, 0, {}},
      {"format byte 1", {1, 0x9C, 0x0D}, 133, {}},
      {"only empty lines", Script({{0x0D}, {0x0D}}), 0, {"PATCHING", "END(0)"}},
      {"refusal ends the script", Script({refused, {0x0D}, refused}), 26, {"PATCHING", ">9C12340D", "END(26)"}},
      {"a CR after one DLE stays in the line", Script({{0x9C, 0x10, 0x0D, 0x0D}}), 5,
       {"PATCHING", ">9C100D0D", "END(5)"}},
      {"a CR after two DLEs ends it", Script({{0x9C, 0x10, 0x10, 0x0D}}), 5, {"PATCHING", ">9C10100D", "END(5)"}},
      {"line without an opcode", Script({{'x', 0x0D}}), 133, {"PATCHING", "END(133)"}},
      {"line longer than the buffer", Script({long_line}), 133, {"PATCHING", "END(133)"}},
      {"long line logged cut", Script({Bytes(25, 0x9C), {0x0D}}), 8, {"PATCHING", kCut, "END(8)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunSequence(c.payload, me), c.code);
    EXPECT_EQ(otap_test::LogTexts("ru/l/dbpatch"), c.log);
    EXPECT_NE(io_PortGetOwner(3), IO_PORT_OWNER_PIPES);
    EXPECT_NE(io_PortGetOwner(4), IO_PORT_OWNER_PROGRAMMING);
  }
  uint8_t v50 = 0;
  EXPECT_TRUE(nv_Read(50, &v50, 1));
  EXPECT_EQ(v50, 1);
}

TEST_F(PatchScriptTest, ListsWithoutAPatchForThisRadio) {
  const uint8_t me = static_cast<uint8_t>(io_GetPlatformVariant());
  EXPECT_EQ(RunSequence(Script({{0x9C, 0x0D}}), static_cast<uint8_t>(me + 1)), OTAP_PATCH_NOT_FOR_ME);
  EXPECT_EQ(Done::calls, 0);
  Done::calls = 0;
  RunOnTask(TASK_FS_CLIENT, [] { EXPECT_EQ(otap_DbPatchBegin("ru/t/00000999.dat", Done::Record), OTAP_PATCH_NO_LIST); });
  EXPECT_EQ(Done::calls, 0);
}

using otap_test::PatchLine;
using otap_test::SymbolRecords;
using otap_test::WriteSymbolsScript;

// The sequence on a radio with the factory codeplug, whose instance 2 the
// scripts write (a DSP without announcement slots: the write begins at once).
class PatchWriteTest : public PatchScriptTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    otap_test::BootOtapRadio();
    board_DspVaSetSlotCount(0);  // read at the first write
    RunOnTask(TASK_FS_CLIENT, [] { otap_LogLevelSet(0); });
  }
};

// A script that writes the database and is refused further on ends with the
// refusal's code; what it committed before stays (the backup restore, not
// the runner, takes it back). A reply whose data holds '>' (escaped by the
// engine) is not the prompt: the runner steps only at the real one.
TEST_F(PatchWriteTest, EarlierWritesStayAndAnEscapedPromptDoesNotStep) {
  const uint8_t me = static_cast<uint8_t>(io_GetPlatformVariant());
  const Bytes before = SymbolRecords();
  const Bytes refused = {0x9C, 0x12, 0x34, 0x0D};
  const Bytes written = {'A', '>', '>', 'D', '>', 0x0D, 0x10, 'H'};
  const Bytes read = PatchLine({0x85, 0x28});  // "r": the table back in one chunk with its '>' bytes
  const struct {
    const char* name;
    std::vector<Bytes> tail;
    uint32_t code;
    Bytes after;
  } cases[] = {
      {"refused after the commit", {refused, PatchLine({0x91, 0x02})}, 26, written},
      // Stepping at the data's '>' would send the refused line early and end
      // the script at the next '>' before its answer: 0, not 26.
      {"read back with escaped prompts", {read, PatchLine({0x91, 0x02}), read, refused}, 26, written},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> lines = WriteSymbolsScript(c.after);
    lines.insert(lines.end(), c.tail.begin(), c.tail.end());
    Bytes script = {0};
    for (const Bytes& l : lines) script.insert(script.end(), l.begin(), l.end());
    EXPECT_EQ(RunSequence(script, me), c.code);
    EXPECT_EQ(SymbolRecords(), c.after);
    const std::vector<std::string> log = otap_test::LogTexts("ru/l/dbpatch");
    EXPECT_EQ(log.back(), "END(" + std::to_string(c.code) + ")");
  }
  EXPECT_NE(before, written);
}

// The software slots before an activation's restart, by the slot states of
// the serial flash (target 0's file): L asks for transition 0 and a restart,
// P for transition 1, neither fails; no software file leaves them alone.
using SoftwarePrepareTest = BootedTest;

uint16_t SerialWord(uint32_t slot) {
  uint8_t b[2];
  board_SpiFlashPeek(slot == 1 ? 0x0FFFFC : 0x17FFFC, b, 2);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}
void SetSerialWord(uint32_t slot, uint16_t w) {
  const uint8_t b[2] = {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
  board_SpiFlashPoke(slot == 1 ? 0x0FFFFC : 0x17FFFC, b, 2);
}

TEST_F(SoftwarePrepareTest, SlotTransitionsByState) {
  const uint8_t me = static_cast<uint8_t>(io_GetPlatformVariant());
  of::ManifestContents m;
  m.files.push_back({0x300, {me}});
  otap_test::WriteVolumeFile("ru/t/00000110.dat", of::Wrap(0x110, 2, {}, of::ManifestBody(m)));
  Bytes payload = of::MethodRecord(0, 0, 0);
  payload.resize(64, 0x33);
  otap_test::WriteVolumeFile("ru/t/00000300.dat", of::Wrap(0x300, 0, {}, payload));
  const struct {
    const char* name;
    uint32_t manifest;
    uint16_t first, second;  // slot 1 (the first copy) and slot 2 before
    uint32_t answer;
    uint16_t first_after, second_after;
  } cases[] = {
      {"no software file", 0x999, 0xFFFF, 0xFFFE, 0, 0xFFFF, 0xFFFE},
      {"second copy ready (L)", 0x110, 0xFFFF, 0xFFFE, 1, 0xFF7F, 0xFFFC},
      {"first copy on trial (P)", 0x110, 0xFFF7, 0xFFFF, 0, 0xFFB7, 0xFF7F},
      {"neither", 0x110, 0xFFFF, 0xFFFF, 2, 0xFFFF, 0xFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetSerialWord(1, c.first);
    SetSerialWord(2, c.second);
    static uint32_t manifest, answer;
    manifest = c.manifest;
    RunOnTask(TASK_FS_CLIENT, [] { answer = otap_SoftwareUpdatePrepare(manifest); });
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(SerialWord(1), c.first_after);
    EXPECT_EQ(SerialWord(2), c.second_after);
  }
}

TEST(PatchReplyTest, ReplyRule) {
  const struct {
    Bytes sent, reply;
    uint32_t code;
  } cases[] = {
      {{0x90, 0x0D}, {}, 0},
      {{0x90, 0x0D}, {'>'}, 0},
      {{0x90, 0x0D}, {'x'}, 135},
      {{0x90, 0x0D}, {0xA0, 0x07, '>'}, 0},
      {{0x90, 0x0D}, {0xA1, 0x07, '>'}, 0},
      {{0x90, 0x0D}, {0xA2, 0x07, '>'}, 7},
      {{0x90, 0x0D}, {0xA3, 0x1A, '>'}, 26},
      {{0x90, 0x0D}, {0xA4, 0x00, '>'}, 25},
      {{0x90, 0x0D}, {0xB0, 0x00, '>'}, 135},
      // Opcode 0x92: command byte 2 (0 or 1, or another) x reply byte 2.
      {{0x92, 0x00, 0x0D}, {0xA0, 0x00, '>'}, 0},
      {{0x92, 0x00, 0x0D}, {0xA0, 0x05, '>'}, 0},
      {{0x92, 0x00, 0x0D}, {0xA0, 0x02, '>'}, 132},
      {{0x92, 0x01, 0x0D}, {0xA1, 0x00, '>'}, 0},
      {{0x92, 0x01, 0x0D}, {0xA1, 0x02, '>'}, 0},
      {{0x92, 0x01, 0x0D}, {0xA1, 0x05, '>'}, 132},
      {{0x92, 0x02, 0x0D}, {0xA0, 0x00, '>'}, 132},
      {{0x92, 0x02, 0x0D}, {0xA2, 0x09, '>'}, 9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(otap_PatchReplyCode(c.sent.data(), static_cast<uint16_t>(c.sent.size()), c.reply.data(),
                                  static_cast<uint16_t>(c.reply.size())),
              c.code)
        << int(c.sent[0]) << " " << int(c.sent[1]) << " / " << (c.reply.empty() ? -1 : int(c.reply[0]));
  }
}

}  // namespace

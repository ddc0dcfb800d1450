// The kr5100-otap host tool: its command line, its golden bytes, and the
// files it writes read by the firmware's header check and payload CRC (and
// the firmware's header encoder checked against it), so the two cannot agree
// on a format of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/task.h"
#include "otap/otap_files.h"
#include "tests/core/boot_fixture.h"
#include "tests/otap/fs_write_kit.h"
#include "tools/otap_file/otap_file.h"

namespace {

using kr_otap_file::Bytes;
using kr_otap_file::Field;

std::string TempPath(const char* name) { return ::testing::TempDir() + name; }

TEST(OtapFileTool, GoldenFiles) {
  EXPECT_EQ(kr_otap_file::Wrap(1, 0, {}, {'a', 'b'}),
            (Bytes{0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x9E, 0x83, 0x48, 0x6D, 0x00, 0x00,
                   0x30, 0x52, 0x61, 0x62}));
  EXPECT_EQ(kr_otap_file::Wrap(1, 0, {{0x07, {0xAA, 0xBB}}}, {'a', 'b'}),
            (Bytes{0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x9E, 0x83, 0x48, 0x6D,
                   0x00, 0x05, 0x1E, 0x16, 0x07, 0x02, 0xAA, 0xBB, 0xFF, 0x61, 0x62}));
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(kr_otap_file::Crc16Gsm(check, 9), 0xCE3C);
  EXPECT_EQ(kr_otap_file::Crc32(check, 9), 0xCBF43926u);
}

TEST(OtapFileTool, CommandLine) {
  std::string out;
  std::string error;
  ASSERT_EQ(kr_otap_file::Run({"--help"}, &out, &error), 0);
  EXPECT_NE(out.find("wrap --sufi <hex> --type <0..3> [--field <tag>:<hex>]... <payload> <out>"), std::string::npos);

  const std::string payload = TempPath("otap_tool_payload");
  const std::string written = TempPath("otap_tool_out");
  {
    std::ofstream p(payload, std::ios::binary);
    p << "hello";
  }
  ASSERT_EQ(kr_otap_file::Run({"wrap", "--sufi", "C0FFEE", "--type", "2", "--field", "01:abcd", "--field", "7f:",
                               payload, written},
                              &out, &error),
            0)
      << error;
  std::ifstream in(written, std::ios::binary);
  const Bytes got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, kr_otap_file::Wrap(0xC0FFEE, 2, {{0x01, {0xAB, 0xCD}}, {0x7F, {}}}, {'h', 'e', 'l', 'l', 'o'}));

  const struct {
    std::vector<std::string> args;
    const char* reason;
  } bad[] = {
      {{}, "no command (see --help)"},
      {{"unwrap"}, "unknown command unwrap"},
      {{"wrap", "--type", "0", payload, written}, "wrap needs --sufi and --type"},
      {{"wrap", "--sufi", "123456789", "--type", "0", payload, written}, "--sufi needs 1 to 8 hex digits"},
      {{"wrap", "--sufi", "xyz", "--type", "0", payload, written}, "--sufi needs 1 to 8 hex digits"},
      {{"wrap", "--sufi", "1", "--type", "4", payload, written}, "--type needs 0, 1, 2 or 3"},
      {{"wrap", "--sufi", "1", "--type", "0", "--field", "ff:00", payload, written},
       "--field needs <tag 00..FE>:<0 to 255 bytes in hex>"},
      {{"wrap", "--sufi", "1", "--type", "0", "--field", "01:abc", payload, written},
       "--field needs <tag 00..FE>:<0 to 255 bytes in hex>"},
      {{"wrap", "--sufi", "1", "--type", "0", "--field", "01:" + std::string(512, 'a'), payload, written},
       "--field needs <tag 00..FE>:<0 to 255 bytes in hex>"},
      {{"wrap", "--sufi", "1", "--type", "0", payload}, "wrap needs <payload> and <out>"},
      {{"wrap", "--sufi", "1", "--type", "0", "--verbose", payload, written}, "unknown option --verbose"},
      {{"wrap", "--sufi", "1", "--type", "0", TempPath("otap_tool_missing"), written},
       "cannot read " /* + path */},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.reason);
    error.clear();
    EXPECT_EQ(kr_otap_file::Run(c.args, &out, &error), 2);
    EXPECT_EQ(error.substr(0, std::string(c.reason).size()), c.reason);
  }
  std::remove(payload.c_str());
  std::remove(written.c_str());
}

using OtapToolFilesTest = BootedTest;

TEST_F(OtapToolFilesTest, FirmwareReadsWhatTheToolWrites) {
  const std::vector<std::vector<Field>> field_sets = {
      {}, {{0x01, {0x10}}}, {{0x01, {}}, {0x02, {0xA, 0xB}}, {0xFE, Bytes(255, 0x5C)}}};
  for (const auto& fields : field_sets) {
    SCOPED_TRACE(fields.size());
    Bytes payload(300);
    for (size_t i = 0; i < payload.size(); i++) payload[i] = static_cast<uint8_t>(i * 13);
    const Bytes file = kr_otap_file::Wrap(0x0BADF00D, 3, fields, payload);
    otap_test::WriteFile("ru/t/0BADF00D.dat", file);
    RunOnTask(TASK_FS_CLIENT, [&] {
      FsFile* f = nullptr;
      ASSERT_EQ(fs_Open(&f, "ru/t/0BADF00D.dat"), FS_OK);
      OtapFileHeader* h = otap_CheckFileHeader(f);
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(fs_Tell(f), file.size() - payload.size());
      EXPECT_EQ(otap_FileHeaderSufi(h), 0x0BADF00Du);
      EXPECT_EQ(otap_FileHeaderType(h), 3u);
      EXPECT_EQ(otap_FileHeaderPayloadLength(h), payload.size());
      size_t n = 0;
      for (const OtapHeaderField* x = h->fields; x != nullptr; x = x->next, n++) {
        ASSERT_LT(n, fields.size());
        EXPECT_EQ(x->tag, fields[n].tag);
        EXPECT_EQ(Bytes(x->data, x->data + x->length), fields[n].data);
      }
      EXPECT_EQ(n, fields.size());
      // The firmware's encoder writes the tool's header bytes.
      Bytes encoded(otap_FileHeaderLength(h));
      otap_WriteFileHeader(h, encoded.data());
      EXPECT_EQ(encoded, Bytes(file.begin(), file.end() - static_cast<long>(payload.size())));
      otap_FreeFileHeader(h);
      fs_Seek(f, 0);
      OtapCrcCheck check{};
      while (otap_PayloadCrcStep(f, &check)) {
      }
      EXPECT_EQ(check.phase, 2u);
      EXPECT_EQ(check.crc, check.expected);
      fs_Close(&f);
    });
  }
}

}  // namespace

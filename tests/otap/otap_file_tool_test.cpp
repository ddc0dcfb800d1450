// The kr5100-otap host tool: its command line, its golden bytes, and the
// files it writes read by the firmware's header check and payload CRC (and
// the firmware's header encoder checked against it), so the two cannot agree
// on a format of their own.
#include <gtest/gtest.h>

#include <zlib.h>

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

// Database scripts: three lines, the third holding a data CR and a DLE,
// each escaped by a DLE (so the CR that ends the line follows a DLE DLE
// pair); "sum" appends the block checksum; the payload goes into a type-1
// file. A line whose first byte is no opcode, or that is not hex, is
// refused with its number.
TEST(OtapFileTool, ScriptCommand) {
  const std::string lines = TempPath("otap_tool_lines");
  const std::string written = TempPath("otap_tool_script");
  {
    std::ofstream l(lines);
    l << "# three lines\n91 02\n\n80   # begin\n880D10\n";
  }
  std::string out;
  std::string error;
  ASSERT_EQ(kr_otap_file::Run({"script", "--sufi", "4200", lines, written}, &out, &error), 0) << error;
  std::ifstream in(written, std::ios::binary);
  const Bytes got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Bytes payload = {0x00, 0x91, 0x02, 0x0D, 0x80, 0x0D, 0x88, 0x10, 0x0D, 0x10, 0x10, 0x0D};
  EXPECT_EQ(got, kr_otap_file::Wrap(0x4200, 1, {}, payload));
  EXPECT_EQ(kr_otap_file::ScriptPayload({{0x5E, 0x41}}), (Bytes{0x00, 0x10, 0x5E, 0x41, 0x0D}));

  std::vector<Bytes> parsed;
  ASSERT_TRUE(kr_otap_file::ParseScriptLines("8B 00 02 41 42 sum\n", &parsed, &error));
  EXPECT_EQ(parsed, (std::vector<Bytes>{{0x8B, 0x00, 0x02, 0x41, 0x42, 0x7B}}));

  const struct {
    const char* text;
    const char* reason;
  } bad[] = {
      {"91 02\n12 34\n", "script line 2: the first byte is not an opcode (bit 7)"},
      {"91 0\n", "script line 1: '0' is not hex bytes"},
      {"80\n8X\n", "script line 2: '8X' is not hex bytes"},
  };
  for (const auto& c : bad) {
    parsed.clear();
    error.clear();
    EXPECT_FALSE(kr_otap_file::ParseScriptLines(c.text, &parsed, &error)) << c.text;
    EXPECT_EQ(error, c.reason);
  }
  EXPECT_EQ(kr_otap_file::Run({"script", "--sufi", "4200", lines}, &out, &error), 2);
  EXPECT_EQ(error, "script needs <lines> <out>");
  EXPECT_EQ(kr_otap_file::Run({"script", lines, written}, &out, &error), 2);
  EXPECT_EQ(error, "script needs --sufi");
  std::remove(lines.c_str());
  std::remove(written.c_str());
}

uint32_t BeWord(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

Bytes Inflated(const Bytes& z) {
  Bytes out(1 << 16);
  uLongf n = out.size();
  EXPECT_EQ(uncompress(out.data(), &n, z.data(), static_cast<uLong>(z.size())), Z_OK);
  out.resize(n);
  return out;
}

TEST(OtapFileTool, SoftwareFilesImagesAndPatches) {
  uint8_t n[8];
  kr_otap_file::EncodeNumber(-5, n);
  EXPECT_EQ(Bytes(n, n + 8), (Bytes{0x05, 0, 0, 0, 0, 0, 0, 0x80}));
  kr_otap_file::EncodeNumber(0x12345678, n);
  EXPECT_EQ(Bytes(n, n + 8), (Bytes{0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0}));
  EXPECT_EQ(kr_otap_file::MethodRecord(1, 2, 0x100), (Bytes{0, 1, 2, 0, 0, 1, 0}));

  // The boot block at the target's block offset: the magic, 2F 2A, the image
  // text from byte 10 (target 0: 246 bytes before the slot's end) ended by a
  // zero within its word, the table address in the next word, the table after
  // it; each segment sums to all ones.
  const struct {
    uint8_t target;
    uint32_t size, block, link;
    const char* text;
    uint32_t table_address_at;  // from the block's start
  } images[] = {{0, 0x7FFFC, 0x7FF00, 0, kr_otap_file::kDefaultImageText, 32},
                {1, 0x8000, 0, 0x580000, "Q", 12},
                {2, 4096, 0, 0x360000, "QKR5100_9.99.99.9999 flash text", 44},
                {0, 0x7FFFC, 0x7FF00, 0, "QKR", 16}};
  for (const auto& c : images) {
    SCOPED_TRACE(std::to_string(c.target) + " " + c.text);
    const Bytes img = kr_otap_file::TargetImage(c.target, c.size, 1, c.text);
    ASSERT_EQ(img.size(), c.size);
    EXPECT_EQ(BeWord(img, c.block), 0x2A2F6942u);
    EXPECT_EQ(BeWord(img, c.block + 4), 0x6262456Cu);
    EXPECT_EQ(img[c.block + 8], 0x2Fu);
    EXPECT_EQ(img[c.block + 9], 0x2Au);
    const std::string text(reinterpret_cast<const char*>(&img[c.block + 10]));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(kr_otap_file::ImageTableAddressAt(text.size()), c.table_address_at);
    for (uint32_t i = c.block + 10 + static_cast<uint32_t>(text.size()); i < c.block + c.table_address_at; i++) {
      EXPECT_EQ(img[i], 0u) << i;
    }
    const uint32_t table = c.block + c.table_address_at + 4;
    EXPECT_EQ(BeWord(img, c.block + c.table_address_at), c.link + table);
    uint32_t k = 0;
    for (; BeWord(img, table + 12 * k) != 0; k++) {
      const uint32_t words = BeWord(img, table + 12 * k);
      const uint32_t start = BeWord(img, table + 4 + 12 * k) - c.link;
      uint32_t sum = BeWord(img, table + 8 + 12 * k);
      for (uint32_t w = 0; w < words; w++) sum += BeWord(img, start + 4 * w);
      EXPECT_EQ(sum, 0xFFFFFFFFu);
    }
    EXPECT_EQ(k, 5u);
  }
  // Target 0's text where the radio reads it: 246 bytes before the slot's end.
  EXPECT_EQ(kr_otap_file::TargetImage(0, 0x7FFFC, 1, "QKR5100_1.00.00.0002")[0x80000 - 246], 'Q');
  EXPECT_TRUE(kr_otap_file::TargetImage(0, 0x1000, 1).empty());
  EXPECT_TRUE(kr_otap_file::TargetImage(3, 0x1000, 1).empty());
  // Texts the radio could not show whole, or not at all.
  for (const std::string& bad : {std::string(), std::string(32, 'Q'), std::string("Q\x01"), std::string("Q\xC3\xA9")}) {
    EXPECT_TRUE(kr_otap_file::TargetImage(2, 4096, 1, bad).empty()) << bad;
  }

  // A patch: head, then control, diff and extra streams.
  kr_otap_file::PatchPlan plan;
  plan.triples.push_back({2, 1, -3, {7, 8}, {9}});
  const Bytes patch = kr_otap_file::PatchFromPlan(plan);
  ASSERT_GE(patch.size(), 32u);
  EXPECT_EQ(Bytes(patch.begin(), patch.begin() + 8), (Bytes{'B', 'Z', 'D', 'I', 'F', 'F', '4', '0'}));
  const uint32_t c = patch[8], d = patch[16];
  EXPECT_EQ(patch[24], 3u);  // N = x + y
  const Bytes control = Inflated(Bytes(patch.begin() + 32, patch.begin() + 32 + c));
  EXPECT_EQ(control, (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0x80}));
  EXPECT_EQ(Inflated(Bytes(patch.begin() + 32 + c, patch.begin() + 32 + c + d)), (Bytes{7, 8}));
  EXPECT_EQ(Inflated(Bytes(patch.begin() + 32 + c + d, patch.end())), (Bytes{9}));

  kr_otap_file::PatchPlan parsed;
  std::string error;
  EXPECT_FALSE(kr_otap_file::ParseTriples("triple 0 2\n", &parsed, &error));
  EXPECT_EQ(error, "triples line 1: needs x y z");
  parsed = {};
  ASSERT_TRUE(kr_otap_file::ParseTriples("# edge\nN 0\nC -1\ntriple 4 2 -2 0a0b\n", &parsed, &error)) << error;
  EXPECT_TRUE(parsed.has_n && parsed.n == 0 && parsed.has_c && parsed.c == -1 && !parsed.has_d);
  ASSERT_EQ(parsed.triples.size(), 1u);
  EXPECT_EQ(parsed.triples[0].z, -2);
  EXPECT_EQ(parsed.triples[0].diff, (Bytes{0x0A, 0x0B}));
  EXPECT_EQ(parsed.triples[0].extra, Bytes(2, 0));

  // The commands write what the library makes.
  std::string out;
  ASSERT_EQ(kr_otap_file::Run({"--help"}, &out, &error), 0);
  for (const char* cmd : {"  image --target", "  wrap-copy --sufi", "  bzdiff --sufi"}) {
    EXPECT_NE(out.find(cmd), std::string::npos) << cmd;
  }
  const std::string image = TempPath("otap_tool_image");
  const std::string copy = TempPath("otap_tool_copy");
  ASSERT_EQ(kr_otap_file::Run({"image", "--target", "2", "--size", "4096", "--seed", "9", image}, &out, &error), 0)
      << error;
  const Bytes img = kr_otap_file::TargetImage(2, 4096, 9);
  EXPECT_EQ(kr_otap_file::Run({"image", "--target", "0", "--size", "0x7FFFC", "--text", std::string(32, 'Q'), image},
                              &out, &error),
            2);
  EXPECT_EQ(error, "--text needs 1 to 31 printable ASCII characters");
  ASSERT_EQ(kr_otap_file::Run({"wrap-copy", "--sufi", "7", "--target", "2", "--base", "10", "--deflate", image, copy},
                              &out, &error),
            0)
      << error;
  std::ifstream in(copy, std::ios::binary);
  const Bytes got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bytes payload = kr_otap_file::MethodRecord(1, 2, 0x10);
  const Bytes z = kr_otap_file::Deflate(img);
  payload.insert(payload.end(), z.begin(), z.end());
  EXPECT_EQ(got, kr_otap_file::Wrap(7, 0, {}, payload));
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } bad[] = {
      {{"image", "--target", "2", image}, "image needs --target and --size"},
      {{"image", "--target", "2", "--size", "100", image}, "--size too small for the boot information block"},
      {{"wrap-copy", "--sufi", "1", "--target", "9", "--base", "0", image, copy}, "--target needs 0, 1 or 2"},
      {{"wrap-copy", "--sufi", "1", "--target", "0", image, copy}, "wrap-copy needs --sufi, --target and --base"},
      {{"bzdiff", "--sufi", "1", "--target", "0", "--base", "0", image, copy}, "bzdiff needs <old>, <new> and <out>"},
      {{"bzdiff", "--sufi", "1", "--target", "0", "--base", "0", "--triples", TempPath("otap_none"), copy},
       "cannot read "},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.reason);
    error.clear();
    EXPECT_EQ(kr_otap_file::Run(b.args, &out, &error), 2);
    EXPECT_EQ(error.substr(0, std::string(b.reason).size()), b.reason);
  }
  std::remove(image.c_str());
  std::remove(copy.c_str());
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

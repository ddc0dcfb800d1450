// Over-the-air file store: path builders, the file header read from and
// written to the booted radio's volume, and the stepwise payload CRC.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/crc.h"
#include "core/heap.h"
#include "otap/otap_files.h"
#include "otap/otap_log.h"
#include "platform/testkit/testkit.h"
#include "storage/flash_fs.h"
#include "storage/flash_fs_test_hooks.h"
#include "tests/core/boot_fixture.h"
#include "tests/otap/fs_write_kit.h"
#include "tests/otap/otap_log_kit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// CRC-16/GSM bit by bit, independent of the firmware's table routine.
uint16_t RefCrc16(const Bytes& data) {
  uint16_t reg = 0;
  for (uint8_t b : data) {
    reg ^= static_cast<uint16_t>(b << 8);
    for (int i = 0; i < 8; i++) reg = (reg & 0x8000) ? static_cast<uint16_t>((reg << 1) ^ 0x1021) : static_cast<uint16_t>(reg << 1);
  }
  return static_cast<uint16_t>(~reg);
}
uint32_t ZCrc(const Bytes& data) {
  return static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

void Put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// A header encoded from the format's table: ext is the extension as stored,
// declared its length field, crc_ext the extension bytes the CRC covers.
struct HeaderFields {
  uint32_t sufi = 0x12345678;
  uint8_t type = 1;
  uint32_t payload_length = 0;
  uint32_t payload_crc = 0;
  Bytes ext;
  int declared = -1;  // -1: ext.size()
  int crc_ext = -1;   // -1: all of ext
};
Bytes Encode(const HeaderFields& s) {
  Bytes b{0};
  Put32(b, s.sufi);
  b.push_back(s.type);
  Put32(b, s.payload_length);
  Put32(b, s.payload_crc);
  const uint32_t declared = s.declared < 0 ? static_cast<uint32_t>(s.ext.size()) : static_cast<uint32_t>(s.declared);
  b.push_back(static_cast<uint8_t>(declared >> 8));
  b.push_back(static_cast<uint8_t>(declared));
  b.push_back(0);
  b.push_back(0);
  Bytes covered = b;
  const size_t n = s.crc_ext < 0 ? s.ext.size() : static_cast<size_t>(s.crc_ext);
  covered.insert(covered.end(), s.ext.begin(), s.ext.begin() + static_cast<long>(n));
  const uint16_t crc = RefCrc16(covered);
  b[16] = static_cast<uint8_t>(crc >> 8);
  b[17] = static_cast<uint8_t>(crc);
  b.insert(b.end(), s.ext.begin(), s.ext.end());
  return b;
}


OtapHeaderField* NewField(uint8_t tag, const Bytes& data) {
  auto* f = static_cast<OtapHeaderField*>(sys_Malloc(sizeof(OtapHeaderField)));
  f->tag = tag;
  f->length = static_cast<uint8_t>(data.size());
  f->data = nullptr;
  if (!data.empty()) {
    f->data = static_cast<uint8_t*>(sys_Malloc(static_cast<uint32_t>(data.size())));
    std::memcpy(f->data, data.data(), data.size());
  }
  f->next = nullptr;
  return f;
}

constexpr const char* kPath = "ru/t/12345678.dat";

class OtapFilesTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    otap_test::StartLog(0);
    MarkLog();
  }
  // The event log's lines since the last mark.
  void MarkLog() { mark_ = otap_test::LogTexts().size(); }
  std::vector<std::string> NewLines() {
    std::vector<std::string> all = otap_test::LogTexts();
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(mark_, all.size())), all.end());
  }
  std::string LastLog() {
    const std::vector<std::string> lines = NewLines();
    return lines.empty() ? std::string() : lines.back();
  }
  // Checks the header of a file holding data on FS_CLIENT: the header (or
  // null), and the file position afterwards through *position.
  OtapFileHeader* Check(const Bytes& data, uint32_t* position = nullptr) {
    otap_test::WriteFile(kPath, data);
    OtapFileHeader* h = nullptr;
    RunOnTask(TASK_FS_CLIENT, [&h, position] {
      FsFile* f = nullptr;
      EXPECT_EQ(fs_Open(&f, kPath), FS_OK);
      h = otap_CheckFileHeader(f);
      if (position != nullptr) *position = fs_Tell(f);
      fs_Close(&f);
    });
    return h;
  }
  size_t mark_ = 0;
};

TEST(OtapPaths, BuildersAndSufiParse) {
  char p[OTAP_PATH_SIZE];
  otap_LogFilePath("system", p, sizeof p);
  EXPECT_STREQ(p, "ru/l/system");
  otap_RecordFilePath("entity", p, sizeof p);
  EXPECT_STREQ(p, "ru/u/entity");
  otap_ReceivedFilePath(0xABCD, p, sizeof p);
  EXPECT_STREQ(p, "ru/t/0000ABCD.dat");
  otap_CommittedFilePath(0xDEADBEEF, p, sizeof p);
  EXPECT_STREQ(p, "ru/c/DEADBEEF.dat");
  otap_TransferMapPath(1, p, sizeof p);
  EXPECT_STREQ(p, "ru/t/00000001.map");
  otap_PartialFilePath(0xA, p, sizeof p);
  EXPECT_STREQ(p, "ru/t/0000000A.prt");
  otap_BackupFilePath(0x1F, p, sizeof p);
  EXPECT_STREQ(p, "ru/b/1F");
  otap_TransferDirPath(p, sizeof p);
  EXPECT_STREQ(p, "ru/t/");
  otap_CommittedDirPath(p, sizeof p);
  EXPECT_STREQ(p, "ru/c/");
  otap_BackupDirPath(p, sizeof p);
  EXPECT_STREQ(p, "ru/b/");
  // Cut to the buffer and terminated; a long name never overruns.
  char small[8];
  std::memset(small, 'x', sizeof small);
  otap_ReceivedFilePath(0x12345678, small, sizeof small);
  EXPECT_STREQ(small, "ru/t/12");
  otap_LogFilePath("a-name-much-longer-than-thirty-two-characters", p, sizeof p);
  EXPECT_EQ(std::strlen(p), 32u);

  const struct {
    const char* name;
    uint32_t sufi;
  } cases[] = {
      {"ru/t/0000ABCD.dat", 0xABCD},     {"ru/t/copy_state", 0xC},
      {"ru/t/patch_state", OTAP_NO_SUFI}, {"ru/c/00000001.dat", OTAP_NO_SUFI},
      {"ru/t/FFFFFFFE.map", 0xFFFFFFFE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(otap_SufiFromTransferPath(c.name), c.sufi);
  }
}

TEST(OtapCrc, ReferenceValues) {
  const Bytes check{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(sys_Crc16(check.data(), 9), 0xCE3C);
  EXPECT_EQ(RefCrc16(check), 0xCE3C);
  EXPECT_EQ(sys_Crc32(check.data(), 9, 0), 0xCBF43926u);
  EXPECT_EQ(ZCrc(check), 0xCBF43926u);
}

TEST(OtapHeaderWrite, GoldenFixedPart) {
  OtapFileHeader* h = otap_NewFileHeader();
  h->sufi = 0x12345678;
  h->type = 1;
  otap_FileHeaderSetPayloadLength(h, 7);
  otap_FileHeaderSetPayloadCrc(h, 0xCAFEBABE);
  ASSERT_EQ(otap_FileHeaderLength(h), 18);
  Bytes out(18);
  otap_WriteFileHeader(h, out.data());
  Bytes fixed{0x00, 0x12, 0x34, 0x56, 0x78, 0x01, 0x00, 0x00, 0x00, 0x07, 0xCA, 0xFE, 0xBA, 0xBE, 0x00, 0x00, 0, 0};
  const uint16_t crc = RefCrc16(fixed);
  fixed[16] = static_cast<uint8_t>(crc >> 8);
  fixed[17] = static_cast<uint8_t>(crc);
  EXPECT_EQ(out, fixed);
  EXPECT_EQ(out, Encode({0x12345678, 1, 7, 0xCAFEBABE, {}, -1, -1}));
  otap_FreeFileHeader(h);
}

TEST_F(OtapFilesTest, HeaderChecksAndMessages) {
  const Bytes good = Encode({});
  Bytes flipped = good;
  flipped[9] ^= 0x01;  // payload length 1: one byte of payload follows
  flipped.push_back(0x55);
  Bytes format1 = good;
  format1[0] = 1;
  const Bytes field{0x07, 0x02, 0xAA, 0xBB, 0xFF};
  const uint32_t g_crc = static_cast<uint32_t>((good[16] << 8) | good[17]);
  struct Case {
    const char* what;
    Bytes data;
    bool accepted;
    std::string message;  // last event-log line ("" none)
    uint32_t position;    // after an accepted header
  };
  std::vector<Case> cases = {
      {"18-byte file", good, true, "", 18},
      {"17-byte file", Bytes(good.begin(), good.end() - 1), false,
       "File Header: File wasn't deemed big enough", 0},
      {"empty", {}, false, "File Header: Empty file", 0},
      {"format id 1", format1, false, "File Header: Format Id was wrong", 0},
      {"SUFI none", Encode({0xFFFFFFFF, 1, 0, 0, {}, -1, -1}), false,
       "File Header: SUFI didn't check out, read 4294967295", 0},
      {"type 4", Encode({1, 4, 0, 0, {}, -1, -1}), false, "File Header: Format was wrong 4", 0},
      {"short payload", Encode({1, 0, 10, 0, {}, -1, -1}), false, "File Header: Bad length 0 < 10", 0},
      // Lengths whose 32-bit sum wraps to a small number are still refused.
      {"wrapping lengths", Encode({1, 0, 0xFFFFFFFE, 0, {0x01, 0x00, 0xFF}, -1, -1}), false,
       "File Header: Bad length 3 < 4294967295", 0},
      {"extension without terminator", Encode({1, 0, 0, 0, {0x07, 0x02, 0xAA, 0xBB}, -1, -1}), false,
       "File Header: Couldn't find the terminator", 0},
      {"only the terminator", Encode({1, 0, 0, 0, {0xFF}, -1, 0}), true,
       "File Header: Header length was bad 1 (0)", 19},
      {"only the terminator, CRC over it", Encode({1, 0, 0, 0, {0xFF}, -1, -1}), false,
       "File Header: CRC was bad", 0},
      {"over-long declared extension",
       Encode({1, 2, 0, 0, {0x07, 0x02, 0xAA, 0xBB, 0xFF, 0x11, 0x22}, 7, 5}), true,
       "File Header: Header length was bad 7 (5)", 23},
      {"one field", Encode({1, 3, 0, 0, field, -1, -1}), true, "", 23},
      {"flipped header byte", flipped, false, "File Header: CRC was bad " + std::to_string(g_crc), 0},
      {"field data past the file", Encode({1, 0, 0, 0, {0x07, 0x09, 0xAA}, 3, -1}), false,
       "File Header: Couldn't read 5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MarkLog();
    uint32_t position = 0;
    OtapFileHeader* h = Check(c.data, &position);
    EXPECT_EQ(h != nullptr, c.accepted);
    EXPECT_EQ(LastLog().substr(0, c.message.size()), c.message);
    if (c.message.empty()) {
      EXPECT_TRUE(NewLines().empty());
    }
    if (h != nullptr) {
      EXPECT_EQ(position, c.position);
    }
    otap_FreeFileHeader(h);
  }
}

TEST_F(OtapFilesTest, WriteThenReadBack) {
  for (uint32_t nfields : {0u, 1u, 3u}) {
    SCOPED_TRACE(nfields);
    OtapFileHeader* h = otap_NewFileHeader();
    h->sufi = 0x0BADF00D;
    h->type = 2;
    h->payload_length = 4;
    h->payload_crc = 0x01020304;
    OtapHeaderField** tail = &h->fields;
    for (uint32_t i = 0; i < nfields; i++) {
      *tail = NewField(static_cast<uint8_t>(i + 1), Bytes(i, static_cast<uint8_t>(0xA0 + i)));
      tail = &(*tail)->next;
    }
    Bytes file(otap_FileHeaderLength(h));
    EXPECT_EQ(file.size(), nfields == 0 ? 18u : 18u + 1u + 2u * nfields + (nfields * (nfields - 1)) / 2);
    otap_WriteFileHeader(h, file.data());
    const Bytes payload{9, 8, 7, 6};
    file.insert(file.end(), payload.begin(), payload.end());
    uint32_t position = 0;
    OtapFileHeader* r = Check(file, &position);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(NewLines().empty());
    EXPECT_EQ(position, file.size() - 4);
    EXPECT_EQ(otap_FileHeaderSufi(r), 0x0BADF00Du);
    EXPECT_EQ(otap_FileHeaderType(r), 2u);
    EXPECT_EQ(otap_FileHeaderPayloadLength(r), 4u);
    EXPECT_EQ(otap_FileHeaderPayloadCrc(r), 0x01020304u);
    const OtapHeaderField* a = h->fields;
    const OtapHeaderField* b = r->fields;
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
      EXPECT_EQ(a->tag, b->tag);
      ASSERT_EQ(a->length, b->length);
      EXPECT_EQ(0, a->length == 0 ? 0 : std::memcmp(a->data, b->data, a->length));
    }
    EXPECT_TRUE(a == nullptr && b == nullptr);
    otap_FreeFileHeader(r);
    otap_FreeFileHeader(h);
  }
}

// Runs the payload check of the file at kPath to its end on FS_CLIENT,
// checking after each step that it read at most one piece.
OtapCrcCheck RunPayloadCheck(uint32_t* steps) {
  OtapCrcCheck check{};
  *steps = 0;
  RunOnTask(TASK_FS_CLIENT, [&check, steps] {
    FsFile* f = nullptr;
    ASSERT_EQ(fs_Open(&f, kPath), FS_OK);
    for (;;) {
      fs_TestHooksReset();
      const uint32_t phase = check.phase;
      const bool more = otap_PayloadCrcStep(f, &check);
      EXPECT_LE(fs_TestReads().largest, OTAP_CRC_PIECE);
      if (phase == 1) {
        EXPECT_LE(fs_TestReads().bytes, OTAP_CRC_PIECE);
      }
      if (!more) break;
      ++*steps;
    }
    EXPECT_FALSE(otap_PayloadCrcStep(f, &check));  // done stays done
    fs_Close(&f);
  });
  return check;
}

TEST_F(OtapFilesTest, PayloadCrcBySteps) {
  for (uint32_t n : {0u, 1u, 127u, 128u, 129u, 1000u}) {
    for (bool trailing : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (trailing ? " with trailing bytes" : ""));
      Bytes payload(n);
      for (uint32_t i = 0; i < n; i++) payload[i] = static_cast<uint8_t>(i * 7 + 3);
      Bytes file = Encode({0x1234, 0, n, ZCrc(payload), {}, -1, -1});
      file.insert(file.end(), payload.begin(), payload.end());
      if (trailing) file.insert(file.end(), {1, 2, 3});
      otap_test::WriteFile(kPath, file);
      uint32_t steps = 0;
      const OtapCrcCheck check = RunPayloadCheck(&steps);
      EXPECT_EQ(check.phase, 2u);
      EXPECT_EQ(check.crc, check.expected);
      EXPECT_EQ(check.end, 18 + n);
      EXPECT_EQ(steps, 1 + (n == 0 ? 0 : (n - 1) / OTAP_CRC_PIECE));
    }
  }
  // A damaged payload completes with a different CRC; a bad header stops in phase 0.
  Bytes payload(200, 0x5A);
  Bytes file = Encode({0x1234, 0, 200, ZCrc(payload), {}, -1, -1});
  payload[150] ^= 0x80;
  file.insert(file.end(), payload.begin(), payload.end());
  otap_test::WriteFile(kPath, file);
  uint32_t steps = 0;
  OtapCrcCheck check = RunPayloadCheck(&steps);
  EXPECT_EQ(check.phase, 2u);
  EXPECT_NE(check.crc, check.expected);
  otap_test::WriteFile(kPath, Bytes(17, 0));
  MarkLog();
  check = RunPayloadCheck(&steps);
  EXPECT_EQ(check.phase, 0u);
  EXPECT_EQ(steps, 0u);
  EXPECT_EQ(LastLog(), "File Header: File wasn't deemed big enough");
}

}  // namespace

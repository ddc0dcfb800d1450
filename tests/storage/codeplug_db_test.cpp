// Codeplug database on the booted machine: a hand-made instance image read
// field by field and reproduced byte for byte by the writer, the lookup
// errors, validation at start, the bisection lookups, write sessions seen
// from another task, and the boot information block.
#include "storage/codeplug_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/identity.h"
#include "platform/board/nor_flash.h"
#include "platform/kernel/kernel.h"
#include "platform/testkit/testkit.h"
#include "storage/block_manager.h"
#include "storage/block_manager_test_hooks.h"
#include "storage/boot_info.h"
#include "storage/codeplug_writer.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"

namespace {

// ---- A two-table image of instance 3, laid out by hand ---------------------------------
//
// Last table 4. Table 3 at byte 32 (directory value 15): 2 step bytes, 2
// records of 64 bits, fields 0 (32 bits) and 1 (counted 8-bit prefix, up to
// 3 chars); records from bit 80, record area 224 bits, descriptors at 60.
// Table 4 at byte 68 (value 33): 3 step bytes, 1 record of 184 bits: version
// (32), name (counted, up to 2), identifier (16 x 8); records from bit 88,
// area 288 bits, descriptors at 104. Record 0 of table 3 holds 0x12345678
// and "AB", record 1 holds -2 and an empty text.
// clang-format off
const std::vector<uint8_t> kImage = {
    0x00, 0x00, 0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,  // header (checksum set below)
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // tables 0..2 absent
    0x00, 0x0F, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00,                          // tables 3, 4
    // table 3: H1 = 0x02000202, H0 = 64 << 20 | 14
    0x02, 0x02, 0x02, 0x00, 0x00, 0x0E, 0x04, 0x00,
    0x01, 0x01,                                      // step bytes 1, 1
    0x56, 0x78, 0x12, 0x34, 0x41, 0x02, 0xFF, 0x42,  // record 0
    0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF,  // record 1
    0xFF, 0xFF,                                      // fill
    0x00, 0x60, 0x00, 0x00, 0x40, 0xC8, 0x00, 0x20,  // {w32 n1 k0 @0}, {w8 n3 k1 @32}
    // table 4: H1 = 0x03000103, H0 = 184 << 20 | 18
    0x01, 0x03, 0x03, 0x00, 0x00, 0x12, 0x0B, 0x80,
    0x01, 0x01, 0x03, 0x01,              // step bytes 1, 1, 1 and the version's low byte
    0x00, 0x00, 0x02, 0x00, 0x33, 0x54,  // version, count 2, "T3"
    0xF4, 0x03, 0x0E, 0xEE, 0x85, 0x5E, 0x87, 0x7E, 0x28, 0x9F, 0x84, 0x5C, 0xB0, 0x8F, 0xF4, 0xA1,
    0xFF, 0xFF,  // fill
    0x00, 0x60, 0x00, 0x00, 0x40, 0x88, 0x00, 0x20, 0x04, 0x08, 0x00, 0x38,  // {w32 n1}, {w8 n2 k1 @32}, {w8 n16 @56}
};
// clang-format on
constexpr uint32_t kInstance3Bytes = 8 * LBM_BLOCK_SIZE;
constexpr uint8_t kGuid[16] = {0x03, 0xF4, 0xEE, 0x0E, 0x5E, 0x85, 0x7E, 0x87,
                               0x9F, 0x28, 0x5C, 0x84, 0x8F, 0xB0, 0xA1, 0xF4};

std::vector<uint8_t> FullImage(std::vector<uint8_t> head) {
  head.resize(kInstance3Bytes, 0xFF);
  uint16_t sum = 0;  // (u + 1) over every unit but the first
  for (uint32_t i = 2; i < head.size(); i += 2) sum = static_cast<uint16_t>(sum + (head[i] << 8 | head[i + 1]) + 1);
  head[0] = static_cast<uint8_t>(sum >> 8);
  head[1] = static_cast<uint8_t>(sum);
  return head;
}

// The same instance as a schema for the writer.
constexpr FcFieldRun kT3[] = {{1, 32, 0, 1}, {1, 8, 1, 3}};
constexpr FcFieldRun kT4[] = {{1, 32, 0, 1}, {1, 8, 1, 2}, {1, 8, 0, 16}};
constexpr FcTable kTables[] = {{3, 2, kT3, 2, 2}, {4, 1, kT4, 3, 3}};
constexpr FcValue kValues[] = {
    {0x30300, 0, 0x12345678, nullptr, nullptr, 0}, {0x30301, 0, 0, "AB", nullptr, 0},
    {0x30300, 1, 0xFFFFFFFE, nullptr, nullptr, 0}, {0x30301, 1, 0, "", nullptr, 0},
    {0x30400, 0, 3, nullptr, nullptr, 0},          {0x30401, 0, 0, "T3", nullptr, 0},
    {0x30402, 0, 0, nullptr, kGuid, 16},
};
constexpr FcInstance kSchema = {4, kTables, 2, kValues, 7};

// ---- Machine helpers -------------------------------------------------------------------

struct Job {
  std::function<void()> fn;
  bool done;
};
KernThreadObj g_obj[2];
uint8_t g_stack[2][4096];

void JobEntry(uintptr_t arg) {
  auto* j = reinterpret_cast<Job*>(arg);
  j->fn();
  j->done = true;
}

KernThread* Spawn(uint32_t slot, Job* j) {
  KernThread* t = kern_ThreadCreate(&g_obj[slot], 20, JobEntry, reinterpret_cast<uintptr_t>(j), "job", g_stack[slot],
                                    sizeof g_stack[slot]);
  kern_ThreadResume(t);
  return t;
}

// Runs fn on a firmware thread (the writer's session blocks its caller).
void InThread(std::function<void()> fn) {
  Job j{std::move(fn), false};
  KernThread* t = Spawn(0, &j);
  const KernRunResult r = tk::RunUntil([&j] { return j.done; }, 120'000);
  kern_ThreadDelete(t);
  ASSERT_EQ(r, KERN_RUN_CONDITION);
}

struct Granted {
  bool done;
  LbmVersion* v;
  LbmBlockRef* ref;
  bool committed;
};
Granted g_granted;

// Puts bytes into block 0.. of a partition straight through the block manager.
void Install(uint8_t part, const std::vector<uint8_t>& bytes) {
  g_granted = {};
  static LbmRequest r;
  r = {nullptr, nullptr, part, [](LbmRequest*, uint32_t, LbmVersion* v) {
         g_granted.v = v;
         g_granted.done = true;
       }};
  fs_LbmRequestVersion(&r);
  ASSERT_EQ(tk::RunUntil([] { return g_granted.done; }, 10'000), KERN_RUN_CONDITION);
  fs_LbmMarkAllBlocksFree(g_granted.v);
  for (uint32_t b = 0; b * LBM_BLOCK_SIZE < bytes.size(); b++) {
    g_granted.ref = nullptr;
    fs_LbmGetBlockForWrite(g_granted.v, static_cast<uint16_t>(b), nullptr,
                           [](uint32_t, LbmBlockRef* ref, void*) { g_granted.ref = ref; });
    ASSERT_EQ(tk::RunUntil([] { return g_granted.ref != nullptr; }, 10'000), KERN_RUN_CONDITION);
    memcpy(fs_LbmBlockData(g_granted.ref), bytes.data() + b * LBM_BLOCK_SIZE,
           std::min<size_t>(LBM_BLOCK_SIZE, bytes.size() - b * LBM_BLOCK_SIZE));
    fs_LbmReleaseBlock(&g_granted.ref);
  }
  fs_LbmCommitVersion(
      g_granted.v, [](void*) { g_granted.committed = true; }, nullptr);
  ASSERT_EQ(tk::RunUntil([] { return g_granted.committed; }, 60'000), KERN_RUN_CONDITION);
  fs_LbmRelease(&g_granted.v);
}

std::vector<uint8_t> Contents(uint8_t part, uint32_t bytes) {
  std::vector<uint8_t> out(bytes);
  LbmVersion* v = fs_LbmOpenPartition(part);
  for (uint32_t b = 0; b * LBM_BLOCK_SIZE < bytes; b++) {
    fs_LbmRead(v, static_cast<uint16_t>(b), 0, LBM_BLOCK_SIZE, out.data() + b * LBM_BLOCK_SIZE);
  }
  fs_LbmRelease(&v);
  return out;
}

class CodeplugTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    Install(3, FullImage(kImage));
    db_Start(0);
    ASSERT_TRUE(db_IsInstanceOpen(3));
  }
};

// ---- Reading the hand-made image ------------------------------------------------------

TEST_F(CodeplugTest, HandMadeImageReadsFieldByField) {
  struct Case {
    uint32_t id;
    uint16_t record;
    uint8_t element;
    uint8_t is_signed;
    uint32_t want;
  };
  const Case cases[] = {
      {0x30300, 0, 0, 0, 0x12345678}, {0x30300, 1, 0, 1, 0xFFFFFFFE}, {0x30301, 0, 0, 0, 'A'},
      {0x30301, 0, 1, 0, 'B'},        {0x30400, 0, 0, 0, 3},          {0x30402, 0, 15, 0, 0xF4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db_ReadField(nullptr, c.id, c.record, c.element, 32, c.is_signed, 0), c.want) << std::hex << c.id;
  }
  EXPECT_EQ(db_GetElementCount(nullptr, 0x30301, 0), 2);
  EXPECT_EQ(db_GetElementCount(nullptr, 0x30301, 1), 0);
  char text[4] = {};
  EXPECT_EQ(db_ReadString(nullptr, 0x30301, 0, 3, 0, text, 0), 2);
  EXPECT_STREQ(text, "AB");
  uint8_t bytes[4];
  EXPECT_EQ(db_ReadArray(nullptr, 0x30301, 1, 4, DB_ARRAY_BYTES, bytes, 0), 0) << "count 0";
  EXPECT_EQ(db_ReadArray(nullptr, 0x30301, 2, 4, DB_ARRAY_BYTES, bytes, 0), 0) << "record past the table";
  int32_t wide[2];
  EXPECT_EQ(db_ReadArray(nullptr, 0x30300, 1, 2, DB_ARRAY_U32 | DB_ARRAY_SIGNED, wide, 0), 1);
  EXPECT_EQ(wide[0], -2);
  EXPECT_EQ(db_GetRecordCount(nullptr, 0x303FF), 2);
  EXPECT_EQ(db_GetRadioSerialNumber(), 0x12345678u);
  DbInstance* h = db_AcquireInstance(3, nullptr);
  EXPECT_EQ(db_GetStepByte(h, 4, 2), 1);
  uint8_t t = 0;
  ASSERT_TRUE(db_NextTable(h, &t));
  EXPECT_EQ(t, 3);
  ASSERT_TRUE(db_NextTable(h, &t));
  EXPECT_EQ(t, 4);
  EXPECT_FALSE(db_NextTable(h, &t));
  DbTableInfo info;
  ASSERT_TRUE(db_GetTableInfo(h, 4, &info));
  EXPECT_EQ(info.recordBits, 184);
  EXPECT_EQ(info.stepBytes, 3);
  db_ReleaseInstance(&h);
  EXPECT_EQ(h, nullptr);
}

TEST_F(CodeplugTest, LookupErrors) {
  DbInstance* h = db_AcquireInstance(3, nullptr);
  struct Case {
    uint8_t table, field;
    uint32_t want;
  };
  const Case cases[] = {{5, 0, 10754}, {2, 0, 10760}, {3, 2, 10778}, {3, 1, 0}};
  for (const Case& c : cases) {
    DbFieldFormat f{};
    EXPECT_EQ(db_GetFieldFormat(h, c.table, c.field, &f), c.want) << int{c.table} << "." << int{c.field};
  }
  db_ReleaseInstance(&h);
  EXPECT_FATAL(db_ReadField(nullptr, 0x30500, 0, 0, 32, 0, 0), 754u, 0x30500u);
  EXPECT_FATAL(db_ReadField(nullptr, 0x30200, 0, 0, 32, 0, 0), 760u, 0x30200u);
  EXPECT_FATAL(db_ReadField(nullptr, 0x30302, 0, 0, 32, 0, 0), 778u, 0x30302u);
  EXPECT_FATAL(db_ReadField(nullptr, 0x30301, 1, 0, 8, 0, 0), 0x30301u, 0u);  // stored count 0
  EXPECT_FATAL(db_ReadField(nullptr, 0x30300, 2, 0, 32, 0, 0), 0x30300u, 2u);
  // A strict read before validation, and a read of an instance not open.
  EXPECT_FATAL(db_ReadField(nullptr, 0x30300, 0, 0, 32, 0, 1), 0x30300u, 0u);
  EXPECT_FALSE(db_IsInstanceOpen(2));
  EXPECT_FATAL(db_ReadField(nullptr, 0x20300, 0, 0, 32, 0, 0), 0x20300u, 0u);
  db_MarkValidated();
  EXPECT_EQ(db_ReadField(nullptr, 0x30300, 0, 0, 32, 0, 1), 0x12345678u);
}

TEST_F(CodeplugTest, WriterReproducesTheHandMadeImage) {
  uint32_t status = 99;
  InThread([&] { status = fc_BuildInstance(3, kSchema); });
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(Contents(3, kInstance3Bytes), FullImage(kImage));
  EXPECT_TRUE(db_IsInstanceOpen(3));
}

// ---- Validation -----------------------------------------------------------------------

struct Patch {
  const char* what;
  uint32_t offset;
  uint8_t value;
  bool checksum_after;  // recompute the checksum after the patch
  bool registered;
};

TEST_F(CodeplugTest, HeaderCheckAtStart) {
  const Patch cases[] = {
      {"as made", 4, 0x00, true, true},
      {"marker 3", 3, 0x03, true, false},
      {"checksum off by one", 1, 0, false, false},
      {"last table 0", 5, 0x00, true, false},
      {"wrong version", 78, 0x04, true, false},
      {"wrong identifier", 86, 0xF5, true, false},
      {"identifier field absent", 114, 0xFF, true, true},
      {"identifier numbered at the field count", 69, 0x02, true, true},
  };
  for (const Patch& p : cases) {
    std::vector<uint8_t> img = FullImage(kImage);
    if (std::string(p.what) == "checksum off by one") {
      img[1] = static_cast<uint8_t>(img[1] + 1);
    } else {
      img[p.offset] = p.value;
      if (std::string(p.what) == "identifier field absent") img[115] = 0xFF;
      img = FullImage(std::vector<uint8_t>(img.begin(), img.begin() + kImage.size()));
    }
    Install(3, img);
    db_Start(0);
    EXPECT_EQ(db_IsInstanceOpen(3), p.registered) << p.what;
  }
}

// An image whose checksum holds but whose tables the reader cannot read
// safely is invalid, as a bad checksum makes it: not registered at start,
// logged, and no read or validation stops or leaves the partition.
TEST_F(CodeplugTest, DescriptorsTheReaderCannotReadMakeTheInstanceInvalid) {
  struct Case {
    const char* fault;
    std::vector<std::pair<uint32_t, uint8_t>> bytes;
  };
  const Case cases[] = {
      {"width 0 read wild", {{65, 0xC0}}},                 // table 3 field 1
      {"width 33 stopped the validation", {{105, 0x61}}},  // table 4 field 0, the version
      {"version past the partition end stopped the validation", {{106, 0xFF}, {107, 0xF0}}},
      {"descriptors past the partition end", {{36, 0xFF}, {37, 0xFF}}},  // table 3
      {"records past the partition end", {{35, 0xFF}}},                   // table 3: 65282 records
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> head = kImage;
    for (const auto& [at, value] : c.bytes) head[at] = value;
    Install(3, FullImage(head));
    tk::ClearLogs();
    db_Start(0);
    EXPECT_FALSE(db_IsInstanceOpen(3)) << c.fault;
    EXPECT_TRUE(tk::Logged(DB_LOG_MALFORMED)) << c.fault;
  }
  // Opened without validation, the reader itself refuses the width-0 field.
  std::vector<uint8_t> head = kImage;
  head[65] = 0xC0;
  Install(3, FullImage(head));
  DbInstance* h = db_OpenInstance(3, 0);
  ASSERT_NE(h, nullptr);
  char text[4];
  EXPECT_FATAL(db_ReadString(h, 0x30301, 0, 3, 0, text, 0), 2u, 0x30301u);
}

// A counted field's stored count (up to 24 bits) above its maximum overran
// the reader's element buffer: it counts as the maximum.
TEST_F(CodeplugTest, StoredCountAboveTheMaximumIsBoundedByIt) {
  std::vector<uint8_t> head = kImage;
  head[64] = 0xC0;  // table 3 field 1: 32-bit elements, up to 3, a 24-bit count
  head[65] = 0xE0;  // record 0 stores the count 0x424102
  Install(3, FullImage(head));
  db_Start(0);
  ASSERT_TRUE(db_IsInstanceOpen(3));
  std::vector<uint32_t> out(1000, 0);
  EXPECT_EQ(db_ReadArray(nullptr, 0x30301, 0, 1000, DB_ARRAY_U32, out.data(), 0), 3);
  EXPECT_EQ(db_GetElementCount(nullptr, 0x30301, 0), 3);
  EXPECT_EQ(out[3], 0u);
}

// Instance 2 with a name, built by the writer from a schema.
constexpr FcFieldRun kHeader2[] = {{1, 32, 0, 1}, {1, 8, 1, 40}, {1, 8, 0, 16}};
constexpr FcFieldRun kSorted[] = {{1, 12, 0, 1}, {1, 32, 0, 1}, {1, 8, 1, 4}};
constexpr FcTable kTables2[] = {{3, 5, kSorted, 3, 3}, {39, 1, kHeader2, 3, 3}};

struct Instance2 {
  const char* name;
  uint32_t version;
  uint32_t values[5];
  const char* texts[5];
};

uint32_t Build2(const Instance2& s) {
  std::vector<FcValue> v = {{0x22700, 0, s.version, nullptr, nullptr, 0},
                            {0x22701, 0, 0, s.name, nullptr, 0},
                            {0x22702, 0, 0, nullptr, kGuid, 16}};
  for (uint16_t r = 0; r < 5; r++) {
    v.push_back({0x20300, r, 0xABC, nullptr, nullptr, 0});
    v.push_back({0x20301, r, s.values[r], nullptr, nullptr, 0});
    if (s.texts[r] != nullptr) v.push_back({0x20302, r, 0, s.texts[r], nullptr, 0});  // none: no value
  }
  const FcInstance inst = {39, kTables2, 2, v.data(), static_cast<uint32_t>(v.size())};
  uint32_t status = 99;
  InThread([&] { status = fc_BuildInstance(2, inst); });
  return status;
}

const Instance2 kGood = {
    "KR5100 P25 phase 2 portable", 0x164, {10, 20, 20, 30, 0x80000000}, {"A", "AB", "B", "BA", "C"}};

TEST_F(CodeplugTest, InstanceNameAndVersionDecideTheRegistration) {
  struct Case {
    const char* name;
    uint32_t version;
    bool registered;
  };
  const Case cases[] = {
      {"KR5100 P25 phase 2 portable", 0x164, true},
      {"KR5100 P25 phase 2 portablf", 0x164, false},
      {"KR5100 P25 phase 2 portabl", 0x164, false},
      {"KR5100 P25 phase 2 portable", 0x165, false},
  };
  for (const Case& c : cases) {
    Instance2 s = kGood;
    s.name = c.name;
    s.version = c.version;
    EXPECT_EQ(Build2(s), 0u) << "the completion reports 0 either way";
    db_Start(0);
    EXPECT_EQ(db_IsInstanceOpen(2), c.registered) << c.name << " " << c.version;
  }
}

// A counted field the schema gives no value is built empty: left erased, its
// count (all ones) would read as the maximum, a field of erased characters
// that a programming round trip writes back with that count.
TEST_F(CodeplugTest, CountedFieldsWithoutAValueAreBuiltEmpty) {
  Instance2 s = kGood;
  s.texts[0] = nullptr;
  s.texts[2] = nullptr;
  ASSERT_EQ(Build2(s), 0u);
  db_Start(0);
  ASSERT_TRUE(db_IsInstanceOpen(2));
  const uint8_t want[5] = {0, 2, 0, 2, 1};
  for (uint16_t r = 0; r < 5; r++) EXPECT_EQ(db_GetElementCount(nullptr, 0x20302, r), want[r]) << r;
  char text[8];
  EXPECT_EQ(db_ReadString(nullptr, 0x20302, 2, sizeof text, 0, text, 0), 0);
}

TEST_F(CodeplugTest, BisectionLookups) {
  ASSERT_EQ(Build2(kGood), 0u);
  ASSERT_TRUE(db_IsInstanceOpen(2));
  // A 32-bit field at bit 12 of a unit spans three units.
  EXPECT_EQ(db_ReadField(nullptr, 0x20301, 4, 0, 32, 0, 0), 0x80000000u);
  EXPECT_EQ(db_ReadField(nullptr, 0x20300, 4, 0, 12, 0, 0), 0xABCu);
  struct ValueCase {
    uint32_t key;
    bool found;
    uint16_t first, last;
  };
  const ValueCase values[] = {{20, true, 1, 3},         {5, false, 0, 0},          {25, false, 3, 3},
                              {0x80000000, true, 4, 5}, {0xFFFFFFFF, false, 5, 5}, {10, true, 0, 1}};
  for (const ValueCase& c : values) {
    uint16_t first = 0, last = 5;
    EXPECT_EQ(db_FindRecordsByValue(nullptr, 0x20301, c.key, &first, &last), c.found) << c.key;
    EXPECT_EQ(first, c.first) << c.key;
    EXPECT_EQ(last, c.last) << c.key;
  }
  struct TextCase {
    const char* key;
    uint8_t exact;
    bool found;
    uint16_t first, last;
  };
  const TextCase texts[] = {
      {"AB", 0, true, 1, 2}, {"B", 0, true, 2, 3}, {"", 0, false, 0, 0}, {"BB", 0, false, 4, 4}, {"Z", 0, false, 5, 5}};
  for (const TextCase& c : texts) {
    uint16_t first = 0, last = 5;
    EXPECT_EQ(
        db_FindRecordsByText(nullptr, 0x20302, c.key, static_cast<uint16_t>(strlen(c.key)), c.exact, &first, &last),
        c.found)
        << c.key;
    EXPECT_EQ(first, c.first) << c.key;
    EXPECT_EQ(last, c.last) << c.key;
  }
  // exact = 1 orders by length first: "A", "B", "C" before "AB", "BA".
  Instance2 s = kGood;
  const char* by_length[5] = {"A", "B", "C", "AB", "BA"};
  memcpy(s.texts, by_length, sizeof by_length);
  ASSERT_EQ(Build2(s), 0u);
  const TextCase exact[] = {
      {"AB", 1, true, 3, 4}, {"C", 1, true, 2, 3}, {"AC", 1, false, 4, 4}, {"ABC", 1, false, 5, 5}};
  for (const TextCase& c : exact) {
    uint16_t first = 0, last = 5;
    EXPECT_EQ(
        db_FindRecordsByText(nullptr, 0x20302, c.key, static_cast<uint16_t>(strlen(c.key)), c.exact, &first, &last),
        c.found)
        << c.key;
    EXPECT_EQ(first, c.first) << c.key;
    EXPECT_EQ(last, c.last) << c.key;
  }
}

// ---- Write sessions -------------------------------------------------------------------

TEST_F(CodeplugTest, ReaderOnAnotherTaskSeesTheOldValuesUntilTheEnd) {
  ASSERT_EQ(Build2(kGood), 0u);
  DbWriter* w = nullptr;
  bool began = false, wrote = false, end = false, ended = false, second = false;
  Job writer{[&] {
               ASSERT_EQ(db_BeginWrite(2, &w, 1), 0);
               began = true;
               db_WriteField(w, 0x20301, 0, 0, 0, 77);
               EXPECT_EQ(db_WaitWrite(w), 0u);
               wrote = true;
               while (!end) kern_ThreadDelay(1);
               EXPECT_EQ(db_EndWrite(&w, nullptr, nullptr), 0u);
               EXPECT_EQ(w, nullptr);
               ended = true;
             },
             false};
  DbWriter* w2 = nullptr;
  Job other{[&] {
              EXPECT_EQ(db_BeginWrite(2, &w2, 1), 0);  // waits for the first writer
              second = true;
              db_AbortWrite(&w2);
            },
            false};
  KernThread* t1 = Spawn(0, &writer);
  ASSERT_EQ(tk::RunUntil([&] { return wrote; }, 60'000), KERN_RUN_CONDITION);
  KernThread* t2 = Spawn(1, &other);
  tk::RunFor(100);
  EXPECT_FALSE(second);
  EXPECT_EQ(db_ReadField(nullptr, 0x20301, 0, 0, 32, 0, 0), 10u) << "old value while the write is open";
  EXPECT_EQ(db_ReadField(db_GetWriterInstance(w), 0x20301, 0, 0, 32, 0, 0), 77u);
  end = true;
  ASSERT_EQ(tk::RunUntil([&] { return ended && second && other.done; }, 60'000), KERN_RUN_CONDITION);
  EXPECT_EQ(db_ReadField(nullptr, 0x20301, 0, 0, 32, 0, 0), 77u);
  EXPECT_TRUE(db_IsInstanceOpen(2));
  kern_ThreadDelete(t1);
  kern_ThreadDelete(t2);
}

TEST_F(CodeplugTest, EndWriteWithABadNameCommitsButKeepsTheOldRegistration) {
  ASSERT_EQ(Build2(kGood), 0u);
  uint32_t status = 99;
  InThread([&] {
    DbWriter* w = nullptr;
    ASSERT_EQ(db_BeginWrite(2, &w, 1), 0);
    db_WriteField(w, 0x20301, 0, 0, 0, 55);
    EXPECT_EQ(db_WaitWrite(w), 0u);
    db_WriteBytes(w, 0x22701, 0, 1, 0, reinterpret_cast<const uint8_t*>("X"));
    EXPECT_EQ(db_WaitWrite(w), 0u);
    status = db_EndWrite(&w, nullptr, nullptr);
  });
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(db_ReadField(nullptr, 0x20301, 0, 0, 32, 0, 0), 10u) << "old registration kept";
  DbInstance* latest = db_OpenInstance(2, 0);
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(db_ReadField(latest, 0x20301, 0, 0, 32, 0, 0), 55u) << "committed all the same";
  db_ReleaseInstance(&latest);
}

TEST_F(CodeplugTest, WriterOperationsAndTheirMisuse) {
  InThread([&] {
    DbWriter* w = nullptr;
    ASSERT_EQ(db_BeginWrite(2, &w, 1), 1) << "blank partition, validate 1";
    ASSERT_EQ(db_BeginWrite(2, &w, 0), 0) << "blank partition, validate 0";
    db_BeginRebuild(w, 123);
    EXPECT_EQ(db_WaitWrite(w), 0u);
    db_CreateTable(w, 5, {24, 2, 1, 3});
    EXPECT_EQ(db_WaitWrite(w), 0u);
    db_CreateTable(w, 5, {24, 2, 1, 3});
    EXPECT_EQ(db_WaitWrite(w), 1u) << "table exists";
    db_DefineFields(w, 6, 0, 0, 1, {8, 0, 1});
    EXPECT_EQ(db_WaitWrite(w), 1u) << "no such table";
    db_DefineFields(w, 5, 0, 0, 3, {8, 0, 1});
    EXPECT_EQ(db_WaitWrite(w), 0u);
    DbInstance* h = db_GetWriterInstance(w);
    DbTableInfo info;
    ASSERT_TRUE(db_GetTableInfo(h, 5, &info));
    EXPECT_EQ(info.fieldCount, 3);
    db_AbortWrite(&w);
  });
}

TEST_F(CodeplugTest, RebuildPlacesTheFirstTableAfterTheDirectory) {
  struct Case {
    uint8_t last;
    uint32_t dir;  // directory value of the first table
  };
  const Case cases[] = {{123, 512 / 2 - 1}, {4, 32 / 2 - 1}, {122, 504 / 2 - 1}, {124, 512 / 2 - 1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> dir(4);
    InThread([&] {
      DbWriter* w = nullptr;
      ASSERT_EQ(db_BeginWrite(2, &w, 0), 0);
      db_BeginRebuild(w, c.last);
      EXPECT_EQ(db_WaitWrite(w), 0u);
      db_CreateTable(w, 3, {8, 1, 0, 1});
      EXPECT_EQ(db_WaitWrite(w), 0u);
      LbmVersion* v = reinterpret_cast<LbmVersion*>(db_GetWriterInstance(w));
      fs_LbmRead(v, 0, 12 + 4 * 3, 4, dir.data());
      db_AbortWrite(&w);
    });
    EXPECT_EQ(static_cast<uint32_t>(dir[2] << 24 | dir[3] << 16 | dir[0] << 8 | dir[1]), c.dir) << int{c.last};
  }
}

// A rebuild empties the whole version, also the blocks the same write had
// changed before it: their old directory entries and records must not read
// as tables of the rebuilt instance.
TEST_F(CodeplugTest, RebuildKeptBlocksChangedEarlierInTheWrite) {
  ASSERT_EQ(Build2(kGood), 0u);
  InThread([&] {
    DbWriter* w = nullptr;
    ASSERT_EQ(db_BeginWrite(2, &w, 1), 0);
    db_WriteField(w, 0x20301, 0, 0, 0, 77);  // changes the block of table 3's records
    EXPECT_EQ(db_WaitWrite(w), 0u);
    db_CreateTable(w, 4, {8, 1, 1, 1});  // changes the directory in block 0
    EXPECT_EQ(db_WaitWrite(w), 0u);
    db_BeginRebuild(w, 9);
    EXPECT_EQ(db_WaitWrite(w), 0u);
    DbInstance* h = db_GetWriterInstance(w);
    LbmVersion* v = reinterpret_cast<LbmVersion*>(h);
    std::vector<uint8_t> block(LBM_BLOCK_SIZE);
    const std::vector<uint8_t> erased(LBM_BLOCK_SIZE, 0xFF);
    for (uint16_t b = 0; b < fs_LbmGetBlockCount(2); b++) {
      fs_LbmRead(v, b, 0, LBM_BLOCK_SIZE, block.data());
      ASSERT_EQ(block, erased) << "block " << b;
    }
    DbTableInfo info;
    EXPECT_FALSE(db_GetTableInfo(h, 3, &info));
    EXPECT_FALSE(db_GetTableInfo(h, 4, &info));
    db_CreateTable(w, 4, {8, 1, 1, 1});
    EXPECT_EQ(db_WaitWrite(w), 0u) << "table 4 is new again";
    db_AbortWrite(&w);
  });
  EXPECT_EQ(db_ReadField(nullptr, 0x20301, 0, 0, 32, 0, 0), 10u);
}

// While a rebuild runs the header is erased (last table number 255): the
// walk over the tables stops at the writer's own last table number instead
// of taking the bytes after the directory for entries.
TEST_F(CodeplugTest, NextTableOfAWritersVersionReadTheErasedHeader) {
  InThread([&] {
    DbWriter* w = nullptr;
    ASSERT_EQ(db_BeginWrite(2, &w, 0), 0);
    db_BeginRebuild(w, 3);
    EXPECT_EQ(db_WaitWrite(w), 0u);
    db_CreateTable(w, 3, {8, 1, 1, 1});
    EXPECT_EQ(db_WaitWrite(w), 0u);
    DbInstance* h = db_GetWriterInstance(w);
    uint8_t t = 0;
    EXPECT_TRUE(db_NextTable(h, &t));
    EXPECT_EQ(t, 3);
    EXPECT_FALSE(db_NextTable(h, &t)) << "table " << int{t};
    db_AbortWrite(&w);
  });
}

TEST_F(CodeplugTest, CountedFieldWritesNeedTheCountFirst) {
  ASSERT_EQ(Build2(kGood), 0u);
  InThread([&] {
    DbWriter* w = nullptr;
    ASSERT_EQ(db_BeginWrite(2, &w, 1), 0);
    db_WriteArrayLength(w, 0x20302, 0, 4);
    EXPECT_EQ(db_WaitWrite(w), 0u);
    db_WriteField(w, 0x20302, 0, 3, 0, 'Z');
    EXPECT_EQ(db_WaitWrite(w), 0u);
    db_AbortWrite(&w);
  });
  EXPECT_FATAL(InThread([&] {
                 DbWriter* w = nullptr;
                 ASSERT_EQ(db_BeginWrite(2, &w, 1), 0);
                 db_WriteField(w, 0x20302, 1, 3, 0, 'Z');  // stored count 2
               }),
               0x20302u, 3u);
}

// Field ids read in the firmware's sources. A line reads a field when it
// calls a reader (db_FieldExists and db_GetRecordCount included). On such a
// line every hexadecimal constant of five digits is an id, and one of four
// digits an id of instance 0 (0x2F00 is 0x02F00); so is every named constant
// the line passes whose definition (NAME = 0x...) is anywhere in the sources.
// A five-digit constant named as a field (*Field*, *FIELD*) counts wherever
// it is defined, for ids that reach a reader through an array or a variable.
namespace fs = std::filesystem;

const char* const kReaders[] = {"db_ReadField(",      "db_ReadArray(",   "db_ReadString(",    "db_ReadStringIfOpen(",
                                "db_GetElementCount(", "db_FindRecordsBy", "db_FieldExists(", "db_GetRecordCount("};

bool IsIdentChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The id a hexadecimal literal of 4 or 5 digits at `at` (its "0x") stands
// for, or nothing.
bool IdAt(const std::string& line, size_t at, uint32_t* id) {
  size_t n = 0;
  while (at + 2 + n < line.size() && isxdigit(static_cast<unsigned char>(line[at + 2 + n]))) n++;
  if (n != 4 && n != 5) return false;
  if (at + 2 + n < line.size() && IsIdentChar(line[at + 2 + n])) return false;  // 0x1234u and the like
  *id = static_cast<uint32_t>(std::stoul(line.substr(at + 2, n), nullptr, 16));
  return true;
}

std::set<uint32_t> FieldIdsReadIn(const fs::path& root, const std::vector<std::string>& dirs) {
  std::vector<std::string> lines;
  for (const std::string& dir : dirs) {
    if (!fs::exists(root / dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      if (e.path().filename() == "factory_codeplug.cpp") continue;
      std::ifstream in(e.path());
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
  }
  // Named constants: NAME = 0x... (4 or 5 digits).
  std::map<std::string, uint32_t> named;
  std::set<uint32_t> ids;
  for (const std::string& line : lines) {
    const size_t eq = line.find(" = 0x");
    if (eq == std::string::npos) continue;
    uint32_t id;
    if (!IdAt(line, eq + 3, &id)) continue;
    size_t b = eq;
    while (b > 0 && IsIdentChar(line[b - 1])) b--;
    const std::string name = line.substr(b, eq - b);
    if (name.empty()) continue;
    named[name] = id;
    const bool five = id > 0xFFFF;  // a four-digit FIELD constant may be a marker (0xFFFF absent)
    if (five && (name.find("Field") != std::string::npos || name.find("FIELD") != std::string::npos)) ids.insert(id);
  }
  for (const std::string& line : lines) {
    bool reads = false;
    for (const char* call : kReaders) reads = reads || line.find(call) != std::string::npos;
    if (!reads) continue;
    for (size_t at = line.find("0x"); at != std::string::npos; at = line.find("0x", at + 2)) {
      uint32_t id;
      if ((at == 0 || !IsIdentChar(line[at - 1])) && IdAt(line, at, &id)) ids.insert(id);
    }
    for (size_t at = 0; at < line.size();) {
      if (!IsIdentChar(line[at]) || (at > 0 && IsIdentChar(line[at - 1]))) {
        at++;
        continue;
      }
      size_t n = 0;
      while (at + n < line.size() && IsIdentChar(line[at + n])) n++;
      const auto it = named.find(line.substr(at, n));
      if (it != named.end()) ids.insert(it->second);
      at += n;
    }
  }
  return ids;
}

std::set<uint32_t> FieldIdsReadInTheCode() {
  return FieldIdsReadIn(fs::path(__FILE__).parent_path().parent_path().parent_path(),
                        {"core", "storage", "drivers", "radio_hw", "prog", "cp", "p25", "trunking", "calls", "pers",
                         "mmi", "ui", "packet_data", "location", "device_api", "otap", "serial_cmd", "keymgmt",
                         "test_console", "Bluetooth", "system"});
}

// The ids of the set that the registered instances do not hold: a read of
// any of them stops the radio. Field 0xFF stands for the table alone.
// A record count read (field byte 0xFF) needs its table, which may be empty.
bool TableExists(uint32_t id) {
  DbInstance* h = db_AcquireInstance(static_cast<uint8_t>(id >> 16), nullptr);
  if (h == nullptr) return false;
  DbTableInfo info{};
  const bool exists = db_GetTableInfo(h, static_cast<uint8_t>(id >> 8), &info);
  db_ReleaseInstance(&h);
  return exists;
}

// A field of a table without records: its readers go by the record count,
// so none is read; the field must still be one the table declares.
bool DeclaredInEmptyTable(uint32_t id) {
  const auto table = static_cast<uint8_t>(id >> 8);
  return TableExists(id) && db_GetRecordCount(nullptr, id | 0xFF) == 0 &&
         (id & 0xFF) < db_GetKnownFieldCount(static_cast<uint8_t>(id >> 16), table);
}

std::vector<uint32_t> MissingFromTheCodeplug(const std::set<uint32_t>& ids) {
  std::vector<uint32_t> missing;
  for (uint32_t id : ids) {
    const bool present =
        (id & 0xFF) == 0xFF ? TableExists(id) : db_FieldExists(nullptr, id, 0) || DeclaredInEmptyTable(id);
    if (!present) missing.push_back(id);
  }
  return missing;
}

TEST_F(CodeplugTest, FactoryCodeplugValidatesEveryInstance) {
  uint32_t status = 99;
  InThread([&] {
    // Instance 3 holds the hand-made image: replace it, build the others.
    ASSERT_EQ(fc_BuildInstance(3, fc_FactoryInstance(3)), 0u);
    status = fc_BuildFactoryCodeplug();
  });
  EXPECT_EQ(status, 0u);
  db_Start(0);
  EXPECT_TRUE(db_AreAllInstancesOpen());
  char lang[10];
  EXPECT_EQ(db_ReadString(nullptr, 0x12219, 0, 10, 0, lang, 0), 0);
  EXPECT_EQ(db_ReadField(nullptr, 0x12200, 0, 0, 32, 0, 0), 1u);
  sys_BootInfoNumberSet(4321);
  EXPECT_EQ(db_GetRadioSerialNumber(), 4321u) << "serial 0 falls back to the boot information";
  for (uint8_t i = 0; i < DB_INSTANCES; i++) EXPECT_EQ(db_GetInstanceVersion(i), db_GetExpectedVersion(i));
  char name[40];
  EXPECT_EQ(db_GetInstanceName(1, sizeof name, name), 27);
  EXPECT_STREQ(name, "KR5100 P25 phase 2 portable");
  EXPECT_EQ(db_GetInstanceName(1, 7, name), 6) << "truncated and terminated";
  EXPECT_STREQ(name, "KR5100");
  uint8_t guid[16];
  EXPECT_EQ(db_GetInstanceGuid(0, sizeof guid, guid), 0) << "instance 0 stores no identifier";
  EXPECT_EQ(db_GetInstanceGuid(3, sizeof guid, guid), 16);
  EXPECT_EQ(memcmp(guid, kGuid, 16), 0);
  struct Known {
    uint8_t index, table, want;
  };
  const Known known[] = {{0, 47, 1}, {1, 39, 2}, {1, 21, 123}, {1, 252, 6}, {1, 6, 0}, {2, 38, 59}, {3, 3, 5}};
  for (const Known& k : known) EXPECT_EQ(db_GetKnownFieldCount(k.index, k.table), k.want) << int{k.table};
  // Reads stop the system on a missing field: every id the firmware reads
  // must be in the factory codeplug.
  const std::set<uint32_t> ids = FieldIdsReadInTheCode();
  for (uint32_t id : {0x12219u, 0x12200u, 0x15E00u, 0x1EC03u, 0x30300u, 0x12214u}) {
    EXPECT_TRUE(ids.count(id) != 0) << "the scan finds " << std::hex << id;
  }
  EXPECT_EQ(MissingFromTheCodeplug(ids), std::vector<uint32_t>{});
}

// The scan's own check: reads that a module adds without their schema rows
// are found, written as a literal of five or four digits, on any reader's
// line, or through a named constant, and the factory codeplug lacks them.
TEST_F(CodeplugTest, FieldReadMissingFromTheSchemaFailsTheScan) {
  InThread([] {
    ASSERT_EQ(fc_BuildInstance(3, fc_FactoryInstance(3)), 0u);
    ASSERT_EQ(fc_BuildFactoryCodeplug(), 0u);
  });
  db_Start(0);
  const fs::path root = fs::temp_directory_path() / ("kr_scan_" + std::to_string(getpid()));
  fs::create_directories(root / "planted");
  {
    std::ofstream h(root / "planted" / "planted.h");
    h << "constexpr uint32_t kPlantedSetting = 0x1FE07;  // instance 1, table 0xFE\n";
    std::ofstream c(root / "planted" / "planted.cpp");
    c << "uint32_t a = db_ReadField(nullptr, kPlantedSetting, 0, 0, 32, 0, 0);\n"
         "bool b = db_FieldExists(nullptr, 0x2E05, 0);\n"
         "uint16_t n = db_GetRecordCount(nullptr, 0x3FEFF);\n"
         "uint16_t x = 0x10101;  // not on a reader's line\n";
  }
  const std::set<uint32_t> ids = FieldIdsReadIn(root, {"planted"});
  fs::remove_all(root);
  EXPECT_EQ(ids, (std::set<uint32_t>{0x1FE07, 0x02E05, 0x3FEFF}));
  EXPECT_EQ(MissingFromTheCodeplug(ids), (std::vector<uint32_t>{0x02E05, 0x1FE07, 0x3FEFF}));
}

// Power cut at every flash operation of a rebuild: after a restart the
// instance is either the old image or the new one, and it validates.
TEST_F(CodeplugTest, PowerCutAnywhereInARebuildLeavesTheOldOrTheNewInstance) {
  static bool started;
  auto restart = [] {
    board_NorCutAt(0, false, false, 0);
    fs_LbmTestReset();
    started = false;
    fs_LbmStart([](uint32_t) { started = true; });
    ASSERT_EQ(tk::RunUntil([] { return started; }, 10'000), KERN_RUN_CONDITION);
    ASSERT_EQ(tk::RunUntil([] { return fs_LbmTestBusy() == 0; }, 600'000), KERN_RUN_CONDITION);
    db_Start(0);
  };
  auto rebuild = [] { InThread([] { EXPECT_EQ(fc_BuildInstance(3, fc_FactoryInstance(3)), 0u); }); };
  ASSERT_EQ(tk::RunUntil([] { return fs_LbmTestBusy() == 0; }, 600'000), KERN_RUN_CONDITION);
  NorSnapshot* snap = board_NorSnapshot();
  const uint64_t first = board_NorOpCount();
  rebuild();
  const uint64_t ops = board_NorOpCount() - first;
  ASSERT_GT(ops, 3u);
  bool saw_old = false, saw_new = false;
  for (uint64_t k = 0; k < 2 * (ops + 1); k++) {
    const uint64_t n = k / 2 + 1;
    const bool torn = (k & 1) != 0;
    board_NorRestore(snap);
    restart();
    board_NorCutAt(n, torn, torn, static_cast<uint32_t>(n));
    rebuild();
    restart();
    ASSERT_TRUE(db_IsInstanceOpen(3)) << n;
    const uint32_t serial = db_ReadField(nullptr, 0x30300, 0, 0, 32, 0, 0);
    EXPECT_TRUE(serial == 0x12345678u || serial == 0) << n;
    (serial == 0 ? saw_new : saw_old) = true;
    if (HasFailure()) break;
  }
  EXPECT_TRUE(saw_old && saw_new);
  board_NorSnapshotFree(snap);
}

// ---- Boot information block -----------------------------------------------------------

TEST_F(CodeplugTest, BootInformationBlock) {
  struct Case {
    const char* what;
    uint32_t at;
    uint32_t name_len;  // 'T' then 'x's; 32: no terminator
    uint16_t l;
    const char* name;
    uint32_t number;
    const char* serial;
    bool value;
  };
  const Case cases[] = {
      {"nothing", 0, 0, 0, "ZADA4", 0, "", false},
      {"at 4096 only, all items", 4096, 3, 23, "Txx", 0x12345678, "SN123456", true},
      {"at 256", 256, 5, 23, "Txxxx", 0x12345678, "SN123456", true},
      {"32 characters, no terminator", 256, 32, 23, "ZADA4", 0, "", false},
      {"n = 20", 4096, 3, 11, "Txx", 0x12345678, "", false},
      {"n = 12", 4096, 3, 7, "Txx", 0, "", false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> ff(8192, 0xFF);
    board_NorPoke(0, ff.data(), ff.size());
    sys_PlatformNameSet("ZADA4");
    sys_BootInfoNumberSet(0);
    sys_SerialNumberSet("");
    const uint8_t zero[6] = {};
    sys_BtAddressSet(zero);
    if (c.at != 0) {
      std::vector<uint8_t> blk(64, 0);
      const uint8_t magic[11] = {0x2A, 0x2F, 0x69, 0x42, 0x62, 0x62, 0x45, 0x6C, 0x2F, 0x2A, 0x54};
      memcpy(blk.data(), magic, 11);
      blk[11] = 0x99;
      for (uint32_t i = 1; i < c.name_len; i++) blk[10 + i] = 'x';
      if (c.name_len == 32) blk[42] = 0x11;
      board_NorPoke(c.at, blk.data(), 43);
      const uint32_t b = (c.at + 18 + c.name_len) & ~3u;
      std::vector<uint8_t> items(46, 0);
      items[0] = static_cast<uint8_t>(c.l >> 8);
      items[1] = static_cast<uint8_t>(c.l);
      const uint8_t num[4] = {0x56, 0x78, 0x12, 0x34};
      memcpy(items.data() + 12, num, 4);
      for (uint32_t i = 0; i < 6; i++) items[32 + i] = static_cast<uint8_t>(i + 1);
      memcpy(items.data() + 38, "SN123456", 8);
      if (c.name_len < 32) board_NorPoke(b, items.data(), items.size());
    }
    nv_ReadBootInfo();
    EXPECT_STREQ(sys_PlatformName(), c.name) << c.what;
    EXPECT_EQ(sys_BootInfoNumber(), c.number) << c.what;
    char serial[SYS_SERIAL_NUMBER_MAX + 1] = {};
    sys_SerialNumberGet(serial);
    EXPECT_STREQ(serial, c.serial) << c.what;
    uint8_t value[6];
    EXPECT_EQ(sys_BtAddressGet(value), c.value) << c.what;
  }
}

}  // namespace

// Persistent variables on the booted machine: the image written to flash
// byte for byte, loading of damaged and foreign images, sessions and their
// commits, power cuts during a commit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/identity.h"
#include "platform/board/nor_flash.h"
#include "platform/testkit/testkit.h"
#include "storage/block_manager.h"
#include "storage/block_manager_test_hooks.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/lbm_restart.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t g_woken;
void Wake(NvWaiter*, void* arg, uint32_t, uint32_t, uint32_t) {
  g_woken++;
  if (arg != nullptr) (*static_cast<uint32_t*>(arg))++;
}

void NvOnGrant(LbmRequest* r, uint32_t status, LbmVersion* v) {
  EXPECT_EQ(status, LBM_STATUS_OK);
  *static_cast<LbmVersion**>(r->arg) = v;
}
void NvOnBlock(uint32_t, LbmBlockRef* ref, void* arg) { *static_cast<LbmBlockRef**>(arg) = ref; }
void NvOnCommit(void* arg) { *static_cast<bool*>(arg) = true; }

uint32_t VersionNow() {
  LbmVersion* v = fs_LbmOpenPartition(NV_PARTITION);
  const uint32_t n = fs_LbmGetVersionNumber(v);
  fs_LbmRelease(&v);
  return n;
}

Bytes ReadPartition(uint32_t length) {
  Bytes out(length);
  LbmVersion* v = fs_LbmOpenPartition(NV_PARTITION);
  for (uint32_t at = 0; at < length; at += LBM_BLOCK_SIZE) {
    const uint32_t n = length - at < LBM_BLOCK_SIZE ? length - at : LBM_BLOCK_SIZE;
    fs_LbmRead(v, static_cast<uint16_t>(at / LBM_BLOCK_SIZE), 0, static_cast<uint16_t>(n), out.data() + at);
  }
  fs_LbmRelease(&v);
  return out;
}

// Puts raw bytes at the start of partition 4 (everything else unwritten).
void WritePartition(const Bytes& image) {
  LbmVersion* v = nullptr;
  LbmRequest r{nullptr, &v, NV_PARTITION, NvOnGrant};
  fs_LbmRequestVersion(&r);
  ASSERT_EQ(tk::RunUntil([&v] { return v != nullptr; }, 10'000), KERN_RUN_CONDITION);
  fs_LbmMarkAllBlocksFree(v);
  for (uint32_t at = 0; at < image.size(); at += LBM_BLOCK_SIZE) {
    LbmBlockRef* ref = nullptr;
    fs_LbmGetBlockForWrite(v, static_cast<uint16_t>(at / LBM_BLOCK_SIZE), &ref, NvOnBlock);
    ASSERT_EQ(tk::RunUntil([&ref] { return ref != nullptr; }, 10'000), KERN_RUN_CONDITION);
    const size_t n = image.size() - at < LBM_BLOCK_SIZE ? image.size() - at : LBM_BLOCK_SIZE;
    fs_LbmBlockWrite(ref, 0, static_cast<uint16_t>(n), image.data() + at);
    fs_LbmReleaseBlock(&ref);
  }
  bool done = false;
  fs_LbmCommitVersion(v, NvOnCommit, &done);
  ASSERT_EQ(tk::RunUntil([&done] { return done; }, 60'000), KERN_RUN_CONDITION);
  fs_LbmRelease(&v);
}

Bytes Text(const char* s) {
  Bytes t(NV_TEXT_SIZE, 0);
  for (size_t i = 0; i < NV_TEXT_CHARS && s[i] != '\0'; i++) t[i] = static_cast<uint8_t>(s[i]);
  return t;
}

void Put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

struct Rec {
  uint32_t id;
  Bytes data;
};

// A small image (block 0 only): header, records, end marker; the checksum is
// 43 + the bytes from offset 4 on, plus skew.
Bytes Image(uint16_t version, const Bytes& text, const std::vector<Rec>& recs, int skew = 0,
            uint16_t end_size = 0) {
  Bytes b{0, 0};
  Put16(b, version);
  b.insert(b.end(), text.begin(), text.end());
  for (const Rec& r : recs) {
    Put32(b, r.id);
    Put16(b, static_cast<uint16_t>(r.data.size()));
    b.insert(b.end(), r.data.begin(), r.data.end());
  }
  Put32(b, 0xFFFFFFFF);
  Put16(b, end_size);
  uint32_t sum = 43;
  for (size_t i = 4; i < b.size(); i++) sum += b[i];
  sum += static_cast<uint32_t>(skew);
  b[0] = static_cast<uint8_t>(sum >> 8);
  b[1] = static_cast<uint8_t>(sum);
  return b;
}

class NvTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_woken = 0;
    RunUntilStartUpFlashIdle();
    Settle();
    // A fresh radio's first boot stores variable 50 (the over-the-air
    // programming storage is initialised) and the key tables' variables 2
    // to 5 (their load saves the tables it reset); the images below hold
    // only what each test writes.
    ASSERT_EQ(tk::RunUntil([] { return ReadStored(50); }, 10'000), KERN_RUN_CONDITION);
    Settle();
    ASSERT_TRUE(nv_BeginUpdate());
    for (const uint16_t index : {2, 3, 4, 5, 50}) nv_Invalidate(index);
    nv_EndUpdate(nullptr);
    Settle();
  }

  // Waits until the store's commits (and the flash work behind them) end.
  static void Settle() {
    ASSERT_EQ(tk::RunUntil([] { return fs_LbmTestBusy() == 0; }, 600'000), KERN_RUN_CONDITION);
    tk::RunFor(50);
    ASSERT_EQ(tk::RunUntil([] { return fs_LbmTestBusy() == 0; }, 600'000), KERN_RUN_CONDITION);
  }

  // One session writing the given variables, closed with a waiter; returns
  // once the commit is durable.
  static void Commit(std::initializer_list<std::pair<uint16_t, Bytes>> writes) {
    static NvWaiter w;
    w = {nullptr, nullptr, Wake};
    const uint32_t before = g_woken;
    ASSERT_TRUE(nv_BeginUpdate());
    for (const auto& [index, data] : writes) nv_Write(index, data.data(), static_cast<uint16_t>(data.size()));
    nv_EndUpdate(&w);
    ASSERT_EQ(tk::RunUntil([before] { return g_woken > before; }, 60'000), KERN_RUN_CONDITION);
    Settle();
  }

  static bool ReadStored(uint16_t index) {
    bool stored = false;
    (void)ReadVar(index, &stored);
    return stored;
  }

  static Bytes ReadVar(uint16_t index, bool* stored = nullptr) {
    Bytes b(nv_RecordSize(index));
    const bool s = nv_Read(index, b.data(), static_cast<uint16_t>(b.size()));
    if (stored != nullptr) *stored = s;
    return b;
  }
};

// ---- Table -------------------------------------------------------------------

TEST_F(NvTest, RecordTableRowsAndDefaults) {
  struct Case {
    uint16_t index;
    uint32_t id;
    uint16_t size;
    uint8_t flags;
    Bytes head;  // first bytes of the default
    uint8_t last;
  };
  const Case cases[] = {
      {0, 222, 2380, 0x03, {0, 0}, 0},
      {2, 1, 32, 0x04, {0x01, 0, 0, 0, 0, 0, 0, 0x01, 0x02}, 0x02},
      {11, 44, 2, 0x00, {0x06, 0x90}, 0x90},
      {30, 56, 18, 0x02, {0xFF, 0xFF}, 0xFF},
      {31, 57, 8, 0x02, {0, 0, 0, 0, 0, 0, 0, 1}, 1},
      {32, 60, 100, 0x02, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 0},
      {34, 190, 4, 0x02, {0, 0, 0x02, 0x9A}, 0x9A},
      {35, 66, 4, 0x00, {0, 0, 0, 3}, 3},
      {40, 69, 16, 0x00, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}, 0xFF},
      {42, 269, 4, 0x02, {0x0A, 0x00, 0x06, 0x00}, 0},
      {51, 81, 12, 0x03, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 4}, 4},
      {54, 85, 8, 0x02, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 0xFF},
      {75, 106, 1124, 0x03, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 0},  // 1124 = 70 x 16 + 4: cut pattern
      {79, 272, 5280, 0x03, {0}, 0},
      {81, 137, 128, 0x02, {1, 1, 1}, 1},
      {106, 168, 1, 0x02, {0x50}, 0x50},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nv_RecordId(c.index), c.id) << c.index;
    EXPECT_EQ(nv_RecordSize(c.index), c.size) << c.index;
    EXPECT_EQ(nv_RecordFlags(c.index), c.flags) << c.index;
    bool stored = true;
    const Bytes v = ReadVar(c.index, &stored);
    EXPECT_FALSE(stored) << c.index;
    EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), v.begin())) << c.index;
    EXPECT_EQ(v.back(), c.last) << c.index;
  }
  uint32_t total = 0;
  for (uint16_t i = 0; i < NV_RECORD_COUNT; i++) total += nv_RecordSize(i);
  EXPECT_EQ(total, 25387u);
}

TEST_F(NvTest, RunTimeDefaultsAndFlags) {
  const uint8_t mine[48] = {7, 7, 7};
  EXPECT_FALSE(nv_SetDefault(14, mine));   // default fixed in the table
  EXPECT_FALSE(nv_SetDefault(107, mine));  // no such variable
  ASSERT_TRUE(nv_SetDefault(53, mine));
  EXPECT_EQ(ReadVar(53)[2], 7);
  const_cast<uint8_t*>(mine)[2] = 9;  // the pointer is kept, not the bytes
  EXPECT_EQ(ReadVar(53)[2], 9);

  nv_SetCodeplugDependent(7, 1);
  EXPECT_EQ(nv_RecordFlags(7), NV_FLAG_CODEPLUG);
  nv_SetCodeplugDependent(7, 0);
  EXPECT_EQ(nv_RecordFlags(7), 0);
  EXPECT_BOARD_RESET(nv_SetCodeplugDependent(14, 1), HAL_RESET_FATAL);  // constant flags
}

// ---- Golden images ------------------------------------------------------------

TEST_F(NvTest, GoldenImages) {
  const Bytes text = Text(sys_InstanceName());
  uint32_t text_sum = 0;
  for (uint8_t b : text) text_sum += b;

  // Nothing stored: header and end marker.
  Commit({});
  Bytes want = Image(43, text, {});
  EXPECT_EQ((want[0] << 8 | want[1]), static_cast<int>((1063 + text_sum) & 0xFFFF));
  EXPECT_EQ(ReadPartition(static_cast<uint32_t>(want.size())), want);
  EXPECT_EQ(ReadPartition(LBM_BLOCK_SIZE * 2)[LBM_BLOCK_SIZE], 0xFF) << "block 1 unwritten";

  // Variable 14 as 0x01.
  Commit({{14, {0x01}}});
  want = Image(43, text, {{47, {0x01}}});
  EXPECT_EQ(ReadPartition(static_cast<uint32_t>(want.size())), want);
}

// Variables 4, 11, 14, 15, 19, 29 and 36 end 4 bytes before the end of block
// 9 (35 + 6 + 5032 + 8 + 5 x 7 = 5116 = 9 x 512 + 508): the header of
// variable 37 starts block 10.
TEST_F(NvTest, RecordHeaderNeverCrossesABlock) {
  Bytes big(5032);
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<uint8_t>(i * 7 + 1);
  Commit({{4, big}, {11, {1, 2}}, {14, {3}}, {15, {4}}, {19, {5}}, {29, {6}}, {36, {7}}, {37, {8}}});
  const Bytes img = ReadPartition(11 * LBM_BLOCK_SIZE);
  const Bytes tail(img.begin() + 5109, img.begin() + 5116);  // variable 36
  EXPECT_EQ(tail, (Bytes{0, 0, 0, 67, 0, 1, 7}));
  EXPECT_EQ(Bytes(img.begin() + 5116, img.begin() + 5120), Bytes(4, 0xFF)) << "skipped bytes";
  EXPECT_EQ(Bytes(img.begin() + 5120, img.begin() + 5133),
            (Bytes{0, 0, 0, 68, 0, 1, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
  // The checksum leaves the skipped bytes out.
  uint32_t sum = 43;
  for (size_t i = 4; i < 5133; i++) sum += (i >= 5116 && i < 5120) ? 0 : img[i];
  EXPECT_EQ(img[0] << 8 | img[1], static_cast<int>(sum & 0xFFFF));
  // And it loads back.
  nv_Load();
  bool stored = false;
  EXPECT_EQ(ReadVar(4, &stored), big);
  EXPECT_TRUE(stored);
  EXPECT_EQ(ReadVar(37, &stored), Bytes{8});
  EXPECT_TRUE(stored);
}

// ---- Loading --------------------------------------------------------------------

TEST_F(NvTest, LoadTable) {
  const Bytes text = Text(sys_InstanceName());
  const Bytes other = Text("another software");
  const Rec v14{47, {0x01}};      // flags 0x02
  const Rec v19{242, {0x05}};     // flags 0x03
  const Rec v25{51, {1, 2, 3, 4}};
  struct Case {
    const char* what;
    Bytes image;
    bool want14, want19, want25;
  };
  const Case cases[] = {
      {"good", Image(43, text, {v14, v19, v25}), true, true, true},
      {"version 42", Image(42, text, {v14, v19, v25}), false, false, false},
      {"checksum off by one", Image(43, text, {v14, v19, v25}, 1), false, false, false},
      {"end marker with a size", Image(43, text, {v14, v19, v25}, 0, 1), false, false, false},
      {"5 bytes against 4", Image(43, text, {v14, v19, {51, {1, 2, 3, 4, 5}}}), true, true, false},
      {"unknown id", Image(43, text, {v14, {9999, {1, 2}}, v19, v25}), true, true, true},
      {"software changed", Image(43, other, {v14, v19, v25}), true, false, true},
      {"text beyond 30 characters", Image(43, [&] { Bytes t = text; t[30] = 'x'; return t; }(), {v14, v19, v25}),
       true, true, true},
  };
  for (const Case& c : cases) {
    WritePartition(c.image);
    nv_Load();
    bool s14 = false, s19 = false, s25 = false;
    const Bytes r14 = ReadVar(14, &s14);
    const Bytes r19 = ReadVar(19, &s19);
    const Bytes r25 = ReadVar(25, &s25);
    EXPECT_EQ(s14, c.want14) << c.what;
    EXPECT_EQ(s19, c.want19) << c.what;
    EXPECT_EQ(s25, c.want25) << c.what;
    EXPECT_EQ(r14, c.want14 ? v14.data : Bytes{0}) << c.what;
    EXPECT_EQ(r25, c.want25 ? v25.data : Bytes(4, 0)) << c.what;
  }
}

// An unknown record whose size runs past the end of the partition.
TEST_F(NvTest, RecordPassingThePartitionEndLoadsDefaults) {
  Bytes img = Image(43, Text(sys_InstanceName()), {{47, {0x01}}});
  ASSERT_GE(img.size(), 6u);
  img.erase(img.end() - 6, img.end());  // the end marker becomes a header claiming 65535 bytes
  Put32(img, 9999);
  Put16(img, 0xFFFF);
  WritePartition(img);
  nv_Load();
  bool stored = true;
  ReadVar(14, &stored);
  EXPECT_FALSE(stored);
}

// ---- Sessions ---------------------------------------------------------------------

TEST_F(NvTest, SessionsAndCommits) {
  const uint32_t v0 = VersionNow();
  // Nested: one commit, when the outer session closes.
  ASSERT_TRUE(nv_BeginUpdate());
  ASSERT_TRUE(nv_BeginUpdate());
  const uint8_t one = 1;
  nv_Write(14, &one, 1);
  nv_EndUpdate(nullptr);
  Settle();
  EXPECT_EQ(VersionNow(), v0) << "inner close commits nothing";
  nv_EndUpdate(nullptr);
  Settle();
  EXPECT_GT(VersionNow(), v0);
  const uint32_t v1 = VersionNow();

  // A session without change and without waiter: no commit.
  ASSERT_TRUE(nv_BeginUpdate());
  nv_EndUpdate(nullptr);
  Settle();
  EXPECT_EQ(VersionNow(), v1);

  // A waiter without change commits and is called once.
  uint32_t calls = 0;
  NvWaiter w{nullptr, &calls, Wake};
  ASSERT_TRUE(nv_BeginUpdate());
  nv_EndUpdate(&w);
  EXPECT_EQ(calls, 0u) << "called when durable, not at once";
  Settle();
  EXPECT_EQ(calls, 1u);
  EXPECT_GT(VersionNow(), v1);
}

// Changes made while a commit runs go into exactly one follow-up commit.
TEST_F(NvTest, ChangesDuringACommitGiveOneFollowUp) {
  uint32_t first = 0, second = 0;
  NvWaiter w1{nullptr, &first, Wake};
  NvWaiter w2{nullptr, &second, Wake};
  const uint32_t v0 = VersionNow();
  ASSERT_TRUE(nv_BeginUpdate());
  const uint8_t a = 1;
  nv_Write(14, &a, 1);
  nv_EndUpdate(&w1);  // commit 1 starts
  for (uint8_t b = 2; b < 6; b++) {
    ASSERT_TRUE(nv_BeginUpdate());
    nv_Write(15, &b, 1);
    nv_EndUpdate(b == 5 ? &w2 : nullptr);
  }
  EXPECT_EQ(first + second, 0u);
  Settle();
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 1u);
  // Two commits, each a new version number.
  EXPECT_EQ(VersionNow(), v0 + 2);
  nv_Load();
  EXPECT_EQ(ReadVar(15), Bytes{5});
}

TEST_F(NvTest, ResetsAndInvalidate) {
  Commit({{2, Bytes(32, 0xAA)}, {14, {1}}, {19, {2}}, {7, Bytes(8, 3)}});
  ASSERT_TRUE(nv_BeginUpdate());
  nv_ResetCodeplugDependent();
  nv_EndUpdate(nullptr);
  bool s = false;
  ReadVar(14, &s);
  EXPECT_FALSE(s);
  ReadVar(19, &s);
  EXPECT_FALSE(s);
  ReadVar(7, &s);
  EXPECT_TRUE(s) << "run-time flags start without 0x02";
  ASSERT_TRUE(nv_BeginUpdate());
  nv_ResetAll();
  nv_EndUpdate(nullptr);
  ReadVar(7, &s);
  EXPECT_FALSE(s);
  EXPECT_EQ(ReadVar(2, &s), Bytes(32, 0xAA));
  EXPECT_TRUE(s) << "0x04 survives";
  ASSERT_TRUE(nv_BeginUpdate());
  nv_Invalidate(2);
  nv_EndUpdate(nullptr);
  ReadVar(2, &s);
  EXPECT_FALSE(s);
  Settle();
  nv_Load();
  ReadVar(2, &s);
  EXPECT_FALSE(s) << "the invalidation was committed";
}

TEST_F(NvTest, MisuseStops) {
  struct Case {
    const char* what;
    void (*call)();
  };
  const Case cases[] = {
      {"read with a wrong size", [] { uint8_t b[4]; nv_Read(14, b, 2); }},
      {"read of index 107", [] { uint8_t b[4]; nv_Read(107, b, 1); }},
      {"write without a session", [] { uint8_t b[1] = {}; nv_Write(14, b, 1); }},
      {"invalidate without a session", [] { nv_Invalidate(3); }},
      {"end without a session", [] { nv_EndUpdate(nullptr); }},
      {"reset without a session", [] { nv_ResetAll(); }},
      {"write with a wrong size", [] { uint8_t b[4] = {}; (void)nv_BeginUpdate(); nv_Write(25, b, 3); }},  // last: leaves a session open
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_BOARD_RESET(c.call(), HAL_RESET_FATAL);
  }
}

// ---- Power cuts ---------------------------------------------------------------------


// Forgets the RAM state as a power loss does and starts on the flash as it is.
void NvRestart() {
  LbmRestartOnFlash();
  if (::testing::Test::HasFatalFailure()) return;
  nv_Load();
}

// Changes variable 25 and drops variable 14 in one commit.
void ChangeBoth() {
  static NvWaiter w;
  w = {nullptr, nullptr, Wake};
  const uint32_t before = g_woken;
  ASSERT_TRUE(nv_BeginUpdate());
  const uint8_t two[4] = {2, 2, 2, 2};
  nv_Write(25, two, 4);
  nv_Invalidate(14);
  nv_EndUpdate(&w);
  tk::RunUntil([before] { return g_woken > before; }, 60'000);
  tk::RunUntil([] { return fs_LbmTestBusy() == 0; }, 60'000);
}

// A cut at every flash operation of a commit (a torn program on every second
// run) leaves the old or the new image.
TEST_F(NvTest, PowerCutDuringACommitGivesOldOrNew) {
  Commit({{25, {1, 1, 1, 1}}, {14, {1}}});
  NorSnapshot* snap = board_NorSnapshot();
  const uint64_t first = board_NorOpCount();
  ChangeBoth();
  const uint64_t ops = board_NorOpCount() - first;
  ASSERT_GT(ops, 3u);
  for (uint64_t k = 0; k < 2 * (ops + 1); k++) {
    const uint64_t n = k / 2 + 1;
    const bool torn = (k & 1) != 0;
    board_NorRestore(snap);
    NvRestart();
    board_NorCutAt(n, torn, torn, static_cast<uint32_t>(n));
    ChangeBoth();
    const bool cut = board_NorIsCut();
    NvRestart();
    bool s14 = false, s25 = false;
    const Bytes r25 = ReadVar(25, &s25);
    ReadVar(14, &s14);
    const bool old_image = s25 && r25 == Bytes(4, 1) && s14;
    const bool new_image = s25 && r25 == Bytes(4, 2) && !s14;
    ASSERT_TRUE(old_image || new_image) << "cut at " << n << (torn ? " torn" : "");
    if (!cut) {
      EXPECT_TRUE(new_image) << n;
    }
  }
  board_NorSnapshotFree(snap);
}

}  // namespace

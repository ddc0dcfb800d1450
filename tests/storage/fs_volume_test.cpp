// Flash file system on the booted machine: the fresh volume, file sizes
// across the index levels, the change requests and their statuses, quotas,
// a volume left byte-identical by a failed request, power cuts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drivers/structured_log_test_hooks.h"
#include "platform/board/nor_flash.h"
#include "platform/testkit/testkit.h"
#include "storage/block_manager.h"
#include "storage/block_manager_test_hooks.h"
#include "storage/flash_fs.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/lbm_restart.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Done {
  uint32_t calls;
  uint32_t status;
  FsFile* file;
  uint32_t order;
};
uint32_t g_order;

void OnCreate(uint32_t status, FsFile* f, FsRequest*, void* arg) {
  auto* d = static_cast<Done*>(arg);
  d->calls++;
  d->status = status;
  d->file = f;
  d->order = ++g_order;
}
void OnDone(uint32_t status, FsRequest*, void* arg) {
  auto* d = static_cast<Done*>(arg);
  d->calls++;
  d->status = status;
  d->order = ++g_order;
}
void OnFlush(FsRequest*, void* arg) {
  auto* d = static_cast<Done*>(arg);
  d->calls++;
  d->order = ++g_order;
}

Bytes Pattern(uint32_t n, uint32_t seed) {
  Bytes b(n);
  for (uint32_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(i * 13 + (i >> 9) + seed);
  return b;
}

void WaitVolumeQuiet() {
  ASSERT_EQ(tk::RunUntil([] { return !fs_HasUnwrittenChanges() && fs_LbmTestBusy() == 0; }, 600'000),
            KERN_RUN_CONDITION);
}

void Wait(const Done& d) {
  ASSERT_EQ(tk::RunUntil([&d] { return d.calls != 0; }, 600'000), KERN_RUN_CONDITION);
}

uint32_t Create(const char* path, uint32_t reserve, FsFile** out = nullptr) {
  FsRequest r{};
  Done d{};
  r.path = path;
  r.reserve = reserve;
  r.create_done = OnCreate;
  r.arg = &d;
  EXPECT_EQ(fs_RequestCreate(&r), FS_OK);
  Wait(d);
  if (out != nullptr) {
    *out = d.file;
  } else if (d.file != nullptr) {
    fs_Close(&d.file);
  }
  return d.status;
}

uint32_t Write(FsFile* f, uint32_t offset, const Bytes& data) {
  FsRequest r{};
  Done d{};
  r.file = f;
  r.offset = offset;
  r.length = static_cast<uint32_t>(data.size());
  r.data = data.data();
  r.done = OnDone;
  r.arg = &d;
  EXPECT_EQ(fs_RequestWrite(&r), FS_OK);
  Wait(d);
  return d.status;
}

uint32_t Simple(uint32_t (*post)(FsRequest*), const char* path, const char* new_path = nullptr) {
  FsRequest r{};
  Done d{};
  r.path = path;
  r.new_path = new_path;
  r.done = OnDone;
  r.arg = &d;
  EXPECT_EQ(post(&r), FS_OK);
  Wait(d);
  return d.status;
}

Bytes ReadAll(const char* path) {
  FsFile* f = nullptr;
  if (fs_Open(&f, path) != FS_OK) return {};
  Bytes b(fs_GetSize(f));
  EXPECT_EQ(fs_Read(f, 0, static_cast<uint32_t>(b.size()), b.data()), FS_OK);
  fs_Close(&f);
  return b;
}

uint32_t FreeBlocks() {
  FsStats s{};
  EXPECT_EQ(fs_GetStats(&s), FS_OK);
  return s.free_blocks;
}

std::vector<std::string> Names(const char* prefix = nullptr) {
  std::vector<std::string> out;
  FsDirCursor c;
  EXPECT_EQ(fs_DirOpen(&c, prefix), FS_OK);
  FsDirEntry e;
  while (fs_DirNext(&c, &e)) out.emplace_back(e.name);
  fs_DirClose(&c);
  return out;
}

Bytes Partition() {
  Bytes all(FS_VOLUME_BLOCKS * FS_BLOCK_SIZE);
  LbmVersion* v = fs_LbmOpenPartition(FS_PARTITION);
  for (uint32_t b = 0; b < FS_VOLUME_BLOCKS; b++) {
    fs_LbmRead(v, static_cast<uint16_t>(b), 0, FS_BLOCK_SIZE, all.data() + b * FS_BLOCK_SIZE);
  }
  fs_LbmRelease(&v);
  return all;
}

class FsTest : public BootedTest {
 protected:
  void SetUp() override {
    log_SmlogTestHoldStart(true);  // no log files on the fresh volume
    BootedTest::SetUp();
    WaitVolumeQuiet();
  }
  void TearDown() override {
    log_SmlogTestHoldStart(false);
    BootedTest::TearDown();
  }
};

TEST_F(FsTest, FreshVolume) {
  FsStats s{};
  ASSERT_EQ(fs_GetStats(&s), FS_OK);
  EXPECT_EQ(s.files, 0u);
  EXPECT_EQ(s.total_blocks, 3177u);
  EXPECT_EQ(s.free_blocks, 3176u);
  const uint32_t limits[] = {2500, 8, 668};
  const char* prefixes[] = {"ru/", "err/", ""};
  ASSERT_EQ(fs_QuotaClassCount(), 3u);
  for (uint32_t c = 0; c < 3; c++) {
    EXPECT_STREQ(fs_QuotaClass(c).prefix, prefixes[c]);
    EXPECT_EQ(fs_QuotaClass(c).limit, limits[c]);
    EXPECT_EQ(fs_QuotaClass(c).used, 0u);
  }
  Bytes head(16);
  LbmVersion* v = fs_LbmOpenPartition(FS_PARTITION);
  fs_LbmRead(v, 0, 0, 16, head.data());
  uint8_t count[4];
  fs_LbmRead(v, 0, 16, 4, count);
  fs_LbmRelease(&v);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(head.data())), "ZADA_V4_VOL");
  EXPECT_EQ(Bytes(count, count + 4), (Bytes{0, 0, 0x0C, 0x69}));
  EXPECT_EQ(fs_Open(nullptr, "nothing"), FS_NOT_FOUND);
  EXPECT_BOARD_RESET(fs_QuotaClass(3), HAL_RESET_FATAL);
}

TEST_F(FsTest, SizesAcrossIndexLevels) {
  struct Case {
    uint32_t first;   // written first
    uint32_t second;  // then grown to
    uint32_t blocks;  // blocks of the final size
  };
  const Case cases[] = {
      {0, 1, 1},           {474, 474, 1},          {474, 475, 2},        {512, 513, 3},
      {121344, 121344, 238}, {121344, 121345, 240}, {131072, 131073, 260}, {1, 300000, 590},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    EXPECT_EQ(fs_BlocksOf(c.second), c.blocks);
    FsFile* f = nullptr;
    ASSERT_EQ(Create("data", 0, &f), FS_OK);
    const Bytes data = Pattern(c.second, c.second);
    ASSERT_EQ(Write(f, 0, Bytes(data.begin(), data.begin() + c.first)), FS_OK);
    ASSERT_EQ(Write(f, c.first, Bytes(data.begin() + c.first, data.end())), FS_OK);
    EXPECT_EQ(ReadAll("data"), data);
    EXPECT_EQ(FreeBlocks(), 3176u - c.blocks);
    EXPECT_EQ(fs_QuotaClass(2).used, c.blocks);
    // Creating it again empties it.
    ASSERT_EQ(Create("data", 0), FS_OK);
    EXPECT_EQ(ReadAll("data").size(), 0u);
    EXPECT_EQ(FreeBlocks(), 3175u);
    ASSERT_EQ(Simple(fs_RequestDelete, "data"), FS_OK);
    EXPECT_EQ(FreeBlocks(), 3176u);
    fs_Close(&f);
  }
}

TEST_F(FsTest, ReadsAtThePositionAndNotBeyondTheSize) {
  FsFile* f = nullptr;
  ASSERT_EQ(Create("p", 0, &f), FS_OK);
  const Bytes data = Pattern(600, 1);
  ASSERT_EQ(Write(f, 0, data), FS_OK);
  uint8_t a[300], b[300];
  fs_Seek(f, 0);
  ASSERT_EQ(fs_Read(f, FS_AT_POSITION, 300, a), FS_OK);
  ASSERT_EQ(fs_Read(f, FS_AT_POSITION, 300, b), FS_OK);
  EXPECT_TRUE(std::equal(a, a + 300, data.begin()));
  EXPECT_TRUE(std::equal(b, b + 300, data.begin() + 300));
  EXPECT_EQ(fs_Tell(f), 600u);
  EXPECT_BOARD_RESET(fs_Read(f, 599, 2, a), HAL_RESET_FATAL);
  fs_Close(&f);
}

TEST_F(FsTest, RequestTable) {
  // A reserve beyond "ru/": status 5, no entry, nothing changed.
  ASSERT_EQ(Create("keep", 100), FS_OK);
  WaitVolumeQuiet();
  const Bytes before = Partition();
  EXPECT_EQ(Create("ru/big", 2500 * 512), FS_NO_SPACE);
  EXPECT_FALSE(fs_Exists("ru/big"));
  EXPECT_EQ(fs_QuotaClass(0).used, 0u);
  WaitVolumeQuiet();
  EXPECT_TRUE(Partition() == before) << "volume byte-identical";

  EXPECT_EQ(Simple(fs_RequestDelete, "missing"), FS_NOT_FOUND);
  EXPECT_EQ(Simple(fs_RequestRename, "missing", "other"), FS_NOT_FOUND);

  // "err/" holds 8 blocks: with a 3-block file in it a 7-block one does not fit.
  ASSERT_EQ(Create("err/1", 600), FS_OK);
  EXPECT_EQ(fs_QuotaClass(1).used, 3u);
  ASSERT_EQ(Create("ru/file", 3000), FS_OK);
  EXPECT_EQ(fs_QuotaClass(0).used, 7u);
  EXPECT_EQ(Simple(fs_RequestRename, "ru/file", "err/2"), FS_NO_SPACE);
  EXPECT_TRUE(fs_Exists("ru/file"));
  EXPECT_FALSE(fs_Exists("err/2"));
  EXPECT_EQ(fs_QuotaClass(0).used, 7u);
  EXPECT_EQ(fs_QuotaClass(1).used, 3u);

  // A rename across classes moves the blocks; onto an existing name replaces it.
  ASSERT_EQ(Simple(fs_RequestRename, "ru/file", "keep"), FS_OK);
  EXPECT_EQ(fs_QuotaClass(0).used, 0u);
  EXPECT_EQ(fs_QuotaClass(2).used, 7u);
  EXPECT_EQ(ReadAll("keep").size(), 3000u);

  // Creating an existing file empties it and keeps its place.
  ASSERT_EQ(Create("z", 10), FS_OK);
  EXPECT_EQ(Names(), (std::vector<std::string>{"err/1", "keep", "z"}));
  ASSERT_EQ(Create("err/1", 0), FS_OK);
  EXPECT_EQ(Names(), (std::vector<std::string>{"err/1", "keep", "z"}));
  EXPECT_EQ(fs_QuotaClass(1).used, 1u);
  EXPECT_EQ(Names("err/"), (std::vector<std::string>{"err/1"}));
}

TEST_F(FsTest, FlushCompletesAfterEarlierRequests) {
  FsFile* f = nullptr;
  ASSERT_EQ(Create("f", 0, &f), FS_OK);
  const Bytes data = Pattern(5000, 3);
  FsRequest w{}, fl{};
  Done dw{}, df{};
  w.file = f;
  w.offset = 0;
  w.length = 5000;
  w.data = data.data();
  w.done = OnDone;
  w.arg = &dw;
  fl.flush_done = OnFlush;
  fl.arg = &df;
  ASSERT_EQ(fs_RequestWrite(&w), FS_OK);
  ASSERT_EQ(fs_RequestFlush(&fl), FS_OK);
  EXPECT_TRUE(fs_HasUnwrittenChanges());
  Wait(df);
  EXPECT_EQ(dw.calls, 1u);
  EXPECT_LT(dw.order, df.order);
  EXPECT_EQ(ReadAll("f"), data);
  fs_Close(&f);
}

TEST_F(FsTest, InvalidateThenRestartReformats) {
  ASSERT_EQ(Create("a", 0), FS_OK);
  FsRequest r{};
  Done d{};
  r.done = OnDone;
  r.arg = &d;
  ASSERT_EQ(fs_RequestInvalidate(&r), FS_OK);
  Wait(d);
  EXPECT_EQ(d.status, FS_OK);
  EXPECT_TRUE(fs_Exists("a")) << "until the restart";
  WaitVolumeQuiet();
  fs_Mount();
  EXPECT_FALSE(fs_Exists("a"));
  FsFile* f = nullptr;
  EXPECT_EQ(fs_Open(&f, "a"), FS_NOT_FOUND);
  fs_StartRequests();
  WaitVolumeQuiet();
  FsStats s{};
  ASSERT_EQ(fs_GetStats(&s), FS_OK);
  EXPECT_EQ(s.files, 0u);
  EXPECT_EQ(s.free_blocks, 3176u);
}


void Restart() {
  LbmRestartOnFlash();
  if (::testing::Test::HasFatalFailure()) return;
  fs_Mount();
  fs_StartRequests();
  WaitVolumeQuiet();
}

// A cut at every flash operation of a write leaves the file old or new.
TEST_F(FsTest, PowerCutDuringAWriteGivesOldOrNew) {
  FsFile* f = nullptr;
  const Bytes old_data = Pattern(1500, 1);
  const Bytes new_data = Pattern(2600, 2);
  ASSERT_EQ(Create("w", 0, &f), FS_OK);
  ASSERT_EQ(Write(f, 0, old_data), FS_OK);
  fs_Close(&f);
  WaitVolumeQuiet();
  NorSnapshot* snap = board_NorSnapshot();
  auto change = [&new_data] {
    FsFile* h = nullptr;
    if (fs_Open(&h, "w") != FS_OK) return;
    FsRequest r{};
    Done d{};
    r.file = h;
    r.offset = 0;
    r.length = static_cast<uint32_t>(new_data.size());
    r.data = new_data.data();
    r.done = OnDone;
    r.arg = &d;
    EXPECT_EQ(fs_RequestWrite(&r), FS_OK);
    tk::RunUntil([&d] { return d.calls != 0 || board_NorIsCut(); }, 60'000);
    tk::RunUntil([] { return fs_LbmTestBusy() == 0; }, 60'000);
    fs_Close(&h);
  };
  const uint64_t first = board_NorOpCount();
  change();
  const uint64_t ops = board_NorOpCount() - first;
  ASSERT_GT(ops, 5u);
  for (uint64_t n = 1; n <= ops + 1; n++) {
    board_NorRestore(snap);
    Restart();
    board_NorCutAt(n, (n & 1) != 0, false, static_cast<uint32_t>(n));
    change();
    const bool cut = board_NorIsCut();
    Restart();
    const Bytes now = ReadAll("w");
    ASSERT_TRUE(now == old_data || now == new_data) << "cut at " << n << " size " << now.size();
    if (!cut) {
      EXPECT_EQ(now, new_data);
    }
    EXPECT_EQ(FreeBlocks(), 3176u - fs_BlocksOf(static_cast<uint32_t>(now.size()))) << n;
  }
  board_NorSnapshotFree(snap);
}

// ---- Damaged volumes -------------------------------------------------------------------

// Changes bytes of partition 6 behind the file system's back (it is idle).
void Poke(uint16_t block, uint16_t offset, const Bytes& bytes) {
  static LbmVersion* v;
  static LbmBlockRef* ref;
  static bool committed;
  static LbmRequest r;
  v = nullptr;
  ref = nullptr;
  committed = false;
  r = {nullptr, nullptr, FS_PARTITION, [](LbmRequest*, uint32_t, LbmVersion* granted) { v = granted; }};
  fs_LbmRequestVersion(&r);
  ASSERT_EQ(tk::RunUntil([] { return v != nullptr; }, 10'000), KERN_RUN_CONDITION);
  fs_LbmGetBlockForWrite(v, block, nullptr, [](uint32_t, LbmBlockRef* got, void*) { ref = got; });
  ASSERT_EQ(tk::RunUntil([] { return ref != nullptr; }, 10'000), KERN_RUN_CONDITION);
  fs_LbmBlockWrite(ref, offset, static_cast<uint16_t>(bytes.size()), bytes.data());
  fs_LbmReleaseBlock(&ref);
  fs_LbmCommitVersion(v, [](void*) { committed = true; }, nullptr);
  ASSERT_EQ(tk::RunUntil([] { return committed; }, 60'000), KERN_RUN_CONDITION);
  fs_LbmRelease(&v);
}

Bytes Be16(uint32_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

uint16_t PeekU16(uint16_t block, uint16_t offset) {
  uint8_t b[2];
  LbmVersion* v = fs_LbmOpenPartition(FS_PARTITION);
  fs_LbmRead(v, block, offset, 2, b);
  fs_LbmRelease(&v);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

// One bad byte of the volume stopped every start in the mount clean-up or the
// quota recount. Each damage below makes the volume inconsistent: it is
// logged and formatted at the start, and the file system works afterwards.
TEST_F(FsTest, DamagedVolumeIsFormattedNotFatalAtEveryStart) {
  struct Case {
    const char* fault;
    void (*damage)(uint16_t entry_a);  // entry_a: the entry block of file "a"
  };
  const Case cases[] = {
      {"free list size beyond the index (CacheLoad)", [](uint16_t) { Poke(0, 34, {0x7F, 0xFF, 0xFE, 0x00}); }},
      {"free list index block outside the volume (CacheLoad)", [](uint16_t) { Poke(0, 38, {0xFF, 0xFF}); }},
      {"free block outside the volume (MarkFree)",
       [](uint16_t) { Poke(PeekU16(0, 38), 0, {0x0F, 0xFF}); }},
      {"file size beyond the index (Detach in the quota recount)",
       [](uint16_t a) { Poke(a, 34, {0x7F, 0xFF, 0xFF, 0xF0}); }},
      {"file block also on the free list", [](uint16_t a) { Poke(a, 38, Be16(PeekU16(0, 38))); }},
      {"chain looping back", [](uint16_t a) { Poke(PeekU16(a, 32), 32, Be16(a)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_EQ(Create("a", 5000), FS_OK);
    ASSERT_EQ(Create("b", 100), FS_OK);
    WaitVolumeQuiet();
    const uint16_t a = PeekU16(0, 32);
    c.damage(a);
    tk::ClearLogs();
    Restart();
    EXPECT_TRUE(tk::Logged(FS_LOG_VOLUME_DAMAGED));
    FsStats st{};
    ASSERT_EQ(fs_GetStats(&st), FS_OK);
    EXPECT_EQ(st.files, 0u);
    EXPECT_EQ(st.free_blocks, 3176u);
    ASSERT_EQ(Create("c", 1000), FS_OK);
    EXPECT_EQ(ReadAll("c").size(), 1000u);
    ASSERT_EQ(Simple(fs_RequestDelete, "c"), FS_OK);
  }
}

// A read that meets an index slot outside the volume stopped the system; it
// is refused.
TEST_F(FsTest, CorruptFileReadIsRefusedNotFatal) {
  FsFile* f = nullptr;
  ASSERT_EQ(Create("a", 5000, &f), FS_OK);
  WaitVolumeQuiet();
  Poke(static_cast<uint16_t>(f->entry), 38 + 2 * 3, {0xFF, 0xFF});
  tk::ClearLogs();
  Bytes b(5000);
  EXPECT_EQ(fs_Read(f, 0, 5000, b.data()), FS_NOT_FOUND);
  EXPECT_TRUE(tk::Logged(FS_LOG_FILE_DAMAGED));
  EXPECT_EQ(fs_Read(f, 0, 1536, b.data()), FS_OK) << "the blocks before the damage";
  fs_Close(&f);
}

// With 238 free blocks the free list sits at exactly 237 data slots with its
// index-pending flag set: the slots have moved into the first index block.
// The mount clean-up read them from the volume block instead, marked the
// list's own index block unwritten, and the next allocation stopped.
TEST_F(FsTest, FreeListAtTheLevelBoundarySurvivesTheMountCleanUp) {
  ASSERT_EQ(Create("ru/big", 2488 * 512 + 1), FS_OK);  // 2500 blocks
  ASSERT_EQ(Create("big", 434 * 512 + 1), FS_OK);      // 438 blocks
  ASSERT_EQ(FreeBlocks(), 238u);
  WaitVolumeQuiet();
  tk::ClearLogs();
  Restart();
  EXPECT_FALSE(tk::Logged(FS_LOG_VOLUME_DAMAGED));
  EXPECT_EQ(FreeBlocks(), 238u);
  ASSERT_EQ(Create("c", 1000), FS_OK);
  EXPECT_EQ(FreeBlocks(), 235u);
  ASSERT_EQ(Simple(fs_RequestDelete, "big"), FS_OK);
  EXPECT_EQ(FreeBlocks(), 673u);
  EXPECT_EQ(ReadAll("ru/big").size(), 2488u * 512 + 1);
}

}  // namespace

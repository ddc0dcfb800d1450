// Over-the-air file operations on the booted radio's volume with the real
// FILESYSTEM task: the blocking forms, the asynchronous delete and rename,
// and the commit of a received file, with failures injected through the
// file system's fault hooks.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/heap.h"
#include "core/task.h"
#include "otap/otap_file_ops.h"
#include "otap/otap_files.h"
#include "platform/testkit/testkit.h"
#include "storage/flash_fs.h"
#include "storage/flash_fs_test_hooks.h"
#include "tests/core/boot_fixture.h"
#include "tests/otap/fs_write_kit.h"
#include "tools/otap_file/otap_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::optional<Bytes> ReadFile(const char* path) {
  FsFile* f = nullptr;
  if (fs_Open(&f, path) != FS_OK) return std::nullopt;
  Bytes b(fs_GetSize(f));
  if (!b.empty()) {
    EXPECT_EQ(fs_Read(f, 0, static_cast<uint32_t>(b.size()), b.data()), FS_OK);
  }
  fs_Close(&f);
  return b;
}

constexpr uint32_t kSufi = 0x00C0FFEE;
constexpr const char* kReceived = "ru/t/00C0FFEE.dat";
constexpr const char* kCommitted = "ru/c/00C0FFEE.dat";
const std::vector<kr_otap_file::Field> kFields = {{0x01, {0xAB, 0xCD}}};

Bytes Payload(size_t n) {
  Bytes p(n);
  for (size_t i = 0; i < n; i++) p[i] = static_cast<uint8_t>(0x30 + i);
  return p;
}

// What a commit with keep length 7 must leave: the header with payload
// length 7 and payload CRC 0 (header CRC recomputed), then 7 bytes.
Bytes ExpectedCommitted(const Bytes& payload) {
  Bytes want = kr_otap_file::Wrap(kSufi, 0, kFields, Bytes(payload.begin(), payload.begin() + 7));
  for (int i = 10; i < 14; i++) want[i] = 0;
  want[16] = want[17] = 0;
  const uint16_t crc = kr_otap_file::Crc16Gsm(want.data(), want.size() - 7);
  want[16] = static_cast<uint8_t>(crc >> 8);
  want[17] = static_cast<uint8_t>(crc);
  return want;
}

struct CommitRecord {
  uint32_t calls;
  bool ok;
  uint32_t task;
};
CommitRecord g_done;
void OnCommitted(bool ok) {
  g_done.calls++;
  g_done.ok = ok;
  g_done.task = sys_CurrentContextId();
}

class OtapFileOpsTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_done = {};
  }
  // Starts a commit on FS_CLIENT and runs until it is idle again.
  bool Commit(uint32_t sufi) {
    bool started = false;
    RunOnTask(TASK_FS_CLIENT, [&started, sufi] { started = otap_CommitReceivedFile(sufi, 7, OnCommitted); });
    EXPECT_EQ(tk::RunUntil([] { return otap_CommitSufi() == OTAP_NO_SUFI; }, 60'000), KERN_RUN_CONDITION);
    tk::RunFor(50);
    return started;
  }
};

TEST_F(OtapFileOpsTest, BlockingOpenCreateWriteDelete) {
  otap_test::WriteFile("ru/u/entity", {1, 2, 3});
  RunOnTask(TASK_FS_CLIENT, [] {
    // An existing file opens without a create request (an armed create
    // failure would show one).
    fs_TestFailNext(FS_KIND_CREATE, FS_NO_SPACE);
    FsFile* f = nullptr;
    EXPECT_EQ(otap_FileOpenOrCreateSync(&f, "ru/u/entity"), FS_OK);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fs_GetSize(f), 3u);
    fs_Close(&f);
    // A missing file gets the create's status: the armed failure, then a new file.
    EXPECT_EQ(otap_FileOpenOrCreateSync(&f, "ru/u/record"), FS_NO_SPACE);
    EXPECT_EQ(f, nullptr);
    fs_TestFailNext(FS_KIND_CREATE, FS_NOT_MOUNTED);
    EXPECT_EQ(otap_FileOpenOrCreateSync(&f, "ru/u/record"), FS_NOT_MOUNTED);
    EXPECT_EQ(f, nullptr);
    ASSERT_EQ(otap_FileOpenOrCreateSync(&f, "ru/u/record"), FS_OK);
    ASSERT_NE(f, nullptr);
    const uint8_t data[5] = {9, 8, 7, 6, 5};
    EXPECT_EQ(otap_FileWriteSync(f, data, 3), FS_OK);
    EXPECT_EQ(otap_FileWriteSync(f, data + 3, 2), FS_OK);  // at the advanced position
    EXPECT_EQ(fs_Tell(f), 5u);
    fs_TestFailNext(FS_KIND_WRITE, FS_NO_SPACE);
    EXPECT_EQ(otap_FileWriteSync(f, data, 1), FS_NO_SPACE);
    fs_Close(&f);
    EXPECT_EQ(otap_FileDeleteSync("ru/u/entity"), FS_OK);
    EXPECT_EQ(otap_FileDeleteSync("ru/u/entity"), FS_NOT_FOUND);
  });
  EXPECT_EQ(ReadFile("ru/u/record"), (Bytes{9, 8, 7, 6, 5}));  // the failed write left nothing
  EXPECT_FALSE(fs_Exists("ru/u/entity"));
}

TEST_F(OtapFileOpsTest, BlockingCallOnTheFileSystemTaskIsFatal) {
  EXPECT_FATAL(RunOnTask(TASK_FILESYSTEM, [] { otap_FileDeleteSync("ru/u/entity"); }), TASK_FILESYSTEM, 0);
}

struct AsyncRecord {
  uint32_t calls;
  uint32_t status;
  uint32_t context;
  uint32_t task;
};
AsyncRecord g_renamed;
void OnRenamed(uint32_t status, uint32_t context) {
  g_renamed = {g_renamed.calls + 1, status, context, sys_CurrentContextId()};
}

TEST_F(OtapFileOpsTest, AsyncDeleteAndRenameCompleteOnFsClient) {
  otap_test::WriteFile("ru/t/00000001.prt", {1, 2});
  otap_test::WriteFile("ru/t/00000002.map", {3});
  g_renamed = {};
  const uint32_t live = sys_HeapLiveBlocks();
  RunOnTask(TASK_FS_CLIENT, [] {
    otap_FileDeleteAsync("ru/t/00000002.map");
    otap_FileRenameAsync("ru/t/00000001.prt", "ru/t/00000001.dat", OnRenamed, 77);
  });
  ASSERT_EQ(tk::RunUntil([] { return g_renamed.calls != 0; }, 60'000), KERN_RUN_CONDITION);
  tk::RunFor(50);
  EXPECT_EQ(g_renamed.calls, 1u);
  EXPECT_EQ(g_renamed.status, FS_OK);
  EXPECT_EQ(g_renamed.context, 77u);
  EXPECT_EQ(g_renamed.task, TASK_FS_CLIENT);
  EXPECT_FALSE(fs_Exists("ru/t/00000002.map"));
  EXPECT_FALSE(fs_Exists("ru/t/00000001.prt"));
  EXPECT_EQ(ReadFile("ru/t/00000001.dat"), (Bytes{1, 2}));
  EXPECT_EQ(sys_HeapLiveBlocks(), live);  // both blocks freed

  // A rename that cannot be posted still reports later, on FS_CLIENT.
  g_renamed = {};
  RunOnTask(TASK_FS_CLIENT, [] {
    fs_TestFailNext(FS_KIND_RENAME, FS_NOT_MOUNTED);
    otap_FileRenameAsync("ru/t/00000001.dat", "ru/t/00000003.dat", OnRenamed, 5);
    EXPECT_EQ(g_renamed.calls, 0u);
  });
  ASSERT_EQ(tk::RunUntil([] { return g_renamed.calls != 0; }, 1'000), KERN_RUN_CONDITION);
  EXPECT_EQ(g_renamed.status, FS_NOT_MOUNTED);
  EXPECT_EQ(g_renamed.task, TASK_FS_CLIENT);
  EXPECT_TRUE(fs_Exists("ru/t/00000001.dat"));
  EXPECT_EQ(sys_HeapLiveBlocks(), live);
}

TEST_F(OtapFileOpsTest, CommitKeepsHeaderAndMethodRecord) {
  const Bytes payload = Payload(100);
  otap_test::WriteFile(kReceived, kr_otap_file::Wrap(kSufi, 0, kFields, payload));
  const uint32_t live = sys_HeapLiveBlocks();
  EXPECT_TRUE(Commit(kSufi));
  EXPECT_EQ(g_done.calls, 1u);
  EXPECT_TRUE(g_done.ok);
  EXPECT_EQ(g_done.task, TASK_FS_CLIENT);
  EXPECT_EQ(ReadFile(kCommitted), ExpectedCommitted(payload));
  EXPECT_FALSE(fs_Exists(kReceived));
  EXPECT_EQ(sys_HeapLiveBlocks(), live);

  // Already committed: success again, and neither file is touched (every
  // change would fail).
  g_done = {};
  for (uint32_t kind : {FS_KIND_CREATE, FS_KIND_WRITE, FS_KIND_DELETE}) fs_TestFailNext(kind, FS_NO_SPACE);
  EXPECT_TRUE(Commit(kSufi));
  EXPECT_EQ(g_done.calls, 1u);
  EXPECT_TRUE(g_done.ok);
  EXPECT_EQ(ReadFile(kCommitted), ExpectedCommitted(payload));

  // Neither file: refused, done(false) already called.
  g_done = {};
  EXPECT_FALSE(Commit(0x1234));
  EXPECT_EQ(g_done.calls, 1u);
  EXPECT_FALSE(g_done.ok);
}

TEST_F(OtapFileOpsTest, CommitFailuresKeepTheReceivedFile) {
  const Bytes file = kr_otap_file::Wrap(kSufi, 0, kFields, Payload(100));
  const struct {
    const char* what;
    uint32_t kind;
    uint32_t status;
    bool started;
  } cases[] = {
      {"create fails", FS_KIND_CREATE, FS_NO_SPACE, true},
      {"create refused", FS_KIND_CREATE, FS_NOT_MOUNTED, false},
      {"write fails", FS_KIND_WRITE, FS_NO_SPACE, true},
      {"write refused", FS_KIND_WRITE, FS_NOT_MOUNTED, true},
      {"delete fails", FS_KIND_DELETE, FS_NO_SPACE, true},
      {"delete refused", FS_KIND_DELETE, FS_NOT_MOUNTED, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    otap_test::WriteFile(kReceived, file);
    g_done = {};
    fs_TestFailNext(c.kind, c.status);
    EXPECT_EQ(Commit(kSufi), c.started);
    EXPECT_EQ(g_done.calls, 1u);
    EXPECT_FALSE(g_done.ok);
    EXPECT_EQ(ReadFile(kReceived), file);
    fs_TestHooksReset();
  }
  // A short payload (fewer than 7 bytes) and a bad header are refused at once.
  for (const Bytes& bad : {kr_otap_file::Wrap(kSufi, 0, {}, Payload(6)), Bytes(17, 0)}) {
    otap_test::WriteFile(kReceived, bad);
    g_done = {};
    EXPECT_FALSE(Commit(kSufi));
    EXPECT_EQ(g_done.calls, 1u);
    EXPECT_FALSE(g_done.ok);
    EXPECT_EQ(ReadFile(kReceived), bad);
  }
}

uint32_t g_second_started;
TEST_F(OtapFileOpsTest, SecondCommitWhileOneRunsIsRefused) {
  otap_test::WriteFile(kReceived, kr_otap_file::Wrap(kSufi, 0, kFields, Payload(100)));
  otap_test::WriteFile("ru/t/00000002.dat", kr_otap_file::Wrap(2, 0, {}, Payload(10)));
  g_second_started = 2;
  RunOnTask(TASK_FS_CLIENT, [] {
    ASSERT_TRUE(otap_CommitReceivedFile(kSufi, 7, OnCommitted));
    EXPECT_EQ(otap_CommitSufi(), kSufi);
    g_second_started = otap_CommitReceivedFile(2, 7, OnCommitted) ? 1 : 0;
  });
  ASSERT_EQ(tk::RunUntil([] { return g_done.calls != 0; }, 60'000), KERN_RUN_CONDITION);
  tk::RunFor(100);
  EXPECT_EQ(g_second_started, 0u);
  EXPECT_EQ(g_done.calls, 1u);
  EXPECT_TRUE(g_done.ok);
  EXPECT_TRUE(fs_Exists(kCommitted));
  EXPECT_TRUE(fs_Exists("ru/t/00000002.dat"));
  EXPECT_FALSE(fs_Exists("ru/c/00000002.dat"));
}

}  // namespace

// File-system console commands on the booted machine: the report, erase on
// the next start, ls, cat (text and hexadecimal, paced), rm, alloc, refused
// commands, and a print whose file is deleted under it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/heap.h"
#include "drivers/structured_log_test_hooks.h"
#include "platform/testkit/testkit.h"
#include "storage/block_manager_test_hooks.h"
#include "storage/flash_fs.h"
#include "storage/fs_console.h"
#include "storage/fs_console_test_hooks.h"
#include "tests/core/boot_fixture.h"

namespace {

struct Seen {
  uint32_t id;
  std::string text;
  bool final;
  uint64_t ms;
};
std::vector<Seen> g_replies;

void Capture(ConsoleReplyMessage* m) {
  g_replies.push_back({m->body.command_id, cctm_TextGet(&m->body.value), m->body.final != 0,
                       kern_Now() / KERN_COUNTS_PER_MS});
  sys_Free(m);
}

void WaitQuiet() {
  ASSERT_EQ(tk::RunUntil([] { return !fs_HasUnwrittenChanges() && fs_LbmTestBusy() == 0; }, 600'000),
            KERN_RUN_CONDITION);
}

struct Answer {
  std::string text;  // the returned text ("<null>" when none)
  uint8_t done;
  uint32_t status;
};

Answer File(const char* word, const char* a1 = nullptr, const char* a2 = nullptr) {
  Answer a{};
  char* t = fs_ConsoleFile(word, a1, a2, &a.done, &a.status);
  a.text = t == nullptr ? "<null>" : t;
  if (t != nullptr) sys_Free(t);
  return a;
}

void WaitReplies(size_t n) {
  ASSERT_EQ(tk::RunUntil([n] { return g_replies.size() >= n; }, 60'000), KERN_RUN_CONDITION);
}

// Writes a file through the requests, content given.
void MakeFile(const char* name, const std::string& content) {
  struct Ctx {
    bool created;
    FsFile* file;
    bool written;
  } ctx{};
  FsRequest c{};
  c.path = name;
  c.arg = &ctx;
  c.create_done = [](uint32_t, FsFile* f, FsRequest*, void* arg) {
    static_cast<Ctx*>(arg)->file = f;
    static_cast<Ctx*>(arg)->created = true;
  };
  ASSERT_EQ(fs_RequestCreate(&c), FS_OK);
  ASSERT_EQ(tk::RunUntil([&ctx] { return ctx.created; }, 60'000), KERN_RUN_CONDITION);
  FsRequest w{};
  w.file = ctx.file;
  w.offset = 0;
  w.length = static_cast<uint32_t>(content.size());
  w.data = content.data();
  w.arg = &ctx;
  w.done = [](uint32_t, FsRequest*, void* arg) { static_cast<Ctx*>(arg)->written = true; };
  ASSERT_EQ(fs_RequestWrite(&w), FS_OK);
  ASSERT_EQ(tk::RunUntil([&ctx] { return ctx.written; }, 60'000), KERN_RUN_CONDITION);
  fs_Close(&ctx.file);
}

class FsConsoleTest : public BootedTest {
 protected:
  void SetUp() override {
    log_SmlogTestHoldStart(true);  // no log files on the fresh volume
    BootedTest::SetUp();
    g_replies.clear();
    fs_ConsoleTestCapture(Capture);
    WaitQuiet();
  }
  void TearDown() override {
    fs_ConsoleTestCapture(nullptr);
    log_SmlogTestHoldStart(false);
    BootedTest::TearDown();
  }
};

TEST_F(FsConsoleTest, ReportOnAFreshVolume) {
  uint8_t done = 0;
  uint32_t status = 9;
  char* t = fs_ConsoleInfo(nullptr, &done, &status);
  ASSERT_NE(t, nullptr);
  const std::string want =
      "[RazUR V4]  3176/ 3177 blks free (blk= 512 bytes)    0 files\r\n"
      "Quota information:\r\n"
      "  (prefix)     (used)    (limit) (  % use)\r\n"
      "       ru/ :        0 /     2500 (  0.00%)\r\n"
      "      err/ :        0 /        8 (  0.00%)\r\n"
      "         * :        0 /      668 (  0.00%)\r\n"
      "     TOTAL :        0 /     3176 (  0.00%)\r\n";
  EXPECT_EQ(std::string(t), want);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(status, 0u);
  sys_Free(t);
  EXPECT_EQ(fs_ConsoleInfo("other", &done, &status), nullptr);
  EXPECT_EQ(status, FS_CONSOLE_REFUSED);

  t = fs_ConsoleInfo("eraseOnMount", &done, &status);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(done, 0);
  WaitReplies(1);
  EXPECT_EQ(g_replies[0].id, FS_CONSOLE_INFO_REPLY);
  EXPECT_EQ(g_replies[0].text, "will erase on reboot");
}

TEST_F(FsConsoleTest, CatInChunksFiftyMillisecondsApart) {
  std::string content;
  for (int i = 0; i < 100; i++) content += static_cast<char>('a' + i % 26);
  MakeFile("notes", content);
  const Answer a = File("cat", "notes", "t");
  EXPECT_EQ(a.done, 0);
  WaitReplies(2);
  ASSERT_EQ(g_replies.size(), 2u);
  EXPECT_EQ(g_replies[0].text, content.substr(0, 80));
  EXPECT_FALSE(g_replies[0].final) << "more to come";
  EXPECT_EQ(g_replies[1].text, content.substr(80));
  EXPECT_TRUE(g_replies[1].final);
  EXPECT_GE(g_replies[1].ms - g_replies[0].ms, 50u);

  // Hexadecimal: 40 bytes per reply, two upper-case digits each.
  g_replies.clear();
  MakeFile("bin", std::string("\x01\xAB\x7F", 3));
  EXPECT_EQ(File("cat", "bin", "b").done, 0);
  WaitReplies(1);
  EXPECT_EQ(g_replies[0].text, "01AB7F");
  EXPECT_TRUE(g_replies[0].final);
  EXPECT_EQ(File("cat", "missing").text, "Error: file not found");
}

TEST_F(FsConsoleTest, FileCommandTable) {
  MakeFile("ru/a", "12345");
  MakeFile("b", "x");
  struct Case {
    const char* word;
    const char* a1;
    const char* a2;
    const char* returned;  // "<null>": answered by a reply
    uint32_t status;
    const char* reply;     // null: none
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr,
       "File related commands: ls <prefix>, cat <filename> <mode - b for binary>, rm <filename>, alloc <filename> "
       "<size in bytes>",
       0, nullptr},
      {"frob", "x", nullptr, "<null>", 3, nullptr},
      {"rm", nullptr, nullptr, "<null>", 3, nullptr},
      {"alloc", "x", "abc", "error parsing command", 0, nullptr},
      {"alloc", "x", "-1", "error parsing command", 0, nullptr},
      {"alloc", "x", nullptr, "<null>", 3, nullptr},
      {"ls", "ru/", nullptr, "<null>", 0, "       5 ru/a\r\n"},
      {"ls", "", nullptr, "<null>", 0, "       5 ru/a\r\n       1 b\r\n"},
      {"alloc", "c", "1000", "<null>", 0, "File allocated"},
      {"alloc", "err/c", "5000", "<null>", 0, "Allocation failed"},
      {"rm", "b", nullptr, "<null>", 0, "File deleted"},
      {"rm", "b", nullptr, "<null>", 0, "Delete failed"},
      {"ls", "", nullptr, "<null>", 0, "       5 ru/a\r\n    1000 c\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word == nullptr ? "(none)" : c.word) + " " + (c.a1 == nullptr ? "" : c.a1));
    g_replies.clear();
    const Answer a = File(c.word, c.a1, c.a2);
    EXPECT_EQ(a.text, c.returned);
    EXPECT_EQ(a.status, c.status);
    if (c.reply != nullptr) {
      EXPECT_EQ(a.done, 0);
      WaitReplies(1);
      EXPECT_EQ(g_replies[0].id, FS_CONSOLE_FILE_REPLY);
      EXPECT_EQ(g_replies[0].text, c.reply);
      EXPECT_TRUE(g_replies[0].final);
    }
    WaitQuiet();
  }
}

// A second listing, print or allocation while one is pending is refused, and
// the pending one completes (it used to stop the system).
TEST_F(FsConsoleTest, SecondPendingCommandIsRefused) {
  MakeFile("long", std::string(300, 'q'));
  EXPECT_EQ(File("cat", "long").done, 0);
  EXPECT_EQ(File("ls", "").status, FS_CONSOLE_REFUSED);
  EXPECT_EQ(File("alloc", "y", "5").status, FS_CONSOLE_REFUSED);
  EXPECT_EQ(File("cat", "long").status, FS_CONSOLE_REFUSED);
  ASSERT_EQ(tk::RunUntil([] { return !g_replies.empty() && g_replies.back().final; }, 60'000), KERN_RUN_CONDITION);
  std::string all;
  for (const Seen& s : g_replies) all += s.text;
  EXPECT_EQ(all, std::string(300, 'q'));
  EXPECT_EQ(File("ls", "lo").status, 0u) << "the slot is free again";
  WaitReplies(g_replies.size() + 1);
}

// "cat" of a file deleted between two chunks ends the print instead of
// reading a freed entry.
TEST_F(FsConsoleTest, CatOfAFileDeletedUnderIt) {
  MakeFile("gone", std::string(200, 'g'));
  EXPECT_EQ(File("cat", "gone").done, 0);
  WaitReplies(1);
  EXPECT_FALSE(g_replies[0].final);
  EXPECT_EQ(File("rm", "gone").done, 0);
  ASSERT_EQ(tk::RunUntil([] { return g_replies.size() >= 3; }, 60'000), KERN_RUN_CONDITION);
  // The deletion's answer and the print's end (empty, final), in either order.
  bool ended = false;
  for (size_t i = 1; i < g_replies.size(); i++) ended = ended || (g_replies[i].final && g_replies[i].text.empty());
  EXPECT_TRUE(ended);
  tk::RunFor(200);
  EXPECT_EQ(g_replies.size(), 3u) << "no chunk after the end";
}

}  // namespace

// Fault log: the store in flash region 4, its RAM ring, boot counting, power
// cuts, and the JSON print.
#include <cstring>
#include <string>
#include <vector>

#include "core/client_data.h"
#include "core/fault_log.h"
#include "core/identity.h"
#include "platform/board/nor_flash.h"
#include "tests/core/storage_fixture.h"

namespace {

using storage_test::PumpDatabase;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRegion = 0x8000;  // region 4 in the device
constexpr uint32_t kRegionSize = 0x8000;
constexpr uint32_t kBlock = 0x2000;

void Be32(Bytes& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}
void Be64(Bytes& v, uint64_t x) {
  Be32(v, static_cast<uint32_t>(x >> 32));
  Be32(v, static_cast<uint32_t>(x));
}

Bytes Rec(uint8_t tag, const Bytes& body) {
  Bytes v{tag, static_cast<uint8_t>(2 + body.size())};
  v.insert(v.end(), body.begin(), body.end());
  return v;
}
Bytes Header() {
  Bytes b{0, 0};
  Be32(b, LOG_HEADER_MAGIC);
  return Rec(1, b);
}
Bytes Ident(const std::string& text, uint16_t counter) {
  Bytes b{0, 0, static_cast<uint8_t>(counter >> 8), static_cast<uint8_t>(counter)};
  b.insert(b.end(), text.begin(), text.end());
  return Rec(2, b);
}
Bytes Text(const std::string& text) {
  Bytes b{0, 0};
  b.insert(b.end(), text.begin(), text.end());
  return Rec(4, b);
}

// Writes records into region 4 from offset 0, keeping a head inside a block.
uint32_t Layout(const std::vector<Bytes>& recs, uint32_t pos = 0) {
  for (const Bytes& r : recs) {
    if (kBlock - pos % kBlock < 2) pos += kBlock - pos % kBlock;
    board_NorPoke(kRegion + pos, r.data(), static_cast<uint32_t>(r.size()));
    pos += static_cast<uint32_t>(r.size());
  }
  return pos;
}

Bytes Flash(uint32_t offset, uint32_t n) {
  Bytes v(n);
  board_NorPeek(kRegion + offset, v.data(), n);
  return v;
}

void Log(const std::string& text) { log_Text(text.c_str()); }

std::string PrintAll() {
  std::vector<char> buf(16384);
  uint32_t cursor = 0;
  EXPECT_EQ(log_PrintJson(buf.data(), static_cast<uint32_t>(buf.size()), &cursor), 1);
  return buf.data();
}

const char kFresh[] = "[{\"tag\":2,\"boots\":1,\"FWVERSION\":\"VIZ4F_A00_Unknown\"}]\n";

class FaultLogTest : public storage_test::StorageTest {
 protected:
  void SetUp() override {
    storage_test::StorageTest::SetUp();
    sys_IdentityDefaults();
    Boot(true);
  }

  // One start of the parts the log needs: a power-up lays the client data
  // out anew; otherwise the surviving block and the flash contents stay.
  void Boot(bool power_up) {
    if (booted_) {
      log_Detach();
      kern_Init(KERN_CLOCK_VIRTUAL);
      board_FlashKeepContents(true);
      board_Init();
      board_WatchdogEnable(false);
      const TaskRow* row = sys_TaskRowGet(TASK_DATABASE);
      sys_TaskFrameworkInit();
      sys_MsgQueueInit(sys_TaskQueue(TASK_DATABASE), row->ring, row->ring_units, row->times[0], row->times[1],
                       row->times[2]);
      sys_ClockInit();
      sys_FlashInit();
    }
    booted_ = true;
    sys_ClientDataRegister(power_up ? 0 : 1);
    uint32_t size = 0;
    uint32_t zeroed = 0;
    mirror_ = static_cast<uint8_t*>(sys_ClientDataFind(SYS_EVENT_JOURNAL, &size, &zeroed));
    kern_Start();
    log_Start(mirror_, size, zeroed);
    PumpDatabase();
  }

  uint32_t MirrorWord(uint32_t at) const {
    return static_cast<uint32_t>(mirror_[at] << 24 | mirror_[at + 1] << 16 | mirror_[at + 2] << 8 | mirror_[at + 3]);
  }

  uint8_t* mirror_ = nullptr;
  bool booted_ = false;
};

TEST_F(FaultLogTest, ErasedRegionIsFormattedAndBootsCountPerStart) {
  EXPECT_EQ(PrintAll(), kFresh);
  EXPECT_EQ(Flash(0, 8), Header());
  EXPECT_EQ(MirrorWord(16), 492u);  // the ring: the 512-byte region less its head
  Boot(false);
  Boot(false);
  EXPECT_EQ(Flash(12, 2), Bytes({0xFF, 0xFC}));
  EXPECT_NE(PrintAll().find("\"boots\":3,"), std::string::npos);
  // A new version starts a new count.
  sys_IdentitySet("Q", "2.0");
  Boot(false);
  EXPECT_EQ(PrintAll(),
            "[{\"tag\":2,\"boots\":3,\"FWVERSION\":\"VIZ4F_A00_Unknown\"},\n"
            "{\"tag\":2,\"boots\":1,\"FWVERSION\":\"VIZ4F_A00_2.0\"}]\n");
}

TEST_F(FaultLogTest, BootCounterPrints) {
  struct Case {
    uint16_t counter;
    const char* boots;
  };
  for (const Case c : {Case{0xFFFF, "1"}, Case{0xFFFC, "3"}, Case{0x8000, "16"}, Case{0x0000, "9999"}}) {
    const uint8_t b[2] = {static_cast<uint8_t>(c.counter >> 8), static_cast<uint8_t>(c.counter)};
    board_NorPoke(kRegion + 12, b, 2);
    EXPECT_NE(PrintAll().find(std::string("\"boots\":") + c.boots + ","), std::string::npos) << c.counter;
  }
  Boot(false);  // 0 stays 0
  EXPECT_EQ(Flash(12, 2), Bytes({0, 0}));
}

TEST_F(FaultLogTest, GoldenPrintOfEveryTagAndItsContinuation) {
  Bytes t6{0, 0};
  Be32(t6, 7);
  Be64(t6, 1000);
  Be32(t6, 0x100);
  Be32(t6, 0x200);
  Bytes t7{0, 0, 0, 0, 0, 0};
  Be64(t7, 5000000);
  Be32(t7, 1700000000);
  Be32(t7, 0);
  Bytes t8{0, 0};
  Be32(t8, 42);
  Be64(t8, 123);
  Be32(t8, 0xDEAD);
  Be32(t8, 0);
  Be32(t8, 0x1234);
  // The header is not printed; a second one would print as {"tag":1}.
  Layout({Header(), Ident("VIZ4F_A00_Unknown", 0xFFFE), Text("hello"), Rec(6, t6), Rec(7, t7), Rec(8, t8),
          Bytes{0x44, 0x10, 0xFF, 0xFF}, Rec(3, {})});
  Boot(false);
  const std::string want =
      "[{\"tag\":2,\"boots\":3,\"FWVERSION\":\"VIZ4F_A00_Unknown\"},\n"
      "{\"tag\":4,\"msg\":\"hello\"},\n"
      "{\"tag\":6,\"line\":7,\"time_us\":1000,\"backTrace\":[\"0x100\",\"0x200\"]},\n"
      "{\"tag\":7,\"time_us\":5000000,\"date_time\":\"2023-11-14 22:13:20\"},\n"
      "{\"tag\":8,\"line\":42,\"time_us\":123,\"aux1\":\"0xdead\",\"aux2\":\"0x0\",\"backTrace\":[\"0x1234\"]},\n"
      "{\"tag\":68},\n"
      "{\"tag\":3}]\n";
  EXPECT_EQ(PrintAll(), want);
  EXPECT_EQ(log_CountEntries(), -2);  // the cut-off head is not a tag 2..8

  // A buffer that ends inside the tag-6 record: that record is removed and
  // the next call goes on with it.
  const size_t cut = want.find("{\"tag\":6") + 10;
  std::vector<char> buf(cut + 1);
  uint32_t cursor = 0;
  EXPECT_EQ(log_PrintJson(buf.data(), static_cast<uint32_t>(buf.size()), &cursor), 0);
  std::string got = buf.data();
  EXPECT_EQ(got, want.substr(0, want.find("{\"tag\":6")));
  std::vector<char> rest(4096);
  EXPECT_EQ(log_PrintJson(rest.data(), static_cast<uint32_t>(rest.size()), &cursor), 1);
  EXPECT_EQ(got + rest.data(), want);
  // Started at the end: nothing left but the closing bracket.
  EXPECT_EQ(log_PrintJson(rest.data(), static_cast<uint32_t>(rest.size()), &cursor), 1);
  EXPECT_STREQ(rest.data(), "]\n");
}

TEST_F(FaultLogTest, UnformattedAndEmptyLogs) {
  const Bytes ff(16, 0xFF);
  board_NorPoke(kRegion, ff.data(), 16);
  std::vector<char> buf(64);
  uint32_t cursor = 0;
  EXPECT_EQ(log_PrintJson(buf.data(), 64, &cursor), 1);
  EXPECT_STREQ(buf.data(), "\"NOT FORMATTED\"\n");
  EXPECT_EQ(log_CountEntries(), -1);
  Layout({Header()});
  cursor = 0;
  EXPECT_EQ(log_PrintJson(buf.data(), 64, &cursor), 1);
  EXPECT_STREQ(buf.data(), "[]\n");
}

TEST_F(FaultLogTest, DamagedRecordsEndTheLogWithoutHangOrStop) {
  struct Case {
    const char* what;
    Bytes rec;
    const char* tail;  // what the print ends with
    bool reported;
    bool ends_log;  // nothing is written after it
  };
  const Case cases[] = {
      {"shorter than its tag's fixed part", Bytes{4, 3, 0}, "\"VIZ4F_A00_Unknown\"}]\n", true, false},
      {"tag 0 of length 0", Bytes{0, 0}, "\"VIZ4F_A00_Unknown\"}]\n", false, true},
      {"length 1", Bytes{4, 1}, "\"VIZ4F_A00_Unknown\"}]\n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tk::ClearLogs();
    const uint32_t at = Layout({Header(), Ident("VIZ4F_A00_Unknown", 0xFFFF), c.rec});
    Boot(false);  // the scan stops at the damage
    const std::string out = PrintAll();
    EXPECT_EQ(out.substr(out.size() - std::strlen(c.tail)), c.tail);
    EXPECT_EQ(tk::Logged(LOG_LINE_PRINT_DAMAGED), c.reported);
    // A length that cannot be walked ends the usable log: nothing is
    // written after it. A record merely too short is walked over.
    log_Text("after the damage");
    PumpDatabase();
    EXPECT_EQ(Flash(at, 4) == Bytes(4, 0xFF), c.ends_log);
    const Bytes ff(64, 0xFF);
    board_NorPoke(kRegion, ff.data(), 64);
    Boot(false);
  }
  // A record running past the region ends it too.
  Layout({Header(), Ident("VIZ4F_A00_Unknown", 0xFFFF)});
  const Bytes last = Text("x");
  board_NorPoke(kRegion + kRegionSize - 2, last.data(), 2);
  EXPECT_EQ(log_CountEntries(), 0);
}

TEST_F(FaultLogTest, HeadIsNeverSplitAtABlockEnd) {
  struct Case {
    uint32_t end;   // where the stored log ends
    uint32_t want;  // where the next record goes
  };
  for (const Case c : {Case{kBlock - 1, kBlock}, Case{kBlock - 2, kBlock - 2}, Case{kBlock - 16, kBlock - 16}}) {
    SCOPED_TRACE(c.end);
    const Bytes ff(kBlock, 0xFF);
    board_NorPoke(kRegion, ff.data(), kBlock);
    board_NorPoke(kRegion + kBlock, ff.data(), kBlock);
    std::vector<Bytes> recs{Header(), Ident("VIZ4F_A00_Unknown", 0xFFFF)};
    uint32_t pos = 8 + 6 + 17;
    while (c.end - pos > 255 + 5) {
      recs.push_back(Text(std::string(251, 'f')));
      pos += 255;
    }
    recs.push_back(Text(std::string(c.end - pos - 4, 'g')));
    ASSERT_EQ(Layout(recs), c.end);
    Boot(false);
    Log("next record, 32 characters long");
    PumpDatabase();
    const Bytes want = Text("next record, 32 characters long");
    EXPECT_EQ(Flash(c.want, static_cast<uint32_t>(want.size())), want);  // a body may cross the block end
    EXPECT_EQ(Flash(c.end, c.want - c.end), Bytes(c.want - c.end, 0xFF));
    EXPECT_NE(PrintAll().find("{\"tag\":4,\"msg\":\"next record, 32 characters long\"}]"), std::string::npos);
  }
}

TEST_F(FaultLogTest, RingKeepsHeadsInsideALapAndDropsWhenFull) {
  // The 492-byte ring holds the 31 bytes of the format so far. A 230-byte
  // record flushed, then 230 bytes more leave one byte before the ring's end,
  // so the next record starts the next lap.
  ASSERT_EQ(MirrorWord(4), 31u);
  Log(std::string(226, 'a'));
  PumpDatabase();
  EXPECT_EQ(MirrorWord(4), 261u);
  Log(std::string(226, 'b'));  // flushing, not pumped: stays in the ring
  EXPECT_EQ(MirrorWord(8), 491u);
  Log("c");
  EXPECT_EQ(MirrorWord(8), 492u + 5);
  EXPECT_EQ(mirror_[20 + 491], 0);
  EXPECT_EQ(mirror_[20 + 0], 4);
  EXPECT_EQ(mirror_[20 + 1], 5);
  // Full: the next records are dropped without a word.
  const size_t logs = tk::Logs().size();
  for (int i = 0; i < 10; i++) Log(std::string(100, 'd'));
  EXPECT_LE(MirrorWord(8) - MirrorWord(4), 492u);
  EXPECT_EQ(tk::Logs().size(), logs);
  PumpDatabase();
  const std::string out = PrintAll();
  EXPECT_NE(out.find(std::string(226, 'b') + "\"},\n{\"tag\":4,\"msg\":\"c\"}"), std::string::npos);
}

TEST_F(FaultLogTest, FullRegionStopsFlushing) {
  std::vector<Bytes> recs{Header(), Ident("VIZ4F_A00_Unknown", 0xFFFF)};
  uint32_t pos = Layout(recs);
  while (kRegionSize - pos > 300) {
    pos = Layout({Text(std::string(251, 'z'))}, pos);
  }
  Boot(false);
  Log(std::string(251, 'y'));  // does not fit any more
  log_Text("small");                 // waits behind it
  PumpDatabase();
  EXPECT_EQ(Flash(pos, 4), Bytes(4, 0xFF));
  EXPECT_EQ(MirrorWord(8) - MirrorWord(4), 255u + 9);  // both still in the ring
}

TEST_F(FaultLogTest, ErrorRecordsWithTimeReference) {
  log_TimeReference(777, 1700000000);
  log_TimeReference(888, 1);  // later calls are ignored
  tk::RunFor(3);
  log_Error(42, 0x1234, 0xA, 0xB);
  log_Error(43, 0x5678, 0, 0);
  PumpDatabase();
  const std::string out = PrintAll();
  const size_t t7 = out.find("{\"tag\":7,\"time_us\":777,\"date_time\":\"2023-11-14 22:13:20\"}");
  const size_t e1 = out.find("{\"tag\":8,\"line\":42,\"time_us\":");
  EXPECT_NE(out.find(",\"aux1\":\"0xa\",\"aux2\":\"0xb\",\"backTrace\":[\"0x1234\""), std::string::npos) << out;
  ASSERT_NE(t7, std::string::npos) << out;
  ASSERT_NE(e1, std::string::npos) << out;
  EXPECT_LT(t7, e1);
  EXPECT_EQ(out.find("\"time_us\":888"), std::string::npos);
  EXPECT_EQ(log_CountEntries(), 2);
  EXPECT_TRUE(tk::Logged(42));  // the trace sink still sees every report
  // A reference given after the first error is written at once.
  Boot(false);
  log_Error(44, 0x1, 0, 0);
  log_TimeReference(999, 0);
  PumpDatabase();
  const std::string again = PrintAll();
  EXPECT_LT(again.find("\"line\":44"), again.find("\"time_us\":999"));
}

TEST_F(FaultLogTest, IdentificationTextsAreCutTo31Characters) {
  // "VIZ4F_A00_" and a 22-character version tail make 32 characters.
  sys_IdentitySet("Q", "ABCDEFGHIJKLMNOPQRSTUVW");
  char ident[32];
  log_IdentificationText(ident);
  EXPECT_EQ(std::strlen(ident), 31u);
  Boot(false);  // a new version: a new identification record, cut
  Boot(false);  // and the same one again: it counts instead of stopping the radio
  const std::string out = PrintAll();
  EXPECT_NE(out.find(std::string("{\"tag\":2,\"boots\":2,\"FWVERSION\":\"") + ident + "\"}"), std::string::npos) << out;
  // A stored text longer than 31 characters simply differs.
  sys_IdentityDefaults();
  Layout({Header(), Ident(std::string(33, 'L'), 0xFFF0)});
  const Bytes ff(64, 0xFF);
  board_NorPoke(kRegion + 8 + 39, ff.data(), 64);
  Boot(false);
  EXPECT_NE(PrintAll().find("{\"tag\":2,\"boots\":1,\"FWVERSION\":\"VIZ4F_A00_Unknown\"}]"), std::string::npos);
  log_Message(std::string(40, 'm').c_str());
  PumpDatabase();
  EXPECT_NE(PrintAll().find("\"FWVERSION\":\"" + std::string(31, 'm') + "\"}]"), std::string::npos);
}

TEST_F(FaultLogTest, AppendMisuseIsFatal) {
  const uint8_t short_rec[2] = {4, 1};
  EXPECT_FATAL(log_Append(short_rec, nullptr, 0), 0u, 0u);
  const uint8_t rec[4] = {4, 4, 0, 0};
  const Bytes big(252, 'x');
  EXPECT_FATAL(log_Append(rec, big.data(), 252), 0u, 0u);
}

TEST_F(FaultLogTest, PowerCutAtEveryProgramLeavesAReadableLogThatGoesOn) {
  NorSnapshot* s = board_NorSnapshot();
  const uint64_t before = board_NorOpCount();
  log_Text("cut me");
  PumpDatabase();
  const uint64_t ops = board_NorOpCount() - before;
  ASSERT_GE(ops, 5u);  // two head marks, the head, the body words
  for (uint64_t n = 1; n <= ops; n++) {
    SCOPED_TRACE(n);
    board_NorRestore(s);
    Boot(false);
    board_NorCutAt(n, n % 2 == 0, false, static_cast<uint32_t>(n));
    log_Text("cut me");
    PumpDatabase();
    Boot(false);
    log_Text("after");
    PumpDatabase();
    const std::string out = PrintAll();
    const std::string tail = "{\"tag\":4,\"msg\":\"after\"}]\n";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    if (n == 3) {
      // Cut between the marks: the head reads as tag 68 and counts as 4 bytes.
      EXPECT_NE(out.find("{\"tag\":68},\n{\"tag\":4,\"msg\":\"after\"}"), std::string::npos) << out;
    }
  }
  board_NorSnapshotFree(s);
}

TEST_F(FaultLogTest, PowerCutAtEveryStepOfAFormatLeavesALogTheNextStartFormats) {
  NorSnapshot* s = board_NorSnapshot();
  const uint64_t before = board_NorOpCount();
  log_Format();
  PumpDatabase();
  const uint64_t ops = board_NorOpCount() - before;
  ASSERT_GE(ops, 4u + 3);  // four block erases, then the header's programs
  for (uint64_t n = 1; n <= ops; n++) {
    SCOPED_TRACE(n);
    board_NorRestore(s);
    Boot(false);
    board_NorCutAt(n, true, true, static_cast<uint32_t>(n));
    log_Format();
    PumpDatabase();
    Boot(false);
    // Cut before the identification was complete: the next start formats
    // again or finds a text that differs and adds its own, counting from 1.
    const std::string out = PrintAll();
    const std::string tail = "{\"tag\":2,\"boots\":1,\"FWVERSION\":\"VIZ4F_A00_Unknown\"}]\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    EXPECT_EQ(out[0], '[');
    const int count = log_CountEntries();
    EXPECT_TRUE(count == 0 || count == -2) << count;  // -2: a head cut between its marks
  }
  board_NorSnapshotFree(s);
}

TEST_F(FaultLogTest, CountEntries) {
  struct Case {
    const char* what;
    Bytes extra;
    int want;
  };
  Bytes t8{0, 0};
  Be32(t8, 1);
  Be64(t8, 2);
  Be32(t8, 3);
  Be32(t8, 4);
  const Case cases[] = {
      {"messages and errors", Rec(8, t8), 2},
      {"an unused tag", Rec(5, {}), -3},
      {"a second header", Header(), -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes ff(512, 0xFF);
    board_NorPoke(kRegion, ff.data(), 512);
    Layout({Header(), Ident("VIZ4F_A00_Unknown", 0xFFFF), Text("m"), Ident("other", 0xFFFF), c.extra});
    Boot(false);
    EXPECT_EQ(log_CountEntries(), c.want);
  }
}

TEST_F(FaultLogTest, WarmStartKeepsUnflushedRecords) {
  // Records wait in the ring while the region is full; a warm start keeps
  // the 492-byte ring with them, a power-up does not.
  uint32_t pos = Layout({Header(), Ident("VIZ4F_A00_Unknown", 0xFFFF)});
  while (kRegionSize - pos > 300) pos = Layout({Text(std::string(251, 'z'))}, pos);
  Boot(false);
  Log(std::string(251, 'w'));
  PumpDatabase();
  const uint32_t waiting = MirrorWord(8) - MirrorWord(4);
  EXPECT_EQ(waiting, 255u);
  Boot(false);
  EXPECT_EQ(MirrorWord(8) - MirrorWord(4), waiting);
  EXPECT_EQ(mirror_[20 + MirrorWord(4) % 492], 4);
  Boot(true);
  EXPECT_EQ(MirrorWord(8), MirrorWord(4));
}

}  // namespace

// Database streams of the programming protocol on a booted radio, spoken in
// text mode over logical port 3 (or 1 where the port must be untrusted):
// the stream layout edge cases, writing streams back, the full round trip of
// the factory codeplug (directories, tables, CRCs, commit), the copy
// engines, hostile streams, the inhibited-radio gates and the commit rules
// of instance 2.
#include <algorithm>
#include "prog/prog_cursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/crc.h"
#include "platform/testkit/testkit.h"
#include "drivers/radio_inhibit.h"
#include "platform/kernel/kernel.h"
#include "storage/block_manager.h"
#include "storage/codeplug_db.h"
#include "storage/factory_codeplug.h"
#include "storage/nv_store.h"
#include "tests/prog/prog_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Instance 3 laid out for the stream cases ----------------------------------------
//
// Table 3: fields 3, 5, 8 bits holding 5, 17, 200. Table 5: fields 3, 5, 4
// bits holding 5, 17, 9, then a counted field (kind 1, up to 2 elements of 4
// bits) holding A, 5, then a fixed field of 3 elements of 4 bits holding
// 1, 2, 3. Table 9: no records. No header table: read-only cases.
constexpr FcFieldRun kT3[] = {{1, 3, 0, 1}, {1, 5, 0, 1}, {1, 8, 0, 1}};
constexpr FcFieldRun kT5[] = {{1, 3, 0, 1}, {1, 5, 0, 1}, {1, 4, 0, 1}, {1, 4, 1, 2}, {1, 4, 0, 3}};
constexpr FcFieldRun kT9[] = {{1, 8, 0, 1}};
constexpr FcTable kTables[] = {{3, 1, kT3, 3, 3}, {5, 1, kT5, 5, 5}, {9, 0, kT9, 1, 1}};
constexpr uint8_t kCounted[] = {0xA, 0x5};
constexpr uint8_t kFixed[] = {1, 2, 3};
constexpr FcValue kValues[] = {
    {0x30300, 0, 5, nullptr, nullptr, 0},       {0x30301, 0, 17, nullptr, nullptr, 0},
    {0x30302, 0, 200, nullptr, nullptr, 0},     {0x30500, 0, 5, nullptr, nullptr, 0},
    {0x30501, 0, 17, nullptr, nullptr, 0},      {0x30502, 0, 9, nullptr, nullptr, 0},
    {0x30503, 0, 0, nullptr, kCounted, 2},      {0x30504, 0, 0, nullptr, kFixed, 3},
};
constexpr FcInstance kStreams = {9, kTables, 3, kValues, 8};

// ---- Host side -------------------------------------------------------------------------

// A command name followed by its parameters in hexadecimal.
std::string Line(const char* name, const Bytes& params) {
  std::string s(name);
  s += Hex(params);
  return s;
}

Bytes Unhex(const std::string& s) {
  Bytes b;
  for (size_t i = 0; i + 1 < s.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return b;
}

// Packs values lowest bit first, as the radio's streams do.
struct BitPacker {
  Bytes out;
  uint64_t acc = 0;
  uint32_t n = 0;
  BitPacker& Put(uint32_t v, uint32_t w) {
    acc |= (w == 32 ? uint64_t{v} : uint64_t{v} & ((uint64_t{1} << w) - 1)) << n;
    n += w;
    while (n >= 8) {
      out.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      n -= 8;
    }
    return *this;
  }
  BitPacker& Table(uint8_t t, uint16_t bits, uint16_t records, uint8_t steps, uint8_t fields) {
    return Put(t, 8).Put(bits, 16).Put(records, 16).Put(steps, 8).Put(fields, 8);
  }
  BitPacker& Field(uint8_t t, uint8_t entry, uint8_t width, uint8_t prefix, uint16_t count, uint8_t step) {
    return Put(t, 8).Put(entry, 8).Put(width, 8).Put(prefix, 8).Put(count, 16).Put(step, 8);
  }
  Bytes Done() {
    Bytes b = out;
    if (n != 0) b.push_back(static_cast<uint8_t>(acc));
    return b;
  }
};

struct Stream {
  Bytes data;
  uint32_t result;  // error reply code, 0 without one
  size_t chunks = 0;
};

KernThreadObj g_thread;
uint8_t g_stack[8192];

class ProgCursorTest : public ProgTest {
 protected:
  void SetUp() override {
    prog_CursorTestReset();
    ProgTest::SetUp();
    OnThread([] { ASSERT_EQ(fc_BuildFactoryCodeplug(), 0u); });
    ASSERT_TRUE(db_AreAllInstancesOpen());
  }

  // Runs fn on a firmware thread (the factory builder blocks its caller).
  static void OnThread(std::function<void()> fn) {
    static std::function<void()> job;
    static bool done;
    job = std::move(fn);
    done = false;
    KernThread* t = kern_ThreadCreate(
        &g_thread, 20, [](uintptr_t) { job(); done = true; }, 0, "job", g_stack, sizeof g_stack);
    kern_ThreadResume(t);
    const KernRunResult r = tk::RunUntil([] { return done; }, 600'000);
    kern_ThreadDelete(t);
    ASSERT_EQ(r, KERN_RUN_CONDITION);
  }

  // A line and everything up to its prompt.
  std::string Exchange(const std::string& line) {
    std::string l = line;
    l += '\r';
    Send(l);
    std::string text;
    for (int i = 0; i < 4000 && (text.empty() || text.back() != '>'); i++) text += TakeText(5);
    EXPECT_FALSE(text.empty() || text.back() != '>') << line << " gave " << text;
    return text;
  }

  static uint32_t ErrorOf(const std::string& text) {
    const size_t at = text.find("{C");
    return at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoi(text.substr(at + 2, 2)));
  }

  uint32_t Result(const std::string& line) { return ErrorOf(Exchange(line)); }

  // The data of every chunk of a transfer with the given prefix length.
  Stream Transfer(const std::string& line, size_t prefix) {
    const std::string text = Exchange(line);
    Stream s{{}, ErrorOf(text)};
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\r', at);
      if (end == std::string::npos) break;
      const std::string piece = text.substr(at, end - at);
      at = end + 1;
      if (piece.empty() || piece[0] == '{') continue;
      const Bytes b = Unhex(piece);
      EXPECT_GE(b.size(), prefix + 3) << piece;
      const size_t n = b[prefix + 1];
      EXPECT_EQ(b.size(), prefix + 3 + n) << piece;
      EXPECT_EQ(sys_Checksum8(static_cast<uint32_t>(b.size() - 1), b.data()), b.back()) << piece;
      s.data.insert(s.data.end(), b.begin() + static_cast<long>(prefix) + 2, b.end() - 1);
      s.chunks++;
    }
    return s;
  }

  Stream Read(uint8_t table) { return Transfer(Line("r", {table}), 1); }

  // "w" blocks of at most 200 bytes, then a bare return for the series' result.
  uint32_t Write(uint8_t table, const Bytes& data) {
    size_t at = 0;
    uint8_t seq = 0;
    do {
      const size_t k = std::min<size_t>(200, data.size() - at);
      Bytes p = {seq, table, static_cast<uint8_t>(k)};
      p.insert(p.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + k));
      p.push_back(sys_Checksum8(static_cast<uint32_t>(p.size()), p.data()));
      const uint32_t r = Result(Line("w", p));
      if (r != 0) return r;
      at += k;
      seq = static_cast<uint8_t>(seq + 1);
    } while (at < data.size());
    return Result("");
  }

  uint32_t Crc(uint8_t table) {
    const std::string text = Exchange(Line("c", {table}));
    EXPECT_EQ(ErrorOf(text), 0u) << text;
    return static_cast<uint32_t>(std::stoul(text.substr(0, 8), nullptr, 16));
  }

  Bytes Tables() { return Transfer("l", 0).data; }

  // Everything a host keeps of an instance: directories, tables, CRCs.
  struct Image {
    Bytes tableDir, fieldDir;
    std::vector<uint8_t> tables;
    std::vector<Bytes> data;
    std::vector<uint32_t> crc;
  };
  Image ReadImage() {
    Image im;
    im.tableDir = Read(1).data;
    im.fieldDir = Read(2).data;
    im.tables = Tables();
    for (uint8_t t : im.tables) {
      const Stream s = Read(t);
      EXPECT_EQ(s.result, 0u) << int{t};
      im.data.push_back(s.data);
      im.crc.push_back(Crc(t));
    }
    return im;
  }

  // Writes an image back as a full image of the selected instance.
  void WriteImage(const Image& im, uint8_t last) {
    ASSERT_EQ(Result("b"), 0u);
    ASSERT_EQ(Result(Line("i", {last, 0, 0, 0})), 0u);
    ASSERT_EQ(Write(1, im.tableDir), 0u);
    ASSERT_EQ(Write(2, im.fieldDir), 0u);
    for (size_t i = 0; i < im.tables.size(); i++) ASSERT_EQ(Write(im.tables[i], im.data[i]), 0u) << int{im.tables[i]};
  }

  Bytes Partition(uint8_t part) {
    Bytes out(fs_LbmGetBlockCount(part) * LBM_BLOCK_SIZE);
    LbmVersion* v = fs_LbmOpenPartition(part);
    for (uint32_t b = 0; b * LBM_BLOCK_SIZE < out.size(); b++) {
      fs_LbmRead(v, static_cast<uint16_t>(b), 0, LBM_BLOCK_SIZE, out.data() + b * LBM_BLOCK_SIZE);
    }
    fs_LbmRelease(&v);
    return out;
  }

  // Opens the port and selects the stream instance 3.
  void OpenStreams(uint8_t port = 3) {
    OnThread([] { ASSERT_EQ(fc_BuildInstance(3, kStreams), 0u); });
    Open(port);
    ASSERT_EQ(Result("p03"), 0u);
  }
};

// ---- Stream layout -------------------------------------------------------------------

TEST_F(ProgCursorTest, StreamEdgeTable) {
  OpenStreams();
  struct Case {
    const char* what;
    Bytes narrow;  // "x" parameters given first (then the line is "rs"), or none
    std::string line;
    size_t prefix;
    Bytes want;
  };
  const Case cases[] = {
      {"widths 3/5/8 with 5/17/200", {}, "r03", 1, {0x8D, 0xC8}},
      {"every field of table 5: counted kind 1 puts its count 2 first", {}, "r05", 1, {0x8D, 0x29, 0xA0, 0x15, 0x32}},
      {"a table with no records", {}, "r09", 1, {}},
      {"the list of tables", {}, "l", 0, {0x03, 0x05, 0x09}},
      {"widths 3/5/4 with 5/17/9: the last byte holds 4 bits", {5, 0, 0, 0, 0, 0, 2}, "rs", 1, {0x8D, 0x09}},
      {"the counted field alone: count 2, then A and 5", {5, 0, 0, 0, 0, 3, 3}, "rs", 1, {0x02, 0x5A}},
  };
  for (const Case& c : cases) {
    if (!c.narrow.empty()) {
      ASSERT_EQ(Result(Line("x", c.narrow)), 0u) << c.what;
    }
    const Stream s = Transfer(c.line, c.prefix);
    EXPECT_EQ(s.result, 0u) << c.what;
    EXPECT_EQ(s.data, c.want) << c.what;
  }
  // The empty table's transfer carries no chunk at all: just the prompt.
  EXPECT_EQ(Exchange("r09"), ">");
}

TEST_F(ProgCursorTest, SelectAndNarrow) {
  OpenStreams();
  struct Case {
    const char* what;
    Bytes params;
    uint32_t want;
  };
  const Case cases[] = {
      {"whole table 5", {5, 0, 0, 0, 0, 0, 4}, 0},
      {"a pseudo-table", {2, 0, 0, 0, 0, 0, 0}, 12},
      {"records reversed", {5, 0, 1, 0, 0, 0, 0}, 12},
      {"fields reversed", {5, 0, 0, 0, 0, 2, 1}, 12},
      {"last record past the table", {5, 0, 0, 0, 1, 0, 0}, 12},
      {"last field past the table", {5, 0, 0, 0, 0, 0, 5}, 12},
      {"a table with no records", {9, 0, 0, 0, 0, 0, 0}, 12},
      {"an absent table", {7, 0, 0, 0, 0, 0, 0}, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(Result(Line("x", c.params)), c.want) << c.what;
}

TEST_F(ProgCursorTest, WalksLeftBehindNeverReachTheReaders) {
  OpenStreams();
  // "p" drops the handles: a restart then finds nothing to walk.
  ASSERT_EQ(Read(3).data, (Bytes{0x8D, 0xC8}));
  ASSERT_EQ(Result("p03"), 0u);
  const Stream s = Transfer("rs", 1);
  EXPECT_EQ(s.result, 0u);
  EXPECT_TRUE(s.data.empty());
  // A write opened again drops the walk: a "ws" going on finds it ended.
  ASSERT_EQ(Result("b"), 0u);
  ASSERT_EQ(Write(3, {0x8D}), 0u);  // a series, table 3 half written
  ASSERT_EQ(Result("a"), 0u);
  ASSERT_EQ(Result("b"), 0u);
  Bytes block = {0x01, 0x01, 0xC8};
  block.push_back(sys_Checksum8(3, block.data()));
  ASSERT_EQ(Result(Line("ws", block)), 0u);
  EXPECT_EQ(Result(""), 6u);
  // "x" selects without positioning: a walk of table 5 left waiting for the
  // count of its field 3 must not go on in table 3, which has no field 3.
  ASSERT_EQ(Write(5, {0x8D, 0x09}), 0u);
  ASSERT_EQ(Result("x" "03" "0000" "0000" "00" "02"), 0u);
  block = {0x01, 0x01, 0x00};  // with the 4 bits held: a count of 0
  block.push_back(sys_Checksum8(3, block.data()));
  ASSERT_EQ(Result(Line("ws", block)), 0u);
  EXPECT_EQ(Result(""), 6u);
  EXPECT_EQ(Result("a"), 0u);
}

TEST_F(ProgCursorTest, DirectoryStreamsDescribeTheTables) {
  OpenStreams();
  const Bytes tables = BitPacker()
                           .Table(3, 16, 1, 3, 3)
                           .Table(5, 12 + 16 + 12, 1, 5, 5)  // 3+5+4, count + 2 x 4, 3 x 4
                           .Table(9, 8, 0, 1, 1)
                           .Done();
  EXPECT_EQ(Read(1).data, tables);
  BitPacker f;
  f.Field(3, 0, 3, 0, 1, 1).Field(3, 1, 5, 0, 1, 1).Field(3, 2, 8, 0, 1, 1);
  f.Field(5, 0, 3, 0, 1, 1).Field(5, 1, 5, 0, 1, 1).Field(5, 2, 4, 0, 1, 1).Field(5, 3, 4, 1, 2, 1);
  f.Field(5, 4, 4, 0, 3, 1).Field(9, 0, 8, 0, 1, 1);
  EXPECT_EQ(Read(2).data, f.Done());
}

TEST_F(ProgCursorTest, WritingAStreamChangesTheNewInstanceAndAbortKeepsTheOld) {
  OpenStreams();
  ASSERT_EQ(Result("b"), 0u);
  // 6, 18, 201 in widths 3/5/8.
  EXPECT_EQ(Write(3, {0x96, 0xC9}), 0u);
  EXPECT_EQ(Read(3).data, (Bytes{0x96, 0xC9})) << "reads during a write see the new data";
  // The exact stream that was read reproduces the table.
  EXPECT_EQ(Write(5, {0x8D, 0x29, 0xA0, 0x15, 0x32}), 0u);
  EXPECT_EQ(Read(5).data, (Bytes{0x8D, 0x29, 0xA0, 0x15, 0x32}));
  ASSERT_EQ(Result("a"), 0u);
  EXPECT_EQ(Read(3).data, (Bytes{0x8D, 0xC8})) << "abort leaves the old instance";
  EXPECT_EQ(Result("a"), 7u) << "no write any more";
}

TEST_F(ProgCursorTest, SurplusBitsAfterTheLastFieldGive6) {
  OpenStreams();
  ASSERT_EQ(Result("b"), 0u);
  struct Case {
    Bytes data;
    uint32_t want;
  };
  const Case cases[] = {
      {{0x8D, 0xC8}, 0},
      {{0x8D, 0xC8, 0x00}, 6},  // 8 surplus bits
      {{0x8D, 0xC8, 0xFF, 0xFF}, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(Write(3, c.data), c.want) << Hex(c.data);
  // Table 5's last byte carries 4 padding bits: fewer than 8 are no surplus.
  EXPECT_EQ(Write(5, {0x8D, 0x29, 0xA0, 0x15, 0x32}), 0u);
  EXPECT_EQ(Result("a"), 0u);
}

// ---- Round trip of the factory codeplug --------------------------------------------

TEST_F(ProgCursorTest, FactoryInstanceRoundTripsAsAFullImage) {
  Open(3);
  const Image before = ReadImage();
  const FcInstance& schema = fc_FactoryInstance(1);
  ASSERT_EQ(before.tables.size(), schema.tableCount);
  const Bytes old_bytes = Partition(1);
  WriteImage(before, fc_FactoryInstance(1).lastTable);
  ASSERT_EQ(Result("e"), 0u);
  ASSERT_TRUE(db_IsInstanceOpen(1));
  DbInstance* h = db_AcquireInstance(1, nullptr);
  const uint32_t after_version = fs_LbmGetVersionNumber(reinterpret_cast<LbmVersion*>(h));
  db_ReleaseInstance(&h);
  const Image after = ReadImage();
  EXPECT_EQ(after.tableDir, before.tableDir);
  EXPECT_EQ(after.fieldDir, before.fieldDir);
  EXPECT_EQ(after.data, before.data);
  EXPECT_EQ(after.crc, before.crc);
  // The factory builder places tables as a host rebuild does (same last table,
  // same creation order, fields written where the builder left them erased
  // read back erased), so the whole partition is equal byte for byte.
  EXPECT_EQ(Partition(1), old_bytes);
  EXPECT_GT(after_version, 0u);
}

TEST_F(ProgCursorTest, AbortInsteadOfCommitLeavesTheOldInstance) {
  Open(3);
  const Image before = ReadImage();
  const Bytes old_bytes = Partition(1);
  WriteImage(before, fc_FactoryInstance(1).lastTable);
  ASSERT_EQ(Result("a"), 0u);
  EXPECT_EQ(Partition(1), old_bytes);
  EXPECT_EQ(ReadImage().crc, before.crc);
}

TEST_F(ProgCursorTest, CrcCommand) {
  Open(3);
  const uint32_t crc = Crc(34);
  EXPECT_EQ(crc, sys_Crc32Of(Read(34).data.data(), static_cast<uint32_t>(Read(34).data.size())));
  const Bytes right = {34, uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
  Bytes wrong = right;
  wrong[4] ^= 1;
  EXPECT_EQ(Result(Line("c", right)), 0u);
  EXPECT_EQ(Result(Line("c", wrong)), 24u);
  EXPECT_EQ(Result(Line("c", {34, 0})), 5u);
}

// ---- Copy engines -----------------------------------------------------------------

TEST_F(ProgCursorTest, CopyTablesRebuildsTheRunningInstance) {
  Open(3);
  const Image before = ReadImage();
  ASSERT_EQ(Result("b"), 0u);
  ASSERT_EQ(Result(Line("i", {fc_FactoryInstance(1).lastTable, 0, 0, 0})), 0u);
  // Table 39 (the header table) is marked: left for the second copy.
  Bytes bitmap(5, 0);
  bitmap[39 / 8] = 1 << (39 & 7);
  Bytes p = {static_cast<uint8_t>(bitmap.size())};
  p.insert(p.end(), bitmap.begin(), bitmap.end());
  ASSERT_EQ(Result(Line("cre", p)), 0u);
  Bytes without_39 = before.tables;
  std::erase(without_39, uint8_t{39});
  EXPECT_EQ(Tables(), without_39);
  ASSERT_EQ(Result("cre00"), 0u);  // the rest
  EXPECT_EQ(Tables(), before.tables);
  ASSERT_EQ(Result("e"), 0u);
  const Image after = ReadImage();
  EXPECT_EQ(after.tableDir, before.tableDir);
  EXPECT_EQ(after.fieldDir, before.fieldDir);
  EXPECT_EQ(after.crc, before.crc);
}

TEST_F(ProgCursorTest, CopySelectionAndItsBadPositions) {
  OpenStreams();
  ASSERT_EQ(Result("b"), 0u);
  struct Case {
    const char* what;
    Bytes select;  // "x" parameters
    Bytes from;    // "cs" parameters
    uint32_t want;
  };
  const Case cases[] = {
      {"table 5 field 1 into table 3 field 2", {3, 0, 0, 0, 0, 2, 2}, {5, 0, 0, 1}, 0},
      {"absent source table", {3, 0, 0, 0, 0, 0, 0}, {7, 0, 0, 0}, 12},
      {"source record past the table", {3, 0, 0, 0, 0, 0, 0}, {5, 0, 1, 0}, 12},
      {"source field past the table", {3, 0, 0, 0, 0, 0, 0}, {5, 0, 0, 9}, 12},
      {"2 source elements into a field of 1", {3, 0, 0, 0, 0, 0, 0}, {5, 0, 0, 3}, 6},
      {"2 source elements into a fixed field of 3", {5, 0, 0, 0, 0, 4, 4}, {5, 0, 0, 3}, 15},
      {"a counted field copies its count", {5, 0, 0, 0, 0, 3, 3}, {5, 0, 0, 3}, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Result(Line("x", c.select)), 0u) << c.what;
    EXPECT_EQ(Result(Line("cs", c.from)), c.want) << c.what;
  }
  EXPECT_EQ(Read(3).data, (Bytes{0x8D, 0x11})) << "5 | 17 << 3, then 17";
  EXPECT_EQ(Result("a"), 0u);
}

// ---- Hostile streams ------------------------------------------------------------------

TEST_F(ProgCursorTest, HostileStreamsEndTheCommandAndTheRadioKeepsRunning) {
  OpenStreams();
  struct Case {
    const char* what;
    uint8_t table;
    Bytes stream;
    uint32_t want;
  };
  const auto T = [](uint8_t t, uint16_t bits, uint16_t records, uint8_t steps, uint8_t fields) {
    return BitPacker().Table(t, bits, records, steps, fields).Done();
  };
  // After the rebuild below (last table 9) table 4 exists with 2 step
  // entries and 3 fields in records of 56 bits.
  const auto F = [](uint8_t entry, uint8_t width, uint8_t prefix, uint16_t count, uint8_t step) {
    return BitPacker().Field(4, entry, width, prefix, count, step).Done();
  };
  const Case cases[] = {
      {"pseudo-table number in the table directory", 1, T(2, 8, 1, 1, 1), 10},
      {"table past the last table", 1, T(10, 8, 1, 1, 1), 10},
      {"table created twice", 1, T(4, 8, 1, 1, 1), 10},
      {"64 step bytes", 1, T(6, 8, 1, 64, 1), 10},
      {"record of 4096 bits", 1, T(6, 4096, 1, 1, 1), 10},
      {"record area past 0x1FFFFE bytes", 1, T(6, 4095, 0xFFFF, 1, 1), 10},
      {"fields of a table not created", 2, BitPacker().Field(7, 0, 8, 0, 1, 1).Done(), 10},
      {"entry index at the step-byte count", 2, F(2, 8, 0, 1, 1), 10},
      {"entry 1 before entry 0", 2, F(1, 8, 0, 1, 1), 10},
      {"width 0", 2, F(0, 0, 0, 1, 1), 10},
      {"width 33", 2, F(0, 33, 0, 1, 1), 10},
      {"prefix kind 4", 2, F(0, 8, 4, 1, 1), 10},
      {"256 elements", 2, F(0, 1, 0, 256, 1), 10},
      {"more fields than the table has", 2, F(0, 8, 0, 1, 4), 10},
      {"fields past the record size", 2, F(0, 8, 0, 8, 1), 10},
      {"entry 0 defined twice", 2, [] {
         return BitPacker().Field(4, 0, 8, 0, 1, 1).Field(4, 0, 8, 0, 1, 1).Done();
       }(), 10},
      {"entry 0 defined again with no fields", 2, [] {
         return BitPacker().Field(4, 0, 8, 0, 1, 1).Field(4, 0, 8, 0, 1, 0).Done();
       }(), 10},
      {"count prefix above the field's maximum", 4, [] {
         return BitPacker().Put(0x11, 8).Put(3, 8).Done();  // field 0, then count 3 of at most 2
       }(), 6},
      {"table 0 has no write rule", 0, {0x00}, 10},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Result("b"), 0u) << c.what;
    ASSERT_EQ(Result("i09000000"), 0u) << c.what;
    ASSERT_EQ(Write(1, T(4, 56, 1, 2, 3)), 0u) << c.what;
    if (c.table == 4) {
      ASSERT_EQ(Write(2, BitPacker().Field(4, 0, 8, 0, 1, 1).Field(4, 1, 8, 1, 2, 2).Done()), 0u);
    }
    EXPECT_EQ(Write(c.table, c.stream), c.want) << c.what;
    EXPECT_EQ(Result("a"), 0u) << c.what;
    EXPECT_TRUE(prog_HasSession()) << c.what;
  }
  EXPECT_EQ(Read(3).data, (Bytes{0x8D, 0xC8})) << "the running instance is untouched";
}

// A rebuild given after the write has changed blocks must still start from
// empty: whatever the earlier steps left in those blocks (an old directory
// entry, record bytes where the new tables' descriptors go) would otherwise
// read as tables and field formats the readers stop on.
TEST_F(ProgCursorTest, RebuildAfterChangesStartsFromEmpty) {
  OpenStreams();
  enum Kind { kLine, kWrite, kRead };
  struct Step {
    Kind kind;
    std::string line;  // kLine, kRead (a transfer with prefix 1, "l" with none)
    uint8_t table;     // kWrite
    Bytes data;        // kWrite: the stream; kRead: the bytes read
    uint32_t want;
  };
  const Bytes t4 = BitPacker().Table(4, 56, 1, 2, 3).Done();
  const Bytes f4 = BitPacker().Field(4, 0, 8, 0, 1, 1).Field(4, 1, 8, 1, 2, 2).Done();
  // Table 4's record: field 0, then field 1 (count 2: 0x28, 0x01), then
  // field 2 (count 1: 0). Table 3 created in the same place after a second
  // rebuild has its first descriptor where bits 16..47 of this record lie:
  // width 40, 4 elements.
  const Bytes d4 = {0x11, 0x02, 0x28, 0x01, 0x01, 0x00};
  const Bytes t3 = BitPacker().Table(3, 8, 1, 1, 1).Done();
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"rebuild after a data write",
       {{kWrite, "", 3, {0x96, 0xC9}, 0},
        {kLine, "i09000000", 0, {}, 0},
        {kRead, "l", 0, {}, 0},
        {kLine, "r03", 0, {}, 4}}},
      {"second rebuild over a record the host wrote",
       {{kLine, "i09000000", 0, {}, 0},
        {kWrite, "", 1, t4, 0},
        {kWrite, "", 2, f4, 0},
        {kWrite, "", 4, d4, 0},
        {kLine, "i09000000", 0, {}, 0},
        {kWrite, "", 1, t3, 0},
        {kRead, "l", 0, {3}, 0},
        {kRead, "r03", 0, {}, 0},
        {kLine, "r04", 0, {}, 4}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Result("b"), 0u) << c.what;
    for (const Step& s : c.steps) {
      if (s.kind == kLine) {
        EXPECT_EQ(Result(s.line), s.want) << c.what << ": " << s.line;
      } else if (s.kind == kWrite) {
        EXPECT_EQ(Write(s.table, s.data), s.want) << c.what << ": table " << int{s.table};
      } else {
        const Stream r = Transfer(s.line, s.line == "l" ? 0 : 1);
        EXPECT_EQ(r.result, s.want) << c.what << ": " << s.line;
        EXPECT_EQ(r.data, s.data) << c.what << ": " << s.line;
      }
    }
    EXPECT_EQ(Result("a"), 0u) << c.what;
    EXPECT_TRUE(prog_HasSession()) << c.what;
  }
  EXPECT_EQ(Read(3).data, (Bytes{0x8D, 0xC8})) << "the running instance is untouched";
}

TEST_F(ProgCursorTest, ReadsDuringARebuildStayInsideTheNewTables) {
  OpenStreams();
  ASSERT_EQ(Result("b"), 0u);
  ASSERT_EQ(Result("i09000000"), 0u);
  // The header of the rebuilt instance is still erased: the lists end at the
  // last table given with "i".
  EXPECT_EQ(Tables(), Bytes{});
  ASSERT_EQ(Write(1, BitPacker().Table(4, 24, 1, 1, 1).Done()), 0u);
  ASSERT_EQ(Write(2, BitPacker().Field(4, 0, 8, 1, 2, 1).Done()), 0u);
  EXPECT_EQ(Tables(), Bytes{4});
  // The count prefix was never written and reads erased: the walk takes no
  // more elements than the field holds.
  EXPECT_EQ(Read(4).data, (Bytes{0x02, 0xFF, 0xFF}));
  EXPECT_EQ(Result("a"), 0u);
}

TEST_F(ProgCursorTest, WriteCommandsNeedAnOpenWrite) {
  OpenStreams();
  const char* lines[] = {"i09000000", "w000301008D", "ws000100", "cs05000000", "cre00", "a"};
  for (const char* l : lines) EXPECT_EQ(Result(l), 7u) << l;
  EXPECT_EQ(Result("e"), 10u);
}

TEST_F(ProgCursorTest, CommitChecksTheHeaderTable) {
  Open(3);
  const Image im = ReadImage();
  struct Case {
    const char* what;
    uint8_t table;
    Bytes data;
    uint32_t want;
  };
  // Table 39: version (32 bits), counted name (kind 1, up to 27), identifier (16 x 8).
  const size_t header = std::find(im.tables.begin(), im.tables.end(), 39) - im.tables.begin();
  ASSERT_LT(header, im.tables.size());
  Bytes bad_version = im.data[header];
  bad_version[0] ^= 1;
  Bytes bad_name = im.data[header];
  bad_name[5] ^= 1;  // a character of the name
  Bytes bad_guid = im.data[header];
  bad_guid[bad_guid.size() - 1] ^= 1;
  const Case cases[] = {
      {"version", 39, bad_version, 21},
      {"name", 39, bad_name, 33},
      {"identifier", 39, bad_guid, 21},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Result("b"), 0u) << c.what;
    ASSERT_EQ(Write(c.table, c.data), 0u) << c.what;
    EXPECT_EQ(Result("e"), c.want) << c.what;
    EXPECT_EQ(Result("a"), 0u) << c.what;
  }
  EXPECT_EQ(ReadImage().crc, im.crc);
}

// ---- What a commit must leave bootable ----------------------------------------------------
//
// Before "e" commits, the new instance is checked against what the firmware
// reads of it (the factory schema): an instance that lacks it is refused with
// {C21}, the running instance stays registered and the write stays open.

// Every table of instance 1 copied but table 34: the start-up's read of the
// language text (0x12219) stopped every later boot.
TEST_F(ProgCursorTest, CopyWithoutTable34CommittedAnInstanceNoBootCouldRead) {
  Open(3);
  const Image before = ReadImage();
  const std::pair<std::string, std::string> golden[] = {
      {"b", ">"},
      {"iFC000000", ">"},
      {"cre050000000004", ">"},  // bit 2 of byte 4: table 34 is not copied
      {"e", "{C21}\r>"},
      {"a", ">"},
  };
  for (const auto& [line, want] : golden) EXPECT_EQ(Exchange(line), want) << line;
  EXPECT_TRUE(tk::Logged(PROG_LOG_COMMIT_SCHEMA));
  ASSERT_TRUE(db_IsInstanceOpen(1));
  char language[10];
  EXPECT_EQ(db_ReadString(nullptr, 0x12219, 0, sizeof language, 0, language, 0), 0) << "the start-up's read";
  EXPECT_EQ(ReadImage().crc, before.crc) << "the running instance is untouched";
}

// Instance 3 with its serial number (0x30300) made a counted field holding no
// element: the next challenge (any "r00") stopped the radio in its read.
TEST_F(ProgCursorTest, SerialNumberOfNoElementCommittedAndStoppedTheNextChallenge) {
  Open(3);
  ASSERT_EQ(Result("p03"), 0u);
  const Bytes items = Read(0).data;
  EXPECT_EQ(Exchange("b"), ">");
  EXPECT_EQ(Exchange("i04000000"), ">");
  EXPECT_EQ(Exchange("cre0108"), ">") << "the header table 4, not table 3";
  // Table 3: field 0 counted (kind 1, at most 1 element of 32 bits), fields
  // 1..4 of 32 bits; its one record holds a count of 0 and four zeros.
  ASSERT_EQ(Write(1, BitPacker().Table(3, 40 + 4 * 32, 1, 2, 5).Done()), 0u);
  ASSERT_EQ(Write(2, BitPacker().Field(3, 0, 32, 1, 1, 1).Field(3, 1, 32, 0, 1, 4).Done()), 0u);
  ASSERT_EQ(Write(3, BitPacker().Put(0, 8).Put(0, 32).Put(0, 32).Put(0, 32).Put(0, 32).Done()), 0u);
  EXPECT_EQ(Exchange("e"), "{C21}\r>");
  EXPECT_EQ(Exchange("a"), ">");
  EXPECT_EQ(Read(0).data, items) << "the identity items, serial number included, read as before";
  EXPECT_TRUE(prog_HasSession());
}

// Two sessions' commits waiting for a block buffer: the first session's port
// closes, its commit ends with a failure after the second session committed.
// The failed writer kept its partition: no later "b" on it was granted.
TEST_F(ProgCursorTest, FailedCommitOfAClosedPortKeptItsPartitionAfterASecondCommit) {
  // Every block buffer held by a version of partition 4, so that both ends wait.
  static LbmVersion* v;
  static LbmBlockRef* held[LBM_BUFFER_POOL];
  static LbmRequest r;
  v = nullptr;
  r = {nullptr, nullptr, 4, [](LbmRequest*, uint32_t, LbmVersion* granted) { v = granted; }};
  fs_LbmRequestVersion(&r);
  ASSERT_EQ(tk::RunUntil([] { return v != nullptr; }, 1'000), KERN_RUN_CONDITION);
  static uint32_t k;
  for (k = 0; k < LBM_BUFFER_POOL; k++) {
    held[k] = nullptr;
    fs_LbmGetBlockForWrite(v, static_cast<uint16_t>(k), nullptr,
                           [](uint32_t, LbmBlockRef* ref, void*) { held[k] = ref; });
    ASSERT_EQ(tk::RunUntil([] { return held[k] != nullptr; }, 1'000), KERN_RUN_CONDITION);
  }
  Open(3);
  ASSERT_EQ(Exchange("b"), ">");
  db_WriterTestFailNextBlock(LBM_STATUS_NO_SPACE);
  Send("e\r");  // instance 1's end waits for block 0
  EXPECT_EQ(TakeText(50), "");
  Release();
  Open(3);
  ASSERT_EQ(Exchange("p02"), ">");
  ASSERT_EQ(Exchange("b"), ">");
  Send("e\r");  // instance 2's end waits behind it
  EXPECT_EQ(TakeText(50), "");
  for (LbmBlockRef*& ref : held) fs_LbmReleaseBlock(&ref);  // the first end fails, the second goes on
  fs_LbmDiscardVersion(&v);
  EXPECT_EQ(TakeText(200), ">") << "the second session's commit";
  const std::pair<std::string, std::string> golden[] = {{"p01", ">"}, {"b", ">"}, {"a", ">"}};
  for (const auto& [line, want] : golden) EXPECT_EQ(Exchange(line), want) << line;
}

// ---- Walks over fields holding no element -------------------------------------------------
//
// A host can declare a table of many records of fields with no element: a
// read, a CRC or a write walked all of it in one call of FS_CLIENT, about
// 16.7 million fields for 65,535 records of 255 (minutes on the radio),
// holding off every task below it. The walk now yields after each slice;
// here the DATABASE task, the lowest, runs in the middle of each walk.
struct MidWalk {
  bool armed;
  std::set<uint16_t> records;  // the cursor's record whenever DATABASE ran during the command
};
MidWalk g_mid;

void DatabaseLooks(void*) {
  const ProgSession* s = prog_TestSession();
  if (s != nullptr && s->busy && s->cursor != nullptr) g_mid.records.insert(s->cursor->record);
}

TEST_F(ProgCursorTest, WalkOfFieldsWithoutElementsHeldOffEveryLowerTask) {
  constexpr uint16_t kRecords = 64;  // 64 x 255 fields: 16 slices
  OpenStreams();
  ASSERT_EQ(Result("b"), 0u);
  ASSERT_EQ(Result("i09000000"), 0u);
  ASSERT_EQ(Write(1, BitPacker().Table(3, 0, kRecords, 1, 255).Done()), 0u);
  ASSERT_EQ(Write(2, BitPacker().Field(3, 0, 1, 0, 0, 255).Done()), 0u);  // 255 fields of no element
  Bytes empty_w = {0x00, 0x03, 0x00};
  empty_w.push_back(sys_Checksum8(3, empty_w.data()));
  const std::pair<std::string, std::string> golden[] = {
      {"r03", ">"},                               // an empty stream: no chunk
      {"c03", "00000000\r>"},                    // the CRC of no byte
      {Line("w", empty_w), ">"},                  // a block of no byte fills the whole table
  };
  for (const auto& [line, want] : golden) {
    g_mid = {true, {}};
    Send(line + "\r");
    std::string text;
    for (int i = 0; i < 400 && (text.empty() || text.back() != '>'); i++) {
      sys_PostCallNoArgs(TASK_DATABASE, DatabaseLooks);  // runs when every task above it waits
      text += TakeText(5);
    }
    EXPECT_EQ(text, want) << line;
    const bool mid = std::any_of(g_mid.records.begin(), g_mid.records.end(),
                                 [](uint16_t r) { return r > 0 && r < kRecords - 1; });
    EXPECT_TRUE(mid) << line << ": DATABASE ran only before or after the walk";
  }
  EXPECT_EQ(Result(""), 0u) << "the write block's result";
  EXPECT_EQ(Result("a"), 0u);
}

// ---- Inhibited radio ------------------------------------------------------------------

TEST_F(ProgCursorTest, InhibitedRadioReadsOnlyTheAllowedTables) {
  Open(3);
  ASSERT_EQ(Result("b"), 0u);  // a write for the copy commands' gate
  OnTask([] { io_SetInhibitState(IO_INHIBIT_KILLED, 0); });
  prog_SetInhibitFlag(false);  // the gates read the state again themselves
  struct Case {
    std::string line;
    uint32_t want;
  };
  // Instance 1's field 0x12214 reads 1 (left erased by the factory builder),
  // so tables 0, 1, 34, 39 (header), 99 and 212 pass the gate.
  const Case cases[] = {
      {"r00", 0}, {"r01", 0}, {"r22", 0}, {"r27", 0}, {"r02", 34}, {"r03", 34},
      {"r63", 4},  // 99 passes the gate; instance 1 has no such table
      {"c02", 34}, {"l", 34}, {"cre00", 34}, {"cs22000000", 34},
  };
  for (const Case& c : cases) EXPECT_EQ(Result(c.line), c.want) << c.line;
  OnTask([] { io_SetInhibitState(IO_INHIBIT_NORMAL, 0); });
  EXPECT_EQ(Result("r02"), 0u);
  EXPECT_EQ(Result("a"), 0u);
}

// A host may commit instance 1 with field 0x12214 made a counted field that
// holds no element: the gate reads it as 0 instead of stopping the radio.
TEST_F(ProgCursorTest, InhibitGateOnAnEmptyCountedField) {
  static char name[64];
  static uint8_t guid[16];
  const uint16_t name_length = db_GetExpectedName(1, sizeof name - 1, name);
  name[name_length] = '\0';
  ASSERT_EQ(db_GetExpectedGuid(1, sizeof guid, guid), 16u);
  static constexpr FcFieldRun k34[] = {{1, 8, 0, 1}, {19, 1, 0, 1}, {1, 1, 1, 1}, {4, 1, 0, 1}, {1, 8, 1, 10}};
  static constexpr FcFieldRun k39[] = {{1, 32, 0, 1}, {1, 8, 1, 27}, {1, 8, 0, 16}};
  static constexpr FcTable tables[] = {{34, 1, k34, 5, 27}, {39, 1, k39, 3, 3}};
  static const FcValue values[] = {
      {0x12700, 0, db_GetExpectedVersion(1), nullptr, nullptr, 0},
      {0x12701, 0, 0, name, nullptr, 0},
      {0x12702, 0, 0, nullptr, guid, 16},
      {0x12214, 0, 0, "", nullptr, 0},  // count 0
  };
  static const FcInstance schema = {fc_FactoryInstance(1).lastTable, tables, 2, values, 4};
  OnThread([] { ASSERT_EQ(fc_BuildInstance(1, schema), 0u); });
  ASSERT_TRUE(db_IsInstanceOpen(1));
  Open(3);
  OnTask([] { io_SetInhibitState(IO_INHIBIT_KILLED, 0); });
  EXPECT_EQ(Result("r00"), 34u);
  EXPECT_TRUE(prog_HasSession());
  OnTask([] { io_SetInhibitState(IO_INHIBIT_NORMAL, 0); });
  EXPECT_EQ(Result("r00"), 0u);
}

TEST_F(ProgCursorTest, InformationItems) {
  Open(3);
  const Stream s = Transfer("r00", 1);
  EXPECT_EQ(s.result, 0u);
  // Item 2 (expected versions 0356,0012) and item 12 (0, var 39) at the end.
  const std::string text(s.data.begin(), s.data.end());
  EXPECT_NE(text.find("0356,0012"), std::string::npos);
  EXPECT_NE(text.find("KR5100 P25 phase 2 portable"), std::string::npos);
  ASSERT_GE(s.data.size(), 2u);
  EXPECT_EQ(s.data[s.data.size() - 2], 0);
  OnTask([] { prog_WriteVar39(0x5A); });
  EXPECT_EQ(Transfer("r00", 1).data.back(), 0x5A);
}

// One chunk per item, all 13 of them, also for an instance that is not there
// and so has an empty name: an empty item does not end the list.
TEST_F(ProgCursorTest, EmptyInformationItemIsAChunkNotTheEnd) {
  Open(3);
  for (uint8_t instance : {1, 0}) {
    ASSERT_EQ(Result(Line("p", {instance})), 0u);
    const Stream s = Transfer("r00", 1);
    EXPECT_EQ(s.result, 0u) << int(instance);
    EXPECT_EQ(s.chunks, 13u) << int(instance);
    ASSERT_GE(s.data.size(), 2u);
    EXPECT_EQ(s.data[s.data.size() - 2], 0) << int(instance);  // item 12 came last
  }
}

// ---- Instance 2 commit rules --------------------------------------------------------

TEST_F(ProgCursorTest, Instance2CommitResetsCodeplugVariablesUnlessKilled) {
  constexpr uint16_t kVar = 1;  // a codeplug-dependent variable, default 0
  struct Case {
    const char* what;
    uint8_t port;
    uint8_t instance;
    bool killed;
    bool fullImage;
    bool reset;  // variables reset and the kill cleared
  };
  const Case cases[] = {
      {"instance 2, untrusted", 1, 2, false, false, true},
      {"instance 2, killed, no full image", 1, 2, true, false, false},
      {"instance 2, killed, full image", 1, 2, true, true, true},
      {"instance 2, trusted port", 3, 2, false, false, false},
      {"instance 1", 1, 1, false, false, false},
  };
  for (const Case& c : cases) {
    OnTask([] {
      ASSERT_TRUE(nv_BeginUpdate());
      const uint8_t v = 7;
      nv_Write(kVar, &v, 1);
      nv_EndUpdate(nullptr);
    });
    Open(c.port);
    ASSERT_EQ(Result(Line("p", {c.instance})), 0u) << c.what;
    Image im;
    if (c.fullImage) im = ReadImage();
    static bool killed;
    killed = c.killed;
    OnTask([] { io_SetInhibitState(killed ? IO_INHIBIT_KILLED : IO_INHIBIT_NORMAL, 0); });
    if (c.fullImage) {
      WriteImage(im, fc_FactoryInstance(c.instance).lastTable);
    } else {
      ASSERT_EQ(Result("b"), 0u) << c.what;
    }
    ASSERT_EQ(Result("e"), 0u) << c.what;
    uint8_t v = 0;
    (void)nv_Read(kVar, &v, 1);
    EXPECT_EQ(v, c.reset ? 0 : 7) << c.what;
    const bool killed_after = c.killed && !c.reset;
    EXPECT_EQ(prog_InhibitFlag(), killed_after) << c.what;
    EXPECT_EQ(io_IsKilled(), killed_after) << c.what;
    Release();
    OnTask([] { io_SetInhibitState(IO_INHIBIT_NORMAL, 0); });
  }
}

// ---- Handles dropped while a step runs -------------------------------------------------

TEST_F(ProgCursorTest, HandlesDroppedWhileAStepRunsAreReleasedByItsCompletion) {
  OpenStreams();
  // A grant still on its way: the version is discarded when it arrives.
  OnTask([] {
    ProgCursor* c = prog_CurrentSession()->cursor;
    ASSERT_EQ(prog_CursorOpenWrite(c), 16u);
    prog_CursorDropHandles(c);
  });
  tk::RunFor(50);
  ASSERT_EQ(Result("b"), 0u);
  // A writer step still running: the writer is discarded when it completes.
  OnTask([] {
    static const uint8_t data[] = {0x96, 0xC9};
    ProgCursor* c = prog_CurrentSession()->cursor;
    ASSERT_EQ(prog_CursorSelect(c, 3), 0u);
    ASSERT_EQ(prog_CursorRestart(c), 0u);
    ASSERT_EQ(prog_CursorWriteBlock(c, data, sizeof data), 16u);
    prog_CursorDropHandles(c);
  });
  tk::RunFor(50);
  ASSERT_EQ(Result("b"), 0u) << "the partition's version was given back";
  EXPECT_EQ(Read(3).data, (Bytes{0x8D, 0xC8}));
  EXPECT_EQ(Result("a"), 0u);
}

}  // namespace

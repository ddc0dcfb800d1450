// The PERS posting functions byte for byte (one table of every message), the
// registry entries, the CP-side group state and word, and the request kind
// mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "drivers/structured_log.h"
#include "pers/core/pers_startup.h"
#include "pers/pers_post.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_post_tap.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes>& Posted() {
  static std::vector<Bytes> v;
  return v;
}

// 88 bytes 1, 2, 3, ... from first.
Bytes Record(uint8_t first, uint32_t n = PERS_RECORD_BYTES) {
  Bytes r(n);
  for (uint32_t i = 0; i < n; i++) r[i] = static_cast<uint8_t>(first + i);
  return r;
}

// A whole expected message: zero but for its head, address and fields.
struct Want {
  uint16_t size, id;
  uint32_t kind;
  uint8_t addr[4];
  std::vector<std::pair<uint32_t, Bytes>> fields;
  Bytes Build() const {
    Bytes b(size, 0);
    *reinterpret_cast<TaskMessage*>(b.data()) = {size, id, kind};
    if (size >= 12) std::memcpy(&b[8], addr, 4);
    for (const auto& [at, v] : fields) std::copy(v.begin(), v.end(), b.begin() + at);
    return b;
  }
};

Bytes Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
Bytes Be16(uint32_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
Bytes Text(const char* t) {
  Bytes b{uint8_t(std::strlen(t))};
  b.insert(b.end(), t, t + std::strlen(t));
  return b;
}

}  // namespace

class PostingTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    Posted().clear();
    pers_SetPostTap([](const TaskMessage* m) {
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      Posted().emplace_back(b, b + m->size);
    });
  }
  void TearDown() override {
    pers_SetPostTap(nullptr);
    BootedTest::TearDown();
  }
  static void OnPers(std::function<void()> fn) { RunOnTask(TASK_PERS, std::move(fn)); }
};

TEST_F(PostingTest, GoldenMessages) {
  const uint8_t n = sys_LocalNodeId();
  const uint8_t p = sys_LocalPortId();
  uint32_t personality = 0;
  uint8_t smlog = 0;
  OnPers([&] {
    personality = pers_GetPersonality();
    smlog = log_SmlogGlobalEnabled();
  });
  static const Bytes kA = Record(0x10), kB = Record(0x70), kC = Record(0xC0), kBlock = Record(0x20, 84);
  static Bytes source;
  source = Bytes(PERS_TEXT_SOURCE_BYTES, 0);
  std::memcpy(&source[1], "unit text", 9);
  sys_PutBe32(&source[48], 0x0A0B0C0D);
  struct Row {
    const char* name;
    std::function<void()> post;
    Want want;
  };
  const std::vector<Row> rows = {
      {"1C81", [] { pers_PostDataRecord1C81(5, 3, kA.data(), 7, 8); },
       {104, 0x1C81, 126, {5, 3, n, p}, {{12, {7, 8}}, {16, kA}}}},
      {"1C82",
       [] {
         pers_PostUnitReport1C82(0, 0x01020304, kB.data(), 0x0506, 0x0708090A, 11, 0x0C0D, 0x0E0F1011, 0x12, 0x13,
                                 "site", 0x1415);
       },
       {184,
        0x1C82,
        126,
        {n, p, n, p},
        {{16, Be32(0x01020304)},
         {20, {5, 6, 11}},
         {24, Be32(0x0708090A)},
         {28, kB},
         {116, Be16(0x0C0D)},
         {120, Be32(0x0E0F1011)},
         {124, {0x12, 0x13, 1}},
         {127, Text("site")},
         {180, Be16(0x1415)}}}},
      {"1C83", [] { pers_PostChannelInfo1C83(1, 2, 3, 0xFF9C, "abc", 0x0405, 6, 7, 8); },
       {48, 0x1C83, 0, {n, p, n, p}, {{12, Be32(1)}, {16, Be32(2)}, {20, {3, 7, 0xFF, 0x9C}}, {24, Text("abc")},
                                       {36, {4, 5, 6, 8}}, {44, {smlog}}}}},
      {"1C7B", [] { pers_PostReply1C7B(5, 3, 0x0102); }, {16, 0x1C7B, 0, {5, 3, n, p}, {{12, {1, 2}}}}},
      {"1C3F", [] { pers_PostEntryData1C3F(9, 10, kBlock.data()); },
       {100, 0x1C3F, 126, {n, p, n, p}, {{12, {9, 10}}, {16, kBlock}}}},
      {"1C3D", [] { pers_PostRegistryReply1C3D(5, 3, 4, 0x01020304); },
       {20, 0x1C3D, 126, {5, 3, n, p}, {{12, {4}}, {16, Be32(0x01020304)}}}},
      {"1C4B", [] { pers_PostWord1C4B(0xA1B2C3D4); }, {16, 0x1C4B, 126, {n, p, n, p}, {{12, Be32(0xA1B2C3D4)}}}},
      {"1C4C", [] { pers_PostReply1C4C(0x0102, 5, 3, 0x11, 0x22, 0x33); },
       {28, 0x1C4C, 0, {5, 3, n, p}, {{12, {1, 2}}, {16, Be32(0x11)}, {20, Be32(0x22)}, {24, {0x33}}}}},
      {"1C48", [] { pers_PostUnitReply1C48(0x01020304, 5, 3); },
       {116, 0x1C48, MSG_KIND_PLAIN, {5, 3, n, p}, {{20, Be32(0x01020304)}}}},
      {"1C48 default", [] { pers_PostUnitReply1C48Default(9); }, {116, 0x1C48, MSG_KIND_PLAIN, {4, 2, n, p}, {{20, Be32(9)}}}},
      {"1C47", [] { pers_PostListReply1C47(2, 3, "item", 4, 5, 6, "x", 0xFFFE, 7); },
       {204,
        0x1C47,
        0,
        {5, 6, n, p},
        {{12, Be32(4)}, {16, Be32(2)}, {20, {3}}, {21, Text("item")}, {183, Text("x")}, {200, {0xFF, 0xFE, 7}}}}},
      {"1C42", [] { pers_PostSiteRecords1C42(0x01020304, 0x0506, kB.data(), kC.data(), kA.data(), 7, 8, 9); },
       {296,
        0x1C42,
        0,
        {n, p, n, p},
        {{12, Be32(0x01020304)}, {16, Be16(0x0506)}, {20, kA}, {108, kB}, {196, kC}, {284, {7}}, {288, Be32(8)},
         {292, {9}}}}},
      {"1C6B kind 4", [] { pers_PostState1C6B(4, 0x0A, 0x0B); },
       {28, 0x1C6B, 0, {n, p, n, p}, {{12, Be32(1)}, {16, {0x0B}}, {20, Be32(0x0A)}, {24, Be32(personality)}}}},
      {"1C6B kind 5", [] { pers_PostState1C6B(5, 0, 0); },
       {28, 0x1C6B, 0, {n, p, n, p}, {{12, Be32(2)}, {24, Be32(personality)}}}},
      {"1C6B kind 3", [] { pers_PostState1C6B(3, 0, 0); },
       {28, 0x1C6B, 0, {n, p, n, p}, {{12, Be32(3)}, {24, Be32(personality)}}}},
      {"1C6B kind 7", [] { pers_PostState1C6B(7, 0, 0); },
       {28, 0x1C6B, 0, {n, p, n, p}, {{24, Be32(personality)}}}},
      {"1C6B from", [] { pers_PostState1C6BFrom(0x0A, 9, 0x0B, 0x0C); },
       {28, 0x1C6B, 0, {9, 8, n, 4}, {{12, Be32(0x0A)}, {16, {0x0C}}, {20, Be32(0x0B)}, {24, Be32(personality)}}}},
      {"1C6A", [] { pers_PostWords1C6A(9, 1, 2, 3, 4, 5, 6, 7); },
       {36,
        0x1C6A,
        0,
        {9, 8, n, p},
        {{12, Be32(1)}, {16, Be32(2)}, {20, Be32(3)}, {24, Be32(4)}, {28, Be32(5)}, {32, {6, 7}}}}},
      {"1C6C", [] { pers_PostPing1C6C(9); }, {12, 0x1C6C, 0, {9, 4, n, 4}, {}}},
      {"1C70", [] { pers_PostSlotEvent1C70(5, 3, 1, 2, 3, 4); },
       {28, 0x1C70, 0, {5, 3, n, p}, {{12, Be32(1)}, {16, Be32(2)}, {20, {3}}, {24, Be32(4)}}}},
      {"1C0C", [] { pers_PostFlag1C0C(0x0102); }, {16, 0x1C0C, 0, {n, p, n, p}, {{12, Be32(0x0102)}}}},
      {"1C0B", [] { pers_SendServiceRequest(5, 3, 1, 2, 3); },
       {24, 0x1C0B, 0, {5, 3, n, p}, {{12, Be32(1)}, {16, Be32(2)}, {20, Be32(3)}}}},
      {"1C72", [] { pers_PostReply1C72(1, 0x02030405, 6); },
       {24, 0x1C72, 0, {4, 2, n, p}, {{12, {1}}, {16, Be32(0x02030405)}, {20, {6}}}}},
      {"1CC0", [] { pers_PostGroupReply1CC0(5, 3, 1, 2); },
       {20, 0x1CC0, 0, {5, 3, n, p}, {{12, {1}}, {16, Be32(2)}}}},
      {"1C7F", [] { pers_PostText1C7F(5, 3, source.data(), 1, 2, 0x0304, 5, 6, 7, 8); },
       {112,
        0x1C7F,
        126,
        {5, 3, n, p},
        {{12, {3, 4, 5}}, {16, Text("unit text")}, {64, Be32(0x0A0B0C0D)}, {104, {2, 1, 6, 7, 8}}}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Posted().clear();
    OnPers(r.post);
    ASSERT_EQ(Posted().size(), 1u);
    EXPECT_EQ(Posted()[0], r.want.Build());
  }
}

// Texts longer than their room are cut to room - 1 with that length; 0x1C40
// carries at most 11 entries and the count as given.
TEST_F(PostingTest, TextRoomsAndRegistryList) {
  OnPers([] {
    pers_PostChannelInfo1C83(0, 0, 0, 0, "0123456789ABC", 0, 0, 0, 0);                 // room 11
    pers_PostListReply1C47(0, 0, std::string(200, 'a').c_str(), 0, 1, 1, "0123456789abcdefgh", 0, 0);
  });
  ASSERT_EQ(Posted().size(), 2u);
  EXPECT_EQ(Posted()[0][24], 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&Posted()[0][25])), "0123456789");
  EXPECT_EQ(Posted()[1][21], 160);
  EXPECT_EQ(Posted()[1][182], 0) << "text1 ends in its room";
  EXPECT_EQ(Posted()[1][183], 14);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&Posted()[1][184])), "0123456789abcd");

  static PersRegistryEntry table[13];
  for (uint32_t i = 0; i < 13; i++) table[i] = {100 + i, 200 + i, 0, {}, nullptr};
  Posted().clear();
  OnPers([] { pers_PostRegistryList1C40(table, 13); });
  ASSERT_EQ(Posted().size(), 1u);
  const Bytes& b = Posted()[0];
  ASSERT_EQ(b.size(), 104u);
  EXPECT_EQ(b[12], 13);
  for (uint32_t i = 0; i < 11; i++) {
    EXPECT_EQ(sys_GetBe32(&b[16 + 8 * i]), 200 + i);
    EXPECT_EQ(sys_GetBe32(&b[20 + 8 * i]), 100 + i);
  }
}

// The registry entry reports by key and mode, and a request dispatched to its
// handler or, for an unknown key, answered with 0; a short request is dropped.
TEST_F(PostingTest, RegistryEntries) {
  static PersRegistryEntry table[2];
  static std::vector<uint32_t> args;
  table[0] = {7, 3, 0, {}, nullptr};
  table[0].block[0] = 0xAA;
  table[1] = {9, 4, 0, {}, [](uint16_t a, const uint8_t* data, uint8_t b, uint8_t c, uint16_t d, uint16_t e,
                              uint16_t f, uint8_t g, uint8_t node, uint8_t port) -> uint32_t {
                 args = {a, data[0], b, c, d, e, f, g, node, port};
                 return 0x55;
               }};
  struct Case {
    uint32_t key, mode;
    int b;  // byte 13 of the 0x1C3F sent, -1 none
    uint8_t block0;
  };
  const Case cases[] = {{0, 0, -1, 0}, {0, 2, -1, 0}, {7, 0, 3, 0xAA}, {8, 0, -1, 0}, {8, 2, 11, 0}, {0, 1, 11, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " mode " + std::to_string(c.mode));
    Posted().clear();
    static Case now;
    now = c;
    OnPers([] { pers_ReportRegistryEntry(table, 2, now.key, 0x42, now.mode); });
    if (c.b < 0) {
      EXPECT_TRUE(Posted().empty());
      continue;
    }
    ASSERT_EQ(Posted().size(), 1u);
    EXPECT_EQ(Posted()[0][12], 0x42);
    EXPECT_EQ(Posted()[0][13], c.b);
    EXPECT_EQ(Posted()[0][16], c.block0);
  }

  static uint8_t req[40];
  auto request = [](uint32_t key, uint16_t size) {
    std::memset(req, 0, sizeof req);
    *reinterpret_cast<TaskMessage*>(req) = {size, 0x2C50, 0};
    req[8] = 5;
    req[9] = 3;
    sys_PutBe16(req + 12, 0x0102);
    sys_PutBe32(req + 16, key);
    req[20] = 6;
    req[22] = 7;
    sys_PutBe16(req + 24, 8);
    sys_PutBe16(req + 26, 9);
    sys_PutBe16(req + 28, 10);
    req[30] = 11;
    req[31] = 12;
    Posted().clear();
    RunOnTask(TASK_PERS, [] { pers_DispatchRegistryRequest(reinterpret_cast<TaskMessage*>(req), table, 2); });
  };
  request(9, 40);
  ASSERT_EQ(Posted().size(), 1u);
  EXPECT_EQ(args, (std::vector<uint32_t>{0x0102, 12, 6, 7, 8, 9, 10, 11, 5, 3}));
  EXPECT_EQ(Posted()[0], (Want{20, 0x1C3D, 126, {5, 3, sys_LocalNodeId(), sys_LocalPortId()},
                               {{12, {6}}, {16, Be32(0x55)}}}.Build()));
  request(1234, 40);
  ASSERT_EQ(Posted().size(), 1u);
  EXPECT_EQ(sys_GetBe32(&Posted()[0][16]), 0u) << "an unknown key answers 0";
  request(9, 30);
  EXPECT_TRUE(Posted().empty());
  EXPECT_EQ(tk::LogCount(PERS_LOG_REGISTRY_SHORT), 1u);
}

// The group state's transitions for kinds 1, 2, 3 from every state, then the
// deferred call with one index and with 15 (all 12); the CP word kept.
TEST_F(PostingTest, CpGroupStateAndWord) {
  struct Case {
    uint16_t state, kind, on, want;
  };
  const Case cases[] = {
      {0, 1, 1, 1}, {0, 2, 1, 2}, {0, 3, 1, 3}, {1, 1, 1, 1}, {1, 2, 1, 3}, {1, 3, 1, 3}, {2, 1, 1, 3},
      {2, 2, 1, 2}, {2, 3, 1, 3}, {3, 1, 1, 3}, {3, 2, 1, 3}, {3, 3, 1, 3}, {3, 1, 0, 2}, {3, 2, 0, 1},
      {3, 3, 0, 0}, {1, 1, 0, 0}, {1, 2, 0, 1}, {1, 3, 0, 0}, {2, 1, 0, 2}, {2, 2, 0, 0}, {2, 3, 0, 0},
      {0, 1, 0, 0}, {0, 3, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pers_GroupStateStep(c.state, c.kind, c.on), c.want)
        << "state " << c.state << " kind " << c.kind << " on " << c.on;

  RunOnTask(TASK_CP, [] { pers_PostTestReset(); });
  OnPers([] {
    pers_PostChannelGroupState(4, 2, 1);
    pers_PostChannelGroupState(15, 1, 1);
    pers_PostChannelGroupState(12, 1, 1);  // no such entry
    pers_PostCpWord(7);
    pers_PostCpWord(8);  // the stored word is not 0: kept
  });
  tk::RunFor(20);
  for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(pers_ChannelGroupState(i), i == 4 ? 3 : 1) << i;
  EXPECT_EQ(pers_CpWord(), 7u);
  OnPers([] {
    pers_PostChannelGroupState(15, 1, 0);
    pers_PostCpWord(0);
    pers_PostCpWord(9);
  });
  tk::RunFor(20);
  for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(pers_ChannelGroupState(i), i == 4 ? 2 : 0) << i;
  EXPECT_EQ(pers_CpWord(), 9u);
}

TEST(PostingKinds, MapRequestKind) {
  const uint32_t want[] = {0, 1, 2, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 2, 1};
  for (uint32_t k = 0; k < 15; k++) EXPECT_EQ(pers_MapRequestKind(k), want[k]) << k;
  EXPECT_EQ(pers_MapRequestKind(0xFFFFFFFF), 1u);
}

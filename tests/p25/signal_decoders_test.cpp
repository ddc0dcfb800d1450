// The signalling decoders on the CP task: TSBK vectors, link-control word
// sequences with the held event, and multi-block trunking collection and
// decoding; the reports are read from the link upcall with the whole event.
#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <vector>

#include "core/crc.h"
#include "tests/doubles/p25/link_log_tap.h"
#include "tests/p25/rx_fixture.h"

namespace {

struct Report {
  uint32_t kind;
  uint32_t datum;
  TrkEvent event;  // kind 5
};
std::vector<Report> g_reports;

void Record(uint32_t context, uint32_t kind, uint32_t datum) {
  if (context != 1) return;
  Report r{kind, datum, {}};
  if (kind == 5) {
    const auto* e = static_cast<const TrkEvent*>(p25_LinkReportRecord(datum));
    if (e != nullptr) r.event = *e;
  }
  g_reports.push_back(r);
}

// A payload field: offset, width in bytes, value.
using Field = std::tuple<uint32_t, uint32_t, uint32_t>;

constexpr uint16_t kNac = 0x293;
constexpr uint32_t kWacn = 0xABCDE;
constexpr uint16_t kSystem = 0x2F1;

class DecodersTest : public RxPathTest {
 protected:
  void SetUp() override {
    RxPathTest::SetUp();
    g_reports.clear();
    OnCp([] {
      (void)cp_SetLinkUpcall(Record);
      p25_DecodersTestReset();
    });
    Setting(0, 0, 0);
  }
  // Operating mode (NetworkType), RoamHold and SiteFlag; the current site's
  // identity and the call's NAC.
  void Setting(uint32_t mode, uint8_t roam_hold, uint8_t site_flag) {
    Shared([&](RadioSharedState* s) {
      s->NetworkType = mode;
      s->RoamHold = roam_hold;
      s->SiteFlag = site_flag;
      s->CurrentWacn = kWacn;
      s->CurrentSystem = kSystem;
      s->CallNac = kNac;
      s->CallType = 0;
    });
  }
  std::vector<std::pair<uint32_t, uint32_t>> Kinds() const {
    std::vector<std::pair<uint32_t, uint32_t>> out;  // {kind, event id or datum}
    for (const Report& r : g_reports) out.push_back({r.kind, r.kind == 5 ? trk_EventId(&r.event) : r.datum});
    return out;
  }
  static void ExpectFields(const TrkEvent& e, const std::vector<Field>& fields) {
    for (const auto& [offset, width, value] : fields)
      EXPECT_EQ(trk_EventRead(&e, offset, width), value) << "offset " << offset;
  }
  P25LcCallFields Lc(std::array<uint8_t, 9> word, uint32_t terminator = 0) {
    P25LcCallFields f{};
    OnCp([&] { f = p25_DecodeLinkControl(word.data(), terminator); });
    return f;
  }
};

/// TSBK ///

struct TsbkCase {
  const char* name;
  std::array<uint8_t, 10> bytes;  // 10..11 (the CRC) are not looked at
  uint32_t mode;
  uint8_t roam_hold;
  uint32_t id;
  std::vector<Field> fields;
};

TEST_F(DecodersTest, TsbkVectors) {
  const uint32_t k2123 = 0x02000123;  // channel field 0x2123: identifier 2, number 0x123
  const TsbkCase cases[] = {
      {"iden 0x3D",
       {0xBD, 0x00, 0x13, 0x22, 0xD0, 0x64, 0x0A, 0x25, 0x15, 0x84},
       0,
       0,
       0x3D,
       {{48, 1, 1}, {36, 4, 851'012'500}, {40, 4, 12'500}, {44, 4, static_cast<uint32_t>(-45'000'000)}, {49, 1, 1}}},
      {"iden 0x34",
       {0xB4, 0x00, 0x25, 0x80, 0xA0, 0x64, 0x01, 0xC9, 0xC3, 0x80},
       0,
       0,
       0x34,
       {{48, 1, 2}, {36, 4, 150'000'000}, {40, 4, 12'500}, {44, 4, 500'000}, {49, 1, 1}}},
      {"iden 0x33 type 3",
       {0xB3, 0x00, 0x33, 0x00, 0x20, 0x64, 0x0A, 0x21, 0xFE, 0x80},
       0,
       0,
       0x33,
       {{48, 1, 3}, {36, 4, 850'000'000}, {40, 4, 12'500}, {44, 4, static_cast<uint32_t>(-100'000)}, {49, 1, 2}}},
      {"iden 0x33 type 1", {0xB3, 0x00, 0x31, 0x00, 0x20, 0x64, 0x0A, 0x21, 0xFE, 0x80}, 0, 0, 0x33, {{49, 1, 1}}},
      {"group grant",
       {0x80, 0x00, 0x80, 0x21, 0x23, 0x12, 0x34, 0x00, 0xAB, 0xCD},
       0,
       0,
       0x00,
       {{82, 1, 1}, {58, 4, k2123}, {62, 4, k2123}, {52, 2, 0x1234}, {36, 4, 0xABCD}, {8, 4, 0xABCD}}},
      {"0x9002 as 0x00, last-block and protect bits",
       {0xC2, 0x90, 0x80, 0x21, 0x23, 0x12, 0x34, 0x00, 0xAB, 0xCD},
       0,
       0,
       0x9002,
       {{82, 1, 0}, {58, 4, k2123}, {62, 4, k2123}, {52, 2, 0x1234}, {36, 4, 0xABCD}, {8, 4, 0xABCD}}},
      {"0x03 receive channel 0xFFFF",
       {0x03, 0x00, 0x80, 0x00, 0x21, 0x23, 0xFF, 0xFF, 0x12, 0x34},
       0,
       0,
       0x03,
       {{82, 1, 1}, {58, 4, k2123}, {62, 4, k2123}, {78, 1, 0}, {52, 2, 0x1234}}},
      {"0x03 two channels",
       {0x03, 0x00, 0x00, 0x00, 0x21, 0x23, 0x31, 0x11, 0x12, 0x34},
       0,
       0,
       0x03,
       {{82, 1, 0}, {58, 4, k2123}, {62, 4, 0x03000111}, {78, 1, 1}}},
      {"0x14 receive channel 0xFFFF",
       {0x14, 0x00, 0x85, 0x21, 0x23, 0xFF, 0xFF, 0x00, 0xAB, 0xCD},
       0,
       0,
       0x14,
       {{47, 1, 1}, {46, 1, 5}, {36, 4, k2123}, {40, 4, k2123}, {48, 1, 0}, {8, 4, 0xABCD}}},
      {"0x14 two channels",
       {0x14, 0x00, 0x05, 0x21, 0x23, 0x31, 0x11, 0x00, 0xAB, 0xCD},
       0,
       0,
       0x14,
       {{47, 1, 0}, {40, 4, 0x03000111}, {48, 1, 1}}},
      {"unit grant, trunked",
       {0x04, 0x00, 0x21, 0x23, 0x00, 0x00, 0x01, 0x00, 0xAB, 0xCD},
       3,
       0,
       0x04,
       {{40, 4, k2123},
        {44, 4, k2123},
        {36, 4, 0xABCD},
        {52, 4, 0xABCD},
        {56, 2, kSystem},
        {60, 4, kWacn},
        {64, 4, 1},
        {68, 2, kSystem},
        {72, 4, kWacn},
        {8, 4, 1}}},
      {"unit grant, conventional",
       {0x04, 0x00, 0x21, 0x23, 0x00, 0x00, 0x01, 0x00, 0xAB, 0xCD},
       0,
       0,
       0x04,
       {{52, 4, 0xABCD}, {56, 2, 0}, {60, 4, 0}, {64, 4, 1}, {68, 2, 0}, {72, 4, 0}}},
      {"adjacent, trunked",
       {0x3C, 0x00, 0x07, 0xF2, 0xF1, 0x01, 0x02, 0x21, 0x23, 0x05},
       3,
       0,
       0x3C,
       {{50, 1, 7},
        {55, 1, 1},
        {58, 1, 1},
        {48, 2, kSystem},
        {51, 1, 1},
        {52, 1, 2},
        {36, 4, k2123},
        {40, 4, k2123},
        {53, 1, 5},
        {44, 4, kWacn}}},
      {"adjacent, roam hold", {0x3C, 0x00, 0x07, 0xF2, 0xF1, 0x01, 0x02, 0x21, 0x23, 0x05}, 3, 1, 0x3C, {{44, 4, 0}}},
      {"adjacent, conventional",
       {0x3C, 0x00, 0x07, 0xF2, 0xF1, 0x01, 0x02, 0x21, 0x23, 0x05},
       0,
       0,
       0x3C,
       {{44, 4, 0}}},
      {"deregistration ack",
       {0x2F, 0x00, 0x00, 0xAB, 0xCD, 0xE2, 0xF1, 0x00, 0x00, 0x07},
       0,
       0,
       0x2F,
       {{36, 4, kWacn}, {40, 2, kSystem}, {44, 4, 7}, {8, 4, 7}}},
      {"manufacturer 0xA4 0x22", {0x22, 0xA4, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFD}, 0, 0, 0xA422, {{36, 4, 0xFFFFFD}}},
      {"interconnect answer request: a digit code a byte",
       {0x0A, 0x00, 0x55, 0x51, 0x23, 0x4F, 0xFF, 0x00, 0xAB, 0xCD},
       0,
       0,
       0x0A,
       {{46, 4, 0x05050501}, {50, 4, 0x0203040F}, {54, 2, 0x0F0F}, {56, 1, 0}, {8, 4, 0xABCD}}},
  };
  for (const TsbkCase& c : cases) {
    SCOPED_TRACE(c.name);
    Setting(c.mode, c.roam_hold, 0);
    g_reports.clear();
    uint8_t block[12] = {};
    std::copy(c.bytes.begin(), c.bytes.end(), block);
    block[10] = 0x5A;
    OnCp([&] { p25_DecodeTsbk(kNac, block); });
    ASSERT_EQ(g_reports.size(), 1u);
    const TrkEvent& e = g_reports[0].event;
    EXPECT_EQ(g_reports[0].kind, 5u);
    EXPECT_EQ(trk_EventId(&e), c.id);
    EXPECT_EQ(trk_EventRead(&e, TRK_EV_NAC, 2), kNac);
    EXPECT_EQ(e.bytes[TRK_EV_EXPLICIT], 0);
    EXPECT_TRUE(std::equal(block, block + 12, e.bytes + TRK_EV_RAW));
    ExpectFields(e, c.fields);
  }
}

TEST_F(DecodersTest, TsbkDroppedIdsReportNothing) {
  std::vector<std::pair<uint8_t, uint8_t>> dropped;  // {opcode byte, MFID}
  for (uint8_t op : {0x01, 0x07, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x17, 0x1B,
                     0x1E, 0x22, 0x23, 0x25, 0x26, 0x2E, 0x30, 0x31, 0x35, 0x36, 0x37, 0x3E, 0x3F})
    dropped.push_back({op, 0});
  dropped.insert(dropped.end(), {{0x05, 0x90}, {0x00, 0xA4}, {0x00, 0x55}});
  for (const auto& [op, mfid] : dropped) {
    uint8_t block[12] = {op, mfid, 1, 2, 3, 4, 5, 6, 7, 8};
    OnCp([&] { p25_DecodeTsbk(kNac, block); });
  }
  EXPECT_TRUE(g_reports.empty());
  OnCp([] { EXPECT_EQ(p25_DecodersView().tsbk_calls, 29u); });
}

// Identifier updates and status broadcasts are printed by trunking when it
// takes them (a dropped one prints nothing), never by the decoder.
TEST_F(DecodersTest, TsbkBroadcastsAreLeftToTrunkingToPrint) {
  const uint8_t iden[12] = {0xBD, 0x00, 0x13, 0x22, 0xD0, 0x64, 0x0A, 0x25, 0x15, 0x84};
  const uint8_t net[12] = {0x3B, 0x00, 0x07, 0xAB, 0xCD, 0xE2, 0xF1, 0x21, 0x23, 0x05};
  const uint8_t rfss[12] = {0x3A, 0x00, 0x07, 0x32, 0xF1, 0x01, 0x02, 0x21, 0x23, 0x05};
  OnCp([&] {
    p25_LinkLogTapReset();
    p25_DecodeTsbk(kNac, iden);
    p25_DecodeTsbk(kNac, net);
    p25_DecodeTsbk(kNac, rfss);
    EXPECT_EQ(p25_LinkLogTap()->line_count, 0u);
  });
  ASSERT_EQ(g_reports.size(), 3u);
  ExpectFields(g_reports[1].event, {{44, 4, kWacn}, {48, 2, kSystem}, {50, 1, 7}, {36, 4, 0x02000123}});
  ExpectFields(g_reports[2].event, {{46, 1, 7}, {50, 1, 1}, {51, 1, 1}, {44, 2, kSystem}, {47, 1, 1}, {48, 1, 2}});
}

/// Link control ///

constexpr std::array<uint8_t, 9> kGroupVoiceHeld = {0x00, 0x00, 0x00, 0x01, 0x12, 0x34, 0x00, 0xAB, 0xCD};
constexpr std::array<uint8_t, 9> kExtension = {0x49, 0x00, 0xBE, 0xE0, 0x01, 0x23, 0x00, 0xAB, 0xCD};

TEST_F(DecodersTest, SourceIdExtensionCompletesTheHeldGroupVoiceEvent) {
  (void)Lc(kGroupVoiceHeld);
  ASSERT_EQ(Kinds(), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0x43}}));
  ExpectFields(g_reports[0].event, {{36, 4, 0xABCD}, {40, 2, 0x1234}, {52, 4, 0}, {4, 2, kNac}});
  EXPECT_TRUE(std::equal(kGroupVoiceHeld.begin(), kGroupVoiceHeld.end(), g_reports[0].event.bytes + TRK_EV_RAW));
  OnCp([] { EXPECT_EQ(p25_DecodersView().held_id, 0x43u); });
  (void)Lc(kExtension);
  ASSERT_EQ(Kinds(), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0x43}, {5, 0x43}}));
  ExpectFields(g_reports[1].event,
               {{36, 4, 0xABCD}, {40, 2, 0x1234}, {52, 4, 0x00ABCD}, {56, 2, 0x123}, {60, 4, 0xBEE00}});
}

struct LcCase {
  const char* name;
  std::vector<std::pair<std::array<uint8_t, 9>, uint32_t>> words;  // {word, terminator}
  uint32_t mode;
  uint8_t site_flag;
  std::vector<std::pair<uint32_t, uint32_t>> reports;  // {kind, event id (kind 5) or datum}
  uint32_t held;
  uint32_t call_type;
};

TEST_F(DecodersTest, LinkControlSequences) {
  const std::array<uint8_t, 9> f15 = {0x0F, 0x00, 1, 2, 3, 4, 5, 6, 7};
  const std::array<uint8_t, 9> mfr9 = {0x09, 0x90, 1, 2, 3, 4, 5, 6, 7};
  const std::array<uint8_t, 9> group = {0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0xAB, 0xCD};
  const std::array<uint8_t, 9> unit = {0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0xAB, 0xCD};
  const std::array<uint8_t, 9> unit_ext = {0x4A, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0xAB, 0xCD};  // implicit
  const std::array<uint8_t, 9> answer = {0x05, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0xAB, 0xCD};
  const std::array<uint8_t, 9> phone = {0x06, 0x00, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x07};
  const std::array<uint8_t, 9> f26 = {0x1A, 0x00, 0, 0, 0, 1, 0, 0, 2};
  const std::array<uint8_t, 9> prot = {0x80, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0xAB, 0xCD};
  auto word = [](uint8_t format) { return std::array<uint8_t, 9>{format, 0x00, 0, 0, 0, 1, 0, 0, 2}; };
  const LcCase cases[] = {
      {"format 15 between",
       {{kGroupVoiceHeld, 0}, {f15, 0}, {kExtension, 0}},
       0,
       0,
       {{5, 0x43}, {5, 0x42}, {5, 0x41}},
       64,
       1},
      {"manufacturer format 9 between",
       {{kGroupVoiceHeld, 0}, {mfr9, 0}, {kExtension, 0}},
       0,
       0,
       {{5, 0x43}, {5, 0x43}},
       0x43,
       1},
      {"format 26 held", {{f26, 0}}, 0, 0, {}, 0x18, 0},
      {"protected, no site flag", {{prot, 0}}, 0, 0, {}, 64, 0},
      {"protected, site flag", {{prot, 0}}, 0, 1, {{5, 0x43}}, 64, 1},
      {"format 19, conventional", {{word(19), 0}}, 0, 0, {}, 64, 0},
      {"format 19, trunked", {{word(19), 0}}, 3, 0, {{5, 0x1A}}, 64, 0},
      {"format 20, conventional", {{word(20), 0}}, 0, 0, {}, 64, 0},
      {"format 20, trunked", {{word(20), 0}}, 3, 0, {{5, 0x18}}, 64, 0},
      {"format 21, trunked", {{word(21), 0}}, 3, 0, {{5, 0x1C}}, 64, 0},
      {"format 23, conventional", {{word(23), 0}}, 0, 0, {}, 64, 0},
      {"format 23, trunked", {{word(23), 0}}, 3, 0, {{5, 0x24}}, 64, 0},
      {"unit voice", {{unit, 0}}, 0, 0, {{5, 0x44}}, 64, 2},
      {"unit voice on a terminator", {{unit, 1}}, 0, 0, {{4, 0}}, 64, 2},
      {"format 10 held and reported", {{unit_ext, 0}}, 0, 0, {{5, 0x44}}, 0x44, 2},
      {"format 10 on a terminator", {{unit_ext, 1}}, 0, 0, {{4, 0}}, 0x44, 2},
      {"format 5", {{answer, 0}}, 0, 0, {{5, 0x05}}, 64, 0},
      {"format 5 on a terminator", {{answer, 1}}, 0, 0, {}, 64, 0},
      {"group voice on a terminator", {{group, 1}}, 0, 0, {{4, 0}, {5, 0x43}}, 64, 1},
      {"interconnect voice", {{phone, 0}}, 0, 0, {{5, 0x45}}, 64, 8},
      {"an unlisted format", {{word(1), 0}}, 0, 0, {}, 64, 0},
  };
  for (const LcCase& c : cases) {
    SCOPED_TRACE(c.name);
    Setting(c.mode, 0, c.site_flag);
    OnCp([] { p25_DecodersTestReset(); });
    g_reports.clear();
    for (const auto& [w, terminator] : c.words) (void)Lc(w, terminator);
    EXPECT_EQ(Kinds(), c.reports);
    OnCp([&] { EXPECT_EQ(p25_DecodersView().held_id, c.held); });
    EXPECT_EQ(Snapshot().CallType, c.call_type);
  }
}

TEST_F(DecodersTest, LinkControlCallFields) {
  Shared([](RadioSharedState* s) {
    s->CallFlag = 3;
    s->RxSourceUnit = 0x111;
    s->RxTargetUnit = 0x222;
    s->RxTalkgroup = 0x333;
  });
  struct Case {
    std::array<uint8_t, 9> word;
    uint8_t flag;
    uint32_t source, target;
    uint16_t group;
  };
  const Case cases[] = {
      {{0x00, 0x00, 0x05, 0x00, 0x12, 0x34, 0x00, 0xAB, 0xCD}, 5, 0xABCD, 0, 0x1234},    // group voice
      {{0x03, 0x00, 0x07, 0x00, 0x00, 0x01, 0x00, 0xAB, 0xCD}, 7, 0xABCD, 1, 0},         // unit voice
      {{0x06, 0x00, 0x09, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x07}, 9, 0, 7, 0},              // interconnect
      {{0x0F, 0x00, 0x09, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x07}, 3, 0x111, 0x222, 0x333},  // not a call word
      {{0x80, 0x00, 0x09, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x07}, 3, 0x111, 0x222, 0x333},  // dropped
  };
  for (const Case& c : cases) {
    const P25LcCallFields f = Lc(c.word);
    EXPECT_EQ(f.CallFlag, c.flag);
    EXPECT_EQ(f.source, c.source);
    EXPECT_EQ(f.target, c.target);
    EXPECT_EQ(f.talkgroup, c.group);
  }
}

// Words of the holding formats without their flag take the current site's
// identity at the held places.
TEST_F(DecodersTest, LinkControlWithoutFlagTakesTheCurrentSite) {
  Setting(3, 0, 0);
  (void)Lc({0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0xAB, 0xCD});
  (void)Lc({0x56, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0xAB, 0xCD});  // implicit format 22 (call alert)
  ASSERT_EQ(Kinds(), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0x43}, {5, 0x1F}}));
  ExpectFields(g_reports[0].event, {{56, 2, kSystem}, {60, 4, kWacn}});
  ExpectFields(g_reports[1].event, {{8, 4, 1}, {36, 4, 0xABCD}, {60, 2, kSystem}, {64, 4, kWacn}});
}

TEST_F(DecodersTest, LinkControlInterconnectAnswerLaysOutItsDigitsAsTheTsbk) {
  (void)Lc({0x47, 0x98, 0x76, 0x54, 0x32, 0x10, 0x00, 0xAB, 0xCD});  // implicit MFID: octet 1 is digits
  ASSERT_EQ(Kinds(), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0x0A}}));
  ExpectFields(g_reports[0].event, {{46, 4, 0x09080706}, {50, 4, 0x05040302}, {54, 2, 0x0100}, {8, 4, 0xABCD}});
}

TEST_F(DecodersTest, HeldResetMakesTheExtensionItsOwnEvent) {
  (void)Lc(kGroupVoiceHeld);
  OnCp([] { p25_HeldLcEventReset(); });
  (void)Lc(kExtension);
  ASSERT_EQ(Kinds(), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0x43}, {5, 0x41}}));
  ExpectFields(g_reports[1].event, {{52, 4, 0xABCD}, {56, 2, 0x123}, {60, 4, 0xBEE00}, {4, 2, kNac}});
}

/// Multi-block trunking ///

// A header of the given format (SAP 0x3D), MFID and opcode, and blocks of
// data whose last four bytes are the packet CRC (broken when bad_crc).
struct Mbt {
  uint8_t header[12];
  std::vector<uint8_t> data;
};
// The last four data bytes := the packet CRC of the others (xor flip).
void SealCrc(std::vector<uint8_t>* data, uint32_t flip = 0) {
  const size_t n = data->size() - 4;
  const uint32_t crc = sys_Crc32Msb(data->data(), static_cast<uint32_t>(n)) ^ flip;
  for (size_t k = 0; k < 4; ++k) (*data)[n + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
}
Mbt MakeMbt(uint8_t format, uint8_t mfid, uint8_t opcode, uint32_t blocks, bool bad_crc = false) {
  Mbt m = {{format, 0x3D, mfid, 0x00, 0x12, 0x34, static_cast<uint8_t>(blocks), opcode, 0xC5, 0, 0, 0}, {}};
  m.data.resize(blocks * 12);
  for (size_t i = 0; i < m.data.size(); ++i) m.data[i] = static_cast<uint8_t>(i * 7);
  if (blocks > 0) {
    m.data[0] = 0xBE;  // WACN 0xBEE00, System 0x123, unit 0x00ABCD
    m.data[1] = 0xE0;
    m.data[2] = 0x01;
    m.data[3] = 0x23;
    m.data[4] = 0x00;
    m.data[5] = 0xAB;
    m.data[6] = 0xCD;
    SealCrc(&m.data, bad_crc ? 1 : 0);
  }
  return m;
}

TEST_F(DecodersTest, MbtCollectedCheckedAndDecoded) {
  struct Case {
    const char* name;
    uint8_t format;
    bool bad_crc;
    uint16_t nac;
    bool report;
    bool crc_fail;
  };
  const Case cases[] = {
      {"good", 0x17, false, kNac, true, false},
      {"bad CRC", 0x17, true, kNac, false, true},
      {"format 0x15", 0x15, false, kNac, false, false},
      {"NAC unknown", 0x17, false, 0xFFFF, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shared([&](RadioSharedState* s) { s->CallNac = c.nac; });
    OnCp([] {
      p25_DecodersTestReset();
      p25_LinkLogTapReset();
    });
    g_reports.clear();
    const Mbt m = MakeMbt(c.format, 0x00, 0x20, 3, c.bad_crc);
    std::vector<uint32_t> more;
    OnCp([&] {
      more.push_back(p25_MbtAddBlock(m.header, 1));
      for (int b = 0; b < 3; ++b) more.push_back(p25_MbtAddBlock(m.data.data() + 12 * b, 0));
    });
    EXPECT_EQ(more, (std::vector<uint32_t>{1, 1, 1, 0}));
    EXPECT_EQ(p25_LinkLogTapCount("MBTSBK blks(3)"), 1u);
    EXPECT_EQ(p25_LinkLogTapCount("MBTSBK TRK DATA"), c.nac != 0xFFFF ? 1u : 0u);
    EXPECT_EQ(p25_LinkLogTapCount("TSBK CRC FAIL"), c.crc_fail ? 1u : 0u);
    ASSERT_EQ(g_reports.size(), c.report ? 1u : 0u);
    if (!c.report) continue;
    const TrkEvent& e = g_reports[0].event;
    EXPECT_EQ(trk_EventId(&e), 0x20u);
    EXPECT_EQ(e.bytes[TRK_EV_EXPLICIT], 1);
    EXPECT_TRUE(std::equal(m.header, m.header + 12, e.bytes + TRK_EV_RAW));
    ExpectFields(e, {{4, 2, kNac},
                     {39, 1, 1},
                     {42, 1, 1},
                     {36, 1, 5},
                     {68, 4, 0x1234},
                     {8, 4, 0x1234},
                     {76, 4, 0xBEE00},
                     {72, 2, 0x123}});
  }
}

TEST_F(DecodersTest, MbtExplicitForms) {
  struct Case {
    uint8_t mfid, opcode;
    uint32_t id;
    std::vector<Field> fields;
  };
  const Case cases[] = {
      {0x00, 0x2C, 0x2C, {{36, 4, 0xBEE00}, {40, 2, 0x123}, {44, 4, 0xABCD}}},
      {0x00, 0x2F, 0x2F, {{36, 4, 0xBEE00}, {40, 2, 0x123}, {44, 4, 0xABCD}}},
      {0x00, 0x31, 0x31, {{36, 4, 0xBEE00}, {44, 4, 0xABCD}, {48, 1, 7 * 7}, {58, 1, 17 * 7}}},
      {0xD8, 0x0B, 0xD80B, {{36, 4, 0x1234}, {40, 4, 0xBEE00}, {44, 2, 0x123}, {46, 1, 0}, {47, 1, 0xAB}}},
      // The source identity opens the data, the target address is octets 7-9, the channels 10-13, and
      // the target's WACN is header octets 8-9 with the top nibble of octet 14, its System after it.
      {0x00,
       0x04,
       0x04,
       {{60, 4, 0xBEE00},
        {56, 2, 0x123},
        {52, 4, 0xABCD},
        {64, 4, 0x31383F},
        {8, 4, 0x31383F},
        {40, 4, 0x0400064D},
        {44, 4, 0x0500045B},
        {49, 1, 1},
        {72, 4, 0xC5006},
        {68, 2, 0x269}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    g_reports.clear();
    const Mbt m = MakeMbt(0x17, c.mfid, c.opcode, 2);
    OnCp([&] {
      p25_MbtTestSet(m.header, m.data.data(), static_cast<uint32_t>(m.data.size()));
      p25_DecodeMbt(kNac);
    });
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(trk_EventId(&g_reports[0].event), c.id);
    ExpectFields(g_reports[0].event, c.fields);
  }
  // An unlisted id is dropped.
  g_reports.clear();
  const Mbt m = MakeMbt(0x17, 0x00, 0x01, 2);
  OnCp([&] {
    p25_MbtTestSet(m.header, m.data.data(), static_cast<uint32_t>(m.data.size()));
    p25_DecodeMbt(kNac);
  });
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(DecodersTest, MbtTwoChannelGrantWithoutASecondChannel) {
  Mbt m = MakeMbt(0x17, 0x00, 0x00, 2);
  const uint8_t chans[4] = {0x21, 0x23, 0xFF, 0xFF};  // data octets 2-5, after two reserved ones
  std::copy(chans, chans + 4, m.data.begin() + 2);
  SealCrc(&m.data);
  OnCp([&] {
    p25_MbtTestSet(m.header, m.data.data(), static_cast<uint32_t>(m.data.size()));
    p25_DecodeMbt(kNac);
  });
  ASSERT_EQ(g_reports.size(), 1u);
  ExpectFields(g_reports[0].event, {{58, 4, 0x02000123}, {62, 4, 0x02000123}, {78, 1, 0}, {82, 1, 1}});
}

TEST_F(DecodersTest, MbtLimits) {
  // 63 blocks keep 700 bytes.
  const Mbt big = MakeMbt(0x17, 0x00, 0x20, 63);
  uint32_t last = 1;
  OnCp([&] {
    p25_LinkLogTapReset();
    (void)p25_MbtAddBlock(big.header, 1);
    for (int b = 0; b < 63; ++b) last = p25_MbtAddBlock(big.data.data() + 12 * b, 0);
    EXPECT_EQ(p25_DecodersView().mbt_count, P25_MBT_MAX_BYTES);
  });
  EXPECT_EQ(last, 0u);
  EXPECT_EQ(p25_LinkLogTapCount("MBTSBK blks(63)"), 1u);

  // No block follows: done at once, and a stray block decodes nothing.
  const Mbt none = MakeMbt(0x17, 0x00, 0x20, 0);
  const uint8_t stray[12] = {};
  g_reports.clear();
  OnCp([&] {
    p25_LinkLogTapReset();
    EXPECT_EQ(p25_MbtAddBlock(none.header, 1), 0u);
    EXPECT_EQ(p25_MbtAddBlock(stray, 0), 0u);
    EXPECT_EQ(p25_LinkLogTap()->line_count, 0u);
  });
  EXPECT_TRUE(g_reports.empty());

  // A header that is not a trunking message starts nothing.
  const uint8_t other[12] = {0x16, 0x3D, 0, 0, 0, 0, 3};
  OnCp([&] { EXPECT_EQ(p25_MbtAddBlock(other, 1), 0u); });

  // Fewer than the four CRC bytes: a CRC failure, the length never underflows.
  OnCp([&] {
    p25_LinkLogTapReset();
    p25_MbtTestSet(big.header, big.data.data(), 3);
    p25_DecodeMbt(kNac);
  });
  EXPECT_EQ(p25_LinkLogTapCount("TSBK CRC FAIL"), 1u);
  EXPECT_TRUE(g_reports.empty());
}

}  // namespace

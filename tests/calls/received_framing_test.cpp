// Received message framing on the factory codeplug: the 0x1C13 frame of a
// message record by frame kind and record kind, the frame that counts as not
// shown, and the received-number reports (0x1C20) by flavour.
#include <cstring>

#include "calls/received_framing.h"
#include "tests/calls/calls_fixture.h"

namespace {

class ReceivedFramingTest : public CallsTest {
 protected:
  // A message record on channel 0.
  static std::vector<uint8_t> MessageRecordOf(uint32_t frameKind, uint32_t recordKind, uint32_t source = 0x123456,
                                     uint8_t needsAnswer = 0, uint8_t presentation = 0) {
    std::vector<uint8_t> r(CALL_MESSAGE_RECORD_BYTES, 0);
    sys_PutBe32(&r[12], frameKind);
    sys_PutBe32(&r[16], recordKind);
    r[32] = needsAnswer;
    r[33] = 2;
    r[34] = 4;  // "AB" at 35, "CD" at 38
    std::memcpy(&r[35], "AB", 2);
    r[37] = 40;  // a length from the air: clamped to 13
    std::memcpy(&r[38], "CDEFGHIJKLMNOP", 13);
    r[51] = 3;
    std::memcpy(&r[52], "xyz", 3);
    sys_PutBe32(&r[68], source);
    r[76] = presentation;
    return r;
  }
  static void FrameRecord(const std::vector<uint8_t>& r) {
    OnPers([&r] { call_FrameReceivedMessage(r.data()); });
  }
  // The frame of the last 0x1C13 (from its offset 0).
  static Bytes LastFrame() {
    const std::vector<Bytes> s = Sent(0x1C13);
    if (s.empty()) return {};
    return Bytes(s.back().begin() + 4, s.back().begin() + 4 + 620);
  }
  static uint32_t U32(const Bytes& b, size_t at) { return sys_GetBe32(&b[at]); }
  static uint16_t U16(const Bytes& b, size_t at) { return sys_GetBe16(&b[at]); }
  // The {kind, code} of the 0x1C0F indications sent.
  static std::vector<std::pair<uint32_t, uint32_t>> Raised() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const Bytes& b : Sent(CALL_MSG_INDICATION)) out.emplace_back(sys_GetBe32(&b[4]), sys_GetBe32(&b[8]));
    return out;
  }
};

TEST_F(ReceivedFramingTest, FrameByKind) {
  struct Case {
    uint32_t frameKind;
    uint32_t recordKind;
    uint16_t flags;
    uint32_t serviceType;
  };
  const Case cases[] = {{2, 0, 0x11, 0},  {9, 1, 0x11, 1},  {3, 2, 0x08, 2},  {4, 3, 0x30, 3}, {6, 4, 0x30, 5},
                        {12, 1, 0x30, 1}, {5, 1, 0x02, 1},  {7, 1, 0x211, 1}, {18, 1, 0x28, 1}, {10, 1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameKind);
    Bodies().clear();
    FrameRecord(MessageRecordOf(c.frameKind, c.recordKind));
    const Bytes f = LastFrame();
    ASSERT_EQ(f.size(), 620u);
    EXPECT_EQ(U32(f, 8), 3u) << "sub-class: received";
    EXPECT_EQ(U32(f, 16), c.frameKind);
    EXPECT_EQ(U16(f, 28), c.flags);
    EXPECT_EQ(U32(f, 32), 1u) << "slot word";
    EXPECT_EQ(U32(f, 616), c.serviceType);
    EXPECT_EQ(U32(f, 12) & 128u, c.recordKind != 4 ? 128u : 0u);
    // Block 2: the source as received (two characters, then the rest).
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[428 + 53]), f[428 + 52]), "ABCD");
    // Block 0: the text, its length from the air clamped to 13.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[60 + 53]), f[60 + 52]), "CDEFGHIJKLMNO");
    EXPECT_EQ(Raised(), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0}}));
  }
}

TEST_F(ReceivedFramingTest, PresentationCodeOfTheConfiguredSourceRange) {
  struct Case {
    uint32_t recordKind;
    uint32_t source;
    uint32_t code;
  };
  const Case cases[] = {{4, 0xFFFEE0, 7}, {4, 0xFFFEEF, 7}, {4, 0xFFFEDF, 0}, {4, 0xFFFEF0, 0}, {3, 0xFFFEE5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Bodies().clear();
    FrameRecord(MessageRecordOf(4, c.recordKind, c.source));
    EXPECT_EQ(U32(LastFrame(), 24), c.code);
  }
}

// A message that needs an answer and is not presented counts as not shown:
// no {5, 0}; the message service's confirm step is posted instead.
TEST_F(ReceivedFramingTest, NotShownFramePostsTheConfirmStep) {
  Bodies().clear();
  FrameRecord(MessageRecordOf(10, 1, 0x123456, 1, 0));
  EXPECT_EQ(U16(LastFrame(), 38), 0u) << "priority cleared";
  EXPECT_TRUE(Raised().empty());
  EXPECT_EQ(Sent(CALL_MSG_MESSAGE_CONFIRM).size(), 1u);
  Bodies().clear();
  FrameRecord(MessageRecordOf(10, 1, 0x123456, 1, 1));
  EXPECT_EQ(Raised().size(), 1u) << "presented: shown";
  EXPECT_TRUE(Sent(CALL_MSG_MESSAGE_CONFIRM).empty());
}

// The record's texts arrive in the network's encoding: a status network's
// numbers are tone symbol codes (dial digits: 0x0B '*', 0x0F ends the
// number, an unknown code shows as 0x7F); elsewhere 7-bit text as is.
TEST_F(ReceivedFramingTest, TextsInTheNetworkEncoding) {
  struct Case {
    const char* what;
    uint32_t subtype;  // network 0's 0x11527
    Bytes text;        // the record's first and second texts
    std::string shown;
  };
  const Case cases[] = {
      {"status network: symbol codes", 1, {1, 2, 0x0B, 9}, "12*9"},
      {"status network: the end code", 1, {4, 0x0F, 5}, "4"},
      {"status network: an unknown code", 1, {0x33}, "\x7F"},
      {"other network: text", 0, {'4', '2', 'a'}, "42a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug({{{0x11527, 0}, c.subtype}});
    Bodies().clear();
    std::vector<uint8_t> r = MessageRecordOf(10, 1);
    r[37] = r[51] = static_cast<uint8_t>(c.text.size());
    std::memcpy(&r[38], c.text.data(), c.text.size());
    std::memcpy(&r[52], c.text.data(), c.text.size());
    FrameRecord(r);
    const Bytes f = LastFrame();
    ASSERT_EQ(f.size(), 620u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[60 + 53]), f[60 + 52]), c.shown) << "block 0";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[244 + 53]), f[244 + 52]), c.shown) << "block 1";
  }
}

// Block 0 names the source by its alias, block 1 the destination number's
// unit by its alias (the network's unit alias list: text 1 is "ZONE 1" in
// the factory's text table); a unit without an alias or a number that is
// no unit leaves the name empty.
TEST_F(ReceivedFramingTest, AliasesOfSourceAndDestination) {
  Plug({{{0x1CC02, 0}, 0x123456}, {{0x1CC03, 0}, 0}, {{0x1CC04, 0}, 1},
        {{0x1CC00, 1}, 0}, {{0x1CC01, 1}, 0}, {{0x1CC02, 1}, 45}, {{0x1CC03, 1}, 0}, {{0x1CC04, 1}, 1},
        {{0x1153B, 0}, 1}},
       {}, {{0xCC, 2}});
  struct Case {
    uint32_t source;
    std::string destination;
    std::string name0, name1;
  };
  const Case cases[] = {{0x123456, "45", "ZONE 1", "ZONE 1"},
                        {0x123457, "46", "", ""},
                        {0x123456, "4x", "ZONE 1", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    Bodies().clear();
    std::vector<uint8_t> r = MessageRecordOf(10, 1, c.source);
    r[51] = static_cast<uint8_t>(c.destination.size());
    std::memcpy(&r[52], c.destination.data(), c.destination.size());
    FrameRecord(r);
    const Bytes f = LastFrame();
    ASSERT_EQ(f.size(), 620u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[60 + 1]), f[60]), c.name0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[244 + 1]), f[244]), c.name1);
  }
  // A plain number report names the number's unit the same way (record A).
  Bodies().clear();
  std::vector<uint8_t> p(CALL_RECEIVED_PAYLOAD_BYTES, 0);
  p[39] = 2;
  std::memcpy(&p[63], "45", 2);
  OnPers([&p] { call_ReportReceivedNumber(p.data()); });
  tk::RunFor(20);
  const std::vector<Bytes> reports = Sent(CALL_MSG_RECEIVED_RECORDS);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&reports[0][20 - 8 + 1]), reports[0][20 - 8]), "ZONE 1");
}

// The options come from the call-option record the network's field 0x1152C
// names, the record the message service reads too: 0x13300 of 1 gives 16.
TEST_F(ReceivedFramingTest, OptionsFromTheNetworksCallOptionRecord) {
  Plug({{{0x1152C, 0}, 2}, {{0x13300, 2}, 1}, {{0x13301, 2}, 1}, {{0x13300, 0}, 2}});
  FrameRecord(MessageRecordOf(10, 4));
  const Bytes f = LastFrame();
  ASSERT_EQ(f.size(), 620u);
  EXPECT_EQ(U32(f, 12), 16u) << "record 2's option, not record 0's (the network index)";
  EXPECT_EQ(U16(f, 38), 1u);
}

// Received-number reports by flavour: 0x1C20 through a type-43 activity.
TEST_F(ReceivedFramingTest, NumberReportsByFlavour) {
  struct Case {
    const char* what;
    uint32_t flavour;
    uint32_t subKind;
    uint32_t numberMode;  // network field 0x1153B
    bool sent;
    uint32_t type;
    uint8_t flag;
  };
  const Case cases[] = {
      {"status, sub-kind 4", 3, 4, 0, true, 6, 1},  {"status, sub-kind 2", 3, 2, 0, true, 6, 0},
      {"status, sub-kind 1", 3, 1, 0, false, 0, 0}, {"preset", 4, 1, 0, true, 1, 0},
      {"plain, 0x1153B 1", 0, 0, 1, true, 1, 0},    {"plain, 0x1153B 0", 0, 0, 0, false, 0, 0},
      {"flavour 1", 1, 0, 1, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug({{{0x1153B, 0}, c.numberMode}});
    Bodies().clear();
    std::vector<uint8_t> p(CALL_RECEIVED_PAYLOAD_BYTES, 0);
    sys_PutBe32(&p[8], c.flavour);
    sys_PutBe32(&p[16], c.subKind);
    p[28] = 5;
    p[38] = 3;
    std::memcpy(&p[40], "123", 3);
    p[39] = 2;
    std::memcpy(&p[63], "45", 2);
    sys_PutBe32(&p[56], 0x2A);
    OnPers([&p] { call_ReportReceivedNumber(p.data()); });
    tk::RunFor(20);
    const std::vector<Bytes> s = Sent(CALL_MSG_RECEIVED_RECORDS);
    ASSERT_EQ(s.size(), c.sent ? 1u : 0u);
    if (!c.sent) continue;
    const Bytes& b = s[0];
    EXPECT_EQ((Bytes{b[0], b[1]}), (Bytes{4, 2})) << "client node 4, port 2";
    EXPECT_EQ(sys_GetBe32(&b[8]), 1u);
    EXPECT_EQ(sys_GetBe32(&b[384 - 8]), 0x2Au);
    EXPECT_EQ(b[388 - 8], c.flag);
    EXPECT_EQ(sys_GetBe32(&b[392 - 8]), c.type);
    EXPECT_EQ(sys_GetBe16(&b[396 - 8]), 0x2Au);
    // Record A: the number; a status report's name falls back to the value
    // in hex, which record C carries too.
    const char* number = c.flavour == 0 ? "45" : "123";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[20 - 8 + 53]), b[20 - 8 + 52]), number);
    if (c.flavour == 3) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[20 - 8 + 1]), b[20 - 8]), "002A");
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[292 - 8 + 53]), b[292 - 8 + 52]), "002A");
    }
  }
}

}  // namespace

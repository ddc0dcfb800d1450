// Call, message and text reports on the port of a radio started in the field
// way: the messages the translator hands over, built the way their senders
// lay them out, and the exact frames that come out, long reports with their
// continuation frames included.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/fault_log.h"
#include "cp/core/shared_state.h"
#include "drivers/dev_object.h"
#include "location/gps/gps_fix.h"
#include "location/gps_listeners.h"
#include "pers/services/position_feeds.h"
#include "serial_cmd/long_reports.h"
#include "tests/serial_cmd/scp_fixture.h"

namespace {

// A message body (offsets counted from the message start, head included).
struct Msg {
  std::vector<uint8_t> b;
  explicit Msg(size_t size) : b(size - 8) {}
  Msg& U8(size_t at, uint8_t v) {
    b[at - 8] = v;
    return *this;
  }
  Msg& U32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at - 8 + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    return *this;
  }
  Msg& Text(size_t at, const std::string& t) {
    std::memcpy(&b[at - 8], t.data(), t.size());
    return *this;
  }
};

Msg TextMsg(uint32_t kind, const std::string& text, uint8_t flag = 0) {
  Msg m(396);
  m.U32(392, kind).U8(388, flag).U8(72, static_cast<uint8_t>(text.size())).Text(73, text);
  return m;
}

std::string R(const std::string& payload) { return Frame('r', payload) + "."; }

}  // namespace

class LongReportsTest : public ScpTest {
 protected:
  void SetUp() override {
    ScpTest::SetUp();
    scp_ReportSwitches()->unsolicited = 1;
    Take();
  }
  void TearDown() override {
    scp_LongReportsTestReset();
    ScpTest::TearDown();
  }
  static std::string Report(uint16_t id, const Msg& m) {
    Take();
    Translate(id, m.b);
    return Take();
  }
  static std::string Long(const std::string& text) {
    Take();
    OnPers([&] { scp_LongReportSend(scp_GetSession(), text.data(), static_cast<uint16_t>(text.size())); });
    return Take();
  }
};

TEST_F(LongReportsTest, TextReports) {
  struct Case {
    const char* what;
    Msg m;
    std::string out;
  };
  const Case cases[] = {
      {"kind 1 in hex digit form", TextMsg(1, std::string("\x01\x0A\x1F", 3)), Frame('p', "2E01AX")},
      {"kind 0: nothing", TextMsg(0, "abc"), ""},
      {"kind 2", TextMsg(2, "hi"), Frame('p', "2E1hi")},
      {"kind 3", TextMsg(3, "hi"), Frame('p', "2E1hi")},
      {"kind 5", TextMsg(5, "hi"), Frame('p', "2E5hi")},
      {"kind 6 without flag", TextMsg(6, "hi"), Frame('p', "2E6hi")},
      {"kind 6 with flag", TextMsg(6, "hi", 1), Frame('r', "60110FFhi")},
      {"larger kinds as 1", TextMsg(9, "hi"), Frame('p', "2E1hi")},
      {"a length above the field is cut to 35", TextMsg(2, std::string(35, 'a')).U8(72, 200),
       Frame('p', "2E1" + std::string(35, 'a'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Report(0x1C20, c.m), c.out);
  }
  // A short message reads nothing past its end.
  Msg shortMsg(80);
  shortMsg.U8(72, 35).Text(73, "1234567");
  EXPECT_EQ(Report(0x1C20, shortMsg), "") << "kind 0 beyond the message";
}

TEST_F(LongReportsTest, DuplicateKind4TextWithinOneSecond) {
  const Msg m = TextMsg(4, "same");
  const std::string once = Frame('p', "2E4same");
  EXPECT_EQ(Report(0x1C20, m), once);
  tk::RunFor(500);
  EXPECT_EQ(Report(0x1C20, m), "") << "again within 1000 ms";
  tk::RunFor(900);
  EXPECT_EQ(Report(0x1C20, m), "") << "the drop refreshed the time";
  EXPECT_EQ(Report(0x1C20, TextMsg(4, "other")), Frame('p', "2E4other"));
  EXPECT_EQ(Report(0x1C20, m), once) << "another text came between";
  tk::RunFor(1500);
  EXPECT_EQ(Report(0x1C20, m), once);
}

TEST_F(LongReportsTest, StatusTextReports) {
  auto Status = [](uint32_t kind, uint32_t sub, uint8_t flag, const std::string& first, const std::string& second) {
    Msg m(292);
    m.U32(288, kind).U32(12, sub).U8(16, 0x01).U8(17, 0xA5).U8(284, flag);
    m.U8(248, static_cast<uint8_t>(first.size())).Text(249, first);
    m.U8(160, static_cast<uint8_t>(second.size())).Text(161, second);
    return m;
  };
  // Sub-kinds 2..10: the G and F digits.
  const char* g = "625197834";
  const char* f = "000010000";
  for (uint32_t sub = 2; sub <= 10; sub++) {
    SCOPED_TRACE(sub);
    EXPECT_EQ(Report(0x1C42, Status(4, sub, 0, "one", "two")),
              R(std::string("47") + f[sub - 2] + "0" + g[sub - 2] + "A5two"));
  }
  struct Case {
    const char* what;
    Msg m;
    std::string out;
  };
  const Case cases[] = {
      {"both texts", Status(5, 1, 1, "one", "two"), R("57010A5one-two")},
      {"first text empty: no dash", Status(5, 0, 1, "", "two"), R("57010A5two")},
      {"other kinds: K 1, no text", Status(2, 3, 1, "one", "two"), R("17012A5")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Report(0x2C4F, c.m), c.out);
  }
  scp_ReportSwitches()->unsolicited = 0;
  EXPECT_EQ(Report(0x1C42, Status(4, 2, 0, "", "x")), "") << "unsolicited reports off";
}

TEST_F(LongReportsTest, CallReports) {
  auto Call = [](uint32_t type, uint32_t activity, uint32_t cls, const std::string& source, const std::string& target,
                 uint8_t count = 0) {
    Msg m(100);
    m.U32(8, type).U32(12, activity).U32(16, 2).U32(20, cls).U8(28, count).U8(29, 3).U8(30, 12);
    m.U8(31, static_cast<uint8_t>(source.size())).Text(32, source);
    m.U8(52, static_cast<uint8_t>(target.size())).Text(53, target);
    return m;
  };
  scp_ConfigEdit()->option_a = 1;
  // Report 48 goes with the first call report of type 4 after activation
  // whose channel is set: not with channel 0xFFFF, then once.
  cp_SharedStateModify()->ChannelWord = 0xFFFF;
  EXPECT_EQ(Report(0x2C49, Call(4, 5, 0, "1", "")), R("46100FF1"));
  cp_SharedStateModify()->ChannelWord = 0x123;
  EXPECT_EQ(Report(0x2C49, Call(4, 5, 0, "1", "")), Frame('p', "300123") + "." + R("46100FF1"));
  EXPECT_EQ(Report(0x2C49, Call(4, 5, 0, "1", "")), R("46100FF1"));
  const std::string src("\x01\x02", 2);
  const std::string tgt("\x0B\x11", 2);
  struct Case {
    const char* what;
    Msg m;
    std::string out;
  };
  const Case cases[] = {
      // T 0: target and source in hex digit form.
      {"T0 class 3", Call(1, 1, 3, src, tgt), R("02140FFBX-12")},
      {"T0 class 1: no target", Call(1, 2, 1, src, tgt, 1), R("0511003" "12")},
      {"T3 class 4: target used, not written", Call(2, 3, 4, src, tgt, 2), R("331303C-12")},
      {"T5 class 2: target written plain", Call(5, 4, 2, "77", "88", 2), R("54120" "3C" "88-77")},
      {"T4 source plain", Call(4, 5, 0, "12", "34"), R("46100FF12")},
      {"other call type, other activity", Call(9, 9, 9, "", ""), R("10100FF")},
      {"activity 6: nothing", Call(1, 6, 1, src, tgt), ""},
      {"a source above its field is cut to 13", Call(4, 1, 1, std::string(13, '7'), "").U8(31, 90),
       R("42110FF" + std::string(13, '7'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Report(0x2C49, c.m), c.out);
  }
  EXPECT_EQ(Report(0x2C49, Call(1, 1, 4, "", tgt)), R("02130FFBX")) << "no dash with an empty source";
  scp_ConfigEdit()->option_a = 0;
  EXPECT_EQ(Report(0x2C49, Call(2, 1, 4, src, tgt)), "") << "class 4 (C 3) needs option A";
  scp_ConfigEdit()->option_a = 1;
  EXPECT_EQ(Report(0x2C49, Call(2, 1, 4, src, tgt)), R("32130FF-12"));
}

// Up to 179 characters one frame; above that frames of 179 characters and
// '~', each later one starting with '~'; above 538 the report is cut.
TEST_F(LongReportsTest, LongReportFrames) {
  std::string text;
  for (int i = 0; i < 600; i++) text.push_back(static_cast<char>('A' + i % 26));
  EXPECT_EQ(Long(text.substr(0, 179)), R(text.substr(0, 179)));
  EXPECT_EQ(Long(text.substr(0, 180)), R(text.substr(0, 179) + "~") + R("~" + text.substr(179, 1)));
  EXPECT_EQ(Long(text.substr(0, 200)), R(text.substr(0, 179) + "~") + R("~" + text.substr(179, 21)));
  const std::string full = R(text.substr(0, 179) + "~") + R("~" + text.substr(179, 178) + "~") +
                           R("~" + text.substr(357, 178) + "~") + R("~" + text.substr(535, 3));
  EXPECT_EQ(Long(text.substr(0, 538)), full);
  tk::ClearLogs();
  EXPECT_EQ(Long(text), full) << "cut at 538 characters";
  EXPECT_TRUE(tk::Logged(SCP_LOG_LONG_REPORT_CUT));
}

TEST_F(LongReportsTest, TextDeliveries) {
  auto Delivery = [](uint32_t kind, uint8_t status, const std::string& text) {
    Msg m(50 + text.size() + 1);
    m.U32(8, 1234).U32(44, kind).U8(49, status).Text(50, text);
    return m;
  };
  auto L = [](const std::string& payload) { return Frame('l', payload) + "."; };
  struct Case {
    const char* what;
    Msg m;
    std::string out;
  };
  const Case cases[] = {
      {"kind 2: one frame per sentence", Delivery(2, 0, "$A,1\r\n$B,2\r\n$C,3"),
       L("0000012341$A,1") + L("0000012341$B,2") + L("0000012341$C,3")},
      {"empty text", Delivery(3, 1, ""), L("2000012343")},
      {"kind 5: the whole text, line ends removed", Delivery(5, 0, "ab\r\ncd"), L("400001234" "0abcd")},
      {"kind 0: from the '$'", Delivery(0, 0, "x$GP,1\r\n"), L("1000012340$GP,1")},
      {"kind 4 without '$': an empty piece", Delivery(4, 0, "plain"), L("3000012340")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Report(0x2C39, c.m), c.out);
  }
  // A text running to the message's end without its NUL stays inside it.
  Msg open(56);
  open.U32(44, 5).Text(50, "abcdef");
  EXPECT_EQ(Report(0x2C41, open), L("4000000000abcdef"));
}

// The radio's own NMEA text as the position feeds send it (a kind-2
// position request answered by the fix listener): one l frame per sentence,
// the whole text however long (the 32-byte message it once was cut it to 22
// characters, which the port read as an empty kind-0 delivery).
TEST_F(LongReportsTest, PositionTextFromThePositionFeeds) {
  struct Case {
    const char* what;
    const char* gga;  // null: the fix has none
    const char* rmc;
    std::string out;
  };
  auto L = [](const std::string& payload) { return Frame('l', payload) + "."; };
  const std::string rmc = "$GPRMC,123456,A,4507.1234,S,17030.0000,E,12.3,0.0,071226,,*00";
  const Case cases[] = {
      {"GGA and RMC: two sentences", "$GPGGA,1*00", rmc.c_str(), L("0000000001$GPGGA,1*00") + L("0000000001" + rmc)},
      {"RMC only", nullptr, "$GPRMC,2*00", L("0000000001$GPRMC,2*00")},
      {"no sentences: the empty delivery", nullptr, nullptr, L("0000000001")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GpsFix fix{};
    fix.status = 1;
    fix.hasGga = c.gga != nullptr ? 1 : 0;
    fix.hasRmc = c.rmc != nullptr ? 1 : 0;
    if (c.gga != nullptr) std::snprintf(fix.ggaText, sizeof fix.ggaText, "%s", c.gga);
    if (c.rmc != nullptr) std::snprintf(fix.rmcText, sizeof fix.rmcText, "%s", c.rmc);
    gps_SetLatestFix(&fix);
    Take();
    OnPers([] {
      gps_SetFixListener(pers_FixListener);
      alignas(8) uint8_t m[PERS_FIX_REQUEST_BYTES] = {};
      *reinterpret_cast<TaskMessage*>(m) = {PERS_FIX_REQUEST_BYTES, 0x2820, MSG_KIND_PLAIN};
      sys_PutBe32(m + PERS_FIX_REQUEST_AT_KIND, FIX_KIND_NMEA);
      sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
    });
    tk::RunFor(200);
    EXPECT_EQ(Take(), c.out);
  }
  gps_SetLatestFix(nullptr);
}

// The port goes back to its default owner while a piece waits for transmit
// space: nothing more is sent.
TEST_F(LongReportsTest, DeliveryStopsWhenThePortIsReleased) {
  board_SerialSetInstant(false);
  ScpSession* s = scp_GetSession();
  std::vector<uint8_t> m(80);
  *reinterpret_cast<TaskMessage*>(m.data()) = {80, 0x2C39, MSG_KIND_PLAIN};
  m[47] = 2;
  std::memcpy(&m[50], "$A,1\r\n$B,2\r\n$C,3", 16);
  OnPers([&] {
    const std::string fill(16, 'F');
    for (int i = 0; i < 100 && io_DevGetTxSpace(s->device) > 16; i++) (void)io_DevWrite(s->device, fill.data(), 16);
    scp_OnPersMessage(reinterpret_cast<TaskMessage*>(m.data()));
    io_PortPostEvent(0);
  });
  board_SerialSetInstant(true);
  tk::RunFor(500);
  EXPECT_EQ(scp_GetSession(), nullptr);
  EXPECT_EQ(Take().find("l0"), std::string::npos);
}

// A long report's continuation and a text delivery wait for transmit space
// at the same time (the device has one notification): each comes out whole,
// the two taking turns.
TEST_F(LongReportsTest, LongReportAndDeliveryWaitingTogetherBothComeOut) {
  std::string text;
  for (int i = 0; i < 400; i++) text.push_back(static_cast<char>('a' + i % 26));
  std::vector<uint8_t> m(80);
  *reinterpret_cast<TaskMessage*>(m.data()) = {80, 0x2C39, MSG_KIND_PLAIN};
  m[47] = 2;
  std::memcpy(&m[8], "\0\0\x04\xD2", 4);
  std::memcpy(&m[50], "$A,1\r\n$B,2\r\n$C,3", 16);
  board_SerialSetInstant(false);
  ScpSession* s = scp_GetSession();
  OnPers([&] {
    // Room for the report's first frame, not for its continuation after it.
    const std::string fill(16, 'F');
    while (io_DevGetTxSpace(s->device) > 360) (void)io_DevWrite(s->device, fill.data(), 16);
    scp_LongReportSend(s, text.data(), static_cast<uint16_t>(text.size()));
    scp_OnPersMessage(reinterpret_cast<TaskMessage*>(m.data()));
  });
  board_SerialSetInstant(true);
  tk::RunFor(500);
  std::string out = Take();
  out.erase(0, out.find_first_not_of('F'));
  auto L = [](const std::string& payload) { return Frame('l', payload) + "."; };
  EXPECT_EQ(out, R(text.substr(0, 179) + "~") + R("~" + text.substr(179, 178) + "~") + L("0000012341$A,1") +
                     R("~" + text.substr(357, 43)) + L("0000012341$B,2") + L("0000012341$C,3"));
}

TEST_F(LongReportsTest, LinkRecordsAndDataPortFrames) {
  ScpLinkRecord r{};
  r.word = 0x12345678;
  r.half = 0xABCD;
  r.byte1 = 1;
  r.byte2 = 0xFE;
  r.flag = 0;
  r.word1 = 7;
  r.word2 = 0xFFFFFFFF;
  r.count = 40;
  for (uint8_t i = 0; i < 28; i++) r.bytes[i] = i;
  std::string bytes;
  for (int i = 0; i < 28; i++) {
    char h[3];
    snprintf(h, sizeof h, "%02x", i);
    bytes += h;
  }
  scp_ReportSwitches()->w_reports = 0;
  OnPers([&] { scp_PostLinkRecord(&r); });
  EXPECT_EQ(Take(), "") << "w reports off";
  scp_ReportSwitches()->w_reports = 1;
  OnPers([&] { scp_PostLinkRecord(&r); });
  EXPECT_EQ(Take(), Frame('w', "040212345678abcd01fe100000007ffffffff28" + bytes));

  uint8_t block[SCP_DATA_PORT_RECORD] = {'h', 'e', 'l', 'l', 'o'};
  block[250] = 5;
  OnPers([&] { scp_PostDataPortFrame(block); });
  EXPECT_EQ(Take(), Frame('b', "hello") + ".");
  block[250] = 255;
  OnPers([&] { scp_PostDataPortFrame(block); });
  EXPECT_EQ(Take(), Frame('b', std::string(reinterpret_cast<char*>(block), 250)) + ".") << "at most 250 bytes";
}

// The location protocol messages: each builder's document on fixed fixes
// against its expected XML text, each built document through the EXI
// bridge and back, the unsolicited request-id codes, and the readers over
// hand-written documents.
#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <ctime>
#include <string>
#include <vector>

#include "drivers/rtc.h"
#include "location/gps/gps_fix.h"
#include "location/protocol/exi_bridge.h"
#include "tests/location/exi_test_bits.h"
#include "location/protocol/loc_messages.h"
#include "location/protocol/loc_xml_read.h"
#include "tests/core/boot_fixture.h"
#include "trunking/trk_channel_context.h"

namespace loc_messages_test {

xmlDocPtr ParseXml(const std::string& xml) {
  return xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "mem.xml", nullptr, XML_PARSE_NOBLANKS);
}

std::string DumpXml(xmlDocPtr doc) {
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc, &text, &size);
  std::string s(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
  xmlFree(text);
  return s;
}

std::string XmlDoc(const std::string& body) { return "<?xml version=\"1.0\"?>\n" + body + "\n"; }

// 12 deg 30.5000' S, 45 deg 15.0000' W, 10.5 knots, 359.9 deg, 2026-03-01 12:00:05.
GpsFix MessageFix(uint32_t status = GPS_FIX_VALID) {
  GpsFix f{};
  f.status = status, f.hasRmc = 1, f.hasGga = 1;
  f.latDegrees = 12, f.latMinutes = 30, f.latMinuteFraction = 5000, f.latHemisphere = GPS_HEMISPHERE_SOUTH;
  f.lonDegrees = 45, f.lonMinutes = 15, f.lonHemisphere = GPS_HEMISPHERE_WEST;
  f.speedKnots = 10, f.speedTenths = 5;
  f.courseDegrees = 359, f.courseTenths = 9;
  f.year = 26, f.month = 3, f.day = 1, f.hour = 12, f.minute = 0, f.second = 5;
  return f;
}

const std::string kSuaddr = "<suaddr suaddr-type=\"APCO\">0abcd123456789</suaddr>";
const std::string kPoint =
    "<shape><point-2d><lat>-12.50833333</lat><long>-45.25000000</long></point-2d></shape>";

class LocMessagesTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    exi_BridgeStart();
    // A trunked identity whose WACN starts with a zero nibble.
    Suid(0x0ABCD, 0x123, 0x456789);
  }
  void TearDown() override {
    gps_SetLatestFix(nullptr);
    BootedTest::TearDown();
  }
  static void Suid(uint32_t wacn, uint16_t system, uint32_t unit) {
    trk_ChannelContextTestEdit()->ownSuid = {unit, system, wacn};
  }
  // The document's text, checked to encode within one datagram and to
  // decode to a document that encodes to the same bytes; the document is freed.
  static std::string Built(xmlDocPtr doc) {
    EXPECT_NE(doc, nullptr);
    if (doc == nullptr) return "";
    const std::string text = DumpXml(doc);
    uint8_t first[EXI_STREAM_BYTES];
    const int32_t n = exi_EncodeFromXml(doc, first);
    xmlFreeDoc(doc);
    EXPECT_GT(n, 0) << text;
    EXPECT_LE(n, static_cast<int32_t>(EXI_STREAM_BYTES));
    if (n <= 0) return text;
    std::vector<uint8_t> bytes(first, first + n);
    xmlDocPtr back = exi_DecodeToXml(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_NE(back, nullptr) << text;
    if (back == nullptr) return text;
    uint8_t second[EXI_STREAM_BYTES];
    const int32_t m = exi_EncodeFromXml(back, second);
    xmlFreeDoc(back);
    exi_MessageCleanup();
    EXPECT_EQ(std::vector<uint8_t>(second, second + (m > 0 ? m : 0)), bytes) << "decodes back equal: " << text;
    return text;
  }
  static std::string Immediate(const std::string& request) {
    xmlDocPtr req = ParseXml(XmlDoc(request));
    EXPECT_NE(req, nullptr);
    xmlDocPtr doc = loc_BuildImmediateReport(req);
    xmlFreeDoc(req);
    return Built(doc);
  }
};

// The Immediate-Location-Report: request-id as the request had it (00
// kept), the position with what the request asked for, a stale fix still a
// position, and no fix an operation-error with the clock's time.
TEST_F(LocMessagesTest, ImmediateReport) {
  const std::string askAll =
      "<query-info><ret-info ret-info-time=\"YES\"/><request-speed-hor/><request-heading-hor/></query-info>";
  struct Case {
    const char* name;
    uint32_t status;
    std::string request, report;
  };
  const Case cases[] = {
      {"all asked", GPS_FIX_VALID,
       "<Immediate-Location-Request><request-id>0A12</request-id>" + askAll + "</Immediate-Location-Request>",
       "<Immediate-Location-Report><request-id>0a12</request-id>" + kSuaddr +
           "<info-data><info-time>2026-03-01T12:00:05</info-time>" + kPoint +
           "<speed-hor>5.4</speed-hor><heading-hor>179.9</heading-hor></info-data></Immediate-Location-Report>"},
      {"no request-id, stale fix", GPS_FIX_STALE, "<Immediate-Location-Request/>",
       "<Immediate-Location-Report>" + kSuaddr + "<info-data>" + kPoint + "</info-data></Immediate-Location-Report>"},
      {"time not YES", GPS_FIX_VALID,
       "<Immediate-Location-Request><query-info><ret-info ret-info-time=\"NO\"/></query-info>"
       "</Immediate-Location-Request>",
       "<Immediate-Location-Report>" + kSuaddr + "<info-data>" + kPoint + "</info-data></Immediate-Location-Report>"},
      {"request-id 00, no fix", GPS_FIX_NONE,
       "<Immediate-Location-Request><request-id>00</request-id></Immediate-Location-Request>",
       "<Immediate-Location-Report><request-id>00</request-id><operation-error><result result-code=\"512\"/>"
       "<current-time>2000-01-01T00:00:00</current-time></operation-error></Immediate-Location-Report>"},
      {"invalid fix", GPS_FIX_INVALID, "<Immediate-Location-Request/>",
       "<Immediate-Location-Report><operation-error><result result-code=\"512\"/>"
       "<current-time>2000-01-01T00:00:00</current-time></operation-error></Immediate-Location-Report>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GpsFix f = MessageFix(c.status);
    gps_SetLatestFix(&f);
    EXPECT_EQ(Immediate(c.request), XmlDoc(c.report));
  }
  // With the clock set, no fix gives the clock's time.
  struct tm t = {};
  t.tm_year = 126, t.tm_mon = 6, t.tm_mday = 4, t.tm_hour = 8, t.tm_min = 9, t.tm_sec = 10;
  ASSERT_NE(io_RtcSetTime(&t), -1);
  const GpsFix none = MessageFix(GPS_FIX_NONE);
  gps_SetLatestFix(&none);
  EXPECT_EQ(Immediate("<Immediate-Location-Request/>"),
            XmlDoc("<Immediate-Location-Report><operation-error><result result-code=\"512\"/>"
                "<current-time>2026-07-04T08:09:10</current-time></operation-error></Immediate-Location-Report>"));
}

// The other builders, off a trunked network (unit 1 alone, "01").
TEST_F(LocMessagesTest, OtherBuilders) {
  Suid(0, 0, 1);
  const std::string su = "<suaddr suaddr-type=\"APCO\">01</suaddr>";
  const GpsFix f = MessageFix();
  xmlDocPtr withId = ParseXml(XmlDoc("<Location-Protocol-Request><request-id>01</request-id></Location-Protocol-Request>"));
  xmlDocPtr zeroId = ParseXml(XmlDoc("<Location-Protocol-Request><request-id>00</request-id></Location-Protocol-Request>"));
  struct Case {
    const char* name;
    xmlDocPtr doc;
    std::string text;
  };
  const Case cases[] = {
      {"triggered answer", loc_BuildTriggeredAnswer(LOC_REQUEST_ID_MISSING, LOC_CODE_SYNTAX),
       "<Triggered-Location-Answer><request-id>abcd</request-id>" + su +
           "<result result-code=\"10\"/></Triggered-Location-Answer>"},
      {"stop answer", loc_BuildTriggeredStopAnswer(0xa12),
       "<Triggered-Location-Stop-Answer><request-id>0a12</request-id><result result-code=\"0\"/>"
       "</Triggered-Location-Stop-Answer>"},
      {"registration", loc_BuildProtocolRequest(LOC_APPLICATION_REG),
       "<Location-Protocol-Request><application application-id=\"524547\">41</application>" + su +
           "<request-protocol-version>1</request-protocol-version></Location-Protocol-Request>"},
      {"de-registration", loc_BuildProtocolRequest(LOC_APPLICATION_DEREG),
       "<Location-Protocol-Request><application application-id=\"4445524547\">41</application>" + su +
           "<request-protocol-version>1</request-protocol-version></Location-Protocol-Request>"},
      {"protocol report", loc_BuildProtocolReport(withId),
       "<Location-Protocol-Report><request-id>01</request-id>" + su +
           "<protocol-version>1</protocol-version></Location-Protocol-Report>"},
      {"protocol report to request-id 0", loc_BuildProtocolReport(zeroId),
       "<Location-Protocol-Report>" + su + "<protocol-version>1</protocol-version></Location-Protocol-Report>"},
      {"triggered report", loc_BuildTriggeredReport(0x2f, &f, true, false, true),
       "<Triggered-Location-Report><request-id>2f</request-id>" + su +
           "<info-data><info-time>2026-03-01T12:00:05</info-time>" + kPoint +
           "<heading-hor>179.9</heading-hor></info-data></Triggered-Location-Report>"},
      {"unsolicited", loc_BuildUnsolicitedReport(15, &f, false, true, false),
       "<Unsolicited-Location-Report><request-id>0f</request-id>" + su + "<info-data>" + kPoint +
           "<speed-hor>5.4</speed-hor></info-data></Unsolicited-Location-Report>"},
      {"report-now", loc_BuildUnsolicitedReport(-1, &f, false, false, false),
       "<Unsolicited-Location-Report>" + su + "<info-data>" + kPoint + "</info-data></Unsolicited-Location-Report>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Built(c.doc), XmlDoc(c.text));
  }
  xmlFreeDoc(withId);
  xmlFreeDoc(zeroId);
}

// The bytes the builders' documents encode to, derived by hand from the EXI
// grammar rules (unit 1 alone: suaddr 01). After the radio's 31-bit header:
// DocContent 4 bits; request-id CH takes 1 bit (AT(xsi:type) of xsd:hexBinary);
// suaddr: AT 0 bits, APCO 3 bits, CH 0 bits, binary length 1 and 01.
TEST_F(LocMessagesTest, BuildersWriteTheRecommendationsBits) {
  Suid(0, 0, 1);
  const std::string header = "10 1 0 0000 0 01 10 0 00000011 00000000 0 ";
  xmlDocPtr withId = ParseXml(XmlDoc("<Location-Protocol-Request><request-id>01</request-id></Location-Protocol-Request>"));
  struct Case {
    const char* name;
    xmlDocPtr doc;
    const char* bits;
  };
  const Case cases[] = {
      // SE(Triggered-Location-Answer) 4; SE(request-id) 0 of 5 (3 bits); CH 0 (1 bit),
      // binary AB CD; SE(suaddr) 2 of 4 (2 bits); SE(result) (0 bits), UInt 10, binary length 0
      {"triggered answer", loc_BuildTriggeredAnswer(LOC_REQUEST_ID_MISSING, LOC_CODE_SYNTAX),
       "0100 000 0 00000010 10101011 11001101 10 000 00000001 00000001 00001010 00000000"},
      // SE(Triggered-Location-Stop-Answer) 7; SE(request-id) 0 of 3 (2 bits); CH 0, 0A 12;
      // SE(result) 1 of 2 (1 bit); UInt 0; binary length 0
      {"stop answer", loc_BuildTriggeredStopAnswer(0xa12),
       "0111 00 0 00000010 00001010 00010010 1 00000000 00000000"},
      // SE(Location-Protocol-Request) 3; SE(application) 2 of 5 (3 bits); AT(application-id)
      // 0 of 2 (1 bit), binary 52 45 47; CH (0 bits) binary 41; SE(suaddr) 0 of 2 (1 bit);
      // SE(request-protocol-version), CH and its value: 0 bits
      {"registration", loc_BuildProtocolRequest(LOC_APPLICATION_REG),
       "0011 010 0 00000011 01010010 01000101 01000111 00000001 01000001 0 000 00000001 00000001"},
      // SE(Location-Protocol-Report) 2; SE(request-id) 0 of 6 (3 bits); CH 0, 01;
      // SE(suaddr) 2 of 5 (3 bits); SE(protocol-version) 0 of 2 (1 bit)
      {"protocol report", loc_BuildProtocolReport(withId),
       "0010 000 0 00000001 00000001 010 000 00000001 00000001 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.doc, nullptr);
    uint8_t out[EXI_STREAM_BYTES];
    const int32_t n = exi_EncodeFromXml(c.doc, out);
    xmlFreeDoc(c.doc);
    EXPECT_EQ(exi_test::Hex(out, n > 0 ? static_cast<size_t>(n) : 0), exi_test::Hex(exi_test::Bits(header + c.bits)));
  }
  xmlFreeDoc(withId);
}

// The value texts: signs, rounding to single precision, hex padding.
TEST_F(LocMessagesTest, ValueTexts) {
  struct Motion {
    int16_t whole;
    uint16_t tenths;
    const char* speed;    // knots
    const char* heading;  // degrees
  };
  const Motion motions[] = {
      {10, 5, "5.4", "5.2"}, {359, 9, "185.1", "179.9"}, {0, 0, "0.0", "0.0"}, {-1, 5, "-0.8", "-0.8"}};
  for (const Motion& m : motions) {
    GpsFix f = MessageFix();
    f.speedKnots = m.whole, f.speedTenths = m.tenths, f.courseDegrees = m.whole, f.courseTenths = m.tenths;
    char text[24];
    loc_FormatSpeed(&f, text);
    EXPECT_STREQ(text, m.speed) << m.whole << "." << m.tenths;
    loc_FormatHeading(&f, text);
    EXPECT_STREQ(text, m.heading) << m.whole << "." << m.tenths;
  }
  GpsFix north = MessageFix();
  north.latHemisphere = GPS_HEMISPHERE_NORTH, north.lonHemisphere = GPS_HEMISPHERE_EAST;
  char text[24];
  loc_FormatLatitude(&north, text);
  EXPECT_STREQ(text, "12.50833333");
  loc_FormatLongitude(&north, text);
  EXPECT_STREQ(text, "45.25000000");
  struct Hex {
    uint64_t value;
    const char* text;
  };
  const Hex hexes[] = {{0, "00"}, {0xa12, "0a12"}, {0xabcd, "abcd"}, {0xFFFFFFFFFFFFFFull, "ffffffffffffff"}};
  for (const Hex& h : hexes) {
    loc_FormatHexEven(h.value, text);
    EXPECT_STREQ(text, h.text);
  }
}

// The unsolicited request-id: the lowest matching row wins; a stale fix 15.
TEST_F(LocMessagesTest, UnsolicitedRequestIds) {
  struct Case {
    uint32_t triggers;
    uint32_t status;
    int32_t id;
  };
  const Case cases[] = {
      {0x8, GPS_FIX_VALID, 15},    {0x2, GPS_FIX_VALID, 0},      {0x800, GPS_FIX_VALID, 1},
      {0x4, GPS_FIX_VALID, 46},    {0x1000, GPS_FIX_VALID, 4},   {0x2000, GPS_FIX_VALID, 4},
      {0x10, GPS_FIX_VALID, 47},   {0x40, GPS_FIX_VALID, 45},    {0x1, GPS_FIX_VALID, 2},
      {0x8 | 0x2, GPS_FIX_VALID, 0}, {0x10 | 0x40, GPS_FIX_VALID, 45}, {0x1 | 0x8 | 0x10, GPS_FIX_VALID, 2},
      {0x20, GPS_FIX_VALID, -1},   {0x1, GPS_FIX_STALE, 15},     {0x40, GPS_FIX_INVALID, 45},
  };
  for (const Case& c : cases) {
    const GpsFix f = MessageFix(c.status);
    EXPECT_EQ(loc_UnsolicitedRequestId(c.triggers, &f), c.id) << std::hex << c.triggers << " status " << c.status;
  }
}

// The readers over hand-written documents: bounded copies, depth 4, base-0
// and hexadecimal numbers, attributes, and the re-registration period.
TEST_F(LocMessagesTest, Readers) {
  const std::string long40 = "0123456789012345678901234567890123456789";
  xmlDocPtr doc = ParseXml(XmlDoc(
      "<Location-Protocol-Report><a><b><c><d><e>5</e><hex>0a12</hex></d></c></b></a>"
      "<long>" + long40 + "</long><empty></empty><n1>0x10</n1><n2>010</n2><n3>x</n3><n4>12</n4>"
      "<n5>4294967297</n5><h32>FFFFFFFF</h32><h64>FFFF33484F555253</h64>"
      "<result result-code=\"0x20\"><x/></result><ret-info ret-info-time=\"YES\" ret-info-accuracy=\"yes\"/>"
      "<application>33484F555253</application></Location-Protocol-Report>"));
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(loc_XmlRootIs(doc, "Location-Protocol-Report"));
  EXPECT_NE(loc_XmlFind(doc, "d"), nullptr) << "depth 4";
  EXPECT_EQ(loc_XmlFind(doc, "e"), nullptr) << "depth 5 is absent";
  EXPECT_FALSE(loc_XmlHas(doc, "hex"));
  char text[LOC_XML_TEXT_MAX + 1];
  ASSERT_TRUE(loc_XmlText(doc, "long", text));
  EXPECT_EQ(std::string(text), long40.substr(0, 31));
  EXPECT_FALSE(loc_XmlText(doc, "empty", text));
  EXPECT_FALSE(loc_XmlText(doc, "missing", text));
  struct Number {
    const char* name;
    bool present;
    uint32_t value;
  };
  const Number numbers[] = {{"n1", true, 16}, {"n2", true, 8},  {"n3", true, 0},
                            {"n4", true, 12}, {"n5", true, 1},  {"missing", false, 0}};
  for (const Number& n : numbers) {
    uint32_t v = 99;
    EXPECT_EQ(loc_XmlNumber32(doc, n.name, &v), n.present) << n.name;
    EXPECT_EQ(v, n.value) << n.name;
  }
  uint16_t v16 = 0;
  EXPECT_TRUE(loc_XmlNumber16(doc, "n5", &v16));
  EXPECT_EQ(v16, 1u);
  EXPECT_TRUE(loc_XmlHex16(doc, "h32", &v16));
  EXPECT_EQ(v16, 0xFFFFu);
  uint32_t v32 = 0;
  EXPECT_TRUE(loc_XmlHex32(doc, "h32", &v32));
  EXPECT_EQ(v32, 0xFFFFFFFFu);
  uint64_t v64 = 0;
  EXPECT_TRUE(loc_XmlHex64(doc, "h64", &v64));
  EXPECT_EQ(v64, 0xFFFF33484F555253ull);
  EXPECT_EQ(loc_ApplicationHours(v64), 3u) << "the two highest bytes are not read";
  EXPECT_TRUE(loc_XmlAttrEquals(doc, "ret-info", "ret-info-time", "YES"));
  EXPECT_FALSE(loc_XmlAttrEquals(doc, "ret-info", "ret-info-accuracy", "YES"));
  EXPECT_FALSE(loc_XmlAttrEquals(doc, "ret-info", "missing", "YES"));
  EXPECT_FALSE(loc_XmlAttrEquals(doc, "missing", "ret-info-time", "YES"));
  LocProtocolReport report;
  loc_ReadProtocolReport(doc, &report);
  EXPECT_TRUE(report.hasResult);
  EXPECT_EQ(report.resultCode, 0x20u);
  EXPECT_TRUE(report.hasApplication);
  EXPECT_EQ(loc_ApplicationHours(report.application), 3u);
  xmlFreeDoc(doc);

  struct Hours {
    uint64_t value;
    uint32_t hours;
  };
  const Hours hours[] = {{0x39484F555253, 9}, {0x30484F555253, 0}, {0x3A484F555253, 0}, {0x33484F555254, 0}, {0x41, 0}};
  for (const Hours& h : hours) EXPECT_EQ(loc_ApplicationHours(h.value), h.hours) << std::hex << h.value;

  // A root name is compared over 32 characters: a longer name that starts
  // with a known one is not that message.
  xmlDocPtr longRoot = ParseXml(XmlDoc("<Triggered-Location-Stop-RequestXY/>"));
  char root[LOC_XML_ROOT_MAX + 1];
  loc_XmlRootName(longRoot, root);
  EXPECT_EQ(std::string(root), "Triggered-Location-Stop-RequestX");
  EXPECT_FALSE(loc_XmlRootIs(longRoot, "Triggered-Location-Stop-Request"));
  xmlFreeDoc(longRoot);
}

// A Triggered-Location-Request's fields, and a Triggered-Location-Stop-Request
// without request-id, answered with request-id abcd and result-code 10.
TEST_F(LocMessagesTest, TriggeredRequests) {
  xmlDocPtr req = ParseXml(XmlDoc(
      "<Triggered-Location-Request><request-id>0A12</request-id><query-info><ret-info ret-info-time=\"YES\"/>"
      "<request-speed-hor/><request-direction-hor/></query-info><periodic-trigger><trg-condition>4</trg-condition>"
      "<interval>30</interval><trg-distance>100</trg-distance></periodic-trigger></Triggered-Location-Request>"));
  LocTriggeredRequestFields t;
  loc_ReadTriggeredRequest(req, &t);
  xmlFreeDoc(req);
  EXPECT_TRUE(t.hasRequestId);
  EXPECT_EQ(t.requestId, 0xa12u);
  EXPECT_TRUE(t.periodicTrigger && t.requestSpeed && t.requestDirection && t.retInfoTime);
  EXPECT_FALSE(t.oneshotTrigger || t.retInfoAccuracy);
  EXPECT_EQ(t.interval, 30u);
  EXPECT_EQ(t.distance, 100u);
  EXPECT_EQ(t.condition, 4u);

  Suid(0, 0, 1);
  xmlDocPtr stop = ParseXml(XmlDoc("<Triggered-Location-Stop-Request/>"));
  ASSERT_TRUE(loc_XmlRootIs(stop, "Triggered-Location-Stop-Request"));
  uint32_t id = 0;
  EXPECT_FALSE(loc_XmlHex32(stop, "request-id", &id));
  xmlFreeDoc(stop);
  EXPECT_EQ(Built(loc_BuildTriggeredAnswer(LOC_REQUEST_ID_MISSING, LOC_CODE_SYNTAX)),
            XmlDoc("<Triggered-Location-Answer><request-id>abcd</request-id><suaddr suaddr-type=\"APCO\">01</suaddr>"
                "<result result-code=\"10\"/></Triggered-Location-Answer>"));
}

}  // namespace loc_messages_test

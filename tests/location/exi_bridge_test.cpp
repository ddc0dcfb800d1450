// The EXI bridge: golden streams derived by hand event by event, round trips
// of every message the location protocol writes and reads through libxml2,
// the refusals of both directions, and the decode texts of each datatype.
// libxml2's allocations are counted (xmlMemSetup) so that every document a
// test builds or decodes is seen freed.
#include "location/protocol/exi_bridge.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/xml_alloc_count.h"
#include "platform/testkit/machine.h"
#include "tests/core/heap_leak_fixture.h"
#include "tests/location/exi_test_bits.h"

namespace {

const bool g_counting = [] {
  xml_CountAllocations();
  exi_BridgeStart();
  return true;
}();

xmlDocPtr Parse(const std::string& xml) {
  return xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "mem.xml", nullptr, XML_PARSE_NOBLANKS);
}

std::string Dump(xmlDocPtr doc) {
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc, &text, &size);
  std::string s(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
  xmlFree(text);
  return s;
}

std::string Doc(const std::string& body) { return "<?xml version=\"1.0\"?>\n" + body + "\n"; }

// A body as libxml2 writes it back (empty elements closed in place).
std::string Canonical(const std::string& body) {
  xmlDocPtr doc = Parse(Doc(body));
  if (doc == nullptr) return "(not XML)";
  std::string s = Dump(doc);
  xmlFreeDoc(doc);
  return s;
}

class ExiBridge : public HeapLeakTest<> {
 protected:
  void SetUp() override {
    HeapLeakTest<>::SetUp();
    ASSERT_TRUE(g_counting);
    xml_live_ = xml_LiveBlocks();
  }
  void TearDown() override {
    EXPECT_EQ(xml_LiveBlocks(), xml_live_) << "libxml2 blocks alive at the end of the test differ from its start";
    HeapLeakTest<>::TearDown();
  }

  // XML text -> bytes (empty on a failed encode, with the result kept).
  std::vector<uint8_t> Encode(const std::string& xml) {
    xmlDocPtr doc = Parse(xml);
    EXPECT_NE(doc, nullptr) << xml;
    uint8_t out[EXI_STREAM_BYTES];
    result_ = exi_EncodeFromXml(doc, out);
    xmlFreeDoc(doc);
    return result_ > 0 ? std::vector<uint8_t>(out, out + result_) : std::vector<uint8_t>();
  }
  // bytes -> XML text ("" for none); the bytes sit in a block of their exact size.
  std::string Decode(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> exact(bytes);
    xmlDocPtr doc = exi_DecodeToXml(exact.data(), static_cast<uint32_t>(exact.size()));
    if (doc == nullptr) return "";
    std::string s = Dump(doc);
    xmlFreeDoc(doc);
    exi_MessageCleanup();
    return s;
  }
  int32_t result_ = 0;
  long xml_live_ = 0;
};

// The radio's header: 10 1 0 0000, then the options document (see exi_header.h).
constexpr const char* kHeader = "10 1 0 0000  0 01 10 0 00000011 00000000 0 ";

struct Golden {
  const char* what;
  const char* xml;      // what the radio builds
  const char* decoded;  // what the bridge decodes it to
  const char* bits;     // the derivation, header first
};

const Golden kGolden[] = {
    {"Triggered-Location-Answer",
     "<Triggered-Location-Answer><request-id>0a12</request-id><result result-code=\"0\"/>"
     "</Triggered-Location-Answer>",
     "<Triggered-Location-Answer><request-id>0A12</request-id><result result-code=\"0\"></result>"
     "</Triggered-Location-Answer>",
     // SE(Triggered-Location-Answer)  DocContent 11 codes: 4 of 4 bits
     "0100 "
     // SE(request-id)                  state 0: 5 codes, 3 bits
     "000 "
     // CH (0 bits) hexBinary: length 2, 0A 12; EE (0 bits)
     "00000010 00001010 00010010 "
     // SE(result)                      after request-id: unit-id, application, suaddr, result: 2 bits
     "11 "
     // AT(result-code) 0 bits, Unsigned Integer 0
     "00000000 "
     // CH (0 bits), empty binary: length 0; EE, EE, ED: 0 bits
     "00000000"},
    {"Location-Protocol-Request (REG)",
     "<Location-Protocol-Request><application application-id=\"524547\">41</application>"
     "<suaddr suaddr-type=\"APCO\">0123456789abcd</suaddr><request-protocol-version>1</request-protocol-version>"
     "</Location-Protocol-Request>",
     "<Location-Protocol-Request><application application-id=\"524547\">41</application>"
     "<suaddr suaddr-type=\"APCO\">0123456789ABCD</suaddr><request-protocol-version>1</request-protocol-version>"
     "</Location-Protocol-Request>",
     // SE(Location-Protocol-Request)  3 of 4 bits
     "0011 "
     // SE(application)                state 0: 5 codes, 3 bits: 2
     "010 "
     // AT(application-id)             AT or CH: 1 bit; binary 3 bytes 52 45 47
     "0 00000011 01010010 01000101 01000111 "
     // CH (0 bits): binary 1 byte 41; EE 0 bits
     "00000001 01000001 "
     // SE(suaddr)                     after application: suaddr, request-protocol-version: 1 bit
     "0 "
     // AT(suaddr-type) 0 bits: APCO, index 0 of 7 in 3 bits
     "000 "
     // CH (0 bits): binary 7 bytes; EE
     "00000111 00000001 00100011 01000101 01100111 10001001 10101011 11001101 "
     // SE(request-protocol-version) (the only code, 0 bits), CH (0 bits), protocolVersion
     // 1..1 in 0 bits, EE, EE, ED: nothing more
     ""},
    {"Unsolicited-Location-Report",
     "<Unsolicited-Location-Report><suaddr suaddr-type=\"APCO\">0123456789abcd</suaddr><info-data>"
     "<info-time>2026-03-01T12:34:56</info-time><shape><point-2d><lat>-12.50833333</lat><long>4.00000000</long>"
     "</point-2d></shape><speed-hor>5.4</speed-hor></info-data></Unsolicited-Location-Report>",
     "<Unsolicited-Location-Report><suaddr suaddr-type=\"APCO\">0123456789ABCD</suaddr><info-data>"
     "<info-time>2026-03-01T12:34:56</info-time><shape><point-2d><lat>-12.50833333</lat><long>4.0</long>"
     "</point-2d></shape><speed-hor>5.4</speed-hor></info-data></Unsolicited-Location-Report>",
     // SE(Unsolicited-Location-Report)  9 of 4 bits
     "1001 "
     // SE(suaddr)                       state 0: 6 codes, 3 bits: 3
     "011 "
     // AT(suaddr-type) APCO; CH binary 7 bytes
     "000 00000111 00000001 00100011 01000101 01100111 10001001 10101011 11001101 "
     // SE(info-data)                    info-data | operation-error: 1 bit
     "0 "
     // SE(info-time)                    info-data state 0: 12 codes, 4 bits
     "0000 "
     // CH (0 bits) dateTime: year 26 as Integer, 3*32+1 in 9 bits, (12*64+34)*64+56 in 17 bits,
     // no fraction, no zone
     "0 00011010 001100001 01100100010111000 0 0 "
     // SE(shape)                        after info-time: 10 SE and EE, 4 bits
     "0000 "
     // SE(point-2d)                     shape: 7 codes, 3 bits; SE(lat) 0 bits
     "000 "
     // CH (0 bits) decimal: negative, 12, fraction 50833333 reversed = 33333805
     "1 00001100 10101101 11000100 11110010 00001111 "
     // EE, SE(long) 0 bits; CH decimal: positive, 4, fraction 0; EE, EE (point-2d), EE (shape)
     "0 00000100 00000000 "
     // SE(speed-hor)                    after shape: 9 SE and EE, 4 bits
     "0000 "
     // CH: code 0 of CH + the xsi:type addition (1 bit); string miss: 3 + 2, '5' '.' '4'
     "0 00000101 00110101 00101110 00110100 "
     // EE (0 bits); EE of info-data: after speed-hor 9 SE and EE: code 9 in 4 bits
     "1001"
     // EE, ED: 0 bits
    },
};

TEST_F(ExiBridge, GoldenStreamsEncodeAndDecode) {
  for (const Golden& g : kGolden) {
    const std::vector<uint8_t> want = exi_test::Bits(std::string(kHeader) + g.bits);
    EXPECT_EQ(exi_test::Hex(Encode(Doc(g.xml))), exi_test::Hex(want)) << g.what;
    EXPECT_EQ(Decode(want), Canonical(g.decoded)) << g.what;
  }
}

TEST_F(ExiBridge, EveryTruncationOfAGoldenStreamIsRefusedWithItsBitOffset) {
  for (const Golden& g : kGolden) {
    const std::vector<uint8_t> whole = exi_test::Bits(std::string(kHeader) + g.bits);
    for (size_t n = 0; n < whole.size(); n++) {
      tk::ClearLogs();
      EXPECT_EQ(Decode(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n))), "")
          << g.what << " cut at " << n;
      bool logged = false;
      for (const HalLogRecord& r : tk::Logs())
        if (r.line == EXI_LOG_DECODE) {
          logged = true;
          EXPECT_LE(r.aux1, n * 8) << g.what << " cut at " << n;
        }
      EXPECT_TRUE(logged) << g.what << " cut at " << n;
    }
  }
  tk::ClearLogs();
}

// Each message the radio writes and each it reads, with extreme values. The
// texts are in the form the decoder gives (upper-case hex, decimals with
// their fraction digits); each encodes within one datagram.
TEST_F(ExiBridge, EveryMessageKindRoundTrips) {
  std::string long_id;
  for (int k = 0; k < 127; k++) long_id += "A5";  // 254 hex digits: the decoder's 255-character limit
  const std::string messages[] = {
      // Written by the radio.
      "<Location-Protocol-Request><application application-id=\"4445524547\">41</application>"
      "<suaddr suaddr-type=\"APCO\">0BEE0001000123</suaddr><request-protocol-version>1</request-protocol-version>"
      "</Location-Protocol-Request>",
      "<Location-Protocol-Report><request-id>01</request-id><suaddr suaddr-type=\"APCO\">FFFFFFFFFFFFFF</suaddr>"
      "<protocol-version>1</protocol-version></Location-Protocol-Report>",
      "<Immediate-Location-Report><request-id>" + long_id +
          "</request-id><suaddr suaddr-type=\"APCO\">0BEE0001000123</suaddr>"
          "<info-data><info-time>2000-01-01T00:00:00</info-time><shape><point-2d><lat>-89.12345678</lat>"
          "<long>-179.12345678</long></point-2d></shape><speed-hor>0.0</speed-hor><heading-hor>179.9</heading-hor>"
          "</info-data></Immediate-Location-Report>",
      "<Immediate-Location-Report><request-id>00</request-id><operation-error><result result-code=\"512\">"
      "</result><current-time>2099-12-31T23:59:59</current-time></operation-error></Immediate-Location-Report>",
      "<Triggered-Location-Answer><request-id>ABCD</request-id><suaddr suaddr-type=\"APCO\">0BEE0001000123</suaddr>"
      "<result result-code=\"10\"></result></Triggered-Location-Answer>",
      "<Triggered-Location-Stop-Answer><request-id>0A12</request-id><result result-code=\"0\"></result>"
      "</Triggered-Location-Stop-Answer>",
      "<Triggered-Location-Report><request-id>0A12</request-id><suaddr suaddr-type=\"APCO\">0BEE0001000123</suaddr>"
      "<info-data><shape><point-2d><lat>90.12345678</lat><long>179.99999999</long></point-2d></shape>"
      "</info-data></Triggered-Location-Report>",
      "<Unsolicited-Location-Report><request-id>2F</request-id><suaddr suaddr-type=\"APCO\">0BEE0001000123</suaddr>"
      "<info-data><info-time>2099-12-31T23:59:59</info-time><shape><point-2d><lat>0.00000001</lat>"
      "<long>-0.5</long></point-2d></shape></info-data></Unsolicited-Location-Report>",
      // Read by the radio.
      "<Location-Protocol-Report><application>3348484F555253</application><result result-code=\"0\"></result>"
      "</Location-Protocol-Report>",
      "<Location-Protocol-Request><request-id>01</request-id><request-protocol-version>1</request-protocol-version>"
      "</Location-Protocol-Request>",
      "<Immediate-Location-Request><request-id>0A12</request-id><query-info>"
      "<ret-info ret-info-accuracy=\"NO\" ret-info-time=\"YES\"></ret-info><request-speed-hor></request-speed-hor>"
      "<request-heading-hor></request-heading-hor></query-info></Immediate-Location-Request>",
      "<Triggered-Location-Request><request-id>0A12</request-id><query-info><ret-info ret-info-time=\"YES\">"
      "</ret-info><request-speed-hor></request-speed-hor><request-direction-hor></request-direction-hor>"
      "</query-info><periodic-trigger><trg-condition>4</trg-condition><trg-condition>65535</trg-condition>"
      "<interval>30</interval><trg-distance>100</trg-distance></periodic-trigger></Triggered-Location-Request>",
      "<Triggered-Location-Stop-Request><request-id>0A12</request-id></Triggered-Location-Stop-Request>",
      "<Triggered-Location-Stop-Request></Triggered-Location-Stop-Request>",
  };
  for (const std::string& m : messages) {
    const std::vector<uint8_t> bytes = Encode(Doc(m));
    ASSERT_GT(bytes.size(), 0u) << m;
    EXPECT_LE(bytes.size(), EXI_STREAM_BYTES) << m;
    EXPECT_EQ(Decode(bytes), Canonical(m));
  }
}

// Decimals come back in EXI's canonical form: trailing fraction zeros go.
TEST_F(ExiBridge, DecimalsAtTheLimitsComeBackCanonical) {
  const std::string in =
      "<Triggered-Location-Report><info-data><shape><point-2d><lat>%s</lat><long>%s</long></point-2d></shape>"
      "</info-data></Triggered-Location-Report>";
  auto with = [&](const char* lat, const char* lon) {
    std::string s = in;
    s.replace(s.find("%s"), 2, lat);
    s.replace(s.find("%s"), 2, lon);
    return s;
  };
  EXPECT_EQ(Decode(Encode(Doc(with("-90.00000000", "-180.00000000")))), Canonical(with("-90.0", "-180.0")));
  EXPECT_EQ(Decode(Encode(Doc(with("90.00000000", "180.00000000")))), Canonical(with("90.0", "180.0")));
}

TEST_F(ExiBridge, LowerCaseHexEncodesAndDecodesUpperCase) {
  EXPECT_EQ(Decode(Encode(Doc("<Triggered-Location-Stop-Request><request-id>0a1bff</request-id>"
                              "</Triggered-Location-Stop-Request>"))),
            Doc("<Triggered-Location-Stop-Request><request-id>0A1BFF</request-id>"
                "</Triggered-Location-Stop-Request>"));
}

TEST_F(ExiBridge, EncodeRefusals) {
  struct Row {
    const char* what;
    std::string xml;
  };
  std::string seventeen = "<ret-info";
  for (int k = 0; k < 17; k++) seventeen += " a" + std::to_string(k + 10) + "=\"YES\"";
  seventeen += "/>";
  const Row rows[] = {
      {"an empty request-id", "<Triggered-Location-Stop-Request><request-id/></Triggered-Location-Stop-Request>"},
      {"a three-digit hexBinary",
       "<Triggered-Location-Stop-Request><request-id>a12</request-id></Triggered-Location-Stop-Request>"},
      {"a non-hex digit", "<Triggered-Location-Stop-Request><request-id>0g</request-id></Triggered-Location-Stop-Request>"},
      {"seventeen attributes",
       "<Immediate-Location-Request><query-info>" + seventeen + "</query-info></Immediate-Location-Request>"},
      {"an element the state does not allow",
       "<Triggered-Location-Answer><result result-code=\"0\"/><request-id>01</request-id></Triggered-Location-Answer>"},
      {"an element outside the schema", "<Hello/>"},
      {"a missing required element", "<Triggered-Location-Answer><request-id>01</request-id></Triggered-Location-Answer>"},
      {"a comment node",
       "<Triggered-Location-Stop-Request><!-- x --><request-id>01</request-id></Triggered-Location-Stop-Request>"},
      {"an enumeration value outside it",
       "<Location-Protocol-Request><suaddr suaddr-type=\"NONE\">01</suaddr>"
       "<request-protocol-version>1</request-protocol-version></Location-Protocol-Request>"},
      {"a protocol version outside 1..1",
       "<Location-Protocol-Request><request-protocol-version>2</request-protocol-version></Location-Protocol-Request>"},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(Encode(Doc(r.xml)).empty()) << r.what;
    EXPECT_EQ(result_, 0) << r.what;
  }
  uint8_t out[EXI_STREAM_BYTES];
  EXPECT_EQ(exi_EncodeFromXml(nullptr, out), -1);
  tk::ClearLogs();
}

TEST_F(ExiBridge, DecodeRefusals) {
  // A oneshot-trigger encodes (the schema has it) but never decodes.
  const std::vector<uint8_t> oneshot = Encode(
      Doc("<Triggered-Location-Request><oneshot-trigger><start-time>2026-01-01T00:00:00</start-time>"
          "</oneshot-trigger></Triggered-Location-Request>"));
  ASSERT_FALSE(oneshot.empty());
  EXPECT_EQ(Decode(oneshot), "");
  // Longer than one datagram: refused before anything is read.
  std::vector<uint8_t> big = exi_test::Bits(std::string(kHeader) + kGolden[0].bits);
  big.resize(EXI_STREAM_BYTES + 1);
  tk::ClearLogs();
  EXPECT_EQ(exi_DecodeToXml(big.data(), EXI_STREAM_BYTES + 1), nullptr);
  ASSERT_EQ(tk::Logs().size(), 1u);
  EXPECT_EQ(tk::Logs()[0].aux1, EXI_STREAM_BYTES + 1);
  // No options (a non-strict stream).
  EXPECT_EQ(Decode(exi_test::Bits("10 0 0 0000 0100")), "");
  // speed-hor with AT(xsi:type) naming xsd:string, outside uIntOrFloat's members:
  // CH/xsi:type 1 bit = 1, second level 0 bits; URI 3 (+1) in 3 bits; local hit,
  // "string" is 39 of the 46 XML Schema names (6 bits).
  const std::string xsi_prefix = std::string(kHeader) +
                                 "1001 011 000 00000111 00000001 00100011 01000101 01100111 10001001 10101011 "
                                 "11001101 0 0010 1 100 00000000 ";
  EXPECT_EQ(Decode(exi_test::Bits(xsi_prefix + "100111")), "");
  // A member type (xsd:unsignedInt, 43) is decoded; the bridge then stops on its qname value.
  tk::ClearLogs();
  EXPECT_EQ(Decode(exi_test::Bits(xsi_prefix + "101011 0 00000101")), "");
  EXPECT_TRUE(tk::Logged(EXI_LOG_QNAME));
  tk::ClearLogs();
}

// ---- Decode texts: the content handlers driven directly ---------------------------------

class ExiDecodeTexts : public ExiBridge {
 protected:
  void SetUp() override {
    ExiBridge::SetUp();
    h_ = &exi_DecodeHandlers();
    ASSERT_EQ(h_->start_document(&c_), EXI_OK);
    ASSERT_EQ(h_->start_element(&c_, "", "root"), EXI_OK);
  }
  void TearDown() override {
    if (c_.doc != nullptr) xmlFreeDoc(c_.doc);
    ExiBridge::TearDown();
  }
  std::string Content() {
    xmlChar* t = xmlNodeGetContent(c_.current);
    std::string s(reinterpret_cast<const char*>(t));
    xmlFree(t);
    return s;
  }
  const ExiContentHandlers* h_ = nullptr;
  ExiDecodeContext c_{};
};

TEST_F(ExiDecodeTexts, EachDatatypesText) {
  const uint8_t bin[] = {0x0A, 0xFF, 0x00};
  ExiDateTime t{};
  t = {2026, 3, 1, 12, 0, 5, true, 50, true, -5, -30};
  struct Row {
    const char* want;
    ExiResult (*deliver)(const ExiContentHandlers&, ExiDecodeContext*, const void*);
    const void* arg;
  };
  const int64_t big = (int64_t{1} << 32) + 5, neg = -7;
  const ExiFloat f{15, -1};
  const ExiDecimal d_neg{true, 0, 50};  // -0.05
  const ExiDecimal d_pos{false, 12, 0};
  const bool yes = true;
  const Row rows[] = {
      {"5", [](const ExiContentHandlers& h, ExiDecodeContext* c,
               const void* a) { return h.integer_value(c, *static_cast<const int64_t*>(a)); },
       &big},
      {"-7", [](const ExiContentHandlers& h, ExiDecodeContext* c,
                const void* a) { return h.integer_value(c, *static_cast<const int64_t*>(a)); },
       &neg},
      {"true", [](const ExiContentHandlers& h, ExiDecodeContext* c,
                  const void* a) { return h.boolean_value(c, *static_cast<const bool*>(a)); },
       &yes},
      {"15E-1", [](const ExiContentHandlers& h, ExiDecodeContext* c,
                   const void* a) { return h.float_value(c, *static_cast<const ExiFloat*>(a)); },
       &f},
      {"-0.05", [](const ExiContentHandlers& h, ExiDecodeContext* c,
                   const void* a) { return h.decimal_value(c, *static_cast<const ExiDecimal*>(a)); },
       &d_neg},
      {"12.0", [](const ExiContentHandlers& h, ExiDecodeContext* c,
                  const void* a) { return h.decimal_value(c, *static_cast<const ExiDecimal*>(a)); },
       &d_pos},
      {"0AFF00", [](const ExiContentHandlers& h, ExiDecodeContext* c,
                    const void* a) { return h.binary_value(c, static_cast<const uint8_t*>(a), 3); },
       bin},
      {"2026-03-01T12:00:05.05-05:30", [](const ExiContentHandlers& h, ExiDecodeContext* c,
                                          const void* a) { return h.date_time_value(c, *static_cast<const ExiDateTime*>(a)); },
       &t},
  };
  for (const Row& r : rows) {
    ASSERT_EQ(r.deliver(*h_, &c_, r.arg), EXI_OK) << r.want;
    EXPECT_EQ(Content(), r.want);
  }
  // An attribute takes the next value; the element's text is not touched.
  ASSERT_EQ(h_->attribute(&c_, "", "result-code"), EXI_OK);
  ASSERT_EQ(h_->integer_value(&c_, 512), EXI_OK);
  EXPECT_EQ(Dump(c_.doc), Doc("<root result-code=\"512\">2026-03-01T12:00:05.05-05:30</root>"));
  // Binary text stops at 255 characters (127 bytes).
  std::vector<uint8_t> many(200, 0xAB);
  ASSERT_EQ(h_->binary_value(&c_, many.data(), 200), EXI_OK);
  EXPECT_EQ(Content().size(), 254u);
  // A qname value stops the parse.
  EXPECT_EQ(h_->qname_value(&c_, "", "x"), EXI_HANDLER_STOP);
  tk::ClearLogs();
}

TEST_F(ExiDecodeTexts, NamespacesGetPrefixesOnTheRootAndTheListIsBounded) {
  ASSERT_EQ(h_->start_element(&c_, "urn:a", "child"), EXI_OK);
  ASSERT_NE(c_.current->ns, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(c_.current->ns->prefix), "p0:");
  EXPECT_EQ(c_.root->nsDef, c_.current->ns);
  ASSERT_EQ(h_->end_element(&c_), EXI_OK);
  // The same URI again takes the same entry.
  ASSERT_EQ(h_->start_element(&c_, "urn:a", "again"), EXI_OK);
  EXPECT_EQ(c_.namespace_count, 1u);
  ASSERT_EQ(h_->end_element(&c_), EXI_OK);
  // A URI of 201 characters fails the element.
  EXPECT_EQ(h_->start_element(&c_, ("urn:" + std::string(197, 'x')).c_str(), "long"), EXI_HANDLER_STOP);
  ASSERT_EQ(h_->end_element(&c_), EXI_OK);
  for (int k = 1; k < 10; k++) {
    ASSERT_EQ(h_->start_element(&c_, ("urn:" + std::to_string(k)).c_str(), "n"), EXI_OK) << k;
    ASSERT_EQ(h_->end_element(&c_), EXI_OK);
  }
  EXPECT_EQ(c_.namespace_count, 10u);
  // The eleventh fails, for an attribute as for an element; the partly built
  // document is freed by TearDown, which checks libxml2 got every block back.
  ASSERT_EQ(h_->attribute(&c_, "urn:eleven", "a"), EXI_OK);
  EXPECT_EQ(h_->integer_value(&c_, 1), EXI_HANDLER_STOP);
  EXPECT_EQ(h_->start_element(&c_, "urn:eleven", "n"), EXI_HANDLER_STOP);
}

TEST_F(ExiDecodeTexts, DocumentEventsOutOfOrderStop) {
  EXPECT_EQ(h_->start_document(&c_), EXI_HANDLER_STOP);  // a second SD
  EXPECT_EQ(h_->start_element(&c_, "", "oneshot-trigger"), EXI_UNEXPECTED);
  ASSERT_EQ(h_->end_element(&c_), EXI_OK);
  ASSERT_EQ(h_->end_document(&c_), EXI_OK);
  EXPECT_EQ(h_->end_document(&c_), EXI_HANDLER_STOP);
  EXPECT_EQ(h_->start_element(&c_, "", "late"), EXI_HANDLER_STOP);
}

}  // namespace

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
#include "location/protocol/loc_xml_read.h"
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
// The same options without strict: after SE(common) the header element's
// sequence stands at position 2 (strict, EE: 2 codes, 1 bit) and takes EE.
constexpr const char* kHeaderNonStrict = "10 1 0 0000  0 01 10 0 00000011 00000000 1 ";
// No options at all (presence bit 0): the defaults, not strict.
constexpr const char* kHeaderNoOptions = "10 0 0 0000 ";

// The golden streams below are derived from the recommendation's grammar
// rules by hand, event by event; the comments give the state, its codes and
// their width, then the value coding. Strict widths: a state's first part
// takes exi_BitsFor(n) bits, n its productions plus one when the strict
// additions apply (AT(xsi:type) for unions and for types with named
// sub-types: xsd:hexBinary, whose sub-types are the four simple-content
// types, and xsd:unsignedInt). Productions sort AT, SE in schema order, EE, CH.
// DocContent: the 10 globals sorted by name, then SE(*): 11 codes, 4 bits
// (Immediate-Location-Report 0, -Request 1, Location-Protocol-Report 2,
// -Request 3, Triggered-Location-Answer 4, -Report 5, -Request 6,
// -Stop-Answer 7, -Stop-Request 8, Unsolicited-Location-Report 9).
// Strings: a miss is UInt (length + 2) then each code point as UInt; binary
// is UInt length then the bytes; Date-Time is Integer (year - 2000), 9 bits
// month * 32 + day, 17 bits (hour * 64 + minute) * 64 + second, then the
// fraction and zone presence bits.
struct Golden {
  const char* what;
  const char* xml;      // the document
  const char* decoded;  // what the bridge decodes it to
  const char* bits;     // the body's derivation (the header is added)
};

// request-id 0A12 in a strict stream: CH 0 of CH + AT(xsi:type) (1 bit),
// binary length 2, 0A 12; EE (0 bits).
#define RID_0A12_STRICT "0 00000010 00001010 00010010 "
// suaddr APCO 0123456789ABCD: AT(suaddr-type) (0 bits) enumeration index 0 of
// 7 in 3 bits; CH (0 bits) binary 7 bytes; EE (0 bits).
#define SUADDR_APCO "000 00000111 00000001 00100011 01000101 01100111 10001001 10101011 11001101 "
// info-time 2026-03-01T12:34:56 (CH 0 bits): Integer 26 (sign 0, UInt 26),
// 3 * 32 + 1 in 9 bits, (12 * 64 + 34) * 64 + 56 in 17 bits, no fraction, no zone.
#define TIME_2026 "0 00011010 001100001 01100100010111000 0 0 "
// point-2d (Shape: 7 codes, 3 bits: 0), SE(lat) 0 bits, CH 0 bits: Decimal
// negative, 12, fraction 50833333 reversed 33333805; EE, SE(long) 0 bits,
// CH: positive, 4, fraction 0; EE, EE (point-2d), EE (shape): 0 bits.
#define POINT_2D "000 1 00001100 10101101 11000100 11110010 00001111 0 00000100 00000000 "

// Strict streams: the radio's own (encode gives the golden) and a server's
// (the same bits: the radio's encoder would write them so).
const Golden kGolden[] = {
    {"Triggered-Location-Answer",
     "<Triggered-Location-Answer><request-id>0a12</request-id><result result-code=\"0\"/>"
     "</Triggered-Location-Answer>",
     "<Triggered-Location-Answer><request-id>0A12</request-id><result result-code=\"0\"></result>"
     "</Triggered-Location-Answer>",
     // SE(Triggered-Location-Answer) 4 of 4 bits; SE(request-id): state 0 request-id,
     // unit-id, application, suaddr, result: 5 codes, 3 bits
     "0100 000 " RID_0A12_STRICT
     // SE(result): unit-id, application, suaddr, result: 4 codes, 2 bits
     "11 "
     // AT(result-code) (the only code, 0 bits), Unsigned Integer 0
     "00000000 "
     // CH (0 bits), empty binary: length 0; EE, EE, ED: 0 bits
     "00000000"},
    {"Triggered-Location-Answer (as the radio builds it, with its suaddr)",
     "<Triggered-Location-Answer><request-id>0A12</request-id><suaddr suaddr-type=\"APCO\">0123456789ABCD</suaddr>"
     "<result result-code=\"0\"/></Triggered-Location-Answer>",
     "<Triggered-Location-Answer><request-id>0A12</request-id><suaddr suaddr-type=\"APCO\">0123456789ABCD</suaddr>"
     "<result result-code=\"0\"></result></Triggered-Location-Answer>",
     // SE(Triggered-Location-Answer) 4; SE(request-id) 0 of 5 (3 bits)
     "0100 000 " RID_0A12_STRICT
     // SE(suaddr): unit-id, application, suaddr, result: 4 codes, 2 bits: 2
     "10 " SUADDR_APCO
     // SE(result): the only code after suaddr, 0 bits; UInt 0; binary length 0
     "00000000 00000000"},
    {"Location-Protocol-Request (REG)",
     "<Location-Protocol-Request><application application-id=\"524547\">41</application>"
     "<suaddr suaddr-type=\"APCO\">0123456789abcd</suaddr><request-protocol-version>1</request-protocol-version>"
     "</Location-Protocol-Request>",
     "<Location-Protocol-Request><application application-id=\"524547\">41</application>"
     "<suaddr suaddr-type=\"APCO\">0123456789ABCD</suaddr><request-protocol-version>1</request-protocol-version>"
     "</Location-Protocol-Request>",
     // SE(Location-Protocol-Request) 3 of 4 bits; SE(application): 5 codes, 3 bits: 2
     "0011 010 "
     // Application state 0: AT(application-id), CH (no named sub-types, no addition):
     // 1 bit, AT 0; binary 3 bytes 52 45 47
     "0 00000011 01010010 01000101 01000111 "
     // CH (0 bits): binary 1 byte 41; EE 0 bits
     "00000001 01000001 "
     // SE(suaddr): suaddr, request-protocol-version: 1 bit
     "0 " SUADDR_APCO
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
     // SE(Unsolicited-Location-Report) 9 of 4 bits; SE(suaddr): request-id, unit-id,
     // application, suaddr, info-data, operation-error: 6 codes, 3 bits: 3
     "1001 011 " SUADDR_APCO
     // SE(info-data): info-data | operation-error: 1 bit
     "0 "
     // SE(info-time): info-data state 0: 11 SE and EE, 4 bits
     "0000 " TIME_2026
     // SE(shape): after info-time 10 SE and EE, 4 bits
     "0000 " POINT_2D
     // SE(speed-hor): after shape 9 SE and EE, 4 bits
     "0000 "
     // CH: code 0 of CH + AT(xsi:type) (a union: 1 bit); string miss: 3 + 2, '5' '.' '4'
     "0 00000101 00110101 00101110 00110100 "
     // EE (0 bits); EE of info-data: after speed-hor 9 SE and EE: code 9 in 4 bits
     "1001"
     // EE, ED: 0 bits
    },
    {"Location-Protocol-Report (the radio's)",
     "<Location-Protocol-Report><request-id>01</request-id><suaddr suaddr-type=\"APCO\">0123456789abcd</suaddr>"
     "<protocol-version>1</protocol-version></Location-Protocol-Report>",
     "<Location-Protocol-Report><request-id>01</request-id><suaddr suaddr-type=\"APCO\">0123456789ABCD</suaddr>"
     "<protocol-version>1</protocol-version></Location-Protocol-Report>",
     // SE(Location-Protocol-Report) 2 of 4 bits; SE(request-id): request-id, unit-id,
     // application, suaddr, protocol-version, result: 6 codes, 3 bits: 0
     "0010 000 "
     // CH 0 of 2 (1 bit); binary length 1, 01; EE 0 bits
     "0 00000001 00000001 "
     // SE(suaddr): unit-id, application, suaddr, protocol-version, result: 5 codes, 3 bits: 2
     "010 " SUADDR_APCO
     // SE(protocol-version): protocol-version, result: 1 bit: 0; CH 0 bits, 0-bit value; EE, EE, ED
     "0"},
    {"Immediate-Location-Report",
     "<Immediate-Location-Report><request-id>0a12</request-id><suaddr suaddr-type=\"APCO\">0123456789abcd</suaddr>"
     "<info-data><info-time>2026-03-01T12:34:56</info-time><shape><point-2d><lat>-12.50833333</lat>"
     "<long>4.0</long></point-2d></shape><speed-hor>5.4</speed-hor><heading-hor>90</heading-hor></info-data>"
     "</Immediate-Location-Report>",
     "<Immediate-Location-Report><request-id>0A12</request-id><suaddr suaddr-type=\"APCO\">0123456789ABCD</suaddr>"
     "<info-data><info-time>2026-03-01T12:34:56</info-time><shape><point-2d><lat>-12.50833333</lat>"
     "<long>4.0</long></point-2d></shape><speed-hor>5.4</speed-hor><heading-hor>90</heading-hor></info-data>"
     "</Immediate-Location-Report>",
     // SE(Immediate-Location-Report) 0 of 4 bits; SE(request-id): 6 codes, 3 bits: 0
     "0000 000 " RID_0A12_STRICT
     // SE(suaddr): unit-id, application, suaddr, info-data, operation-error: 5 codes, 3 bits: 2
     "010 " SUADDR_APCO
     // SE(info-data) 1 bit; SE(info-time) 4 bits
     "0 0000 " TIME_2026
     // SE(shape) 4 bits
     "0000 " POINT_2D
     // SE(speed-hor) 4 bits; CH (union, 1 bit); string miss "5.4"
     "0000 0 00000101 00110101 00101110 00110100 "
     // SE(heading-hor): after speed-hor speed-hor-acc, direction-hor, direction-hor-acc,
     // heading-hor, ...: 9 SE and EE, 4 bits: 3
     "0011 "
     // CH (lrrpAngle, a union: 1 bit); string miss: 2 + 2, '9' '0'
     "0 00000100 00111001 00110000 "
     // EE of info-data: after heading-hor heading-hor-acc, speed-vrt, speed-vrt-acc,
     // implementation-specific data, lev-conf, EE: 6 codes, 3 bits: 5; EE, ED 0 bits
     "101"},
    {"Triggered-Location-Report (operation-error)",
     "<Triggered-Location-Report><request-id>0a12</request-id><operation-error><result result-code=\"512\"/>"
     "<current-time>2099-12-31T23:59:59</current-time></operation-error></Triggered-Location-Report>",
     "<Triggered-Location-Report><request-id>0A12</request-id><operation-error><result result-code=\"512\"></result>"
     "<current-time>2099-12-31T23:59:59</current-time></operation-error></Triggered-Location-Report>",
     // SE(Triggered-Location-Report) 5 of 4 bits; SE(request-id) 6 codes, 3 bits
     "0101 000 " RID_0A12_STRICT
     // SE(operation-error): unit-id, application, suaddr, info-data, operation-error: 3 bits: 4
     "100 "
     // SE(result) (the only code, 0 bits); AT(result-code) 0 bits: UInt 512 = 0000000 with
     // the continuation bit, then 0000100; CH (0 bits) binary length 0
     "10000000 00000100 00000000 "
     // SE(current-time): current-time, EE: 1 bit: 0
     "0 "
     // CH (0 bits): Integer 99; 12 * 32 + 31 = 415 in 9 bits; (23 * 64 + 59) * 64 + 59 = 98043
     // in 17 bits; no fraction, no zone; EE (0 bits) of current-time, operation-error,
     // the report; ED
     "0 01100011 110011111 10111111011111011 0 0"},
    {"Triggered-Location-Stop-Answer",
     "<Triggered-Location-Stop-Answer><request-id>0a12</request-id><result result-code=\"0\"/>"
     "</Triggered-Location-Stop-Answer>",
     "<Triggered-Location-Stop-Answer><request-id>0A12</request-id><result result-code=\"0\"></result>"
     "</Triggered-Location-Stop-Answer>",
     // SE(Triggered-Location-Stop-Answer) 7 of 4 bits; SE(request-id): request-id,
     // application, result: 3 codes, 2 bits: 0
     "0111 00 " RID_0A12_STRICT
     // SE(result): application, result: 1 bit: 1; UInt 0; binary length 0
     "1 00000000 00000000"},
    {"Immediate-Location-Request (a server's, query-info read whole)",
     "<Immediate-Location-Request><request-id>0a12</request-id><query-info>"
     "<request-prio request-prio-type=\"HIGH\"/><ret-info ret-info-accuracy=\"NO\" ret-info-time=\"YES\"/>"
     "<request-speed-hor/><request-heading-hor/><request-lev-conf>90</request-lev-conf></query-info>"
     "</Immediate-Location-Request>",
     "<Immediate-Location-Request><request-id>0A12</request-id><query-info>"
     "<request-prio request-prio-type=\"HIGH\"/><ret-info ret-info-accuracy=\"NO\" ret-info-time=\"YES\"/>"
     "<request-speed-hor/><request-heading-hor/><request-lev-conf>90</request-lev-conf></query-info>"
     "</Immediate-Location-Request>",
     // SE(Immediate-Location-Request) 1 of 4 bits; SE(request-id): request-id, unit-id,
     // application, suaddr, query-info, EE: 6 codes, 3 bits: 0
     "0001 000 " RID_0A12_STRICT
     // SE(query-info): unit-id, application, suaddr, query-info, EE: 5 codes, 3 bits: 3
     "011 "
     // query-info state 0: its 32 element particles (all optional; each choice gives
     // both members) in schema order and EE: 33 codes, 6 bits; request-prio is 0
     "000000 "
     // request-prio: AT(request-prio-type), EE: 1 bit: 0; enumeration NORMAL, HIGH: 1 bit: 1;
     // EE (0 bits)
     "0 1 "
     // SE(ret-info): after request-prio the 31 later particles and EE: 32 codes, 5 bits: 0
     "00000 "
     // ret-info state 0: AT(ret-info-accuracy), AT(ret-info-no-req-id), AT(ret-info-time),
     // EE: 2 bits: 0; yesOrNo NO = 1 (1 bit). Then AT(ret-info-no-req-id), AT(ret-info-time),
     // EE: 2 bits: 1; YES = 0. EE (0 bits)
     "00 1 01 0 "
     // SE(request-speed-hor): after ret-info particles 2..31 and EE: 31 codes, 5 bits;
     // request-speed-hor is particle 12: 10. Its EE: 0 bits
     "01010 "
     // SE(request-heading-hor): after the speed-hor request choice, particles 14..31 and
     // EE: 19 codes, 5 bits; request-heading-hor is particle 20: 6. EE 0 bits
     "00110 "
     // SE(request-lev-conf): after the heading-hor request choice, particles 22..31 and
     // EE: 11 codes, 4 bits; request-lev-conf is particle 30: 8
     "1000 "
     // CH (levConf has no named sub-types: 0 bits); 90 - 0 in 7 bits (0..100)
     "1011010 "
     // EE of query-info: require-lev-conf, EE: 1 bit: 1; EE, ED 0 bits
     "1"},
    {"Triggered-Location-Request (a server's, with interval)",
     "<Triggered-Location-Request><request-id>0a12</request-id><query-info><ret-info ret-info-time=\"YES\"/>"
     "<request-speed-hor/></query-info><periodic-trigger><trg-condition>4</trg-condition>"
     "<trg-condition>1</trg-condition><interval>30</interval></periodic-trigger></Triggered-Location-Request>",
     "<Triggered-Location-Request><request-id>0A12</request-id><query-info><ret-info ret-info-time=\"YES\"/>"
     "<request-speed-hor/></query-info><periodic-trigger><trg-condition>4</trg-condition>"
     "<trg-condition>1</trg-condition><interval>30</interval></periodic-trigger></Triggered-Location-Request>",
     // SE(Triggered-Location-Request) 6 of 4 bits; SE(request-id): request-id, unit-id,
     // application, suaddr, query-info, periodic-trigger, oneshot-trigger: 7 codes, 3 bits
     "0110 000 " RID_0A12_STRICT
     // SE(query-info): 6 codes, 3 bits: 3; SE(ret-info): 33 codes, 6 bits: 1
     "011 000001 "
     // ret-info: AT(ret-info-time) is 2 of 4 (2 bits); YES = 0; EE 0 bits
     "10 0 "
     // SE(request-speed-hor): 31 codes, 5 bits: 10; EE 0 bits
     "01010 "
     // EE of query-info: after request-speed-hor particles 14..31 and EE: 19 codes, 5 bits: 18
     "10010 "
     // SE(periodic-trigger): periodic-trigger, oneshot-trigger: 1 bit: 0
     "0 "
     // periodic-trigger state 0: start-time, stop-time, trg-condition, interval,
     // trg-distance, EE: 6 codes, 3 bits: 2
     "010 "
     // CH of unsignedInt (named sub-types: 1 bit) 0; UInt 4; EE 0 bits
     "0 00000100 "
     // after trg-condition, in schema order: trg-condition (the loop), the
     // implementation-specific trigger data,
     // interval, trg-distance, EE: 5 codes, 3 bits: trg-condition 0; CH 0, UInt 1
     "000 0 00000001 "
     // SE(interval): 2 of the same 5
     "010 "
     // CH (uIntOrFloat, a union: 1 bit) 0; string miss: 2 + 2, '3' '0'
     "0 00000100 00110011 00110000 "
     // EE of periodic-trigger: trg-distance, EE: 1 bit: 1; EE of the request:
     // recipient-addr, EE: 1 bit: 1; ED 0 bits
     "1 1"},
    {"Triggered-Location-Stop-Request",
     "<Triggered-Location-Stop-Request><request-id>0a12</request-id></Triggered-Location-Stop-Request>",
     "<Triggered-Location-Stop-Request><request-id>0A12</request-id></Triggered-Location-Stop-Request>",
     // SE(Triggered-Location-Stop-Request) 8 of 4 bits; SE(request-id): request-id,
     // application, EE: 3 codes, 2 bits: 0
     "1000 00 " RID_0A12_STRICT
     // EE: application, EE: 1 bit: 1; ED 0 bits
     "1"},
    {"Location-Protocol-Report (a server's)",
     "<Location-Protocol-Report><application>41</application><result result-code=\"0\"/>"
     "</Location-Protocol-Report>",
     "<Location-Protocol-Report><application>41</application><result result-code=\"0\"></result>"
     "</Location-Protocol-Report>",
     // SE(Location-Protocol-Report) 2 of 4 bits; SE(application): 6 codes, 3 bits: 2
     "0010 010 "
     // Application state 0: AT(application-id), CH: 1 bit: CH 1; binary length 1, 41; EE 0 bits
     "1 00000001 01000001 "
     // SE(result): suaddr, protocol-version, result: 3 codes, 2 bits: 2; UInt 0; binary length 0
     "10 00000000 00000000"},
    {"Location-Protocol-Request (a server's)",
     "<Location-Protocol-Request><request-id>01</request-id><request-protocol-version>1"
     "</request-protocol-version></Location-Protocol-Request>",
     "<Location-Protocol-Request><request-id>01</request-id><request-protocol-version>1"
     "</request-protocol-version></Location-Protocol-Request>",
     // SE(Location-Protocol-Request) 3 of 4 bits; SE(request-id): 5 codes, 3 bits: 0;
     // CH (1 bit); binary length 1, 01
     "0011 000 0 00000001 00000001 "
     // SE(request-protocol-version): unit-id, application, suaddr, request-protocol-version:
     // 2 bits: 3; CH and its 0-bit value, EE, EE, ED: 0 bits
     "11"},
};

// Non-strict streams (decode only: the radio writes strict ones). Every
// state takes one more first-level code for its second level; the
// additions per state are listed in exi_grammar.h.
const Golden kNonStrict[] = {
    {"Triggered-Location-Stop-Request",
     nullptr,
     "<Triggered-Location-Stop-Request><request-id>0A12</request-id></Triggered-Location-Stop-Request>",
     // SE(Triggered-Location-Stop-Request) 8 of 4 bits (DocContent is as strict);
     // SE(request-id): request-id, application, EE and the second level: 4 codes, 2 bits: 0
     "1000 00 "
     // request-id state 0: CH and the second level: 1 bit: 0; binary 0A 12
     "0 00000010 00001010 00010010 "
     // request-id after CH: EE and the second level: 1 bit: 0
     "0 "
     // after request-id: application, EE, second level: 3 codes, 2 bits: EE 1; ED 0 bits
     "01"},
    {"Triggered-Location-Request (with interval)",
     nullptr,
     "<Triggered-Location-Request><request-id>0A12</request-id><query-info><ret-info ret-info-time=\"YES\"/>"
     "<request-speed-hor/></query-info><periodic-trigger><trg-condition>4</trg-condition>"
     "<trg-condition>1</trg-condition><interval>30</interval></periodic-trigger></Triggered-Location-Request>",
     // SE(Triggered-Location-Request) 6 of 4 bits; SE(request-id): 7 + 1 codes, 3 bits: 0
     "0110 000 "
     // request-id CH (1 bit) 0, binary 0A 12, EE (1 bit) 0
     "0 00000010 00001010 00010010 0 "
     // SE(query-info): 6 + 1 codes, 3 bits: 3; SE(ret-info): 33 + 1 codes, 6 bits: 1
     "011 000001 "
     // ret-info state 0: 4 + 1 codes, 3 bits: AT(ret-info-time) 2; YES 0;
     // the content state: EE and the second level, 1 bit: 0
     "010 0 0 "
     // SE(request-speed-hor): 31 + 1 codes, 5 bits: 10; its EE: EE + second level, 1 bit: 0
     "01010 0 "
     // EE of query-info: 19 + 1 codes, 5 bits: 18
     "10010 "
     // SE(periodic-trigger): 2 + 1 codes, 2 bits: 0; SE(trg-condition): 6 + 1 codes, 3 bits: 2
     "00 010 "
     // trg-condition: CH (1 bit) 0, UInt 4, EE (1 bit) 0
     "0 00000100 0 "
     // after trg-condition: 5 + 1 codes, 3 bits: trg-condition 0; CH 0, UInt 1, EE 0
     "000 0 00000001 0 "
     // SE(interval) 2 of 6 (3 bits); CH (1 bit) 0, string miss "30"; EE (1 bit) 0
     "010 0 00000100 00110011 00110000 0 "
     // EE of periodic-trigger: trg-distance, EE + second level: 2 bits: 1;
     // EE of the request: recipient-addr, EE + second level: 2 bits: 1; ED
     "01 01"},
    {"Immediate-Location-Request with an unknown attribute and an unknown element",
     nullptr,
     "<Immediate-Location-Request><request-id>0A12</request-id><query-info>"
     "<request-prio request-prio-type=\"HIGH\" urgency=\"now\"/><vendor-hint>x</vendor-hint></query-info>"
     "</Immediate-Location-Request>",
     // SE(Immediate-Location-Request) 1 of 4 bits; SE(request-id): 6 + 1 codes, 3 bits: 0
     "0001 000 "
     // request-id: CH (1 bit) 0, binary 0A 12, EE (1 bit) 0
     "0 00000010 00001010 00010010 0 "
     // SE(query-info): 5 + 1 codes, 3 bits: 3; SE(request-prio): 33 + 1 codes, 6 bits: 0
     "011 000000 "
     // request-prio state 0: AT(request-prio-type), EE, second level: 2 bits: 0; HIGH 1
     "00 1 "
     // its content state (the last head state): EE + second level: 1 bit: 1 (second level);
     // second level there (EE declared; not the first state): AT(*), AT [untyped] group,
     // SE(*), CH [untyped]: 2 bits: AT(*) 0
     "1 00 "
     // the qname: URI "" is a hit on 0, written 0 + 1 in exi_BitsFor(4 + 1) = 3 bits; local
     // name "urgency" a miss: UInt 7 + 1, then u r g e n c y
     "001 00001000 01110101 01110010 01100111 01100101 01101110 01100011 01111001 "
     // untyped value: String miss: 3 + 2, n o w; then EE (1 bit): 0
     "00000101 01101110 01101111 01110111 0 "
     // after request-prio: 31 particles and EE + second level: 33 codes, 6 bits: 32
     "100000 "
     // second level of a later state: SE(*), CH [untyped] (EE declared): 1 bit: SE(*) 0;
     // qname URI "" (3 bits 001), local name miss: UInt 11 + 1, "vendor-hint"
     "0 001 00001100 01110110 01100101 01101110 01100100 01101111 01110010 00101101 01101000 "
     "01101001 01101110 01110100 "
     // a built-in element grammar: StartTagContent has one first-level code (0 bits), its
     // second level EE, AT(*), SE(*), CH: 2 bits: CH 3; String miss 1 + 2, 'x'
     "11 00000011 01111000 "
     // ElementContent: EE 0, second level 1: 1 bit: EE 0
     "0 "
     // back after request-prio: EE is 31 of 33 (6 bits); EE of the request: EE + second
     // level, 1 bit: 0; ED
     "011111 0"},
    {"Triggered-Location-Answer with an untyped result-code",
     nullptr,
     "<Triggered-Location-Answer><result result-code=\"0\"></result></Triggered-Location-Answer>",
     // SE(Triggered-Location-Answer) 4; SE(result): 5 + 1 codes, 3 bits: 4
     "0100 100 "
     // result state 0: AT(result-code) and the second level: 1 bit: 1. Its second level
     // (the first state; no EE declared): EE, AT(xsi:type), AT(xsi:nil), AT(*), the AT
     // [untyped] group, SE(*), CH [untyped]: 7 entries, 3 bits: 4; third level
     // AT(result-code) [untyped], AT(*) [untyped]: 1 bit: 0
     "1 100 0 "
     // String miss: 1 + 2, '0'
     "00000011 00110000 "
     // the content state: CH, second level: 1 bit: CH 0; binary length 0; EE (1 bit) 0
     "0 00000000 0 "
     // EE of the answer: EE, second level: 1 bit: 0; ED
     "0"},
    {"Triggered-Location-Stop-Request with an empty request-id",
     nullptr,
     "<Triggered-Location-Stop-Request><request-id></request-id></Triggered-Location-Stop-Request>",
     // SE(Triggered-Location-Stop-Request) 8; SE(request-id): 3 + 1 codes, 2 bits: 0
     "1000 00 "
     // request-id state 0: CH, second level: 1 bit: 1; the second level starts with the EE
     // it lacks (7 entries, 3 bits): 0
     "1 000 "
     // EE of the request: application, EE, second level: 2 bits: 1
     "01"},
};

TEST_F(ExiBridge, GoldenStreamsEncodeAndDecode) {
  for (const Golden& g : kGolden) {
    const std::vector<uint8_t> want = exi_test::Bits(std::string(kHeader) + g.bits);
    EXPECT_EQ(exi_test::Hex(Encode(Doc(g.xml))), exi_test::Hex(want)) << g.what;
    EXPECT_EQ(Decode(want), Canonical(g.decoded)) << g.what;
  }
}

// Fault: the request-id took 0 bits for its CH, one short of the
// recommendation (xsd:hexBinary has named sub-types), so a conforming
// server's streams were refused or misread. The bytes a conforming encoder
// writes for the answer, as worked out by hand from the recommendation.
TEST_F(ExiBridge, RequestIdTakesTheXsiTypeAdditionsBit) {
  EXPECT_EQ(exi_test::Hex(Encode(Doc(kGolden[0].xml))), "A0 30 0C 00 80 04 14 25 80 00 00");
  // An Immediate-Location-Request with request-id 01 and a query-info: the
  // old width read it as an empty request-id without query-info.
  const std::string request =
      "<Immediate-Location-Request><request-id>01</request-id><query-info><request-speed-hor/></query-info>"
      "</Immediate-Location-Request>";
  // SE(request) 1; SE(request-id) 0 of 6 (3 bits); CH 0 (1 bit), binary 01;
  // SE(query-info) 3 of 5 (3 bits); SE(request-speed-hor): particle 12 of 33 (6 bits);
  // its EE 0 bits; EE of query-info: after it particles 14..31 and EE, 18 of 19 (5 bits)
  const std::vector<uint8_t> bits =
      exi_test::Bits(std::string(kHeader) + "0001 000 0 00000001 00000001 011 001100 10010");
  EXPECT_EQ(Decode(bits), Canonical(request));
  EXPECT_EQ(exi_test::Hex(Encode(Doc(request))), exi_test::Hex(bits));
}

TEST_F(ExiBridge, NonStrictStreamsDecodeToTheSameTrees) {
  for (const Golden& g : kNonStrict)
    EXPECT_EQ(Decode(exi_test::Bits(std::string(kHeaderNonStrict) + g.bits)), Canonical(g.decoded)) << g.what;
  // A header without options stands for the default options: not strict.
  EXPECT_EQ(Decode(exi_test::Bits(std::string(kHeaderNoOptions) + kNonStrict[0].bits)),
            Canonical(kNonStrict[0].decoded));
  // The strict golden of the same request is not a non-strict stream: its
  // widths differ and it does not decode as one.
  EXPECT_NE(Decode(exi_test::Bits(std::string(kHeaderNonStrict) + kGolden[10].bits)), Canonical(kGolden[10].decoded));
  tk::ClearLogs();
}

TEST_F(ExiBridge, ReadersSkipWhatANonStrictStreamAdds) {
  const std::vector<uint8_t> bytes = exi_test::Bits(std::string(kHeaderNonStrict) + kNonStrict[2].bits);
  xmlDocPtr doc = exi_DecodeToXml(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(doc, nullptr);
  uint16_t id = 0;
  EXPECT_TRUE(loc_XmlRootIs(doc, "Immediate-Location-Request"));
  EXPECT_TRUE(loc_XmlHex16(doc, "request-id", &id));
  EXPECT_EQ(id, 0x0A12);
  EXPECT_TRUE(loc_XmlAttrEquals(doc, "request-prio", "request-prio-type", "HIGH"));
  xmlFreeDoc(doc);
  // The periodic request read whole from its non-strict form.
  const std::vector<uint8_t> periodic = exi_test::Bits(std::string(kHeaderNonStrict) + kNonStrict[1].bits);
  doc = exi_DecodeToXml(periodic.data(), static_cast<uint32_t>(periodic.size()));
  ASSERT_NE(doc, nullptr);
  LocTriggeredRequestFields f{};
  loc_ReadTriggeredRequest(doc, &f);
  EXPECT_TRUE(f.hasRequestId);
  EXPECT_EQ(f.requestId, 0x0A12u);
  EXPECT_TRUE(f.periodicTrigger);
  EXPECT_TRUE(f.hasInterval);
  EXPECT_EQ(f.interval, 30);
  EXPECT_TRUE(f.retInfoTime);
  EXPECT_TRUE(f.requestSpeed);
  xmlFreeDoc(doc);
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

// Fault: date-times lost their fraction and zone when the radio encoded a
// decoded tree again. decode -> encode -> decode gives the first tree back.
TEST_F(ExiBridge, DateTimesKeepFractionAndZoneBothWays) {
  const char* times[] = {
      "2026-03-01T12:34:56",        "2026-03-01T12:34:56.5",  "2026-03-01T12:34:56.050+05:30",
      "2026-03-01T12:34:56-05:30",  "2026-03-01T12:34:56Z",   "2099-12-31T23:59:59.999999-14:00",
      "2000-01-01T00:00:00+14:00",
  };
  for (const char* t : times) {
    const std::string xml = std::string("<Triggered-Location-Report><info-data><info-time>") + t +
                            "</info-time></info-data></Triggered-Location-Report>";
    const std::string first = Decode(Encode(Doc(xml)));
    ASSERT_NE(first, "") << t;
    EXPECT_EQ(Decode(Encode(first)), first) << t;
  }
  // "Z" is zone +00:00 on the wire; a fraction keeps its leading zeros.
  EXPECT_NE(Decode(Encode(Doc("<Triggered-Location-Report><info-data><info-time>2026-03-01T12:34:56.050Z"
                              "</info-time></info-data></Triggered-Location-Report>")))
                .find("2026-03-01T12:34:56.05+00:00"),
            std::string::npos);
  // Years outside the radio clock's range, and broken zones, are refused.
  const char* refused[] = {"10000000-01-01T00:00:00", "1999-12-31T23:59:59", "2100-01-01T00:00:00",
                           "2026-03-01T12:34:56+15:00", "2026-03-01T12:34:56+05", "2026-03-01T12:34:56.",
                           "2026-03-01T12:34:56 junk"};
  for (const char* t : refused) {
    EXPECT_TRUE(Encode(Doc(std::string("<Triggered-Location-Report><info-data><info-time>") + t +
                           "</info-time></info-data></Triggered-Location-Report>"))
                    .empty())
        << t;
  }
  // A stream with year 2000 + 9999999 (a conforming Integer) decodes to nothing.
  // SE(Triggered-Location-Report) 5; SE(info-data) 4 of 6 (3 bits); SE(info-time) 0 of 12
  // (4 bits); CH 0 bits: Integer 9999999: sign 0, UInt FF AC E2 04 (7-bit groups, least
  // significant first); 1 * 32 + 1 in 9 bits, 0 in 17 bits; no fraction, no zone; EE of
  // info-data 10 of 11 (4 bits)
  tk::ClearLogs();
  EXPECT_EQ(Decode(exi_test::Bits(std::string(kHeader) +
                                  "0101 100 0000 0 11111111 10101100 11100010 00000100 000100001 "
                                  "00000000000000000 0 0 1010")),
            "");
  EXPECT_TRUE(tk::Logged(EXI_LOG_DECODE));
  tk::ClearLogs();
}

// Fault: decoded strings could carry code points XML 1.0 forbids, which the
// tree then could not be written with. A speed-hor string (the Unsolicited
// golden up to its CH) with one code point at each boundary.
TEST_F(ExiBridge, StringsXmlCannotCarryAreRefused) {
  auto uint_bits = [](uint32_t v) {  // Unsigned Integer: 7-bit groups, least significant first
    std::string out;
    do {
      const uint32_t group = v & 0x7F;
      v >>= 7;
      uint32_t byte = group | (v != 0 ? 0x80u : 0u);
      for (int b = 7; b >= 0; b--) out += (byte >> b & 1) != 0 ? '1' : '0';
      out += ' ';
    } while (v != 0);
    return out;
  };
  const std::string prefix = std::string(kHeader) + "1001 011 " SUADDR_APCO "0 0000 " TIME_2026 "0000 " POINT_2D "0000 0 ";
  struct Row {
    uint32_t code_point;
    bool carried;
  };
  const Row rows[] = {{0x00, false},    {0x08, false},   {0x09, true},     {0x0A, true},     {0x0D, true},
                      {0x1F, false},    {0x20, true},    {0xD7FF, true},   {0xE000, true},   {0xFFFD, true},
                      {0xFFFE, false},  {0xFFFF, false}, {0x10000, true},  {0x10FFFF, true}};
  for (const Row& r : rows) {
    tk::ClearLogs();
    // String miss of two characters: UInt 2 + 2, 'a', the code point (a text of white space
    // alone would not come back through the XML parser); EE of info-data (4 bits: 9).
    const std::string decoded =
        Decode(exi_test::Bits(prefix + uint_bits(4) + uint_bits('a') + uint_bits(r.code_point) + "1001"));
    EXPECT_EQ(!decoded.empty(), r.carried) << std::hex << r.code_point;
    EXPECT_EQ(tk::Logged(EXI_LOG_XML_CHAR), !r.carried) << std::hex << r.code_point;
    if (r.carried) {
      EXPECT_EQ(Decode(Encode(decoded)), decoded) << std::hex << r.code_point;
    }
  }
  tk::ClearLogs();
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
  // No options (a non-strict stream) whose body is cut after SE(Triggered-Location-Answer).
  EXPECT_EQ(Decode(exi_test::Bits("10 0 0 0000 0100")), "");
  // speed-hor with AT(xsi:type) naming xsd:string, outside uIntOrFloat's members:
  // CH/xsi:type 1 bit = 1, second level 0 bits; URI 3 (+1) in 3 bits; local hit,
  // "string" is 39 of the 46 XML Schema names (6 bits).
  const std::string xsi_prefix = std::string(kHeader) +
                                 "1001 011 000 00000111 00000001 00100011 01000101 01100111 10001001 10101011 "
                                 "11001101 0 0010 1 100 00000000 ";
  EXPECT_EQ(Decode(exi_test::Bits(xsi_prefix + "100111")), "");
  // Fault: AT(xsi:type) on a request-id was read one bit off. A server's
  // Triggered-Location-Stop-Request whose request-id names xsd:hexBinary:
  // SE(request) 8; SE(request-id) 0 of 3 (2 bits); AT(xsi:type) 1 of 2 (1 bit),
  // second level 0 bits; the QName: URI 3 + 1 in 3 bits, local-name hit UInt 0 and
  // "hexBinary", 28 of the 46 XML Schema names (6 bits). The event and its value are
  // read whole; the bridge's qname handler then stops the parse (log 13222), not
  // a read past the end.
  tk::ClearLogs();
  EXPECT_EQ(Decode(exi_test::Bits(std::string(kHeader) +
                                  "1000 00 1 100 00000000 011100 0 00000010 00001010 00010010 1")),
            "");
  EXPECT_TRUE(tk::Logged(EXI_LOG_QNAME));
  for (const HalLogRecord& r : tk::Logs())
    if (r.line == EXI_LOG_DECODE) {
      EXPECT_EQ(r.aux2 & 0xFF, EXI_HANDLER_STOP);
    }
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

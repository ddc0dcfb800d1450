// The simulator site's location server: which packets are its own, the
// line it prints for each, and its answers' bytes against streams derived
// by hand from EXI 1.0 (the grammar notes of exi_bridge_test.cpp: strict
// header, DocContent 11 codes in 4 bits, Location-Protocol-Report 2).
#include "sim/site_location_server.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <string>
#include <vector>

#include "location/protocol/exi_bridge.h"
#include "platform/testkit/machine.h"
#include "sim/udp_bridge_link.h"
#include "tests/core/heap_leak_fixture.h"
#include "tests/location/exi_test_bits.h"

namespace site_location_server_test {
namespace {

const bool g_started = [] {
  exi_BridgeStart();
  return true;
}();

constexpr uint32_t kRadioAddress = 0x0A010203;  // 10.1.2.3
constexpr uint16_t kRadioUdpPort = 4001;

// The radio's strict header (exi_bridge_test.cpp's kHeader).
constexpr const char* kRadioStrictHeader = "10 1 0 0000  0 01 10 0 00000011 00000000 0 ";

std::vector<uint8_t> EncodeAsRadio(const std::string& xml) {
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "t.xml", nullptr, XML_PARSE_NOBLANKS);
  EXPECT_NE(doc, nullptr);
  uint8_t out[EXI_STREAM_BYTES];
  const int32_t n = exi_EncodeFromXml(doc, out);
  xmlFreeDoc(doc);
  EXPECT_GT(n, 0) << xml;
  return n > 0 ? std::vector<uint8_t>(out, out + n) : std::vector<uint8_t>();
}

std::vector<uint8_t> FromRadio(const std::vector<uint8_t>& data, uint32_t dest = SIM_LOCATION_SERVER,
                               uint16_t port = SIM_LOCATION_SERVER_PORT) {
  return sim_Ip4UdpBuild({kRadioAddress, kRadioUdpPort, dest, port, data});
}

std::string ProtocolRequestXml(const char* application_id) {
  return std::string("<Location-Protocol-Request><application application-id=\"") + application_id +
         "\">41</application><suaddr suaddr-type=\"APCO\">ABCDE123000001</suaddr>"
         "<request-protocol-version>1</request-protocol-version></Location-Protocol-Request>";
}

class SiteLocationServerTest : public HeapLeakTest<tk::MachineTest> {
 protected:
  // The server's one answer to a packet, as the datagram's bytes.
  std::vector<uint8_t> AnswerTo(const std::vector<uint8_t>& packet, std::string* line = nullptr) {
    std::vector<std::vector<uint8_t>> answers;
    std::string heard;
    EXPECT_TRUE(server_.Take(packet, 12'345, &answers, &heard));
    if (line != nullptr) *line = heard;
    if (answers.size() != 1) {
      ADD_FAILURE() << "answers: " << answers.size();
      return {};
    }
    SimIp4Udp d;
    bool bad = false;
    EXPECT_TRUE(sim_Ip4UdpParse(answers[0].data(), answers[0].size(), &d, &bad));
    EXPECT_EQ(d.source, SIM_LOCATION_SERVER);
    EXPECT_EQ(d.source_port, SIM_LOCATION_SERVER_PORT);
    EXPECT_EQ(d.dest, kRadioAddress);
    EXPECT_EQ(d.dest_port, kRadioUdpPort);
    return d.data;
  }
  SimSiteLocationServer server_;
};

TEST_F(SiteLocationServerTest, RegistrationAnswerIsOneHourInTheHandDerivedStream) {
  std::string line;
  const std::vector<uint8_t> answer = AnswerTo(FromRadio(EncodeAsRadio(ProtocolRequestXml("524547"))), &line);
  EXPECT_EQ(line, "site heard location Location-Protocol-Request request-id - lat - long - at 12.345 s");
  // SE(Location-Protocol-Report) 2 of 4 bits; SE(application): request-id,
  // unit-id, application, suaddr, protocol-version, result: 6 codes, 3 bits: 2;
  // application state 0: AT(application-id), CH: 1 bit: CH 1; binary length
  // 6, 31 48 4F 55 52 53 ("1HOURS"); EE 0 bits; SE(result): suaddr,
  // protocol-version, result: 3 codes, 2 bits: 2; AT(result-code) UInt 0; CH
  // (0 bits), binary length 0; EE, EE, ED: 0 bits.
  EXPECT_EQ(exi_test::Hex(answer),
            exi_test::Hex(exi_test::Bits(std::string(kRadioStrictHeader) +
                                         "0010 010 1 00000110 00110001 01001000 01001111 01010101 01010010 01010011 "
                                         "10 00000000 00000000")));
}

TEST_F(SiteLocationServerTest, DeregistrationAnswerIsResultZeroInTheHandDerivedStream) {
  const std::vector<uint8_t> answer = AnswerTo(FromRadio(EncodeAsRadio(ProtocolRequestXml("4445524547"))));
  // SE(Location-Protocol-Report) 2 of 4 bits; SE(result): 6 codes, 3 bits: 5;
  // UInt 0; binary length 0.
  EXPECT_EQ(exi_test::Hex(answer),
            exi_test::Hex(exi_test::Bits(std::string(kRadioStrictHeader) + "0010 101 00000000 00000000")));
}

TEST_F(SiteLocationServerTest, ReportsAreHeardWithTheirIdAndPositionAndNotAnswered) {
  struct Case {
    std::string xml;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"<Unsolicited-Location-Report><request-id>2F</request-id><suaddr suaddr-type=\"APCO\">ABCDE123000001</suaddr>"
       "<info-data><shape><point-2d><lat>45.50830000</lat><long>-73.55330000</long></point-2d></shape></info-data>"
       "</Unsolicited-Location-Report>",
       "site heard location Unsolicited-Location-Report request-id 2f lat 45.5083 long -73.5533 at 12.345 s"},
      {"<Triggered-Location-Answer><request-id>01</request-id><result result-code=\"0\"/></Triggered-Location-Answer>",
       "site heard location Triggered-Location-Answer request-id 01 lat - long - at 12.345 s"},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<uint8_t>> answers;
    std::string line;
    EXPECT_TRUE(server_.Take(FromRadio(EncodeAsRadio(c.xml)), 12'345, &answers, &line));
    EXPECT_EQ(line, c.line);
    EXPECT_TRUE(answers.empty());
  }
}

TEST_F(SiteLocationServerTest, OnlyItsOwnAddressAndPortAreItsPackets) {
  const std::vector<uint8_t> reg = EncodeAsRadio(ProtocolRequestXml("524547"));
  std::vector<std::vector<uint8_t>> answers;
  std::string line;
  EXPECT_FALSE(server_.Take(FromRadio(reg, SIM_LOCATION_SERVER + 1), 0, &answers, &line));
  EXPECT_FALSE(server_.Take(FromRadio(reg, SIM_LOCATION_SERVER, 4002), 0, &answers, &line));
  std::vector<uint8_t> broken = FromRadio(reg);
  broken.back() ^= 1;  // the UDP checksum fails
  EXPECT_FALSE(server_.Take(broken, 0, &answers, &line));
  EXPECT_TRUE(answers.empty());
  // A datagram that does not decode is heard as such.
  EXPECT_TRUE(server_.Take(FromRadio({0xFF, 0xFF}), 0, &answers, &line));
  EXPECT_EQ(line, "site heard location undecodable request-id - lat - long - at 0.000 s");
  EXPECT_TRUE(answers.empty());
}

TEST_F(SiteLocationServerTest, TriggeredRequestGoesToTheRadiosLastAddress) {
  EXPECT_TRUE(server_.TriggeredRequest(4001).empty()) << "no address before the radio sent anything";
  std::vector<std::vector<uint8_t>> answers;
  std::string line;
  ASSERT_TRUE(server_.Take(FromRadio(EncodeAsRadio(ProtocolRequestXml("524547"))), 0, &answers, &line));
  const std::vector<uint8_t> p = server_.TriggeredRequest(4001);
  SimIp4Udp d;
  bool bad = false;
  ASSERT_TRUE(sim_Ip4UdpParse(p.data(), p.size(), &d, &bad));
  EXPECT_EQ(d.dest, kRadioAddress);
  EXPECT_EQ(d.dest_port, 4001);
  std::vector<uint8_t> exact(d.data);
  xmlDocPtr doc = exi_DecodeToXml(exact.data(), static_cast<uint32_t>(exact.size()));
  ASSERT_NE(doc, nullptr);
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc, &text, &size);
  const std::string xml(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
  xmlFree(text);
  xmlFreeDoc(doc);
  exi_MessageCleanup();
  EXPECT_NE(xml.find("<request-id>01</request-id>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<interval>10</interval>"), std::string::npos) << xml;
}

}  // namespace
}  // namespace site_location_server_test

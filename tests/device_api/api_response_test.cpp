// The response helpers: error texts and codes, payloads with Block2, the
// nanopb text call-backs, the digit copy, and pb_RadioStatus on the wire.
#include <gtest/gtest.h>

#include <pb_decode.h>
#include <pb_encode.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "tests/device_api/coap_fixture.h"

namespace api_response_test {


class ApiResponseTest : public HeapLeakTest<tk::MachineTest> {
 protected:
  void SetUp() override {
    ForgetCoap();  // an earlier boot's engine went with its heap
    HeapLeakTest::SetUp();
  }
  void TearDown() override {
    for (CoapMessage* m : made_) coap_FreeMessage(m);
    ResetCoap();
    HeapLeakTest::TearDown();
  }
  CoapMessage* Response() {
    made_.push_back(coap_NewMessage(COAP_TYPE_ACK, 0, 1, nullptr, 0, 64, 0, 0));
    return made_.back();
  }
  CoapMessage* BlockRequest(uint8_t block_byte) {
    CoapMessage* m = coap_NewMessage(COAP_TYPE_CON, COAP_CODE_GET, 2, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(coap_InsertOption(&m->options, COAP_OPTION_BLOCK2, &block_byte, 1), COAP_OK);
    made_.push_back(m);
    return m;
  }
  static std::string Text(const CoapMessage* m) { return std::string(m->payload, m->payload + m->payload_length); }
  std::vector<CoapMessage*> made_;
};

TEST_F(ApiResponseTest, ErrorCodesAndTexts) {
  CoapMessage* r = Response();
  EXPECT_TRUE(api_SetResponseCode(r, 200, "oops", "GetRadioStatus", 12));
  EXPECT_EQ(r->code, COAP_CODE_INTERNAL_ERROR);
  EXPECT_EQ(Text(r), "GetRadioStatus:12:oops");
  EXPECT_FALSE(coap_HasObserve(r->options));
  for (const CoapOption* o = r->options; o != nullptr; o = o->next) EXPECT_NE(o->number, COAP_OPTION_CONTENT_FORMAT);
  // A code inside 128..169 is kept; a long text is cut to 63 characters.
  EXPECT_TRUE(api_SetResponseCode(r, 133, std::string(100, 'x').c_str(), "F", 1));
  EXPECT_EQ(r->code, 133u);
  EXPECT_EQ(r->payload_length, 63);
  EXPECT_EQ(Text(r), "F:1:" + std::string(59, 'x'));
  // Results: OK changes nothing, others name themselves.
  EXPECT_FALSE(api_SetResultCode(r, COAP_OK, "F", 2));
  EXPECT_EQ(r->code, 133u);
  EXPECT_TRUE(api_SetResultCode(r, COAP_ERR_NOT_FOUND, "F", 3));
  EXPECT_EQ(r->code, coap_ResultToCode(COAP_ERR_NOT_FOUND));
  EXPECT_EQ(Text(r), "F:3:COAP_ERR_NOT_FOUND");
}

class ApiResponseStopTest : public tk::MachineTest {};

TEST_F(ApiResponseStopTest, MissingArgumentsStop) {
  ForgetCoap();
  CoapMessage* r = coap_NewMessage(COAP_TYPE_ACK, 0, 1, nullptr, 0, 64, 0, 0);
  EXPECT_FATAL(api_SetResponseCode(nullptr, 160, "t", "F", 4), API_FATAL_RESPONSE_ARGS, 1);
  EXPECT_FATAL(api_SetResponseCode(r, 160, nullptr, "F", 4), API_FATAL_RESPONSE_ARGS, 2);
  EXPECT_FATAL(api_SetResponseCode(r, 160, "t", nullptr, 4), API_FATAL_RESPONSE_ARGS, 3);
  coap_FreeMessage(r);
  ResetCoap();
}

// 2000 bytes: block 0 (1024, more) with Content-Format 42, block 1 the other
// 976, block 2 a 4.02 naming the result.
TEST_F(ApiResponseTest, PayloadBlockwise) {
  std::vector<uint8_t> data(2000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  CoapMessage* first = Response();
  ASSERT_TRUE(api_SetPayload(nullptr, first, data.data(), 2000, "F", 5));
  EXPECT_EQ(first->code, COAP_CODE_CONTENT);
  EXPECT_EQ(first->payload_length, 1024);
  CoapBlockOption b = {};
  ASSERT_EQ(coap_GetBlockOption(first->options, COAP_OPTION_BLOCK2, &b), COAP_OK);
  EXPECT_EQ(b.block, 0u);
  EXPECT_EQ(b.more, 1);
  EXPECT_EQ(b.size, 1024u);
  const CoapOption* cf = first->options;
  while (cf != nullptr && cf->number != COAP_OPTION_CONTENT_FORMAT) cf = cf->next;
  ASSERT_NE(cf, nullptr);
  EXPECT_EQ(coapt::Bytes(cf->value, cf->value + cf->length), coapt::Bytes{42});

  CoapMessage* second = Response();
  ASSERT_TRUE(api_SetPayload(BlockRequest(0x16), second, data.data(), 2000, "F", 5));  // #1, 1024
  EXPECT_EQ(second->payload_length, 976);
  EXPECT_EQ(second->payload[0], static_cast<uint8_t>(1024));

  CoapMessage* third = Response();
  EXPECT_FALSE(api_SetPayload(BlockRequest(0x26), third, data.data(), 2000, "F", 5));  // #2
  EXPECT_EQ(third->code, COAP_CODE_BAD_OPTION);
  EXPECT_EQ(Text(third), "F:5:COAP_BAD_OPTION_VAL");
}

// The decode call-back through a real nanopb decode of one text field.
bool DecodeText(const coapt::Bytes& field, ApiTextBuffer* buffer) {
  pb_istream_t stream = pb_istream_from_buffer(field.data(), field.size());
  pb_RadioStatus s = pb_RadioStatus_init_zero;
  s.spareText.funcs.decode = api_DecodeStringCallback;
  s.spareText.arg = buffer;
  return pb_decode(&stream, &pb_RadioStatus_msg, &s);
}

TEST_F(ApiResponseTest, TextCallbacks) {
  char text[17];
  struct Case {
    std::string bytes;
    bool ok;
  };
  const Case cases[] = {{std::string(16, 'a'), true}, {std::string(17, 'a'), false}, {"", true},
                        {"ab\x80", false}};
  for (const Case& c : cases) {
    coapt::Bytes field = {0x4A, static_cast<uint8_t>(c.bytes.size())};
    field.insert(field.end(), c.bytes.begin(), c.bytes.end());
    ApiTextBuffer buffer = {text, 16};
    EXPECT_EQ(DecodeText(field, &buffer), c.ok) << c.bytes.size();
    if (c.ok) {
      EXPECT_EQ(buffer.capacity, c.bytes.size());
      EXPECT_EQ(std::string(text), c.bytes);
    }
  }
  // Encode: bytes from 0x80 up become '_' in place; no text leaves the field out.
  char site[] = "Site\xE9";
  char* arg = site;
  pb_RadioStatus s = pb_RadioStatus_init_zero;
  s.spareText.funcs.encode = api_EncodeStringCallback;
  s.spareText.arg = &arg;
  uint8_t out[32];
  pb_ostream_t stream = pb_ostream_from_buffer(out, sizeof out);
  ASSERT_TRUE(pb_encode(&stream, &pb_RadioStatus_msg, &s));
  EXPECT_EQ(coapt::Bytes(out, out + stream.bytes_written), (coapt::Bytes{0x4A, 5, 0x53, 0x69, 0x74, 0x65, 0x5F}));
  EXPECT_EQ(std::string(site), "Site_");
  arg = nullptr;
  stream = pb_ostream_from_buffer(out, sizeof out);
  ASSERT_TRUE(pb_encode(&stream, &pb_RadioStatus_msg, &s));
  EXPECT_EQ(stream.bytes_written, 0u);
}

TEST_F(ApiResponseTest, CopyDigits) {
  char out[API_DIGITS_SIZE];
  const std::string ok137(137, '7');
  EXPECT_TRUE(api_CopyDigits(ok137.c_str(), out));
  EXPECT_EQ(std::string(out), ok137);
  EXPECT_TRUE(api_CopyDigits("", out));
  EXPECT_EQ(out[0], '\0');
  std::memset(out, 'z', sizeof out);
  EXPECT_FALSE(api_CopyDigits(std::string(138, '1').c_str(), out));
  EXPECT_FALSE(api_CopyDigits("+1", out));
  EXPECT_FALSE(api_CopyDigits("12a", out));
  EXPECT_EQ(out[0], 'z') << "nothing copied";
}

TEST_F(ApiResponseTest, DateTimes) {
  struct tm t = {};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 15;
  t.tm_hour = 13;
  t.tm_min = 4;
  t.tm_sec = 5;
  ApiDateTime d = {};
  api_DateTimeFromTm(&t, &d);
  EXPECT_EQ(d.year, 2026u);
  EXPECT_EQ(d.month, 12u);
  EXPECT_TRUE(d.has_second);
  const uint8_t record[10] = {0, 0, 0, 0, 13, 4, 5, 26, 12, 15};
  const ApiDateTime b = api_DateTimeFromBytes(record);
  EXPECT_EQ(std::vector<uint32_t>({b.year, b.month, b.day, b.hour, b.minute, b.second}),
            (std::vector<uint32_t>{2026, 12, 15, 13, 4, 5}));
}

// pb_RadioStatus as a peer's protobuf reader sees it (hand-computed).
TEST_F(ApiResponseTest, RadioStatusGoldenBytes) {
  struct Case {
    pb_RadioStatus status;
    coapt::Bytes bytes;
  };
  pb_RadioStatus flag_only = pb_RadioStatus_init_zero;
  flag_only.has_statusFlag = true;
  pb_RadioStatus full = pb_RadioStatus_init_zero;
  full.has_rfClient = true;
  full.rfClient = 0x1A2B3C;
  full.has_statusFlag = true;
  full.statusFlag = true;
  full.has_rssi = true;
  full.rssi = -80;
  full.has_quality = true;
  full.quality = 75;
  const Case cases[] = {
      {flag_only, {0x18, 0x00}},
      {full, {0x08, 0xBC, 0xD6, 0x68, 0x18, 0x01, 0x20, 0xB0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01,
              0x28, 0x4B}},
  };
  for (const Case& c : cases) {
    uint8_t out[64];
    pb_ostream_t stream = pb_ostream_from_buffer(out, sizeof out);
    ASSERT_TRUE(pb_encode(&stream, &pb_RadioStatus_msg, &c.status));
    EXPECT_EQ(coapt::Bytes(out, out + stream.bytes_written), c.bytes);
  }
}

}  // namespace api_response_test

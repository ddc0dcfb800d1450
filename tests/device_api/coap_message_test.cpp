// CoAP messages: the parser's order of checks on golden byte vectors, the
// serialiser's exact bytes both ways, option sizes and values, path texts,
// the readers handlers use, and the engine's memory count after each row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/device_api/coap_fixture.h"

namespace {

using namespace coapt;

using CoapMessageTest = coapt::CoapTest;

CoapParseResult ParseOnly(const Bytes& b) {
  CoapMessage* m = nullptr;
  const CoapParseResult r = coap_ParseMessage(b.data(), static_cast<uint16_t>(b.size()), &m);
  EXPECT_EQ(m == nullptr, r != COAP_PARSE_SUCCESS);
  coap_FreeMessage(m);
  return r;
}

Bytes Serialized(const CoapMessage* m) {
  Bytes out(coap_EstimateSize(m));
  out.resize(coap_Serialize(m, out.data(), static_cast<uint16_t>(out.size())));
  return out;
}

TEST_F(CoapMessageTest, ParserChecksInOrderAndLeavesNothingOnFailure) {
  // An option with a 269 + x byte value: 0x0E length nibble, two bytes x.
  auto long_option = [](uint32_t length) {
    Bytes b = {0x40, 0x01, 0x00, 0x01, 0xBE, static_cast<uint8_t>((length - 269) >> 8),
               static_cast<uint8_t>(length - 269)};
    b.resize(b.size() + length, 'x');
    return b;
  };
  auto with_payload = [](uint32_t n) {
    Bytes b = {0x50, 0x02, 0x00, 0x01, 0xFF};
    b.resize(b.size() + n, 'p');
    return b;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    CoapParseResult want;
  };
  const Case cases[] = {
      {"3 bytes", Hex("40 01 12"), COAP_PARSE_DATAGRAM_TOO_SHORT},
      {"plain CON GET", Hex("40 01 12 34"), COAP_PARSE_SUCCESS},
      {"4 bytes ignore the token length", Hex("42 01 12 34"), COAP_PARSE_SUCCESS},
      {"token past the end", Hex("42 01 12 34 00"), COAP_PARSE_DATAGRAM_TOO_SHORT},
      {"version 2", Hex("80 01 12 34"), COAP_PARSE_UNKOWN_COAP_VERSION},
      {"version 0", Hex("00 01 12 34"), COAP_PARSE_UNKOWN_COAP_VERSION},
      {"token length 9", Hex("49 01 12 34 01 02 03 04 05 06 07 08 09"), COAP_PARSE_MESSAGE_FORMAT_ERROR},
      {"code class 1", Hex("40 20 12 34"), COAP_PARSE_MESSAGE_FORMAT_ERROR},
      {"code class 6", Hex("40 C0 12 34"), COAP_PARSE_MESSAGE_FORMAT_ERROR},
      {"code class 7", Hex("40 E0 12 34"), COAP_PARSE_MESSAGE_FORMAT_ERROR},
      {"payload marker last", Hex("40 01 12 34 FF"), COAP_PARSE_MESSAGE_FORMAT_ERROR},
      {"payload 1024", with_payload(1024), COAP_PARSE_SUCCESS},
      {"payload 1025", with_payload(1025), COAP_PARSE_TOO_MUCH_PAYLOAD},
      {"option length 1034", long_option(1034), COAP_PARSE_SUCCESS},
      {"option length 1035", long_option(1035), COAP_PARSE_TOO_LONG_OPTION},
      {"delta nibble 15", Hex("40 01 12 34 F1 00"), COAP_PARSE_MESSAGE_FORMAT_ERROR},
      {"length nibble 15", Hex("40 01 12 34 1F 00"), COAP_PARSE_MESSAGE_FORMAT_ERROR},
      {"extended delta byte missing", Hex("40 01 12 34 D0"), COAP_PARSE_DATAGRAM_TOO_SHORT},
      {"second extended delta byte missing", Hex("40 01 12 34 E0 00"), COAP_PARSE_DATAGRAM_TOO_SHORT},
      {"extended length byte missing", Hex("40 01 12 34 0D"), COAP_PARSE_DATAGRAM_TOO_SHORT},
      {"value past the end", Hex("40 01 12 34 B3 61 62"), COAP_PARSE_DATAGRAM_TOO_SHORT},
  };
  for (const Case& c : cases) {
    const uint32_t held = coap_HeldBytes();
    EXPECT_EQ(ParseOnly(c.bytes), c.want) << c.name;
    EXPECT_EQ(coap_HeldBytes(), held) << c.name;
  }
}

TEST_F(CoapMessageTest, ParsedFieldsOfHeadOnlyDatagrams) {
  for (const char* hex : {"40 01 12 34", "42 01 12 34"}) {
    CoapMessage* m = nullptr;
    const Bytes b = Hex(hex);
    ASSERT_EQ(coap_ParseMessage(b.data(), 4, &m), COAP_PARSE_SUCCESS) << hex;
    EXPECT_EQ(m->type, COAP_TYPE_CON);
    EXPECT_EQ(m->code, COAP_CODE_GET);
    EXPECT_EQ(m->message_id, 0x1234);
    EXPECT_EQ(m->token, 0u);
    EXPECT_EQ(m->token_length, 0u);
    EXPECT_EQ(m->options, nullptr);
    EXPECT_EQ(m->payload_length, 0u);
    coap_FreeMessage(m);
  }
}

TEST_F(CoapMessageTest, RoundTripsGoldenBytes) {
  const std::string golden[] = {
      // The observe GET a standard client sends for coap://127.0.0.1:7730/radio/v0.
      "41 01 93 31 01 60 12 1E 32 45 72 61 64 69 6F 02 76 30",
      // A token with a leading zero byte keeps it.
      "52 45 00 07 00 2A FF 68 69",
      // Option deltas 12, 13, 268, 269 and lengths at the same edges.
      "40 01 00 01 C0 D0 00",
      "40 01 00 01 DD FF 0000000000000000000000000000 E0 00 00",
      "40 01 00 01 0E 00 00" + std::string(269 * 2, 'a'),
      "40 01 00 01 0D FF" + std::string(268 * 2, 'b'),
      "40 01 00 01 0C" + std::string(12 * 2, 'c'),
      // Option number 300 (delta 300: nibble 14 and 00 1F).
      "40 01 00 01 E0 00 1F",
  };
  for (const std::string& g : golden) {
    const Bytes b = Hex(g);
    CoapMessage* m = nullptr;
    ASSERT_EQ(coap_ParseMessage(b.data(), static_cast<uint16_t>(b.size()), &m), COAP_PARSE_SUCCESS) << g;
    EXPECT_EQ(coap_EstimateSize(m), b.size()) << g;
    EXPECT_EQ(Serialized(m), b) << g;
    coap_FreeMessage(m);
  }
  // Option numbers are running sums in 16 bits; 300 is the one option above.
  CoapMessage* m = nullptr;
  const Bytes b = Hex("40 01 00 01 E0 00 1F");
  ASSERT_EQ(coap_ParseMessage(b.data(), static_cast<uint16_t>(b.size()), &m), COAP_PARSE_SUCCESS);
  EXPECT_EQ(m->options->number, 300);
  coap_FreeMessage(m);
}

TEST_F(CoapMessageTest, EmptyMessageIsWrittenWithoutTokenOrPayload) {
  const uint8_t text[] = {'x'};
  CoapMessage* m = coap_NewMessage(COAP_TYPE_ACK, COAP_CODE_EMPTY, 0xBEEF, text, 1, 8, 0x1234, 2);
  EXPECT_EQ(Serialized(m), Hex("60 00 BE EF"));
  coap_FreeMessage(m);
}

TEST_F(CoapMessageTest, DatagramOfManyEmptyOptionsParsesAndFrees) {
  Bytes b = Hex("40 01 00 01 B0");  // Uri-Path "" then 1467 more
  b.resize(1472, 0x00);
  const uint32_t live = sys_HeapLiveBlocks();
  const uint32_t held = coap_HeldBytes();
  CoapMessage* m = nullptr;
  ASSERT_EQ(coap_ParseMessage(b.data(), static_cast<uint16_t>(b.size()), &m), COAP_PARSE_SUCCESS);
  uint32_t n = 0;
  for (const CoapOption* o = m->options; o != nullptr; o = o->next) ++n;
  EXPECT_EQ(n, 1468u);
  EXPECT_GT(coap_HeldBytes(), held + 1468 * sizeof(CoapOption));
  coap_FreeMessage(m);
  EXPECT_EQ(sys_HeapLiveBlocks(), live);
  EXPECT_EQ(coap_HeldBytes(), held);
}

TEST_F(CoapMessageTest, MessageIdsStartAtOneAndWrap) {
  EXPECT_EQ(coap_NextMessageId(), 1);
  EXPECT_EQ(coap_NextMessageId(), 2);
  for (int i = 0; i < 65533; ++i) (void)coap_NextMessageId();
  EXPECT_EQ(coap_NextMessageId(), 0);
  EXPECT_EQ(coap_NextMessageId(), 1);
}

TEST_F(CoapMessageTest, OptionsSortAndSize) {
  CoapMessage* m = coap_NewMessage(COAP_TYPE_CON, COAP_CODE_GET, 1, nullptr, 0, 0, 0, 0);
  const uint8_t a[] = {'a'};
  const uint8_t b[] = {'b'};
  ASSERT_EQ(coap_InsertOption(&m->options, 11, a, 1), COAP_OK);
  ASSERT_EQ(coap_InsertOption(&m->options, 3, nullptr, 0), COAP_OK);
  ASSERT_EQ(coap_InsertOption(&m->options, 11, b, 1), COAP_OK);
  ASSERT_EQ(coap_InsertOption(&m->options, 15, nullptr, 0), COAP_OK);
  std::string order;
  for (const CoapOption* o = m->options; o != nullptr; o = o->next)
    order += std::to_string(o->number) + (o->length > 0 ? std::string(1, static_cast<char>(o->value[0])) : "") + " ";
  EXPECT_EQ(order, "3 11a 11b 15 ");
  coap_FreeMessage(m);

  struct Case {
    const char* name;
    uint32_t value;
    size_t bytes;
  };
  const Case content[] = {{"0", 0, 0}, {"42", 42, 1}, {"0x2A2A", 0x2A2A, 2}};
  for (const Case& c : content) {
    m = coap_NewMessage(COAP_TYPE_CON, COAP_CODE_CONTENT, 1, nullptr, 0, 0, 0, 0);
    ASSERT_EQ(coap_AddUintOption(m, 7), COAP_OK);
    ASSERT_EQ(coap_AddUintOption(m, static_cast<uint16_t>(c.value)), COAP_OK);
    ASSERT_NE(m->options, nullptr);
    EXPECT_EQ(m->options->next, nullptr) << "Content-Format replaced: " << c.name;
    EXPECT_EQ(m->options->length, c.bytes) << c.name;
    coap_FreeMessage(m);
  }
  const Case observe[] = {{"0", 0, 0}, {"255", 255, 1}, {"256", 256, 2}, {"65536", 65536, 3}, {"0x1234567", 0x1234567, 3}};
  for (const Case& c : observe) {
    m = coap_NewMessage(COAP_TYPE_CON, COAP_CODE_CONTENT, 1, nullptr, 0, 0, 0, 0);
    ASSERT_EQ(coap_SetObserveValue(m, c.value), COAP_OK);
    EXPECT_EQ(m->options->length, c.bytes) << c.name;
    bool present = false;
    uint32_t v = 0;
    EXPECT_EQ(coap_GetObserveValue(m, &present, &v), COAP_OK);
    EXPECT_TRUE(present);
    EXPECT_EQ(v, c.value & 0xFFFFFF) << c.name;
    coap_FreeMessage(m);
  }
}

TEST_F(CoapMessageTest, PathTextsBecomeUriPathAndQuery) {
  CoapOption* list = nullptr;
  ASSERT_EQ(coap_AddPathOptions(&list, "a//b/?x=1&&y"), COAP_OK);
  std::vector<std::pair<uint16_t, std::string>> got;
  for (const CoapOption* o = list; o != nullptr; o = o->next)
    got.push_back({o->number, std::string(reinterpret_cast<const char*>(o->value), o->length)});
  const std::vector<std::pair<uint16_t, std::string>> want = {{11, "a"}, {11, "b"}, {15, "x=1"}, {15, "y"}};
  EXPECT_EQ(got, want);
  // A query in a resource's path never matters for matching.
  CoapOption* other = nullptr;
  ASSERT_EQ(coap_AddPathOptions(&other, "/a/b"), COAP_OK);
  EXPECT_TRUE(coap_UriPathEqual(list, other));
  coap_FreeOptions(&other);
  ASSERT_EQ(coap_AddPathOptions(&other, "a/b/c"), COAP_OK);
  EXPECT_FALSE(coap_UriPathEqual(list, other));
  coap_FreeOptions(&other);
  coap_FreeOptions(&list);
}

TEST_F(CoapMessageTest, BlockOptionValues) {
  struct Case {
    const char* name;
    CoapBlockOption block;
    Bytes bytes;
  };
  const Case cases[] = {
      {"0/16 no more", {COAP_OPTION_BLOCK2, 16, 0, 0}, {}},
      {"1/1024 more", {COAP_OPTION_BLOCK2, 1024, 1, 1}, Hex("1E")},
      {"16/1024", {COAP_OPTION_BLOCK2, 1024, 0, 16}, Hex("01 06")},
      {"4096/16", {COAP_OPTION_BLOCK1, 16, 0, 4096}, Hex("01 00 00")},
  };
  for (const Case& c : cases) {
    CoapMessage* m = coap_NewMessage(COAP_TYPE_ACK, COAP_CODE_CONTENT, 1, nullptr, 0, 0, 0, 0);
    ASSERT_EQ(coap_SetBlockOption(m, &c.block), COAP_OK) << c.name;
    EXPECT_EQ(Bytes(m->options->value, m->options->value + m->options->length), c.bytes) << c.name;
    CoapBlockOption back = {};
    ASSERT_EQ(coap_GetBlockOption(m->options, static_cast<uint16_t>(c.block.number), &back), COAP_OK);
    EXPECT_EQ(back.block, c.block.block) << c.name;
    EXPECT_EQ(back.size, c.block.size) << c.name;
    EXPECT_EQ(back.more, c.block.more) << c.name;
    coap_FreeMessage(m);
  }
  CoapMessage* m = coap_NewMessage(COAP_TYPE_ACK, COAP_CODE_CONTENT, 1, nullptr, 0, 0, 0, 0);
  CoapBlockOption out = {};
  EXPECT_EQ(coap_GetBlockOption(m->options, COAP_OPTION_BLOCK2, &out), COAP_ERR_NOT_FOUND);
  const uint8_t four[] = {0, 0, 0, 0x16};
  ASSERT_EQ(coap_InsertOption(&m->options, COAP_OPTION_BLOCK2, four, 4), COAP_OK);
  EXPECT_EQ(coap_GetBlockOption(m->options, COAP_OPTION_BLOCK2, &out), COAP_BAD_OPTION_LEN);
  const uint8_t szx7[] = {0x17};
  ASSERT_EQ(coap_InsertOption(&m->options, COAP_OPTION_BLOCK1, szx7, 1), COAP_OK);
  EXPECT_EQ(coap_GetBlockOption(m->options, COAP_OPTION_BLOCK1, &out), COAP_BAD_OPTION_VAL);
  const CoapBlockOption wrong = {COAP_OPTION_OBSERVE, 16, 0, 1};
  EXPECT_EQ(coap_SetBlockOption(m, &wrong), COAP_ERR_ARGUMENT);
  coap_FreeMessage(m);
}

TEST_F(CoapMessageTest, QueryValuesAndDecimals) {
  CoapMessage* m = coap_NewMessage(COAP_TYPE_CON, COAP_CODE_GET, 1, nullptr, 0, 0, 0, 0);
  ASSERT_EQ(coap_AddPathOptions(&m->options, "r?idx=5&id=12"), COAP_OK);
  uint16_t length = 0;
  const uint8_t* v = coap_FindQueryValue(m, "id=", &length);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v), length), "12");
  EXPECT_TRUE(coap_HasQuery(m->options));
  EXPECT_FALSE(coap_HasObserve(m->options));
  coap_FreeMessage(m);
  m = coap_NewMessage(COAP_TYPE_CON, COAP_CODE_GET, 1, nullptr, 0, 0, 0, 0);
  ASSERT_EQ(coap_AddPathOptions(&m->options, "r?id="), COAP_OK);
  EXPECT_EQ(coap_FindQueryValue(m, "id=", &length), nullptr);
  coap_FreeMessage(m);

  struct Case {
    const char* text;
    uint32_t want;
  };
  const Case cases[] = {{"0", 0},          {"4294967295", 4294967295u}, {"4294967296", 0},
                        {"12a", 0},        {"12345678901", 0},          {"0004294967295", 0},
                        {"", 0},           {"0000000042", 42}};
  for (const Case& c : cases)
    EXPECT_EQ(coap_ParseDecimal(reinterpret_cast<const uint8_t*>(c.text), static_cast<uint16_t>(std::strlen(c.text))),
              c.want)
        << c.text;
}

TEST_F(CoapMessageTest, ResultsNamesAndCodes) {
  EXPECT_STREQ(coap_ResultName(COAP_ERR_CAPABILITY_REACHED), "COAP_ERR_CAPABILITY_REACHED");
  EXPECT_STREQ(coap_ResultName(13), "UNKNOWN ERROR");
  EXPECT_STREQ(coap_ParseResultName(COAP_PARSE_UNKOWN_COAP_VERSION), "COAP_PARSE_UNKOWN_COAP_VERSION");
  EXPECT_STREQ(coap_ParseResultName(8), "Unknown parse result value");
  const uint32_t codes[] = {160, 160, 160, 160, 163, 163, 160, 130, 160, 128, 130, 130, 160, 160};
  for (uint32_t r = 0; r < sizeof codes / sizeof codes[0]; ++r) EXPECT_EQ(coap_ResultToCode(r), codes[r]) << r;
}

TEST_F(CoapMessageTest, KnownCriticalSetAndPayloadLimits) {
  struct Case {
    uint16_t number;
    uint16_t first_unknown;
  };
  const Case cases[] = {{1, 1}, {3, 0}, {5, 5}, {6, 0}, {7, 0}, {9, 9}, {11, 0}, {15, 0}, {17, 0}, {19, 19}, {23, 0}, {27, 0}, {35, 35}};
  for (const Case& c : cases) {
    CoapOption* list = nullptr;
    ASSERT_EQ(coap_InsertOption(&list, c.number, nullptr, 0), COAP_OK);
    EXPECT_EQ(coap_FirstUnknownCritical(list), c.first_unknown) << c.number;
    coap_FreeOptions(&list);
  }
  const uint8_t text[] = "abc";
  EXPECT_EQ(coap_NewMessage(COAP_TYPE_CON, COAP_CODE_GET, 1, text, 3, 2, 0, 0), nullptr);
  CoapMessage* m = coap_NewMessage(COAP_TYPE_CON, COAP_CODE_GET, 1, text, 3, 3, 0, 0);
  Bytes big(1025, 'z');
  EXPECT_EQ(coap_SetPayload(m, big.data(), 1025), COAP_ERR_ARGUMENT);
  EXPECT_EQ(coap_SetPayload(m, big.data(), 1024), COAP_OK);
  EXPECT_EQ(m->buffer_size, 1024);
  EXPECT_EQ(m->buffer_owned, 1);
  coap_FreeMessage(m);
}

}  // namespace

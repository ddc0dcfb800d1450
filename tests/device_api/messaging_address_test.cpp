// Messaging addresses: pb_Address bytes for each family, scheme and identity
// form (the URI's 27-character bound included), the scheme lookups, the
// status address text, the exact heap encoder and the destination rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device_api/resources/messaging_address.h"
#include "tests/device_api/coap_fixture.h"

namespace messaging_address_test {

using namespace coapt;

class MessagingAddressTest : public HeapLeakTest<tk::MachineTest> {};

MessagingAddress Address(uint32_t family, uint32_t scheme, uint32_t form, uint32_t number, const std::string& text,
                         const char* alias = "") {
  MessagingAddress a = {};
  a.family = family;
  a.scheme = scheme;
  a.identity_form = form;
  a.number = number;
  std::memcpy(a.text, text.data(), std::min(text.size(), sizeof a.text));  // 16 bytes: unterminated
  std::strncpy(a.alias, alias, sizeof a.alias - 1);
  return a;
}

// The address encoded alone; ok false (and no bytes) when the encoding fails.
Bytes Encode(const MessagingAddress& a, bool* ok) {
  pb_Address pb;
  ApiStringHolder holder;
  api_AddressToPb(&pb, &holder, &a);
  EncodedBuffer out;
  *ok = api_EncodeToHeap(&out, &pb_Address_msg, &pb);
  Bytes b(out.data, out.data + out.length);
  api_FreeEncoded(&out);
  return b;
}

// Category, then the alias when given, then the URI.
Bytes Pb(uint8_t category, const std::string& uri, const std::string& alias = "") {
  Bytes b = {0x08, category};
  if (!alias.empty()) {
    b.push_back(0x12);
    b.push_back(static_cast<uint8_t>(alias.size()));
    b.insert(b.end(), alias.begin(), alias.end());
  }
  b.push_back(0x1A);
  b.push_back(static_cast<uint8_t>(uri.size()));
  b.insert(b.end(), uri.begin(), uri.end());
  return b;
}

TEST_F(MessagingAddressTest, AddressBytes) {
  struct Case {
    MessagingAddress address;
    bool ok;
    Bytes bytes;
  };
  const Case cases[] = {
      {Address(2, API_SCHEME_P25_UNIT, 0, 1234, ""), true, coapt::Hex("08 01 1A 0D 7032352D756E69743A31323334")},
      {Address(2, API_SCHEME_P25_ALL, 0, 99, ""), true, Pb(3, "p25-all")},
      {Address(2, API_SCHEME_MPT_1327, 1, 0, "Out of fleet"), true, Pb(1, "mpt-1327:Out of fleet")},
      {Address(2, API_SCHEME_DMR_GROUP, 0, 7, "", "Fire"), true, Pb(2, "dmr-group:7", "Fire")},
      {Address(1, 4, 0, 0, ""), true, Pb(3, "dmr-all:idz")},
      {Address(1, 6, 0, 77, ""), true, Pb(1, "mpt-unit:77")},
      {Address(1, 7, 0, 4294967295u, ""), true, Pb(2, "mpt-group:4294967295")},
      // 27 characters written; 28 (an unterminated 16-byte identity) fail.
      {Address(2, API_SCHEME_ANALOG_UNIT, 1, 0, std::string(15, 'A')), true,
       Pb(1, "analog-unit:" + std::string(15, 'A'))},
      {Address(2, API_SCHEME_ANALOG_UNIT, 1, 0, std::string(16, 'A')), false, {}},
      {Address(2, 0, 0, 5, ""), false, {}},
      {Address(2, 12, 0, 5, ""), false, {}},
      {Address(0, API_SCHEME_P25_UNIT, 0, 5, ""), false, {}},
      {Address(1, 11, 0, 77, ""), false, {}},
      {Address(2, API_SCHEME_DMR_UNIT, 2, 1, ""), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.address.family << "/" << c.address.scheme << "/" << c.address.number);
    bool ok = !c.ok;
    EXPECT_EQ(Encode(c.address, &ok), c.bytes);
    EXPECT_EQ(ok, c.ok);
  }
}

TEST_F(MessagingAddressTest, SchemeLookupsAndStatusText) {
  EXPECT_EQ(api_MessagingSchemeFromName("p25-unit"), API_SCHEME_P25_UNIT);
  EXPECT_EQ(api_MessagingSchemeFromName("P25-unit"), 0u);
  EXPECT_EQ(api_MessagingSchemeFromName("dmr-tier3"), API_SCHEME_DMR_TIER3);
  EXPECT_EQ(api_MessagingSchemeFromName("dmr"), 0u);
  EXPECT_STREQ(api_MessagingSchemeName(API_SCHEME_ANALOG_ALL), "analog-all");
  EXPECT_EQ(api_MessagingSchemeName(0), nullptr);
  EXPECT_STREQ(api_CallAddressKindName(5), "dmr-all:idl");
  EXPECT_EQ(api_CallAddressKindName(11), nullptr);
  char out[API_STATUS_ADDRESS_SIZE] = "junk";
  EXPECT_TRUE(api_StatusAddressText("1234", API_STATUS_DMR_GROUP, out));
  EXPECT_STREQ(out, "dmr-group:1234");
  EXPECT_FALSE(api_StatusAddressText("1234", API_STATUS_NONE, out));
  EXPECT_STREQ(out, "");
}

TEST_F(MessagingAddressTest, MessageListsAndHeapBlocks) {
  MessageIdList list = {};
  EncodedBuffer out;
  ASSERT_TRUE(api_MessageListEncode(&out, &list));
  EXPECT_EQ(out.length, 0u);
  EXPECT_NE(out.data, nullptr);  // an empty message still gets its block
  api_FreeEncoded(&out);
  list = {{0, 1, 300}, 3};
  ASSERT_TRUE(api_MessageListEncode(&out, &list));
  EXPECT_EQ(Bytes(out.data, out.data + out.length), coapt::Hex("0A 04 00 01 AC 02"));  // packed, as nanopb writes repeated numbers
  api_FreeEncoded(&out);
  EXPECT_EQ(out.data, nullptr);
  // A failing call-back leaves no block (the leak check) and an empty buffer.
  const MessagingAddress bad = Address(2, 0, 0, 1, "");
  pb_Address pb;
  ApiStringHolder holder;
  api_AddressToPb(&pb, &holder, &bad);
  out = {reinterpret_cast<uint8_t*>(&holder), 9};
  EXPECT_FALSE(api_EncodeToHeap(&out, &pb_Address_msg, &pb));
  EXPECT_EQ(out.data, nullptr);
  EXPECT_EQ(out.length, 0u);
}

TEST_F(MessagingAddressTest, Destinations) {
  char scheme[12];
  const char* identity = nullptr;
  EXPECT_FALSE(api_SplitDestination("p25-unit12", scheme, sizeof scheme, &identity));
  ASSERT_TRUE(api_SplitDestination("p25-unit:12:3", scheme, sizeof scheme, &identity));
  EXPECT_STREQ(scheme, "p25-unit");
  EXPECT_STREQ(identity, "12:3");
  EXPECT_FALSE(api_SplitDestination("abcdefghijkl:1", scheme, sizeof scheme, &identity));
  struct Case {
    const char* identity;
    uint32_t scheme;
    bool ok;
  };
  const Case cases[] = {
      {"", API_SCHEME_DMR_UNIT, true},          {"12345678901234", API_SCHEME_DMR_UNIT, true},
      {"123456789012345", API_SCHEME_DMR_UNIT, false}, {"12a", API_SCHEME_DMR_UNIT, false},
      {"AB*12", API_SCHEME_ANALOG_UNIT, true}, {"A-1", API_SCHEME_ANALOG_UNIT, false},
      {"AB*12", API_SCHEME_MPT_1327, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(api_TextIdentityValid(c.identity, c.scheme), c.ok) << c.identity << " " << c.scheme;
  }
}

}  // namespace messaging_address_test

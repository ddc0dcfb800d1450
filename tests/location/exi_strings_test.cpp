// EXI string tables: the initial entries, the value partitions' miss, local
// hit and global hit with their exact bits as the partitions grow, QNames,
// and the fixed capacities a hostile stream runs into.
#include "location/protocol/exi/exi_strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "location/protocol/exi/exi_schema.h"
#include "location/protocol/exi/exi_types.h"
#include "tests/core/heap_leak_fixture.h"
#include "tests/location/exi_test_bits.h"

namespace {

class ExiStringTable : public HeapLeakTest<> {
 protected:
  void Open(ExiNameSet names = EXI_NAMES_LOCATION, uint32_t max_length = EXI_UNBOUNDED_OPTION,
            uint32_t capacity = EXI_UNBOUNDED_OPTION) {
    exi_StringsOpen(&enc_, {names, max_length, capacity});
    exi_StringsOpen(&dec_, {names, max_length, capacity});
    exi_WriterInit(&w_, buf_, sizeof(buf_));
  }
  void TearDown() override {
    exi_StringsClose(&enc_);
    exi_StringsClose(&dec_);
    HeapLeakTest<>::TearDown();
  }
  ExiQName Name(const char* local) {
    ExiQName q{};
    EXPECT_TRUE(exi_StringsFind(&enc_, "", local, &q)) << local;
    return q;
  }
  // Writes a value and gives the bits it took as text.
  std::string Put(ExiQName q, const char* value) {
    const uint32_t from = w_.bit;
    EXPECT_EQ(exi_WriteValue(&enc_, &w_, q, value, static_cast<uint32_t>(std::strlen(value))), EXI_OK) << value;
    std::string bits;
    for (uint32_t k = from; k < w_.bit; k++) bits += (buf_[k / 8] >> (7 - k % 8) & 1) ? '1' : '0';
    return bits;
  }
  // Reads the values back with the decoder's own table.
  void ReadBack(const std::vector<std::pair<ExiQName, std::string>>& values) {
    ExiBitReader r;
    exi_ReaderInit(&r, buf_, exi_WriterBytes(&w_));
    for (const auto& [q, text] : values) {
      char out[64];
      uint32_t n = 0;
      ASSERT_EQ(exi_ReadValue(&dec_, &r, q, out, sizeof(out), &n), EXI_OK) << text;
      EXPECT_EQ(std::string(out, n), text);
    }
    EXPECT_EQ(r.bit, w_.bit);
  }

  ExiStrings enc_{};
  ExiStrings dec_{};
  uint8_t buf_[1400];
  ExiBitWriter w_{};
};

TEST_F(ExiStringTable, InitialEntriesAreTheStandardOnesAndTheSchemasNames) {
  Open();
  ASSERT_EQ(exi_StringsUriCount(&enc_), 4u);
  EXPECT_STREQ(exi_StringsUri(&enc_, 0), "");
  EXPECT_STREQ(exi_StringsUri(&enc_, 1), "http://www.w3.org/XML/1998/namespace");
  EXPECT_STREQ(exi_StringsUri(&enc_, 2), "http://www.w3.org/2001/XMLSchema-instance");
  EXPECT_STREQ(exi_StringsUri(&enc_, 3), "http://www.w3.org/2001/XMLSchema");
  const auto names = [&](uint16_t uri) {
    std::vector<std::string> out;
    for (uint16_t id = 0; id < exi_StringsLocalCount(&enc_, uri); id++)
      out.emplace_back(exi_StringsLocalName(&enc_, {uri, id}));
    return out;
  };
  EXPECT_EQ(names(1), (std::vector<std::string>{"base", "id", "lang", "space"}));
  EXPECT_EQ(names(2), (std::vector<std::string>{"nil", "type"}));
  const std::vector<std::string> xsd = names(3);
  ASSERT_EQ(xsd.size(), 46u);
  EXPECT_EQ(xsd.front(), "ENTITIES");
  EXPECT_EQ(xsd[10], "QName");
  EXPECT_EQ(xsd[11], "anySimpleType");
  EXPECT_EQ(xsd.back(), "unsignedShort");
  EXPECT_TRUE(std::is_sorted(xsd.begin(), xsd.end()));
  // URI 0: the schema's 147 names in their sorted order.
  const std::vector<std::string> none = names(0);
  ASSERT_EQ(none.size(), 147u);
  for (uint32_t k = 0; k < 147; k++) EXPECT_EQ(none[k], exi_Schema().names[k]);
  EXPECT_EQ(none[85], "request-id");
  EXPECT_EQ(none[123], "result");

  // The options document: URI 4 with its schema's names, nothing in URI 0.
  ExiStrings options{};
  exi_StringsOpen(&options, {EXI_NAMES_OPTIONS, EXI_UNBOUNDED_OPTION, EXI_UNBOUNDED_OPTION});
  EXPECT_EQ(exi_StringsUriCount(&options), 5u);
  EXPECT_STREQ(exi_StringsUri(&options, 4), "http://www.w3.org/2009/exi");
  EXPECT_EQ(exi_StringsLocalCount(&options, 0), 0u);
  EXPECT_EQ(exi_StringsLocalCount(&options, 4), 39u);
  ExiQName q{};
  EXPECT_TRUE(exi_StringsFind(&options, "http://www.w3.org/2009/exi", "schemaId", &q));
  EXPECT_EQ(q.local, 31u);
  exi_StringsClose(&options);
}

TEST_F(ExiStringTable, MissLocalHitGlobalHitAndMissWithTheirBits) {
  Open();
  const ExiQName a = Name("request-id");
  const ExiQName b = Name("unit-id");
  // 1. "ab" for a: a miss: UInt 2 + 2 = 4, then 'a' 'b'. Added: global 0, a's local 0.
  EXPECT_EQ(Put(a, "ab"),
            "00000100"
            "01100001"
            "01100010");
  // 2. "ab" for a again: local hit: UInt 0, id 0 in 0 bits (one local entry).
  EXPECT_EQ(Put(a, "ab"), "00000000");
  // 3. "ab" for b: b's partition is empty: global hit: UInt 1, id 0 in 0 bits.
  EXPECT_EQ(Put(b, "ab"), "00000001");
  // 4. "cd" for b: a miss. Added: global 1, b's local 0.
  EXPECT_EQ(Put(b, "cd"),
            "00000100"
            "01100011"
            "01100100");
  // 5. "cd" for a: global hit, id 1 now in 1 bit (two global entries).
  EXPECT_EQ(Put(a, "cd"),
            "00000001"
            "1");
  // 6. "ef" for a: a miss; a's local partition grows to two.
  EXPECT_EQ(Put(a, "ef"),
            "00000100"
            "01100101"
            "01100110");
  // 7. "ef" for a: local hit, id 1 in 1 bit.
  EXPECT_EQ(Put(a, "ef"),
            "00000000"
            "1");
  EXPECT_EQ(exi_test::Hex(buf_, exi_WriterBytes(&w_)), "04 61 62 00 01 04 63 64 01 82 32 B3 00 40");
  EXPECT_EQ(exi_StringsGlobalValueCount(&enc_), 3u);
  EXPECT_EQ(exi_StringsLocalValueCount(&enc_, a), 2u);
  ReadBack({{a, "ab"}, {a, "ab"}, {b, "ab"}, {b, "cd"}, {a, "cd"}, {a, "ef"}, {a, "ef"}});
  EXPECT_EQ(exi_StringsGlobalValueCount(&dec_), 3u);
}

TEST_F(ExiStringTable, EmptyValuesAreNeverAdded) {
  Open();
  const ExiQName a = Name("request-id");
  EXPECT_EQ(Put(a, ""), "00000010");  // length 0 + 2
  EXPECT_EQ(Put(a, ""), "00000010");  // still a miss
  EXPECT_EQ(exi_StringsGlobalValueCount(&enc_), 0u);
  ReadBack({{a, ""}, {a, ""}});
}

TEST_F(ExiStringTable, ValueLimitsDecideWhatEntersThePartitions) {
  // valueMaxLength 3: a 4-character value is written as a miss every time.
  Open(EXI_NAMES_LOCATION, 3);
  const ExiQName a = Name("request-id");
  EXPECT_EQ(Put(a, "abcd"),
            "00000110"
            "01100001"
            "01100010"
            "01100011"
            "01100100");
  EXPECT_EQ(Put(a, "abcd"),
            "00000110"
            "01100001"
            "01100010"
            "01100011"
            "01100100");
  EXPECT_EQ(Put(a, "abc"),
            "00000101"
            "01100001"
            "01100010"
            "01100011");
  EXPECT_EQ(Put(a, "abc"), "00000000");  // the 3-character one was added
  ReadBack({{a, "abcd"}, {a, "abcd"}, {a, "abc"}, {a, "abc"}});
}

TEST_F(ExiStringTable, ACapacityWrapsTheGlobalPartition) {
  // valuePartitionCapacity 2: the third value replaces global id 0.
  Open(EXI_NAMES_LOCATION, EXI_UNBOUNDED_OPTION, 2);
  const ExiQName a = Name("request-id");
  const ExiQName b = Name("unit-id");
  EXPECT_EQ(Put(a, "x"),
            "00000011"
            "01111000");  // global 0, a's local 0
  EXPECT_EQ(Put(a, "y"),
            "00000011"
            "01111001");  // global 1, a's local 1
  EXPECT_EQ(Put(b, "z"),
            "00000011"
            "01111010");  // replaces "x" at global 0; b's local 0
  EXPECT_EQ(exi_StringsGlobalValueCount(&enc_), 2u);
  EXPECT_EQ(Put(b, "z"), "00000000");  // local hit, b has one entry: 0 bits
  EXPECT_EQ(Put(a, "z"),
            "00000001"
            "0");  // global hit at id 0 in 1 bit
  EXPECT_EQ(Put(a, "y"),
            "00000000"
            "1");  // a's local id 1 of 2 (x's id is not reused)
  EXPECT_EQ(Put(a, "x"),
            "00000011"
            "01111000");  // gone from both partitions: a miss again
  ReadBack({{a, "x"}, {a, "y"}, {b, "z"}, {b, "z"}, {a, "z"}, {a, "y"}, {a, "x"}});
  // The replaced value's local id no longer names anything.
  const std::vector<uint8_t> stale = exi_test::Bits("00000000 00");  // a's local id 0 in 2 bits (3 entries)
  ExiBitReader r;
  exi_ReaderInit(&r, stale.data(), static_cast<uint32_t>(stale.size()));
  char out[8];
  uint32_t n = 0;
  EXPECT_EQ(exi_ReadValue(&dec_, &r, a, out, sizeof(out), &n), EXI_BAD_VALUE);
}

TEST_F(ExiStringTable, QNameHitsAndMisses) {
  Open();
  ExiQName q{};
  // ("", "result"): URI id 0 + 1 = 1 in exi_BitsFor(4 + 1) = 3 bits; local
  // hit: UInt 0, then id 123 of 147 in 8 bits.
  ASSERT_EQ(exi_WriteQName(&enc_, &w_, "", "result", &q), EXI_OK);
  EXPECT_EQ(q.uri, 0u);
  EXPECT_EQ(q.local, 123u);
  // ("urn:x", "a"): URI miss: 0 in 3 bits, String: UInt 5, "urn:x" (URI 4 added);
  // local miss: UInt 1 + 1, 'a' (id 0 of URI 4).
  ASSERT_EQ(exi_WriteQName(&enc_, &w_, "urn:x", "a", &q), EXI_OK);
  EXPECT_EQ(q.uri, 4u);
  EXPECT_EQ(q.local, 0u);
  // Again: URI 4 + 1 = 5 in exi_BitsFor(5 + 1) = 3 bits; local hit, id 0 in 0 bits.
  ASSERT_EQ(exi_WriteQName(&enc_, &w_, "urn:x", "a", &q), EXI_OK);
  uint32_t want_bits = 0;
  const std::vector<uint8_t> want = exi_test::Bits(
      "001 00000000 01111011 |"
      " 000 00000101 01110101 01110010 01101110 00111010 01111000 | 00000010 01100001 |"
      " 101 00000000",
      &want_bits);
  EXPECT_EQ(exi_test::Hex(buf_, exi_WriterBytes(&w_)), exi_test::Hex(want));
  EXPECT_EQ(w_.bit, want_bits);
  ExiBitReader r;
  exi_ReaderInit(&r, buf_, exi_WriterBytes(&w_));
  for (const ExiQName want_q : {ExiQName{0, 123}, ExiQName{4, 0}, ExiQName{4, 0}}) {
    ASSERT_EQ(exi_ReadQName(&dec_, &r, &q), EXI_OK);
    EXPECT_EQ(q.uri, want_q.uri);
    EXPECT_EQ(q.local, want_q.local);
  }
  EXPECT_STREQ(exi_StringsUri(&dec_, 4), "urn:x");
  EXPECT_STREQ(exi_StringsLocalName(&dec_, {4, 0}), "a");
  // A URI id or a local id past the partition is refused.
  for (const char* bits : {"110", "001 00000000 10010011"}) {  // URI 5 of 4; local 147 of 147
    const std::vector<uint8_t> in = exi_test::Bits(bits);
    ExiStrings t{};
    exi_StringsOpen(&t, {EXI_NAMES_LOCATION, EXI_UNBOUNDED_OPTION, EXI_UNBOUNDED_OPTION});
    exi_ReaderInit(&r, in.data(), static_cast<uint32_t>(in.size()));
    EXPECT_EQ(exi_ReadQName(&t, &r, &q), EXI_BAD_VALUE) << bits;
    exi_StringsClose(&t);
  }
}

TEST_F(ExiStringTable, AStreamThatWouldOverflowTheTablesIsRefused) {
  Open();
  const ExiQName a = Name("request-id");
  // Misses of distinct 2-character values, 3 bytes each: the 513th does not fit.
  std::vector<uint8_t> in;
  for (uint32_t k = 0; k <= EXI_MAX_VALUES; k++) {
    in.push_back(4);
    in.push_back(static_cast<uint8_t>('A' + k / 26 % 26));
    in.push_back(static_cast<uint8_t>('a' + k % 26));
  }
  ExiBitReader r;
  exi_ReaderInit(&r, in.data(), static_cast<uint32_t>(in.size()));
  char out[8];
  uint32_t n = 0;
  for (uint32_t k = 0; k < EXI_MAX_VALUES; k++) ASSERT_EQ(exi_ReadValue(&dec_, &r, a, out, sizeof(out), &n), EXI_OK);
  EXPECT_EQ(exi_ReadValue(&dec_, &r, a, out, sizeof(out), &n), EXI_TABLE_FULL);
  EXPECT_EQ(exi_StringsGlobalValueCount(&dec_), EXI_MAX_VALUES);

  // Lengths are checked before reading: 256 characters is over the data
  // model's 255, and 200 characters cannot fit in 3 bytes.
  const struct {
    std::vector<uint8_t> in;
    ExiResult result;
  } claims[] = {
      {{0x82, 0x02}, EXI_TOO_LONG},             // UInt 258 = 256 + 2
      {{0xCA, 0x01, 0x61}, EXI_READ_PAST_END},  // UInt 202 = 200 + 2
  };
  for (const auto& c : claims) {
    exi_ReaderInit(&r, c.in.data(), static_cast<uint32_t>(c.in.size()));
    char big[EXI_MAX_STRING_CHARS * 4 + 1];
    EXPECT_EQ(exi_ReadValue(&enc_, &r, a, big, sizeof(big), &n), c.result);
  }
  // Local-name misses stop at the partitions' capacity too (the pre-filled
  // names count against it).
  static uint8_t big_buf[8192];
  ExiBitWriter w;
  exi_WriterInit(&w, big_buf, sizeof(big_buf));
  uint32_t added = 0;
  ExiResult res = EXI_OK;
  while (res == EXI_OK && added < EXI_MAX_LOCAL_NAMES) {
    const std::string name = "n" + std::to_string(added);
    ExiQName q{};
    res = exi_WriteQName(&enc_, &w, "", name.c_str(), &q);
    if (res == EXI_OK) added++;
  }
  EXPECT_EQ(res, EXI_TABLE_FULL);
  EXPECT_EQ(added, EXI_MAX_LOCAL_NAMES - 147 - 4 - 2 - 46);
}

}  // namespace

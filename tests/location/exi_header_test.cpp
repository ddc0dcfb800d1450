// The EXI header and its options document: the encoder's header bit for bit,
// its decode, every refused option with its status and logged reason, and
// the options that set the body's value partitions.
#include "location/protocol/exi/exi_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "location/protocol/exi/exi_strings.h"
#include "tests/core/heap_leak_fixture.h"
#include "tests/location/exi_test_bits.h"

namespace {

// Distinguishing bits 10, options present 1, final 0, version 1 as 0000.
constexpr const char* kPreamble = "10 1 0 0000 ";

class ExiHeader : public HeapLeakTest<> {
 protected:
  ExiResult Read(const std::vector<uint8_t>& in, ExiHeaderOptions* out, ExiBitReader* r) {
    bytes_ = in;
    exi_ReaderInit(r, bytes_.data(), static_cast<uint32_t>(bytes_.size()));
    return exi_ReadHeader(r, out);
  }
  std::vector<uint8_t> bytes_;
};

TEST_F(ExiHeader, TheEncoderWritesItsHeaderBitForBit) {
  // Through the options grammar (strict), event by event:
  //   10 1 0 0000    distinguishing bits, options present, version 1
  //   0              document: SE(header) of {SE(header), SE(*)}
  //   01             header at its start: SE(common) of {lesscommon, common, strict, EE}
  //   10             common at its start: SE(schemaId) of {compression, fragment, schemaId, EE}
  //   0              schemaId: CH of {CH, AT(xsi:nil) 1.0}
  //   00000011       the value: a miss, length 1 + 2
  //   00000000       code point 0
  //                  EE schemaId, EE common: the only events left, 0 bits
  //   0              header after common: SE(strict) of {strict, EE}
  //                  EE strict, EE header, ED: 0 bits
  uint32_t want_bits = 0;
  const std::vector<uint8_t> want = exi_test::Bits("10 1 0 0000 | 0 | 01 | 10 | 0 | 00000011 00000000 | 0", &want_bits);
  EXPECT_EQ(exi_test::Hex(want), "A0 30 0C 00");
  uint8_t buf[8];
  std::memset(buf, 0xEE, sizeof(buf));
  ExiBitWriter w;
  exi_WriterInit(&w, buf, sizeof(buf));
  ASSERT_EQ(exi_WriteHeader(&w), EXI_OK);
  EXPECT_EQ(w.bit, want_bits);
  EXPECT_EQ(w.bit, 31u);  // no padding: the body starts at the fourth byte's last bit
  EXPECT_EQ(exi_test::Hex(buf, exi_WriterBytes(&w)), exi_test::Hex(want));
}

TEST_F(ExiHeader, TheDecoderReadsTheEncodersHeader) {
  uint8_t buf[8];
  ExiBitWriter w;
  exi_WriterInit(&w, buf, sizeof(buf));
  ASSERT_EQ(exi_WriteHeader(&w), EXI_OK);
  ASSERT_EQ(exi_WriteBits(&w, 1, 1), EXI_OK);  // the body's first bit
  ExiHeaderOptions o{};
  ExiBitReader r;
  ASSERT_EQ(Read({buf, buf + exi_WriterBytes(&w)}, &o, &r), EXI_OK);
  EXPECT_EQ(r.bit, 31u);
  EXPECT_TRUE(o.strict);
  EXPECT_FALSE(o.cookie);
  ASSERT_TRUE(o.has_schema_id);
  EXPECT_EQ(o.schema_id_bytes, 1u);
  EXPECT_EQ(o.schema_id[0], '\0');
  EXPECT_EQ(o.value_max_length, EXI_UNBOUNDED_OPTION);
  EXPECT_EQ(o.value_capacity, EXI_UNBOUNDED_OPTION);
  EXPECT_FALSE(o.has_block_size);
  EXPECT_TRUE(tk::Logs().empty());
}

TEST_F(ExiHeader, RefusedHeadersAndOptionsEachWithTheirReason) {
  const struct {
    const char* what;
    std::string bits;
    ExiResult result;
    uint32_t log;
  } rows[] = {
      // common at its start {compression 00, fragment 01, schemaId 10, EE 11}
      {"compression", "0 01 | 00", EXI_REFUSED_OPTION, EXI_LOG_COMPRESSION},
      {"fragment", "0 01 | 01", EXI_REFUSED_OPTION, EXI_LOG_FRAGMENT},
      // header SE(lesscommon) 00; lesscommon SE(uncommon) 00; uncommon at its
      // start {alignment 000, selfContained 001, valueMaxLength 010,
      // valuePartitionCapacity 011, datatypeRepresentationMap 100, SE(*) 101, EE 110};
      // alignment {byte 0, pre-compress 1}
      {"alignment byte", "0 00 | 00 | 000 | 0", EXI_REFUSED_OPTION, EXI_LOG_ALIGNMENT_BYTE},
      {"alignment pre-compress", "0 00 | 00 | 000 | 1", EXI_REFUSED_OPTION, EXI_LOG_PRE_COMPRESS},
      {"selfContained", "0 00 | 00 | 001", EXI_REFUSED_OPTION, EXI_LOG_SELF_CONTAINED},
      {"datatypeRepresentationMap", "0 00 | 00 | 100", EXI_REFUSED_OPTION, EXI_LOG_DATATYPE_MAP},
      {"a user-defined option", "0 00 | 00 | 101", EXI_REFUSED_OPTION, EXI_LOG_USER_OPTION},
      // lesscommon SE(preserve) 01; preserve at its start {dtd 000, prefixes 001,
      // lexicalValues 010, comments 011, pis 100, EE 101}
      {"preserve dtd", "0 00 | 01 | 000", EXI_REFUSED_OPTION, EXI_LOG_PRESERVE_DTD},
      {"preserve prefixes", "0 00 | 01 | 001", EXI_REFUSED_OPTION, EXI_LOG_PRESERVE_PREFIXES},
      {"preserve lexicalValues", "0 00 | 01 | 010", EXI_REFUSED_OPTION, EXI_LOG_PRESERVE_LEXICAL},
      {"preserve comments", "0 00 | 01 | 011", EXI_REFUSED_OPTION, EXI_LOG_PRESERVE_COMMENTS},
      {"preserve pis", "0 00 | 01 | 100", EXI_REFUSED_OPTION, EXI_LOG_PRESERVE_PIS},
      // schemaId: AT(xsi:nil) 1, value true 1: a schema-less body
      {"nil schemaId", "0 01 | 10 | 1 1", EXI_REFUSED_OPTION, EXI_LOG_SCHEMA_NIL},
      // document: SE(*) 1
      {"another root", "1", EXI_REFUSED_OPTION, EXI_LOG_USER_OPTION},
      // the stream ends inside the schemaId value: its character needs 8 bits,
      // 2 bits of padding are left
      {"cut options", "0 01 | 10 | 0 | 00000011", EXI_READ_PAST_END, EXI_LOG_OPTIONS_STREAM},
  };
  for (const auto& row : rows) {
    tk::ClearLogs();
    ExiHeaderOptions o{};
    ExiBitReader r;
    EXPECT_EQ(Read(exi_test::Bits(kPreamble + row.bits), &o, &r), row.result) << row.what;
    EXPECT_TRUE(tk::Logged(row.log)) << row.what;
    EXPECT_EQ(tk::Logs().size(), 1u) << row.what;
    // The tool's line names the option from the log code alone.
    if (row.result == EXI_REFUSED_OPTION) {
      EXPECT_NE(exi_HeaderLogOption(row.log), nullptr) << row.what;
    }
  }
  EXPECT_STREQ(exi_HeaderLogOption(EXI_LOG_COMPRESSION), "compression");
  EXPECT_STREQ(exi_HeaderLogOption(EXI_LOG_PRESERVE_LEXICAL), "preserve lexicalValues");
  EXPECT_EQ(exi_HeaderLogOption(EXI_LOG_OPTIONS_STREAM), nullptr);
  EXPECT_EQ(exi_HeaderLogOption(EXI_LOG_VERSION), nullptr);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    ExiResult result;
    uint32_t log;
  } preambles[] = {
      {"version 2", exi_test::Bits("10 1 0 0001"), EXI_BAD_HEADER, EXI_LOG_VERSION},
      {"version 16", exi_test::Bits("10 1 0 1111 0000"), EXI_BAD_HEADER, EXI_LOG_VERSION},
      {"a preview version", exi_test::Bits("10 1 1 0000"), EXI_BAD_HEADER, EXI_LOG_VERSION},
      {"distinguishing bits 11", exi_test::Bits("11 1 0 0000"), EXI_BAD_HEADER, EXI_LOG_DISTINGUISHING},
      {"a bad cookie", {'$', 'E', 'X', 'X', 0xA0}, EXI_BAD_HEADER, EXI_LOG_COOKIE},
      {"nothing", {}, EXI_BAD_HEADER, EXI_LOG_DISTINGUISHING},
  };
  for (const auto& row : preambles) {
    tk::ClearLogs();
    ExiHeaderOptions o{};
    ExiBitReader r;
    EXPECT_EQ(Read(row.bytes, &o, &r), row.result) << row.what;
    EXPECT_TRUE(tk::Logged(row.log)) << row.what;
  }
  // The log says where: the bit offset and the grammar state (state << 8 | position).
  tk::ClearLogs();
  ExiHeaderOptions o{};
  ExiBitReader r;
  ASSERT_EQ(Read(exi_test::Bits(std::string(kPreamble) + "0 01 | 01"), &o, &r), EXI_REFUSED_OPTION);
  ASSERT_EQ(tk::Logs().size(), 1u);
  EXPECT_EQ(tk::Logs()[0].aux1, 13u);
  EXPECT_EQ(tk::Logs()[0].aux2, EXI_HS_COMMON << 8 | 0u);
}

// Fault: a server's non-strict header was refused. Strict false is EXI's
// default: an options document without strict, and a header without any
// options, give a non-strict body.
TEST_F(ExiHeader, HeadersWithoutStrictOrWithoutOptionsAreNotStrict) {
  ExiHeaderOptions o{};
  ExiBitReader r;
  // The radio's options with EE where SE(strict) was: header at position 2
  // {strict 0, EE 1}.
  ASSERT_EQ(Read(exi_test::Bits(std::string(kPreamble) + "0 01 | 10 | 0 | 00000011 00000000 | 1"), &o, &r), EXI_OK);
  EXPECT_FALSE(o.strict);
  EXPECT_TRUE(o.has_schema_id);
  EXPECT_EQ(r.bit, 31u);
  // header at its start: EE 11, an empty options document.
  ASSERT_EQ(Read(exi_test::Bits(std::string(kPreamble) + "0 11"), &o, &r), EXI_OK);
  EXPECT_FALSE(o.strict);
  EXPECT_FALSE(o.has_schema_id);
  EXPECT_EQ(r.bit, 11u);
  // presence bit 0: the body starts at bit 8.
  ASSERT_EQ(Read(exi_test::Bits("10 0 0 0000 1"), &o, &r), EXI_OK);
  EXPECT_FALSE(o.strict);
  EXPECT_EQ(r.bit, 8u);
  EXPECT_TRUE(tk::Logs().empty());
}

TEST_F(ExiHeader, ACookieIsSkippedAndBlockSizeIsReadAndIgnored) {
  std::vector<uint8_t> in = {'$', 'E', 'X', 'I'};
  const std::vector<uint8_t> header = exi_test::Bits("10 1 0 0000 | 0 | 01 | 10 | 0 | 00000011 00000000 | 0");
  in.insert(in.end(), header.begin(), header.end());
  ExiHeaderOptions o{};
  ExiBitReader r;
  ASSERT_EQ(Read(in, &o, &r), EXI_OK);
  EXPECT_TRUE(o.cookie);
  EXPECT_TRUE(o.strict);
  EXPECT_EQ(r.bit, 32u + 31u);

  // header SE(lesscommon) 00; lesscommon SE(blockSize) 10 of {uncommon,
  // preserve, blockSize, EE}; CH (0 bits) 1000000 = 64 (+more), 4 (+more), 61;
  // lesscommon after blockSize: EE only; header after lesscommon {common 00,
  // strict 01, EE 10}: SE(strict).
  ASSERT_EQ(Read(exi_test::Bits(std::string(kPreamble) + "0 00 | 10 | 11000000 10000100 00111101 | 01"), &o, &r),
            EXI_OK);
  EXPECT_TRUE(o.has_block_size);
  EXPECT_EQ(o.block_size, 1000000u);
  EXPECT_TRUE(o.strict);
  EXPECT_FALSE(o.has_schema_id);
  EXPECT_TRUE(tk::Logs().empty());
}

TEST_F(ExiHeader, ValueOptionsSetTheBodysPartitions) {
  // uncommon SE(valueMaxLength) 010, CH, UInt 3; uncommon after it
  // {valuePartitionCapacity 00, datatypeRepresentationMap 01, EE 10}: EE;
  // lesscommon after uncommon {preserve 00, blockSize 01, EE 10}: EE; header
  // after lesscommon: SE(strict) 01.
  ExiHeaderOptions o{};
  ExiBitReader r;
  ASSERT_EQ(Read(exi_test::Bits(std::string(kPreamble) + "0 00 | 00 | 010 00000011 | 10 | 10 | 01"), &o, &r), EXI_OK);
  EXPECT_EQ(o.value_max_length, 3u);
  EXPECT_EQ(o.value_capacity, EXI_UNBOUNDED_OPTION);
  // uncommon SE(valuePartitionCapacity) 011, UInt 2; after it
  // {datatypeRepresentationMap 0, EE 1}: EE; then as above.
  ExiHeaderOptions c{};
  ASSERT_EQ(Read(exi_test::Bits(std::string(kPreamble) + "0 00 | 00 | 011 00000010 | 1 | 10 | 01"), &c, &r), EXI_OK);
  EXPECT_EQ(c.value_capacity, 2u);
  EXPECT_EQ(c.value_max_length, EXI_UNBOUNDED_OPTION);

  // The body's tables take them: with valueMaxLength 3 a 4-character value
  // is a miss at its second use too; with capacity 2 the third value
  // replaces global entry 0.
  const auto body_table = [](const ExiHeaderOptions& opts, ExiStrings* t) {
    exi_StringsOpen(t, {EXI_NAMES_LOCATION, opts.value_max_length, opts.value_capacity});
  };
  uint8_t buf[64];
  ExiBitWriter w;
  ExiStrings t{};
  ExiQName q{};
  body_table(o, &t);
  ASSERT_TRUE(exi_StringsFind(&t, "", "request-id", &q));
  exi_WriterInit(&w, buf, sizeof(buf));
  ASSERT_EQ(exi_WriteValue(&t, &w, q, "abcd", 4), EXI_OK);
  ASSERT_EQ(exi_WriteValue(&t, &w, q, "abcd", 4), EXI_OK);
  EXPECT_EQ(exi_test::Hex(buf, exi_WriterBytes(&w)), "06 61 62 63 64 06 61 62 63 64");
  exi_StringsClose(&t);
  body_table(c, &t);
  ASSERT_TRUE(exi_StringsFind(&t, "", "request-id", &q));
  exi_WriterInit(&w, buf, sizeof(buf));
  for (const char* v : {"a", "b", "c", "a"}) ASSERT_EQ(exi_WriteValue(&t, &w, q, v, 1), EXI_OK);
  // a, b, c: misses; a again: a miss, "c" took its place.
  EXPECT_EQ(exi_test::Hex(buf, exi_WriterBytes(&w)), "03 61 03 62 03 63 03 61");
  EXPECT_EQ(exi_StringsGlobalValueCount(&t), 2u);
  exi_StringsClose(&t);
}

}  // namespace

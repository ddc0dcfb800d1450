// Bit-packed EXI streams: n-bit values of every width, the writer's byte limit
// and the reader's end, each reported with the bit offset where it happened.
#include "location/protocol/exi/exi_bits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/location/exi_test_bits.h"

namespace {

TEST(ExiBits, ValuesOfEveryWidthRoundTripMostSignificantBitFirst) {
  // Widths 0..32 and 64, each with its lowest, highest and a mixed value, all
  // in one stream so that every value starts at a different bit offset.
  struct Item {
    uint64_t value;
    uint32_t n;
  };
  std::vector<Item> items;
  for (uint32_t n = 0; n <= 33; n++) {
    const uint32_t width = n == 33 ? 64 : n;
    const uint64_t max = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    for (uint64_t v : {uint64_t{0}, max, uint64_t{0xA5A5A5A5A5A5A5A5} & max}) items.push_back({v, width});
  }
  std::vector<uint8_t> buf(400, 0xEE);
  ExiBitWriter w;
  exi_WriterInit(&w, buf.data(), static_cast<uint32_t>(buf.size()));
  uint32_t bits = 0;
  for (const Item& it : items) {
    ASSERT_EQ(exi_WriteBits(&w, it.value, it.n), EXI_OK);
    bits += it.n;
  }
  EXPECT_EQ(w.bit, bits);
  ExiBitReader r;
  exi_ReaderInit(&r, buf.data(), exi_WriterBytes(&w));
  for (const Item& it : items) {
    uint64_t v = 1;
    ASSERT_EQ(exi_ReadBits(&r, it.n, &v), EXI_OK);
    EXPECT_EQ(v, it.value) << it.n << " bits";
  }
  EXPECT_LT(exi_ReaderBitsLeft(&r), 8u);  // the padding of the last byte only

  // 5 in 3 bits, 1 in 1 bit, 0x3FF in 10 bits: 101 1 1111111111 -> BF FC
  // (the last two bits padding with zero over a buffer that held EE).
  std::vector<uint8_t> two(2, 0xEE);
  exi_WriterInit(&w, two.data(), 2);
  ASSERT_EQ(exi_WriteBits(&w, 5, 3), EXI_OK);
  ASSERT_EQ(exi_WriteBits(&w, 1, 1), EXI_OK);
  ASSERT_EQ(exi_WriteBits(&w, 0x3FF, 10), EXI_OK);
  EXPECT_EQ(exi_test::Hex(two), "BF FC");
  EXPECT_EQ(exi_WriterBytes(&w), 2u);
}

TEST(ExiBits, AReadOneBitPastTheEndGivesTheStatusAndItsBitOffset) {
  const std::vector<uint8_t> in = {0xF0, 0x0F};
  ExiBitReader r;
  exi_ReaderInit(&r, in.data(), 2);
  uint64_t v = 0;
  ASSERT_EQ(exi_ReadBits(&r, 15, &v), EXI_OK);
  EXPECT_EQ(v, 0x7807u);  // 1111 0000 0000 111
  EXPECT_EQ(exi_ReadBits(&r, 2, &v), EXI_READ_PAST_END);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.error_bit, 15u);
  EXPECT_EQ(r.bit, 15u);  // nothing consumed: the last bit is still there
  ASSERT_EQ(exi_ReadBits(&r, 1, &v), EXI_OK);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(exi_ReadBits(&r, 1, &v), EXI_READ_PAST_END);
  // A length check ahead of a copy fails the same way without reading.
  ExiBitReader r2;
  exi_ReaderInit(&r2, in.data(), 2);
  EXPECT_EQ(exi_ReaderNeed(&r2, 17), EXI_READ_PAST_END);
  EXPECT_EQ(r2.error_bit, 0u);
  EXPECT_EQ(exi_ReaderNeed(&r2, 16), EXI_OK);
}

TEST(ExiBits, TheWriterAtItsLimitReportsOverflowWithoutWritingPastTheBuffer) {
  std::vector<uint8_t> buf = {0xEE, 0xEE, 0x5A};  // limit 2: the third byte is a guard
  ExiBitWriter w;
  exi_WriterInit(&w, buf.data(), 2);
  ASSERT_EQ(exi_WriteBits(&w, 0xABC, 12), EXI_OK);
  EXPECT_EQ(exi_WriteBits(&w, 0x1F, 5), EXI_BUFFER_FULL);
  EXPECT_TRUE(w.failed);
  EXPECT_EQ(w.error_bit, 12u);
  EXPECT_EQ(w.bit, 12u);
  EXPECT_EQ(buf[2], 0x5A);
  ASSERT_EQ(exi_WriteBits(&w, 0xD, 4), EXI_OK);  // exactly to the limit
  EXPECT_EQ(exi_test::Hex(buf), "AB CD 5A");
  EXPECT_EQ(exi_WriteBits(&w, 0, 1), EXI_BUFFER_FULL);
  // A value wider than its field is the caller's mistake, not a silent cut.
  exi_WriterInit(&w, buf.data(), 2);
  EXPECT_EQ(exi_WriteBits(&w, 8, 3), EXI_BAD_VALUE);
}

TEST(ExiBits, CodeWidthsAreCeilLog2) {
  const struct {
    uint64_t count;
    uint32_t bits;
  } rows[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {7, 3}, {101, 7}, {147, 8}, {181, 8}, {4096, 12}};
  for (const auto& row : rows) EXPECT_EQ(exi_BitsFor(row.count), row.bits) << row.count;
}

}  // namespace

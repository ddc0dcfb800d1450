// Bit fields and byte order, checked against a one-bit-at-a-time model of the
// bit numbering (offset 0 = most significant bit of byte 0).

#include "core/bitfield.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/testkit/testkit.h"

namespace {

using Bytes = std::vector<uint8_t>;

int GetBit(const uint8_t* b, uint32_t i) { return (b[i >> 3] >> (7 - (i & 7))) & 1; }
void SetBit(uint8_t* b, uint32_t i, int v) {
  const uint8_t m = static_cast<uint8_t>(0x80 >> (i & 7));
  b[i >> 3] = static_cast<uint8_t>(v ? (b[i >> 3] | m) : (b[i >> 3] & ~m));
}

Bytes Random(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

// The model of writing a right-aligned byte-form field: bit k of the field
// (from its top) is bit nb*8 - width + k of the source bytes.
Bytes ModelPut(Bytes buf, uint32_t off, uint32_t width, const Bytes& field) {
  const uint32_t nb = (width + 7) / 8;
  for (uint32_t k = 0; k < width; ++k)
    SetBit(buf.data(), off + k, GetBit(field.data(), nb * 8 - width + k));
  return buf;
}

class Bits : public tk::MachineTest {};

// ---- Fields ----------------------------------------------------------------------------

TEST_F(Bits, KnownFields) {
  uint8_t v = 0xAB;
  Bytes zeros = {0x00, 0x00};
  sys_BitsPut(4, 8, 0, &v, zeros.data());
  EXPECT_EQ(zeros, (Bytes{0x0A, 0xB0}));
  Bytes ones = {0xFF, 0xFF};
  sys_BitsPut(4, 8, 0, &v, ones.data());
  EXPECT_EQ(ones, (Bytes{0xFA, 0xBF}));

  const uint8_t buf[] = {0x0A, 0xB0};
  uint8_t got = 0;
  sys_BitsGet(4, 8, 0, buf, &got, 1);
  EXPECT_EQ(got, 0xAB);

  const uint8_t four[] = {0x11, 0x22, 0x33, 0x44};
  uint32_t word = 0;
  sys_BitsGet(8, 24, 0, four, &word, 4);
  EXPECT_EQ(word, 0x223344u);
  uint64_t wide = ~0ull;
  sys_BitsGet(8, 24, 0, four, &wide, 8);
  EXPECT_EQ(wide, 0x223344ull);
  uint16_t half = 0;
  sys_BitsGet(3, 9, 0, four, &half, 2);  // 1 0001 0010 from 0001 0001 0010
  EXPECT_EQ(half, 0x112);
  EXPECT_TRUE(tk::Logs().empty());
}

// Every offset 0..15 with every width 1..64 in the byte form and 1..32 in the
// integer form: the field reads back and no bit outside it changes.
TEST_F(Bits, PutGetRoundTripOverOffsetsAndWidths) {
  std::mt19937 rng(3);
  for (uint32_t off = 0; off < 16; ++off) {
    for (uint32_t width = 1; width <= BITS_MAX_WIDTH; ++width) {
      SCOPED_TRACE(testing::Message() << "offset " << off << " width " << width);
      const uint32_t nb = (width + 7) / 8;
      const Bytes before = Random(rng, 12);
      Bytes field = Random(rng, nb);
      Bytes buf = before;
      sys_BitsPut(off, width, 1, field.data(), buf.data());
      ASSERT_EQ(buf, ModelPut(before, off, width, field));

      Bytes back(nb + 1, 0xEE);
      sys_BitsGet(off, width, 1, buf.data(), back.data(), nb);
      field[0] = static_cast<uint8_t>(field[0] & (0xFFu >> (nb * 8 - width)));  // unused top bits
      EXPECT_EQ(Bytes(back.begin(), back.begin() + nb), field);
      EXPECT_EQ(back[nb], 0xEE);

      if (width > BITS_MAX_INT_WIDTH) continue;
      const uint32_t value = static_cast<uint32_t>(rng());
      const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
      Bytes ibuf = before;
      if (width <= 8) {
        const uint8_t v8 = static_cast<uint8_t>(value);
        sys_BitsPut(off, width, 0, &v8, ibuf.data());
      } else if (width <= 16) {
        const uint16_t v16 = static_cast<uint16_t>(value);
        sys_BitsPut(off, width, 0, &v16, ibuf.data());
      } else {
        sys_BitsPut(off, width, 0, &value, ibuf.data());
      }
      const Bytes be = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
      Bytes model = before;
      for (uint32_t k = 0; k < width; ++k)
        SetBit(model.data(), off + k, GetBit(be.data(), 32 - width + k));
      ASSERT_EQ(ibuf, model);
      uint32_t got = 0;
      sys_BitsGet(off, width, 0, ibuf.data(), &got, 4);
      EXPECT_EQ(got, value & mask);
    }
  }
  EXPECT_TRUE(tk::Logs().empty());
}

TEST_F(Bits, IntegerFormAbove32BitsWritesAndReadsZeros) {
  const uint32_t value = 0xFFFFFFFFu;
  Bytes buf(10, 0xFF);
  sys_BitsPut(4, 40, 0, &value, buf.data());
  EXPECT_EQ(buf, (Bytes{0xF0, 0, 0, 0, 0, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF}));
  buf.assign(10, 0xFF);
  uint64_t got = 1234;
  sys_BitsGet(0, 33, 0, buf.data(), &got, 8);
  EXPECT_EQ(got, 0u);
}

// Regression: a width of 0 computed the last byte index as (o - 1) / 8, which
// wraps for o = 0 and smeared the merge across the buffer.
TEST_F(Bits, WidthZeroWritesNothingAndReadsZero) {
  const uint32_t value = 0xFFFFFFFFu;
  const Bytes fieldBytes = {0xFF, 0xFF};
  for (uint32_t off : {0u, 3u, 8u}) {
    SCOPED_TRACE(off);
    Bytes buf = {0x12, 0x34, 0x56};
    sys_BitsPut(off, 0, 0, &value, buf.data());
    sys_BitsPut(off, 0, 1, fieldBytes.data(), buf.data());
    EXPECT_EQ(buf, (Bytes{0x12, 0x34, 0x56}));

    const uint8_t ones[] = {0xFF, 0xFF, 0xFF};
    for (uint32_t size : {1u, 2u, 4u, 8u}) {
      uint8_t out[8];
      memset(out, 0xAA, sizeof out);
      sys_BitsGet(off, 0, 0, ones, out, size);
      for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(out[i], i < size ? 0 : 0xAA) << size;
    }
    uint8_t out = 0xAA;
    sys_BitsGet(off, 0, 1, ones, &out, 0);
    EXPECT_EQ(out, 0xAA);
  }
  EXPECT_TRUE(tk::Logs().empty());
}

TEST_F(Bits, MisuseIsLoggedAndTouchesNothing) {
  struct Case {
    const char* name;
    void (*run)(uint8_t* buf, uint8_t* out);
    uint32_t code;
    uint32_t aux1;
    uint32_t aux2;
  };
  const Case cases[] = {
      {"put width 65", [](uint8_t* buf, uint8_t* out) { sys_BitsPut(3, 65, 1, out, buf); },
       BITS_LOG_WIDTH, 65, 3},
      {"get width 65", [](uint8_t* buf, uint8_t* out) { sys_BitsGet(2, 65, 1, buf, out, 16); },
       BITS_LOG_WIDTH, 65, 2},
      {"get integer outSize 3",
       [](uint8_t* buf, uint8_t* out) { sys_BitsGet(0, 8, 0, buf, out, 3); }, BITS_LOG_OUT_SIZE, 3,
       8},
      {"get integer outSize 0",
       [](uint8_t* buf, uint8_t* out) { sys_BitsGet(0, 0, 0, buf, out, 0); }, BITS_LOG_OUT_SIZE, 0,
       0},
      {"get bytes into too small out",
       [](uint8_t* buf, uint8_t* out) { sys_BitsGet(0, 17, 1, buf, out, 2); }, BITS_LOG_OUT_SIZE, 2,
       17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::ClearLogs();
    Bytes buf(12, 0x5A);
    Bytes out(16, 0xC3);
    c.run(buf.data(), out.data());
    EXPECT_EQ(buf, Bytes(12, 0x5A));
    EXPECT_EQ(out, Bytes(16, 0xC3));
    ASSERT_EQ(tk::Logs().size(), 1u);
    EXPECT_EQ(tk::Logs()[0].line, c.code);
    EXPECT_EQ(tk::Logs()[0].aux1, c.aux1);
    EXPECT_EQ(tk::Logs()[0].aux2, c.aux2);
  }
}

// ---- Bit ranges -------------------------------------------------------------------------

TEST_F(Bits, BitCopyMatchesModel) {
  const uint8_t ff = 0xFF;
  uint8_t dst = 0x00;
  sys_BitCopy(&ff, 5, &dst, 0, 3);
  EXPECT_EQ(dst, 0xE0);

  std::mt19937 rng(5);
  for (int round = 0; round < 2000; ++round) {
    const Bytes src = Random(rng, 9);
    const Bytes before = Random(rng, 9);
    const uint32_t srcBit = rng() % 24;
    const uint32_t dstBit = rng() % 24;
    const uint32_t n = rng() % 49;
    Bytes dstBuf = before;
    sys_BitCopy(src.data(), srcBit, dstBuf.data(), dstBit, n);
    Bytes model = before;
    for (uint32_t k = 0; k < n; ++k)
      SetBit(model.data(), dstBit + k, GetBit(src.data(), srcBit + k));
    ASSERT_EQ(dstBuf, model) << srcBit << " " << dstBit << " " << n;
  }
}

TEST_F(Bits, BitsPutU16) {
  Bytes buf = {0xFF, 0xFF, 0xFF};
  sys_BitsPutU16(0x0000, buf.data(), 3, 16);
  EXPECT_EQ(buf, (Bytes{0xE0, 0x00, 0x1F}));
  buf = {0x00, 0x00};
  sys_BitsPutU16(0xFFF5, buf.data(), 6, 4);  // low 4 bits 0101
  EXPECT_EQ(buf, (Bytes{0x01, 0x40}));
  for (uint32_t n : {0u, 17u}) {
    buf = {0x12, 0x34, 0x56};
    sys_BitsPutU16(0xFFFF, buf.data(), 0, n);
    EXPECT_EQ(buf, (Bytes{0x12, 0x34, 0x56})) << n;
  }
}

TEST_F(Bits, BufferShiftsMatchModel) {
  std::mt19937 rng(9);
  for (uint32_t nbytes : {1u, 2u, 5u}) {
    for (uint32_t nbits = 0; nbits <= nbytes * 8 + 2; ++nbits) {
      SCOPED_TRACE(testing::Message() << nbytes << " bytes by " << nbits);
      const Bytes before = Random(rng, nbytes + 1);  // one guard byte past the string
      Bytes left = before;
      Bytes right = before;
      sys_BufShiftLeft(left.data(), nbytes, nbits);
      sys_BufShiftRight(right.data(), nbytes, nbits);
      Bytes wantLeft = before;
      Bytes wantRight = before;
      const uint32_t total = nbytes * 8;
      for (uint32_t i = 0; i < total; ++i) {
        SetBit(wantLeft.data(), i, i + nbits < total ? GetBit(before.data(), i + nbits) : 0);
        SetBit(wantRight.data(), i, i >= nbits ? GetBit(before.data(), i - nbits) : 0);
      }
      EXPECT_EQ(left, wantLeft);
      EXPECT_EQ(right, wantRight);
    }
  }
}

TEST_F(Bits, Masks) {
  struct Case {
    uint8_t x;
    uint32_t n;
    uint8_t low;
    uint8_t high;
  };
  const Case cases[] = {
      {0xA5, 0, 0x00, 0x00}, {0xA5, 1, 0x01, 0x80}, {0xA5, 4, 0x05, 0xA0},
      {0xA5, 7, 0x25, 0xA4}, {0xA5, 8, 0xA5, 0xA5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sys_MaskLow(c.x, c.n), c.low) << c.n;
    EXPECT_EQ(sys_MaskHigh(c.x, c.n), c.high) << c.n;
  }
  EXPECT_TRUE(tk::Logs().empty());

  EXPECT_EQ(sys_MaskLow(0xFF, 9), 0);
  EXPECT_EQ(sys_MaskHigh(0xFF, 9), 0);
  ASSERT_EQ(tk::Logs().size(), 2u);
  EXPECT_EQ(tk::Logs()[0].line, BITS_LOG_MASK_LOW);
  EXPECT_EQ(tk::Logs()[0].aux1, 9u);
  EXPECT_EQ(tk::Logs()[1].line, BITS_LOG_MASK_HIGH);
}

// ---- Word arrays -------------------------------------------------------------------------

TEST_F(Bits, WordArrays) {
  const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};

  uint16_t w16[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
  sys_BytesToWords(bytes, w16, 3);
  EXPECT_EQ(w16[0], 0x1234);
  EXPECT_EQ(w16[1], 0x5600);
  EXPECT_EQ(w16[2], 0xEEEE);

  const uint16_t words[] = {0x1234, 0x5678};
  uint8_t out[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  sys_WordsToBytes(words, out, 3);
  EXPECT_EQ(Bytes(out, out + 5), (Bytes{0x12, 0x34, 0x56, 0xEE, 0xEE}));

  struct Case32 {
    uint32_t len;
    uint32_t w0;
    uint32_t w1;
  };
  const Case32 cases[] = {
      {4, 0x12345678, 0xEEEEEEEE}, {5, 0x12345678, 0x9A000000}, {6, 0x12345678, 0x9ABC0000},
      {7, 0x12345678, 0x9ABCDE00}, {1, 0x12000000, 0xEEEEEEEE}, {0, 0xEEEEEEEE, 0xEEEEEEEE},
  };
  for (const Case32& c : cases) {
    SCOPED_TRACE(c.len);
    uint32_t w32[3] = {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE};
    sys_BytesToWords32(bytes, w32, c.len);
    EXPECT_EQ(w32[0], c.w0);
    EXPECT_EQ(w32[1], c.w1);
    EXPECT_EQ(w32[2], 0xEEEEEEEEu);

    uint8_t back[9];
    memset(back, 0xEE, sizeof back);
    const uint32_t src32[2] = {0x12345678, 0x9ABCDEF0};
    sys_Words32ToBytes(src32, back, c.len);
    for (uint32_t i = 0; i < sizeof back; ++i) {
      EXPECT_EQ(back[i], i < c.len ? (i < 7 ? bytes[i] : 0xF0) : 0xEE) << i;
    }
  }
}

}  // namespace

// Run-length codec: exact encodings, decoding limits (capacity and a source cut
// inside an element), and round trips over the run-length boundaries.
//
// Sources and destinations are heap vectors of exactly the size in play, so
// the address sanitizer catches any read or write past them.

#include "core/rle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encode(const Bytes& in) {
  Bytes out(1 + 2 * in.size());  // the documented worst case, exactly
  const uint32_t n = sys_RleEncode(in.data(), out.data(), static_cast<uint32_t>(in.size()));
  EXPECT_LE(n, out.size());
  out.resize(n);
  return out;
}

Bytes Repeat(uint8_t v, size_t n) { return Bytes(n, v); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

// Every value 1..255 repeated k times (one run each).
Bytes EachValueRun(size_t k) {
  Bytes r;
  for (unsigned v = 1; v < 256; ++v) r.insert(r.end(), k, static_cast<uint8_t>(v));
  return r;
}

TEST(Rle, EncodeTable) {
  Bytes all256;
  for (unsigned v = 0; v < 256; ++v) all256.push_back(static_cast<uint8_t>(v));

  struct Case {
    std::string name;
    Bytes in;
    Bytes out;
  };
  const std::vector<Case> cases = {
      {"five equal bytes", Repeat(0x41, 5), {0x00, 0x00, 0x04, 0x41}},
      {"one byte", {0x00}, {0x01, 0x00}},
      {"two equal bytes are literals", {0x41, 0x41}, {0x00, 0x41, 0x41}},
      {"three equal bytes are literals", Repeat(0x41, 3), {0x00, 0x41, 0x41, 0x41}},
      {"four equal bytes are a run", Repeat(0x41, 4), {0x00, 0x00, 0x03, 0x41}},
      {"run of 128: one length byte", Repeat(0x41, 128), {0x00, 0x00, 0x7F, 0x41}},
      {"run of 129: two length bytes", Repeat(0x41, 129), {0x00, 0x00, 0x80, 0x80, 0x41}},
      {"run of 200", Repeat(0x41, 200), {0x00, 0x00, 0x80, 0xC7, 0x41}},
      {"run of 32768", Repeat(0x41, 32768), {0x00, 0x00, 0xFF, 0xFF, 0x41}},
      {"run of 32769 continues", Repeat(0x41, 32769), {0x00, 0x00, 0xFF, 0xFF, 0x41, 0x41}},
      {"run of 32772 continues as a run",
       Repeat(0x41, 32772),
       {0x00, 0x00, 0xFF, 0xFF, 0x41, 0x00, 0x03, 0x41}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encode(c.in), c.out);
  }

  // Every value once: marker 0x00 (lowest of the equal counts) escaped as 00 00.
  Bytes want = {0x00, 0x00, 0x00};
  want.insert(want.end(), all256.begin() + 1, all256.end());
  EXPECT_EQ(Encode(all256), want);
  EXPECT_EQ(want.size(), 258u);

  // Marker 0x01 (the least frequent, once) escaped alone; 00 00 two literals.
  Bytes in = Cat({{0x00, 0x00}, all256});
  in.erase(in.begin() + 2);  // 00 00 01 02 .. FF
  want = {0x01, 0x00, 0x00, 0x01, 0x00};
  want.insert(want.end(), all256.begin() + 2, all256.end());
  EXPECT_EQ(Encode(in), want);

  // Marker runs of 2, 3 and 4 (marker 0x00, every other value more often).
  for (size_t len : {2u, 3u, 4u}) {
    SCOPED_TRACE(len);
    const Bytes rest = EachValueRun(len + 1);
    Bytes enc = Encode(Cat({Repeat(0x00, len), rest}));
    const Bytes head =
        len < 4 ? Bytes{0x00, 0x00, static_cast<uint8_t>(len - 1)} : Bytes{0x00, 0x00, 0x03, 0x00};
    ASSERT_GE(enc.size(), head.size());
    EXPECT_EQ(Bytes(enc.begin(), enc.begin() + static_cast<long>(head.size())), head);
  }

  EXPECT_EQ(sys_RleEncode(nullptr, nullptr, 0), 0u);
}

TEST(Rle, DecodeTable) {
  struct Case {
    const char* name;
    Bytes src;
    uint32_t capacity;
    uint32_t consumed;
    Bytes out;
  };
  const Case cases[] = {
      {"run", {0x00, 0x00, 0x04, 0x41}, 16, 4, Repeat(0x41, 5)},
      {"long run", {0x00, 0x00, 0x80, 0xC7, 0x41}, 200, 5, Repeat(0x41, 200)},
      {"short marker runs", {0x07, 0x07, 0x00, 0x07, 0x02}, 16, 5, {7, 7, 7, 7}},
      {"run of the marker value", {0x07, 0x07, 0x03, 0x07}, 16, 4, Repeat(0x07, 4)},
      {"long form with a small n", {0x00, 0x00, 0x80, 0x05, 0x41}, 16, 5, Repeat(0x41, 6)},
      {"marker only", {0x00}, 16, 1, {}},
      {"empty source", {}, 16, 0, {}},
      {"run that does not fit is not written", {0x00, 0x42, 0x00, 0x04, 0x41, 0x43}, 5, 2, {0x42}},
      {"exact fit", {0x00, 0x42, 0x00, 0x04, 0x41}, 6, 5, {0x42, 0x41, 0x41, 0x41, 0x41, 0x41}},
      {"literal when full", {0x00, 0x41, 0x42}, 1, 2, {0x41}},
      {"zero capacity", {0x00, 0x41}, 0, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes dst(c.capacity);
    uint32_t count = c.capacity;
    const uint32_t used =
        sys_RleDecode(c.src.data(), dst.data(), static_cast<uint32_t>(c.src.size()), &count);
    EXPECT_EQ(used, c.consumed);
    ASSERT_EQ(count, c.out.size());
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + count), c.out);
  }
}

// Regression: a source ending inside an element (marker without its length,
// a long length without its low byte, a run without its value) was read past
// its end. Decoding now stops before the cut element.
TEST(Rle, DecodeStopsBeforeElementCutOffBySource) {
  struct Case {
    const char* name;
    Bytes src;
    uint32_t consumed;
    Bytes out;
  };
  const Case cases[] = {
      {"marker without length", {0x00, 0x41, 0x00}, 2, {0x41}},
      {"run without value", {0x00, 0x41, 0x00, 0x04}, 2, {0x41}},
      {"long length without low byte", {0x00, 0x41, 0x00, 0x80}, 2, {0x41}},
      {"long run without value", {0x00, 0x41, 0x00, 0x80, 0xC7}, 2, {0x41}},
      {"complete short marker run at the end", {0x00, 0x41, 0x00, 0x01}, 4, {0x41, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes dst(256);
    uint32_t count = 256;
    const uint32_t used =
        sys_RleDecode(c.src.data(), dst.data(), static_cast<uint32_t>(c.src.size()), &count);
    EXPECT_EQ(used, c.consumed);
    ASSERT_EQ(count, c.out.size());
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + count), c.out);
  }

  // Every cut of a complete encoding also stops cleanly.
  Bytes in = Cat({Repeat(0x41, 300), {0x00}, Repeat(0x42, 9), {0x00, 0x00}, EachValueRun(2)});
  const Bytes enc = Encode(in);
  for (size_t cut = 0; cut <= enc.size(); ++cut) {
    const Bytes src(enc.begin(), enc.begin() + static_cast<long>(cut));
    Bytes dst(in.size());
    uint32_t count = static_cast<uint32_t>(dst.size());
    const uint32_t used = sys_RleDecode(src.data(), dst.data(), static_cast<uint32_t>(cut), &count);
    ASSERT_LE(used, cut);
    // What was produced is a prefix of the input, and the consumed bytes
    // decode to exactly it.
    ASSERT_EQ(Bytes(dst.begin(), dst.begin() + count), Bytes(in.begin(), in.begin() + count));
    Bytes again(in.size());
    uint32_t count2 = static_cast<uint32_t>(again.size());
    ASSERT_EQ(sys_RleDecode(src.data(), again.data(), used, &count2), used);
    ASSERT_EQ(count2, count);
  }
}

TEST(Rle, RoundTrip) {
  std::mt19937 rng(1);
  std::vector<Bytes> inputs = {
      {0x00},
      {0xFF},
      Repeat(0x00, 1000),
      Repeat(0x5A, 65537),
      EachValueRun(1),
      EachValueRun(3),
      Cat({EachValueRun(1), {0x00}, EachValueRun(1), {0x00, 0x00, 0x00}}),
  };
  for (size_t len : {2u, 3u, 4u, 127u, 128u, 129u, 130u, 32767u, 32768u, 32769u, 32770u}) {
    inputs.push_back(Repeat(0x33, len));
  }
  for (int k = 0; k < 20; ++k) {
    // Random lengths of short and long runs over a small alphabet, so that
    // the marker itself appears in runs of every length.
    Bytes b;
    while (b.size() < 5000) {
      const uint8_t v = static_cast<uint8_t>(rng() % (k < 10 ? 4 : 256));
      const size_t n = (rng() % 8 == 0) ? rng() % 400 : 1 + rng() % 5;
      b.insert(b.end(), n, v);
    }
    inputs.push_back(b);
  }
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    const Bytes& in = inputs[i];
    const Bytes enc = Encode(in);
    ASSERT_LE(enc.size(), 1 + 2 * in.size());
    Bytes out(in.size());
    uint32_t count = static_cast<uint32_t>(out.size());
    EXPECT_EQ(sys_RleDecode(enc.data(), out.data(), static_cast<uint32_t>(enc.size()), &count),
              enc.size());
    ASSERT_EQ(count, in.size());
    EXPECT_EQ(out, in);
  }
}

}  // namespace

// Run-length codec (layout in the header).

#include "core/rle.h"

#include <cstring>

namespace {

constexpr uint32_t kMaxRun = 32768;     // n + 1 for the largest n of a long run
constexpr uint32_t kShortRunMax = 3;    // runs up to this length need no run element
constexpr uint32_t kMarkerRunMaxN = 2;  // n of a short marker run: 0..2
constexpr uint32_t kOneByteNMax = 127;  // n below 128 takes one byte
constexpr uint8_t kLongFlag = 0x80;

uint8_t PickMarker(const uint8_t* src, uint32_t n) {
  uint32_t counts[256] = {};
  for (uint32_t i = 0; i < n; ++i) ++counts[src[i]];
  uint32_t best = 0;
  for (uint32_t v = 1; v < 256; ++v) {
    if (counts[v] < counts[best]) best = v;  // strictly smaller: the lowest value wins a tie
  }
  return static_cast<uint8_t>(best);
}

}  // namespace

uint32_t sys_RleEncode(const uint8_t* src, uint8_t* dst, uint32_t n) {
  if (n == 0) return 0;
  const uint8_t marker = PickMarker(src, n);
  uint32_t out = 0;
  dst[out++] = marker;

  uint32_t i = 0;
  while (i < n) {
    const uint8_t v = src[i];
    uint32_t len = 1;
    while (i + len < n && len < kMaxRun && src[i + len] == v) ++len;
    i += len;

    if (len == 1) {
      dst[out++] = v;
      if (v == marker) dst[out++] = 0;  // escaped: a marker run of one
    } else if (len > kShortRunMax) {
      const uint32_t count = len - 1;
      dst[out++] = marker;
      if (count <= kOneByteNMax) {
        dst[out++] = static_cast<uint8_t>(count);
      } else {
        dst[out++] = static_cast<uint8_t>(kLongFlag | (count >> 8));
        dst[out++] = static_cast<uint8_t>(count);
      }
      dst[out++] = v;
    } else if (v == marker) {
      dst[out++] = marker;
      dst[out++] = static_cast<uint8_t>(len - 1);
    } else {
      for (uint32_t k = 0; k < len; ++k) dst[out++] = v;
    }
  }
  return out;
}

uint32_t sys_RleDecode(const uint8_t* src, uint8_t* dst, uint32_t srcLen, uint32_t* count) {
  if (count == nullptr) return 0;
  const uint32_t capacity = *count;
  if (src == nullptr || srcLen == 0) {
    *count = 0;
    return 0;
  }
  const uint8_t marker = src[0];
  uint32_t pos = 1;
  uint32_t out = 0;

  // Each pass consumes one whole element or stops. Every length is checked
  // against srcLen before the byte is read: a block cut off inside an element
  // (damaged storage) ends before that element instead of reading beyond the
  // source.
  while (pos < srcLen) {
    const uint8_t b = src[pos];
    if (b != marker) {
      if (out >= capacity) break;
      dst[out++] = b;
      ++pos;
      continue;
    }
    uint32_t used = 2;  // marker and n
    if (pos + 1 >= srcLen) break;
    uint32_t n = src[pos + 1];
    uint8_t value = marker;
    if (n > kMarkerRunMaxN) {
      if (n & kLongFlag) {
        if (pos + 2 >= srcLen) break;
        n = ((n & ~static_cast<uint32_t>(kLongFlag)) << 8) | src[pos + 2];
        used = 3;
      }
      if (pos + used >= srcLen) break;
      value = src[pos + used];
      ++used;
    }
    if (n + 1 > capacity - out) break;  // the whole run or nothing
    std::memset(dst + out, value, n + 1);
    out += n + 1;
    pos += used;
  }
  *count = out;
  return pos;
}

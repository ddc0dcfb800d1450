// Bit fields and byte order.
//
// Every field operation comes down to sys_BitCopy between the caller's buffer
// and a small work buffer that holds the field right-aligned in whole bytes,
// so only the bytes a field covers are ever read or written.

#include "core/bitfield.h"

#include <cstring>

#include "core/fault_log.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kMaxFieldBytes = BITS_MAX_WIDTH / 8;

inline uint32_t FieldBytes(uint32_t width) { return (width + 7) / 8; }

// n (1..8) bits of src starting at bit offset bit, right-aligned. Reads the
// second byte only when the bits reach into it.
inline uint32_t ReadBits(const uint8_t* src, uint32_t bit, uint32_t n) {
  const uint32_t idx = bit >> 3;
  const uint32_t off = bit & 7;
  uint32_t w = static_cast<uint32_t>(src[idx]) << 8;
  if (off + n > 8) w |= src[idx + 1];
  return (w >> (16 - off - n)) & ((1u << n) - 1);
}

// Integer-form source value: the width decides the type src points at.
uint32_t ReadInteger(const void* src, uint32_t width) {
  if (width <= 8) {
    uint8_t v;
    std::memcpy(&v, src, sizeof v);
    return v;
  }
  if (width <= 16) {
    uint16_t v;
    std::memcpy(&v, src, sizeof v);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, src, sizeof v);
  return v;
}

}  // namespace

// ---- Word arrays ---------------------------------------------------------------------

void sys_BytesToWords(const uint8_t* src, uint16_t* dst, uint32_t len) {
  uint32_t i = 0;
  for (; i + 2 <= len; i += 2) {
    dst[i / 2] = static_cast<uint16_t>(src[i] << 8 | src[i + 1]);
  }
  if (i < len) dst[i / 2] = static_cast<uint16_t>(src[i] << 8);
}

void sys_WordsToBytes(const uint16_t* src, uint8_t* dst, uint32_t len) {
  for (uint32_t i = 0; i < len; ++i) {
    const uint16_t w = src[i / 2];
    dst[i] = static_cast<uint8_t>((i & 1) ? w : w >> 8);
  }
}

void sys_BytesToWords32(const uint8_t* src, uint32_t* dst, uint32_t len) {
  for (uint32_t i = 0; i < len; i += 4) {
    uint32_t w = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      w = (w << 8) | (i + k < len ? src[i + k] : 0u);
    }
    dst[i / 4] = w;
  }
}

void sys_Words32ToBytes(const uint32_t* src, uint8_t* dst, uint32_t len) {
  for (uint32_t i = 0; i < len; ++i) {
    dst[i] = static_cast<uint8_t>(src[i / 4] >> (24 - 8 * (i & 3)));
  }
}

// ---- Bit ranges -------------------------------------------------------------------------

void sys_BitCopy(const uint8_t* src, uint32_t srcBit, uint8_t* dst, uint32_t dstBit,
                 uint32_t nbits) {
  // One destination byte (or the part of it in range) per pass.
  while (nbits > 0) {
    const uint32_t dOff = dstBit & 7;
    const uint32_t take = nbits < 8 - dOff ? nbits : 8 - dOff;
    const uint32_t shift = 8 - dOff - take;
    const uint32_t mask = ((1u << take) - 1) << shift;
    uint8_t& d = dst[dstBit >> 3];
    d = static_cast<uint8_t>((d & ~mask) | (ReadBits(src, srcBit, take) << shift));
    srcBit += take;
    dstBit += take;
    nbits -= take;
  }
}

void sys_BitsPutU16(uint16_t value, uint8_t* dst, uint32_t dstBit, uint32_t nbits) {
  if (nbits < 1 || nbits > 16) return;
  const uint8_t be[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  sys_BitCopy(be, 16 - nbits, dst, dstBit, nbits);
}

// ---- Bit fields ----------------------------------------------------------------------------

void sys_BitsPut(uint32_t bitOffset, uint32_t width, int fromBytes, const void* src, uint8_t* buf) {
  if (width > BITS_MAX_WIDTH) {
    log_Error(BITS_LOG_WIDTH, HAL_CALLER(), width, bitOffset);
    return;
  }
  // A field of no bits writes nothing; no byte of buf is touched, not even
  // the one at bitOffset.
  if (width == 0) return;

  const uint32_t nb = FieldBytes(width);
  uint8_t work[kMaxFieldBytes] = {};  // the field right-aligned in nb bytes
  if (fromBytes != 0) {
    std::memcpy(work, src, nb);
  } else if (width <= BITS_MAX_INT_WIDTH) {
    const uint32_t v = ReadInteger(src, width);
    for (uint32_t k = 0; k < nb; ++k) {
      work[nb - 1 - k] = static_cast<uint8_t>(v >> (8 * k));
    }
  }
  // The bits above the field in work[0] are never copied: the copy starts
  // nb * 8 - width bits in.
  sys_BitCopy(work, nb * 8 - width, buf, bitOffset, width);
}

void sys_BitsGet(uint32_t bitOffset, uint32_t width, int toBytes, const uint8_t* buf, void* out,
                 uint32_t outSize) {
  if (width > BITS_MAX_WIDTH) {
    log_Error(BITS_LOG_WIDTH, HAL_CALLER(), width, bitOffset);
    return;
  }
  const uint32_t nb = FieldBytes(width);

  if (toBytes != 0) {
    if (outSize < nb) {
      log_Error(BITS_LOG_OUT_SIZE, HAL_CALLER(), outSize, width);
      return;
    }
    if (width == 0) return;
    uint8_t work[kMaxFieldBytes] = {};
    sys_BitCopy(buf, bitOffset, work, nb * 8 - width, width);
    std::memcpy(out, work, nb);
    return;
  }

  if (outSize != 1 && outSize != 2 && outSize != 4 && outSize != 8) {
    log_Error(BITS_LOG_OUT_SIZE, HAL_CALLER(), outSize, width);
    return;
  }
  uint32_t v = 0;  // width 0 and widths above 32 read as 0
  if (width > 0 && width <= BITS_MAX_INT_WIDTH) {
    uint8_t work[4] = {};
    sys_BitCopy(buf, bitOffset, work, 32 - width, width);
    v = static_cast<uint32_t>(work[0]) << 24 | static_cast<uint32_t>(work[1]) << 16 |
        static_cast<uint32_t>(work[2]) << 8 | work[3];
  }
  switch (outSize) {
    case 1: {
      const uint8_t o = static_cast<uint8_t>(v);
      std::memcpy(out, &o, sizeof o);
      break;
    }
    case 2: {
      const uint16_t o = static_cast<uint16_t>(v);
      std::memcpy(out, &o, sizeof o);
      break;
    }
    case 4:
      std::memcpy(out, &v, sizeof v);
      break;
    default: {
      const uint64_t o = v;
      std::memcpy(out, &o, sizeof o);
      break;
    }
  }
}

uint8_t sys_MaskLow(uint8_t x, uint32_t n) {
  if (n > 8) {
    log_Error(BITS_LOG_MASK_LOW, HAL_CALLER(), n, x);
    return 0;
  }
  return static_cast<uint8_t>(x & ((1u << n) - 1));
}

uint8_t sys_MaskHigh(uint8_t x, uint32_t n) {
  if (n > 8) {
    log_Error(BITS_LOG_MASK_HIGH, HAL_CALLER(), n, x);
    return 0;
  }
  return static_cast<uint8_t>(x & (0xFFu << (8 - n)));
}

// ---- Byte string shifts ---------------------------------------------------------------------

void sys_BufShiftLeft(uint8_t* buf, uint32_t nbytes, uint32_t nbits) {
  if (static_cast<uint64_t>(nbits) >= static_cast<uint64_t>(nbytes) * 8) {
    if (nbytes != 0) std::memset(buf, 0, nbytes);
    return;
  }
  const uint32_t bytes = nbits / 8;
  const uint32_t bits = nbits % 8;
  // Reads only at or after the byte written, so it runs in place front to back.
  for (uint32_t i = 0; i < nbytes; ++i) {
    const uint32_t j = i + bytes;
    const uint32_t hi = j < nbytes ? buf[j] : 0u;
    const uint32_t lo = j + 1 < nbytes ? buf[j + 1] : 0u;
    buf[i] = static_cast<uint8_t>((hi << bits) | (lo >> (8 - bits)));
  }
}

void sys_BufShiftRight(uint8_t* buf, uint32_t nbytes, uint32_t nbits) {
  if (static_cast<uint64_t>(nbits) >= static_cast<uint64_t>(nbytes) * 8) {
    if (nbytes != 0) std::memset(buf, 0, nbytes);
    return;
  }
  const uint32_t bytes = nbits / 8;
  const uint32_t bits = nbits % 8;
  // Reads only at or before the byte written, so it runs in place back to front.
  for (uint32_t i = nbytes; i-- > 0;) {
    const uint32_t lo = i >= bytes ? buf[i - bytes] : 0u;
    const uint32_t hi = i >= bytes + 1 ? buf[i - bytes - 1] : 0u;
    buf[i] = static_cast<uint8_t>((lo >> bits) | (hi << (8 - bits)));
  }
}

// Bit-packed EXI streams (see exi_bits.h).
#include "location/protocol/exi/exi_bits.h"

void exi_WriterInit(ExiBitWriter* w, uint8_t* buf, uint32_t limit) {
  w->buf = buf;
  w->limit = limit;
  w->bit = 0;
  w->error_bit = 0;
  w->failed = false;
}

static ExiResult WriteFail(ExiBitWriter* w, ExiResult why) {
  if (!w->failed) {
    w->failed = true;
    w->error_bit = w->bit;
  }
  return why;
}

ExiResult exi_WriteBits(ExiBitWriter* w, uint64_t value, uint32_t n) {
  if (n > 64 || (n < 64 && (value >> n) != 0)) return WriteFail(w, EXI_BAD_VALUE);
  if (static_cast<uint64_t>(w->bit) + n > static_cast<uint64_t>(w->limit) * 8u) return WriteFail(w, EXI_BUFFER_FULL);
  while (n > 0) {
    const uint32_t at = w->bit >> 3;
    const uint32_t used = w->bit & 7u;
    if (used == 0) w->buf[at] = 0;  // entering a new byte: its padding is zero
    const uint32_t room = 8u - used;
    const uint32_t take = n < room ? n : room;
    const uint32_t chunk = static_cast<uint32_t>(value >> (n - take)) & ((1u << take) - 1u);
    w->buf[at] = static_cast<uint8_t>(w->buf[at] | chunk << (room - take));
    w->bit += take;
    n -= take;
  }
  return EXI_OK;
}

uint32_t exi_WriterBytes(const ExiBitWriter* w) { return (w->bit + 7u) >> 3; }

void exi_ReaderInit(ExiBitReader* r, const uint8_t* data, uint32_t length) {
  r->data = data;
  r->length = length;
  r->bit = 0;
  r->error_bit = 0;
  r->failed = false;
}

uint32_t exi_ReaderBitsLeft(const ExiBitReader* r) { return r->length * 8u - r->bit; }

ExiResult exi_ReaderNeed(ExiBitReader* r, uint64_t bits) {
  if (bits <= exi_ReaderBitsLeft(r)) return EXI_OK;
  if (!r->failed) {
    r->failed = true;
    r->error_bit = r->bit;
  }
  return EXI_READ_PAST_END;
}

ExiResult exi_ReadBits(ExiBitReader* r, uint32_t n, uint64_t* value) {
  *value = 0;
  if (n > 64) return EXI_BAD_VALUE;
  if (const ExiResult need = exi_ReaderNeed(r, n); need != EXI_OK) return need;
  uint64_t v = 0;
  while (n > 0) {
    const uint32_t used = r->bit & 7u;
    const uint32_t room = 8u - used;
    const uint32_t take = n < room ? n : room;
    const uint32_t byte = r->data[r->bit >> 3];
    const uint32_t chunk = (byte >> (room - take)) & ((1u << take) - 1u);
    v = v << take | chunk;
    r->bit += take;
    n -= take;
  }
  *value = v;
  return EXI_OK;
}

uint32_t exi_BitsFor(uint64_t count) {
  uint32_t n = 0;
  while (n < 64 && (uint64_t{1} << n) < count) n++;
  return n;
}

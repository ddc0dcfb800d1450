// Checked big-endian fields of key management message bodies, as the
// command handlers read and write them: every transfer's count is compared
// with the width asked for, and a short one (or a missing stream) is
// recorded in the fault log with the caller's code and address and two zero
// words; the handler goes on with the next field. Bytes a read lacks count
// as 0. PERS task.
#pragma once

#include <cstdint>

#include "core/byte_stream.h"

// A field of 1..4 bytes, most significant first; true in *complete (when
// given) when every byte was there.
uint32_t kmm_FieldRead(ByteStream* stream, uint8_t width, uint32_t code, bool* complete = nullptr);
// False when it was cut (logged).
bool kmm_FieldWrite(ByteStream* stream, uint32_t value, uint8_t width, uint32_t code);
// n bytes as they are; false when it was cut (logged).
bool kmm_FieldWriteBytes(ByteStream* stream, const uint8_t* bytes, uint16_t n, uint32_t code);

// The byte width of the message number a message format's bits 4-5 give:
// none, 1, 2 or 4 bytes.
constexpr uint8_t kmm_MessageNumberBytes(uint8_t format) {
  constexpr uint8_t kWidth[4] = {0, 1, 2, 4};
  return kWidth[(format & 0x30) >> 4];
}

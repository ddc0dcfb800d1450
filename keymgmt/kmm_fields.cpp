#include "keymgmt/kmm_fields.h"

#include "core/fault_log.h"
#include "platform/hal/hal.h"

uint32_t kmm_FieldRead(ByteStream* stream, uint8_t width, uint32_t code, bool* complete) {
  uint8_t b[4] = {};
  const uint8_t n = width > 4 ? 4 : width;
  // Only bytes the stream holds are read: its chain may run on behind the body.
  const uint16_t held = stream != nullptr ? sys_StreamAvailable(stream) : 0;
  const uint8_t take = held < n ? static_cast<uint8_t>(held) : n;
  const bool whole = stream != nullptr && sys_StreamReadBytes(stream, b, take) == n;
  if (!whole) log_Error(code, HAL_CALLER(), 0, 0);
  if (complete != nullptr) *complete = whole;
  uint32_t v = 0;
  for (uint8_t i = 0; i < n; ++i) v = v << 8 | b[i];
  return v;
}

bool kmm_FieldWrite(ByteStream* stream, uint32_t value, uint8_t width, uint32_t code) {
  uint8_t b[4];
  const uint8_t n = width > 4 ? 4 : width;
  for (uint8_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
  const bool whole = stream != nullptr && sys_StreamWrite(stream, b, n) == n;
  if (!whole) log_Error(code, HAL_CALLER(), 0, 0);
  return whole;
}

bool kmm_FieldWriteBytes(ByteStream* stream, const uint8_t* bytes, uint16_t n, uint32_t code) {
  const bool whole = stream != nullptr && sys_StreamWrite(stream, bytes, n) == n;
  if (!whole) log_Error(code, HAL_CALLER(), 0, 0);
  return whole;
}

// The keyset changeover command (message 5) and its response (message 6).
//
// Command: u8 n, then per instance u8 superseded keyset S, u8 activated
// keyset A. Response: n, then per instance the pair as carried out. Per
// instance, the first rule that matches:
//   S active, A inactive, same group -> A active (S inactive), result 0, echo (S, A)
//   A active, same group             -> nothing changes, 0, echo (0, A)
//   S or A absent                    -> 2
//   otherwise                        -> 1
// A refused instance echoes (S, 0) when S is active, else (0, 0). While
// codeplug field 0x1DF07 is not 0 a changeover empties every key record of
// S. Example, default keysets: 01 01 02 -> 01 01 02, 0x02 active.
// The command ends with status 0 and the first non-zero result; changes are
// made with or without a response. PERS task.
#pragma once

#include <cstdint>

#include "core/byte_stream.h"

constexpr uint32_t KMM_FIELD_CLEAR_SUPERSEDED = 0x1DF07;

enum : uint32_t {
  KMM_LOG_CHANGEOVER_FIELD = 14126,  // a short read or write of a changeover field, or no received stream
};

void kmm_RespondChangeover();
// One instance read from rx, carried out and echoed into tx (when given); its result.
uint8_t kmm_ChangeoverApply(ByteStream* rx, ByteStream* tx);

// The capabilities command (message 1, answered with 2) and the change-RSI
// command (message 3, answered with 4).
//
// Capabilities response: 03 81 84 85 (algorithms), 02 06 0B, N, then the N
// message ids ascending: 1..9, 0C 0D 0E 13 16 17 1D 1E 20 21 22, 23 24 while
// profile flag A is set, 25 26 while flag B is set, 27. N is 0x15, 0x17 or
// 0x19.
//
// Change RSI, command: u8 N, then per entry u24 old RSI, u24 new RSI and the
// message number for the new RSI in W bytes (W from the header's MN bits; on
// the key-fill link with bits 0, from the body length: 7, 8 or 10 bytes per
// entry give W 1, 2 or 4, else 0). Response: N, then per entry old, new and
// a result: 0 applied, 1 refused (both 0, classes differ, the facility's
// class, deleting the individual RSI, a store that refused the write, an
// entry the body ends inside), 2 old is not the radio's own RSI of its
// class, 5 an RSI of that class is already held (the radio holds one RSI
// per class). The command ends with status 0 and the first non-zero result.
// PERS task (a change of the individual RSI waits for the codeplug write).
#pragma once

#include <cstdint>

enum : uint32_t {
  KMM_LOG_CAPABILITIES_FIELD = 14124,  // a short write of the capabilities response, or no stream
  KMM_LOG_CHANGE_RSI_FIELD = 14125,    // a short read or write of a change-RSI field, or no stream
};

void kmm_RespondCapabilities();
void kmm_RespondChangeRsi();

// Zeroize (message 33, answered with 34 without a body) and the status
// report (message 39) the radio originates when its IP transport reports a
// receive status.
//
// Message 39 body:
//   OFFSET  SIZE  FIELD
//     0     1     key-encryption-key flags: 0x40 no key-encryption key held, else 0
//     1     1     0
//     2     1     value b (the algorithm id)
//     3     2     value a (the key id), big-endian
//     5     1     value c (the receive status)
// e.g. no key-encryption key, a refused datagram header (a 0, b 0, c 1):
//   40 00 00 00 00 01
//
// Zeroize erases the key table, the unit key table and the codeplug key
// record in RAM (the codeplug itself is not changed, so its key returns at the
// next start), sets the group RSI to 0 (its message number stays) and saves;
// 34 is answered once that save is durable and no superseded copy is left in
// flash. When its item ends (the response already sent) the four temporary
// key records are emptied too: no key the radio held survives. A store that
// refuses the save (not loaded) gets status 1 and a log line instead.
//
// PERS task, inside the engine's items.
#pragma once

#include <cstdint>

struct ByteStream;

constexpr uint8_t KMM_KEK_NONE = 0x40;

enum : uint32_t {
  KMM_LOG_STATUS_WRITE = 14240,  // a byte of message 39 or of the flags not written, or no stream
  KMM_LOG_ZEROIZE_UNSAVED = 14241,  // the store refused the zeroize's save
};

void kmm_HandleZeroize();
// Looks up a key-encryption key; the flags byte becomes 0x40 when none is held.
void kmm_FindSendKek();
// Writes the flags byte to *out; *bit7 its bit 7.
void kmm_WriteKekFlags(ByteStream** out, uint8_t* bit7);
void kmm_BuildStatusReport(uint16_t a, uint8_t b, uint8_t c);
// The engine's end of an item: after a zeroize the temporary records are emptied.
void kmm_ZeroizeItemEnded();

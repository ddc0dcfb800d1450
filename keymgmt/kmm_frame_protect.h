// Frame protection of key management messages (the MAC trailer) and the key
// rules of received and sent messages.
//
// Trailer at the end of a frame, by the format byte's MAC type (bits 0x0C):
//   0x00  nothing
//   0x04  MAC (4 bytes)                      parsed; every run ends with 1
//   0x08  MAC (MAC-length bytes, 8 sent), u8 MAC length, u8 algorithm id,
//         u16 key id, u8 MAC format (0x40: the MAC key is derived from the
//         key material; bits 0x1F must be 0)
//   0x0C  u8 algorithm id, u16 key id, MAC (4 bytes)
// The frame's length field counts the MAC and the trailer; the MAC covers
// every byte of the frame but the MAC bytes themselves.
// Example, an answer under the DES-OFB key 0x0001 (algorithm 0x81):
//   ... body 81 00 01 M1 M2 M3 M4
// and under the AES-256 key 0x0002 (algorithm 0x84, derived MAC key):
//   ... body M1 .. M8 08 84 00 02 40
//
// The MAC is computed by the CP task's MAC machine over a copy of the covered
// bytes, with the held key (a copy of the key in temporary record 5002) or,
// for a derived MAC key, with temporary record 5003: the block cipher machine
// derives (operation CRYPTO_DERIVE) over 40 bytes in place,
//   OFFSET SIZE FIELD
//   0      6    0
//   6      2    covered: the bytes the MAC covers (the frame less its MAC)
//   8      32   the key material (zero-padded)
// that is the AES-256 key wrap (RFC 3394) of the key under itself with the
// initial value of the first 8 bytes; the bytes behind the first 8 of the
// answer are the MAC key. Example: covered 0x001F, key K gives the block
// 00 00 00 00 00 00 00 1F K and the MAC key W[8..39], W = wrap(K, A, K).
// The MAC machine then computes CBC with a zero IV over the covered bytes
// (zero-padded): AES-256 for 0x84 (the first 8 bytes are the MAC), DES for
// 0x81 (the first 4).
// Machine answers only post to the PERS task; an answer whose stream is not
// the pending one (an earlier run, reset since) is freed and ignored.
//
// Results of a run: 0 valid or protected; 1 the crypto service failed, the
// MAC type is not supported or the trailer does not fit the stream; 2 no
// key; 4 the MAC differs or the frame is shorter than the covered bytes.
//
// PERS task only; the machines' call-backs run on the CP task and post.
#pragma once

#include <cstdint>

constexpr uint16_t KMM_DERIVE_BYTES = 40;
constexpr uint16_t KMM_DERIVE_SKIP = 8;
constexpr uint8_t KMM_ALGORITHM_DES_OFB = 0x81;
constexpr uint8_t KMM_ALGORITHM_AES_256 = 0x84;
constexpr uint16_t KMM_STORAGE_MAC_KEY = 5002;
constexpr uint16_t KMM_STORAGE_DERIVED_KEY = 5003;

enum : uint32_t {
  KMM_LOG_FRAME_MODE = 14180,       // an operation in a mode it does not apply to (mode, 0)
  KMM_LOG_FRAME_STREAM = 14181,     // a missing stream, a short read, write or removal (line's step, 0)
  KMM_LOG_FRAME_ALGORITHM = 14182,  // a key of an algorithm the layer has no MAC for (algorithm, 0)
  KMM_LOG_FRAME_SHORT_MAC = 14183,  // a MAC answer shorter than the MAC (length, MAC length)
  KMM_LOG_FRAME_PENDING = 14184,    // a derivation started while one was pending (0, 0)
  KMM_LOG_FRAME_NO_ROOM = 14185,    // a trailer that does not fit the output stream (bytes, 0)
};
enum : uint32_t {
  KMM_FATAL_FRAME_NO_KEY = 0x6B6D0F01,   // a MAC key derivation without a held key (mode, 0)
  KMM_FATAL_FRAME_DERIVED = 0x6B6D0F02,  // the derived key could not be read or stored (step, 0)
};

// The MAC type (0x00, 0x08 or 0x0C) of a message the radio builds; makes the
// output stream the layer's subject (called by the header writer).
uint8_t kmm_FrameProtectSetup(uint8_t message_id);
// Reads and removes the received message's trailer; false refuses the message.
bool kmm_FrameParseTrailer();
using KmmFrameCompletion = void (*)(uint8_t result);
// Runs the prepared protection or verification; completion is called once
// with the run's result.
void kmm_FrameRun(KmmFrameCompletion completion);
// Forgets the completion and returns the layer to idle (pending machine
// answers become stale).
void kmm_FrameReset();
// The key rule of a received message (key: the handle it came with, 0 none).
bool kmm_AcceptReceiveKey(uint8_t message_id, uint32_t key);
// The key an outgoing message is sent with (*key 0: none); false: no usable key.
bool kmm_SelectSendKey(uint8_t message_id, uint32_t* key);

// The machines' answers, on the PERS task (posted by their call-backs).
struct CryptoMacResult;
struct CryptoStreamResult;
void kmm_FrameMacResult(const CryptoMacResult* result);
void kmm_FrameDeriveResult(const CryptoStreamResult* result);

// Test support: the layer idle, holding no key, with no reply key.
void kmm_FrameTestReset();
uint32_t kmm_FrameTestMode();
// The result of the last verification run since the reset (0xFF none).
uint8_t kmm_FrameTestLastVerify();

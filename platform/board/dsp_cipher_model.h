// The simulated DSP's cipher engine: key slots with the P25 key-stream, MAC,
// key-wrap and block commands, the validation commands (TDES, AES, the ANSI
// X9.31 generator, SHA-1 and HMAC-SHA-1) and random data, all computed with
// the host's libcrypto.
//
// Key slots 2..5: command 108 (82-byte block: u16 slot, u16 algorithm, u16
// operation, u16 key id, 8 bytes MI, key bytes one per word, u16 key length)
// stores the key with its algorithm, operation word, key id and MI, resets
// the slot's position and MAC, and answers 32 {u16 slot, u16 status} (a
// non-zero status stores nothing); 109 {slot} resets position and MAC. Each
// command moves the slot's position by the bytes it used. The operation word
// is read in slot 4 only (the block machine; the other machines send 0):
// 0 derives the key management MAC key, 1 deciphers a key item.
//
// Algorithms (the key's length must be the algorithm's, else the command
// answers DSP_CIPHER_STATUS_KEY and no data):
//   0x84 AES-256 (32 key bytes), 0x81 DES (8 key bytes; run as TDES with
//   K1 K1 K1, which is single DES), 0x85 AES-128 (16, key unwrap only).
// Key stream (112, and 110 / 111 for a key they do not wrap or block): the
// P25 block encryption protocol's output feedback mode. IV: for DES the MI;
// for AES the MI followed by 64 bits of the LFSR
//   x^64 + x^62 + x^46 + x^38 + x^27 + x^15 + 1
// loaded with the MI (its first bit s0 = the MI's high bit, s0..s63) and
// stepped 64 times, s(k+64) = s(k) ^ s(k+2) ^ s(k+18) ^ s(k+26) ^ s(k+37) ^
// s(k+49) (the term x^e taps the bit e steps back). Worked by hand:
//   MI 00 00 00 00 00 00 00 00 -> IV MI 00 00 00 00 00 00 00 00
//   MI 80 00 00 00 00 00 00 00 -> IV MI 80 01 00 12 02 06 02 4a
//      (s64 = s0 = 1; s79 = s64 by the tap 49 back; s91 = s64 + s79 ...)
//   MI 00 00 00 00 00 00 00 01 -> IV MI 00 02 00 24 04 0c 04 95
//   MI 01 02 03 04 05 06 07 08 -> IV MI b7 df 8d b9 cf 61 93 98
//   MI ff ff ff ff ff ff ff ff -> IV MI 00 01 ff e3 fc 04 03 8c
// The OFB output's first block (O1 = E(IV)) is discarded, as the protocol
// does for voice and data: a slot's stream byte 0 is O2's first byte. The
// stream is the same for encipherment and decipherment.
//   110 / 111 {u16 n, 40 bytes} -> 33 / 34 {status, n, 40 bytes} (slots 3 / 4)
//   110 with a 16-byte key of algorithm 0x84 in slot 3 (the unit
//   authentication keys) enciphers each 16-byte block with AES-128 (ECB)
//   instead; n not a multiple of 16 answers DSP_CIPHER_STATUS_LENGTH.
//   111, operation 1 (decipher): 0x84 with 32 key bytes or 0x85 with 16
//   unwraps the n bytes (RFC 3394, AES-256 or AES-128) and answers the 8-byte
//   integrity value followed by the key (not checked here: the firmware
//   checks it); 0x81 with 8 bytes deciphers DES in OFB mode with the slot's
//   8 MI bytes as IV and nothing discarded (the key fill's wrap). An unwrap
//   of n below 24 or not a multiple of 8 answers DSP_CIPHER_STATUS_LENGTH.
//   111, operation 0 (derive): a 0x84 key wraps the n = 40 bytes' last 32
//   under the slot's key (RFC 3394, AES-256) with their first 8 as the
//   initial value A and answers the 40 wrapped bytes. The firmware sends
//   A = 00 00 00 00 00 00 ‖ u16 covered (the bytes its MAC covers) and the
//   key itself, so bytes 8..39 of the answer are the MAC key. Another n
//   answers DSP_CIPHER_STATUS_LENGTH, another operation
//   DSP_CIPHER_STATUS_OPERATION.
//   112 {u16 2, u16 n}          -> 35 {status, n, 0, n stream bytes}       (slot 2)
//   113 {u16 n, up to 32 bytes} -> 36 {status, length, the MAC so far}     (slot 5)
//   113's MAC is CBC with a zero IV over every byte sent since the key load,
//   zero-padded to whole blocks (the padding only in the answer's value: the
//   next 113 goes on from the bytes themselves): length 16 for 0x84 (SP
//   800-38A's CBC-AES256; the key management MAC takes the first 8), 8 for
//   0x81 (the DES MAC of FIPS 113; the key management MAC takes the first 4).
// Validation (the real algorithms, with the host's libcrypto):
//   115 {kind, direction, mode, monte, rng, u16 key count, key bytes one per
//       word, u16 data length} -> 37 {status}: keeps the key and parameters.
//   117 {16 bytes} replies {status, 0}: the IV (its first 8 bytes for TDES).
//   116 {u16 index, u16 n, 16 bytes} replies {status, 0}; after the last block
//       (by 115's data length) the whole data is processed -> 38 {status,
//       result blocks of 16}; 118 {index} replies {status, bytes, 16 bytes}.
//   119 {u16 nv, V one per word, u16 nd, DT one per word} -> 39 {status, 8, R}.
//   120 {fail code} -> 40 {status}: code 0 runs the engine's own known-answer
//       tests (0 when they pass); any other code fails with the code.
//   128 {20, type, pending} and 129 {type, pending, klen, tlen, u16 key
//       count, key bytes one per word} -> 41 {status, 0}; each 121 {u16 n,
//       u16 part length, u16 index, u16 blocks, 16 bytes} -> 42 {0, 0,
//       status} until the part's last block, then {1, part length, status}
//       while message bytes are still to come, else {2, digest length,
//       status, 20 bytes}.
// The model's codes (the DSP's own choice):
//   kind 0 TDES (key bytes 8: K1 K1 K1, 16: K1 K2 K1, 24: K1 K2 K3), 1 AES
//   (16, 24 or 32 key bytes); direction 0 encipher, 1 decipher; mode 0 ECB,
//   1 CBC, 2 OFB (ECB and CBC need whole blocks); monte-carlo non-zero: 1000
//   passes, each over the previous pass's output with the same IV.
//   Generator (rng 1): ANSI X9.31 A.2.4 over TDES with 115's key: I = E(DT),
//   R = E(I ^ V), V' = E(R ^ I); monte-carlo non-zero: 10000 rounds, DT
//   counting up by one and V carried, R of the last (V and DT: 8 bytes, zero
//   padded).
//   Hash: type 0 and 1 SHA-1, 2 HMAC-SHA-1 with 129's key (klen not used;
//   tlen 1..20 bytes of the MAC, else all 20). A message may come in parts:
//   `pending` is the byte count still to come including this part; a 128 or
//   129 whose pending is what the current message still awaits continues it,
//   any other starts a new one. With a pending count the message is cut to
//   that many bytes.
// Random data: 144 {u16 n, selector} -> 102 {status, selector, 0, n octets of
// the model's counter} (n at most 64).
//
// Knobs: a status for each answer (by message id, or by opcode for the
// replies of 116-118) and silence per message id. board_DspPowerUp resets
// slots and knobs. The key bytes of 108, 115 and 129 and the last 32 bytes
// of a 111 block (a derivation's key) appear as zeros in the DSP model's
// command log and host-frame record (board_DspCipherRedact).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/board/dsp_model.h"

constexpr uint16_t DSP_CIPHER_STATUS_LENGTH = 0x0E;  // AES data not in whole blocks
constexpr uint16_t DSP_CIPHER_STATUS_ENGINE = 0x0F;  // the host's cipher library failed
constexpr uint16_t DSP_CIPHER_STATUS_KEY = 0x10;     // a key length the cipher does not take
constexpr uint16_t DSP_CIPHER_STATUS_SELFTEST = 0x11;  // a known-answer test failed
constexpr uint16_t DSP_CIPHER_STATUS_OPERATION = 0x12;  // a block operation word other than 0 and 1

struct DspCipherAnswer {
  uint16_t id;
  std::vector<uint8_t> payload;
};

void board_DspCipherReset();
// Handles one command: fills (*outputs)[i] for the output items it answers
// (left empty: the model's default) and returns the messages to send.
std::vector<DspCipherAnswer> board_DspCipherCommand(uint16_t opcode, const std::vector<DspLoggedItem>& items,
                                                    std::vector<std::vector<uint8_t>>* outputs);
// The message offsets of key bytes in a command of opcode, [first, end); an
// empty range for other opcodes.
void board_DspCipherKeyRange(uint16_t opcode, uint32_t* first, uint32_t* end);
void board_DspCipherRedact(DspLoggedCommand* command);

// The key-stream pieces 112 runs, for the known-answer tests:
// the AES IV of an MI (the LFSR above);
void board_DspExpandMi(const uint8_t (&mi)[8], uint8_t (&iv)[16]);
// n bytes of the output feedback stream of the algorithm's cipher from the
// IV (8 bytes DES, 16 AES), starting at byte `from` of O1 (no block
// discarded). 0 or DSP_CIPHER_STATUS_KEY / _ENGINE.
uint16_t board_DspOfbStream(uint16_t algorithm, const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv,
                            uint32_t from, uint32_t n, std::vector<uint8_t>* out);
// RFC 3394 key wrap (AES-128 or AES-256 by the kek's length) with the
// initial value a: the 8 + plain bytes.
uint16_t board_DspKeyWrap(const std::vector<uint8_t>& kek, const uint8_t (&a)[8], const std::vector<uint8_t>& plain,
                          std::vector<uint8_t>* out);
// Test only: the IV of the slot's key stream given directly (below the LFSR
// step) until its next key load.
void board_DspSlotIv(uint16_t slot, const std::vector<uint8_t>& iv);
// Test only: true when the last command 108 of the id in expected's first
// word carried exactly the 82 bytes of expected (false when none came). The
// model's logs show key bytes as zeros; this compares them without ever
// showing them.
bool board_DspKeyLoadEquals(const std::vector<uint8_t>& expected);
void board_DspCipherStatus(uint16_t id, uint16_t status);

// The validation algorithms the commands run (the conformance test checks
// them against published vectors). Each returns 0 or a DSP_CIPHER_STATUS.
struct DspCipherSetup {
  uint16_t kind;
  uint16_t direction;
  uint16_t mode;
  uint16_t monte_carlo;
};
uint16_t board_DspCipherRun(const DspCipherSetup& setup, const std::vector<uint8_t>& key,
                            const std::vector<uint8_t>& iv, const std::vector<uint8_t>& data,
                            std::vector<uint8_t>* out);
// RFC 3394 key unwrap (AES-128 or AES-256 by the key's length): the integrity
// value A followed by the key, unchecked.
uint16_t board_DspKeyUnwrap(const std::vector<uint8_t>& kek, const std::vector<uint8_t>& wrapped,
                            std::vector<uint8_t>* out);
// ANSI X9.31 over TDES: R (8 bytes).
uint16_t board_DspX931(const std::vector<uint8_t>& key, const uint8_t (&v)[8], const uint8_t (&dt)[8], bool monte,
                       std::vector<uint8_t>* out);
std::vector<uint8_t> board_DspSha1(const std::vector<uint8_t>& message);
// HMAC-SHA-1 cut to tlen bytes (tlen 0 or above 20: all 20).
std::vector<uint8_t> board_DspHmacSha1(const std::vector<uint8_t>& key, const std::vector<uint8_t>& message,
                                       uint16_t tlen);
void board_DspCipherSilent(uint16_t id, bool on);
// Random data knobs: the octets the next 144 answers with (its first n; the
// counter fills the rest, and the answers after it are the counter's again);
// hold on: 144's answers wait until board_DspRandomRelease sends them (an
// answer made late); silence of 102 drops them (never). Power-up clears both.
void board_DspRandomNext(const std::vector<uint8_t>& octets);
void board_DspRandomHold(bool on);
// Sends the held answers now, oldest first; returns how many.
size_t board_DspRandomRelease();

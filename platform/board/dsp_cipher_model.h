// The simulated DSP's cipher engine: key slots with block and key-stream
// commands (a stand-in key stream, not a cipher), the validation commands
// (real TDES, AES, the ANSI X9.31 generator, SHA-1 and HMAC-SHA-1) and
// random data.
//
// Key slots 2..5: command 108 (82-byte block: u16 slot, u16 algorithm, u16 0,
// u16 key id, 8 bytes, key bytes one per word, u16 key length) stores the key
// with its algorithm, key id and the 8 bytes and resets the slot's position
// and fold, and answers 32 {u16 slot, u16 status} (a non-zero status stores
// nothing); 109 {slot} resets them too. A slot's key stream is
// board_DspKeyStream (one fixed function of the key bytes, the 8 bytes and the
// position); each command moves the position by the bytes it used.
//   110 / 111 {u16 n, 40 bytes} -> 33 / 34 {status, n, the n bytes XOR the stream} (slots 3 / 4)
//   110 with a 16-byte key of algorithm 0x84 in slot 3 enciphers each 16-byte
//   block with AES-128 (ECB) instead; n not a multiple of 16 answers 33 with
//   status DSP_CIPHER_STATUS_LENGTH, n 0 and no data.
//   111 with a key-encryption key in slot 4 deciphers instead: 0x84 with 32
//   key bytes or 0x85 with 16 unwraps the n bytes (RFC 3394 with AES-256 or
//   AES-128) and answers the 8-byte integrity value followed by the key (not
//   checked here: the firmware checks it); 0x81 with 8 bytes deciphers DES in
//   OFB mode, the IV being the 8 bytes of the slot's key load (zero for the
//   block machine). An unwrap of n below 24 or not a multiple of 8 answers
//   DSP_CIPHER_STATUS_LENGTH, n 0 and no data.
//   112 {u16 2, u16 n}          -> 35 {status, n, 0, n stream bytes}          (slot 2)
//   113 {u16 n, 32 bytes}       -> 36 {status, 32, the fold of stream and data so far} (slot 5)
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
// slots and knobs. The key bytes of 108, 115 and 129 appear as zeros in the
// DSP model's command log and host-frame record (board_DspCipherRedact).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/board/dsp_model.h"

constexpr uint16_t DSP_CIPHER_STATUS_LENGTH = 0x0E;  // AES data not in whole blocks
constexpr uint16_t DSP_CIPHER_STATUS_ENGINE = 0x0F;  // the host's cipher library failed
constexpr uint16_t DSP_CIPHER_STATUS_KEY = 0x10;     // a key length the cipher does not take
constexpr uint16_t DSP_CIPHER_STATUS_SELFTEST = 0x11;  // a known-answer test failed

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

std::vector<uint8_t> board_DspKeyStream(const std::vector<uint8_t>& key, const uint8_t (&mi)[8], uint32_t position,
                                        uint32_t n);
// Reference computations of the slot commands for a key loaded without the 8
// extra bytes (the MAC and block machines load none), for peers that must
// agree with the radio: the 32-byte fold of 113 over data sent in blocks of
// 32, and 111's one block as slot 4 turns it for a key of the algorithm
// (an AES key unwrapped, answer A then R; a DES key in OFB with a zero IV;
// any other key XORs the key stream from position 0). The MAC is not a real
// one: it agrees with the model only.
std::vector<uint8_t> board_DspMacReference(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data);
std::vector<uint8_t> board_DspBlockReference(uint8_t algorithm, const std::vector<uint8_t>& key,
                                             const std::vector<uint8_t>& data);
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

// The simulated DSP's cipher engine (a stand-in, not a cipher): key slots,
// block and key-stream commands, the validation commands and random data.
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
//   112 {u16 2, u16 n}          -> 35 {status, n, 0, n stream bytes}          (slot 2)
//   113 {u16 n, 32 bytes}       -> 36 {status, 32, the fold of stream and data so far} (slot 5)
// Validation: 120 -> 40 {status}; 115 -> 37; 117 and 116 answer in their
// replies {status, 0}; after the last 116 block (by 115's data length) -> 38
// {0, blocks}; 118 {index} replies {status, bytes, 16 bytes} of that block;
// 119 -> 39 {0, 16, 16 bytes}; 128, 129 -> 41 {status, 0}; each 121 -> 42
// {0, 0, status} until the last block, then {2, 16, status, 16 bytes}.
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
// Test only: true when the last command 108 of the id in expected's first
// word carried exactly the 82 bytes of expected (false when none came). The
// model's logs show key bytes as zeros; this compares them without ever
// showing them.
bool board_DspKeyLoadEquals(const std::vector<uint8_t>& expected);
void board_DspCipherStatus(uint16_t id, uint16_t status);
void board_DspCipherSilent(uint16_t id, bool on);

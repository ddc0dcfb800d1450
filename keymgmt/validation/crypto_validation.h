// The crypto validation console: test-mode commands 740 (one request line,
// "KEYWORD = value") and 741 (answers "0"), on the CP task.
//
// Request lines set fields of one static pending request (CryptoRequest) and a
// 32-byte key buffer, or start an operation on the CP task's validation module
// (cipher or RNG run, hash, self-test). While an operation runs every line is
// refused with status 4; its done handler prints the result as hex pairs and
// sends the final reply (command id 225) that ends the output with the prompt.
// There is no time-out: a module that never answers leaves the console busy.
//
// Statuses: 0 done, 3 refused line or value ("{C02}"), 4 busy or not allowed in
// the current test ("{C03}").
//
// Secrets: the key buffer keeps its bytes between commands; every stream that
// carried key bytes is zeroed before it is released; no key byte reaches a log
// word. Results are printed, inputs never echoed.
//
// Ownership: every stream of the pending request belongs to this module; the
// module it calls only reads them. A result stream handed to a done handler is
// released by it.
//
// Fatal stops: a failed hash or self-test (0, 0) — the validation interface's
// error state; no malformed line reaches it.
#pragma once

#include <cstdint>

#include "cp/network/crypto_validation.h"

struct ByteStream;
struct ConsoleCommand;
struct ConsoleReply;

constexpr uint32_t CRYPTO_CONSOLE_ID = 225;      // command 740
constexpr uint32_t CRYPTO_CONSOLE_ZERO_ID = 226;  // command 741
constexpr uint32_t CRYPTO_KEY_BUFFER_BYTES = 32;
constexpr uint32_t CRYPTO_PRINT_BYTES_MAX = 170;  // result bytes per printed text (340 hex characters)
constexpr uint32_t CRYPTO_SEEDS_PER_PART = 10;

enum CryptoConsoleLogCode : uint32_t {
  CRYPTO_LOG_EMPTY_KEYWORD = 7440,  // a request line starting with a blank (0, 0)
};

void cctm_Cmd740(ConsoleCommand* command, ConsoleReply* reply);
void cctm_Cmd741(ConsoleCommand* command, ConsoleReply* reply);

// The keyword dispatch of one request line (the text holds " = ").
void crypto_validation_command(const char* text, ConsoleReply* reply);

// The keyword row (1..24) of a request line: the text before its first blank,
// rows 1-19 compared with case, 20-24 without; 0 for none. The row's keyword.
uint32_t crypto_KeywordRow(const char* text);
const char* crypto_KeywordName(uint32_t row);

// The hex value after the first " = ": a new zero-filled stream of bytes + 1
// capacity holding the bytes and *length = bytes; null and 0 when refused (no
// " = ", an odd count, a non-hex character).
ByteStream* crypto_ParseHex(const char* text, uint16_t* length);
// The decimal value after the first " = " modulo 65536 as signed 16 bits; -1
// when there is no value or a non-digit.
int16_t crypto_ParseDecimal(const char* text);
// Copies the stream's first 8 bytes into slot 0..2 of the key buffer.
void crypto_KeySlotLoad(uint32_t slot, ByteStream* stream);
// Prints the first count bytes as "%02x" pairs, command id 225, in texts of at
// most 170 bytes each.
void crypto_PrintHex(ByteStream* stream, uint16_t count);
// Fills reply with up to 10 random values "%016llX\r"; arms itself for the rest.
void crypto_PrintSeeds(ConsoleReply* reply, uint32_t count);

void crypto_CipherDone(CryptoResult* result);
void crypto_RngDone(CryptoResult* result);
void crypto_HashDone(CryptoResult* result);
void crypto_SelfTestDone(CryptoResult* result);

// Test views. The reset gives the state of a restart: initial values, the
// key buffer zeroed; the streams went with the previous run's heap.
const CryptoRequest* crypto_PendingRequest();
const uint8_t* crypto_KeyBuffer();
bool crypto_Busy();
void crypto_ValidationReset();

// The crypto algorithm validation module: runs the validation requests of the
// key management console (cipher and RNG runs, hashes, self-tests) on the
// DSP's cipher engine, one request at a time, on the CP task.
//
// State: 0 idle, 1 cipher run (waiting for 37), 2 RNG run (waiting for 37),
// 3 hash run (waiting for 41), 4 continuing (blocks sent, waiting for 38 or
// 42), 5 waiting for the RNG result (39), 6 reading result blocks (118).
// A request while busy (1..4, 6) is answered with status 3; in state 5 it is
// ignored. Every ending sets state 0 and calls the request's done handler.
//
// Ownership: the request's streams stay the requester's (the module reads
// them and never releases them); a result stream handed to the done handler
// is new and belongs to the handler. Key bytes never reach a log word.
#pragma once

#include <cstdint>

struct ByteStream;

// The outcome of an operation.
struct CryptoResult {
  ByteStream* resultStream;  // null when there are no result bytes
  uint16_t resultStatus;     // 0 success, else the engine's failure code
  uint16_t resultLength;
};
using CryptoDoneFn = void (*)(CryptoResult* result);

// The parameter record of a validation request, fields in this order.
struct CryptoRequest {
  ByteStream* keyStream;
  ByteStream* dataStream;
  ByteStream* ivStream;
  uint16_t dataLength;
  uint16_t keyLength;
  uint16_t cipherKind;
  uint16_t cipherDirection;
  uint16_t cipherMode;
  uint16_t monteCarlo;
  uint16_t failCode;
  uint16_t rngTest;
  ByteStream* vStream;
  uint16_t vLength;
  ByteStream* dtStream;
  uint16_t dtLength;
  ByteStream* messageStream;
  uint16_t messageLength;
  uint16_t hashTest;
  uint16_t messagePending;
  uint16_t klen;
  uint16_t tlen;
  CryptoDoneFn doneHandler;
};

enum : uint16_t {
  CRYPTO_VALIDATE_BUSY = 3,
  CRYPTO_VALIDATE_TOO_LONG = 20,  // a result stream above 65,535 bytes
};

enum CryptoValidateLogCode : uint32_t {
  CRYPTO_LOG_VALIDATE_CLAMPED = 5877,  // a DSP length field above its record (event, value)
};

void cp_CryptoValidateSelect(const CryptoRequest* request);  // self-test, selector failCode
void cp_CryptoValidateRun(const CryptoRequest* request);     // cipher or RNG run
void cp_CryptoValidateRun2(const CryptoRequest* request);    // hash run
void cp_CryptoValidateReply(CryptoDoneFn done, uint16_t status);

// DSP events 37-42 (from cp_CryptoDspEvent).
void cp_CryptoValidateDspEvent(uint32_t id, const uint8_t* record);

uint32_t cp_CryptoValidateState();
void cp_CryptoValidateReset();

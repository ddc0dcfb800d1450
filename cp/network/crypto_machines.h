// The DSP crypto operation machines: four small machines on the CP task, each
// running one cipher operation over a ByteStream one block at a time on the
// DSP's cipher engine. Each loads a key into its own DSP key slot (through
// pers_RegisterDspHandlerA), feeds the data with its block command, takes the
// DSP's answer as a DSP event (33-36, alternate CP state) and reports to the
// requester's completion function, on the CP task.
//
//   machine  post function             key from               slot  block  command  answer
//   A        cp_CryptoMacPost          key reference (0x84)   5     32     113      36 (the last gives the result)
//   B        cp_CryptoRecordKeyPost    the request's record   3     40     110      33 (written back in place)
//   C        cp_CryptoBlockPost        key reference (0x84)   4     40     111      34 (one block, in place;
//                                                                                   the operation word in the key load)
//   D        cp_RecordPost             key reference + MI     2     <=40   112      35 (key stream XORed in place)
//
// Each machine serves one request at a time: a request while it is not ready
// is answered at once with status 18 and does not disturb the running one.
// Statuses: 0 done (also: the key reference has no key material), 18 busy,
// 20 the stream ran short or an answer did not fit, any other a DSP status.
// Every finish sends DSP command 109 with the machine's slot.
//
// Ownership: the request's stream stays the requester's; the machines read and
// write it in place between the request and the completion. Key bytes never
// reach a log word.
//
// Post functions may be called from any task: they copy the request into a
// deferred call to the CP task, where the machine takes it as event 0.
#pragma once

#include <cstdint>

struct ByteStream;

// Completion of machine A: {stream, status, length, up to 32 result bytes}.
struct CryptoMacResult {
  ByteStream* stream;
  uint16_t status;
  uint16_t length;
  uint8_t result[32];
};
using CryptoMacDoneFn = void (*)(const CryptoMacResult* result);

// Completion of machines B, C and D: {stream, status, bytes processed}.
struct CryptoStreamResult {
  ByteStream* stream;
  uint16_t status;
  uint16_t length;
};
using CryptoStreamDoneFn = void (*)(const CryptoStreamResult* result);

constexpr uint32_t CRYPTO_KEY_MAX = 32;  // key bytes a key-load block holds

struct CryptoMacRequest {
  uint32_t key_ref;
  ByteStream* stream;
  uint16_t offset;
  uint16_t length;
  CryptoMacDoneFn done;
};

// Machine B's key record: the key comes with the request.
struct CryptoKeyRecord {
  uint8_t algorithm;
  uint16_t key_id;
  uint8_t key[CRYPTO_KEY_MAX];
  uint16_t key_length;
};
struct CryptoRecordKeyRequest {
  CryptoKeyRecord key;
  ByteStream* stream;
  uint16_t offset;
  uint16_t length;
  CryptoStreamDoneFn done;
};

// Machine C's operation word goes to the DSP in word 4 of the key load:
// CRYPTO_DERIVE wraps the 40-byte block's last 32 bytes (the key) under the
// key with its first 8 as the initial value (RFC 3394): the key management
// MAC key; CRYPTO_DECIPHER unwraps (AES) or deciphers (DES-OFB) a key item.
enum : uint16_t { CRYPTO_DERIVE = 0, CRYPTO_DECIPHER = 1 };
struct CryptoBlockRequest {
  uint32_t key_ref;
  ByteStream* stream;
  uint16_t offset;
  uint16_t length;
  uint16_t operation;
  CryptoStreamDoneFn done;
};

// Machine D (the packet data link's and key management's key-stream cipher):
// the message indicator's octets 0..7 as four words, high octet first.
struct PdCryptoRequest {
  uint32_t key_ref;
  ByteStream* stream;
  uint16_t offset;
  uint16_t length;
  uint16_t mi[4];
  CryptoStreamDoneFn done;
};

enum : uint16_t {
  CRYPTO_STATUS_OK = 0,
  CRYPTO_STATUS_BUSY = 18,
  CRYPTO_STATUS_SHORT = 20,
};

// Machine states and events.
enum : uint32_t {
  CRYPTO_STATE_IDLE = 0,
  CRYPTO_STATE_READY = 1,
  CRYPTO_STATE_LOADING_KEY = 2,
  CRYPTO_STATE_FIRST_BLOCK = 3,
  CRYPTO_STATE_NEXT_BLOCK = 4,
  CRYPTO_STATE_DONE = 5,
  CRYPTO_STATES = 6,
};
enum : uint32_t {
  CRYPTO_EV_REQUEST = 0,
  CRYPTO_EV_KEY_LOADED = 1,
  CRYPTO_EV_LAST_ANSWER = 2,
  CRYPTO_EV_MORE = 3,
  CRYPTO_EV_FINISH = 4,
  CRYPTO_EV_READY = 5,
  CRYPTO_EVENTS = 6,
};
// Cell codes: 0..5 run the machine's action of that number; these two:
constexpr uint8_t CRYPTO_CELL_IGNORE = 6;  // the dispatcher returns 2
constexpr uint8_t CRYPTO_CELL_REFUSE = 7;  // returns 1; a request is answered 18

enum CryptoMachineId : uint32_t { CRYPTO_MACHINE_A, CRYPTO_MACHINE_B, CRYPTO_MACHINE_C, CRYPTO_MACHINE_D };

enum CryptoLogCode : uint32_t {
  CRYPTO_LOG_NO_KEY_REF = 5873,       // machine A, C or D started without a key reference (machine, 0)
  CRYPTO_LOG_KEY_TOO_LONG = 5874,     // key material above 32 bytes (machine, length)
  CRYPTO_LOG_ANSWER_CLAMPED = 5875,   // a DSP answer's length above its record (event, length)
  CRYPTO_LOG_KEY_LOAD_RESULT = 5876,  // a key-load answer other than the slot (machine, result)
};

void cp_CryptoMacPost(const CryptoMacRequest* request);
void cp_CryptoRecordKeyPost(const CryptoRecordKeyRequest* request);
void cp_CryptoBlockPost(const CryptoBlockRequest* request);
void cp_RecordPost(const PdCryptoRequest* request);

// DSP events 33-42 from the CP task's DSP intake (alternate state): 33-36 go
// to the machines, 37-42 to the validation module. record: the event's copy.
void cp_CryptoDspEvent(uint32_t id, const uint8_t* record);

// Test view: a machine's state word, the cell of (state, event), and a
// direct dispatch (returns 0 action run, 1 refused, 2 ignored).
uint32_t cp_CryptoMachineState(CryptoMachineId machine);
uint8_t cp_CryptoMachineCell(CryptoMachineId machine, uint32_t state, uint32_t event);
void cp_CryptoMachinesReset();

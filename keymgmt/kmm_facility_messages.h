// Key management messages about the facility and acknowledgements: the
// negative acknowledgement (message 22) the engine answers a failed request
// with, the network profile's two flags, and the radio's requests 35 and 37.
//
// Message 22 body: the refused message's id (1), its message number in the
// width of the response's number bits (0x20, two bytes, when they are 0; the
// last number received on the refused message's destination RSI), the status
// (1). e.g. message 13 refused with status 7, last number 0x0102:
//   0D 01 02 07
// Messages 35 and 37 body: the key-encryption-key flags byte (0x40 without a
// key-encryption key), the facility RSI (3 bytes).
//
// Received: message 22 (u8 refused id, its message number in the width of
// the received number bits, u8 status; status 7 makes that number the last
// one sent on this radio's RSI), 23 (nothing read), 36 and 38 (one byte, not
// used), 253 (RSI of the facility, 3 bytes, and the u16 message number
// period, both stored; answered with 252: the same five bytes and status 0,
// e.g. 12 34 56 01 02 00). Each ends with kmm_HandlerDone(0, 0).
//
// PERS task, inside the engine's items.
#pragma once

#include <cstdint>

constexpr uint32_t KMM_FIELD_SEND_MESSAGE37 = 0x1E908;
constexpr uint32_t KMM_FIELD_SEND_MESSAGE35 = 0x1E909;
constexpr uint16_t KMM_PROFILE_NONE = 0xFFFF;

enum : uint32_t {
  KMM_LOG_FACILITY_WRITE = 14250,  // a byte of message 22, 35 or 37 not written, or no stream
  KMM_LOG_FACILITY_QUEUE = 14251,  // the engine's queue refused message 35 or 37 (id, 0)
  KMM_LOG_FACILITY_READ = 14350,   // a short read of a field of message 22, 36, 38 or 253
  KMM_LOG_FACILITY_STORE = 14351,  // a number, RSI or period not stored (1 number, 2 RSI, 3 period)
};

enum : uint32_t {
  KMM_FATAL_PROFILE_CLOSED = 0x6B6D0E10,  // profile flags read while instance 1 is closed (record, 0)
};

// Empties the output stream and writes message 22 carrying status.
void kmm_BuildNak(uint8_t status);
// Loads the two flags of profile record `profile`; 0xFFFF clears them.
void kmm_LoadProfileFlags(uint16_t profile);
// Queues message 35 when the profile asks for it; false when it does not.
bool kmm_QueueMessage35();
// The body writer of messages 35 and 37.
void kmm_BuildFacilityRequest();

void kmm_HandleNak();
void kmm_HandleNoService();
void kmm_HandleFacilityResponse();
void kmm_HandleKmfAddress();

// Test support: both flags 0, no message 37 counted.
void kmm_FacilityTestReset();

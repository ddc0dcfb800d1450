// The short data transmit path as the location services use it: a short
// data request with its progress call-backs, and a prepared request with its
// channel record. Not built yet: stand-ins with their final names (marked
// PLACEHOLDER) that keep a copy of every request (the caller's bytes are
// freed after the call) and answer through the request's call-backs as the
// test script says; by default nothing, so a test drives the codes itself
// with call_ShortDataPathComplete.
//
// PERS task.
#pragma once

#include <cstdint>
#include <vector>

#include "pers/services/data_jobs.h"
#include "pers/services/short_data.h"

// Submits a short data request; the transmit path copies what it needs.
void call_SendDataRequest(const ShortDataRequest* request, const DataJobProgressOps* ops);
// Submits a prepared request with its channel record (both copied).
void call_SendDataRequestEx(const uint8_t* request, uint32_t length, const DataJobProgressOps* ops,
                            const uint8_t* channelRecord, uint32_t recordLength);

// Test support.
struct ShortDataPathRecord {
  bool prepared;         // call_SendDataRequestEx
  uint16_t channel;      // 0xFFFF for a prepared request
  uint32_t timeWord;
  uint32_t classWord;
  uint32_t kind;
  std::vector<uint8_t> data;    // the packet, or the prepared request
  std::vector<uint8_t> record;  // the channel record of a prepared request
  const DataJobProgressOps* ops;
};
struct ShortDataPathFake {
  std::vector<ShortDataPathRecord> sent;  // every request, in order
  std::vector<uint32_t> script;           // codes called back at once for each request
};
ShortDataPathFake* call_ShortDataPathFake();
void call_ShortDataPathReset();
// Calls the last request's call-back for the code (0..3).
void call_ShortDataPathComplete(uint32_t code);

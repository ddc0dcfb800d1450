// Calls the location-over-data services make into parts of the radio that
// are not built yet, each with its final name and a stand-in body (marked
// PLACEHOLDER): the data packet transmit path (call_SendDataRequest and
// call_SendDataRequestEx), the report cycle's activity query
// (pers_IsReportCycleActive) and the sentence query's header reset
// (pers_SentenceQueryHeaderReset).
//
// The transmit stand-ins keep a copy of every request (its bytes are the
// caller's and are freed after the call) and answer through the request's
// call-backs as the test script says: by default nothing, so a test drives
// the codes itself with pers_PendingTxComplete.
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
// Whether the repeated position report cycle is not idle.
bool pers_IsReportCycleActive();
// Clears the sentence query's pending flag and code and sets its validate
// flag (when the short data settings are loaded).
void pers_SentenceQueryHeaderReset();

// Test support.
struct PendingTxRecord {
  uint16_t channel;
  uint32_t timeWord;
  uint32_t classWord;
  uint32_t kind;
  std::vector<uint8_t> data;
  const DataJobProgressOps* ops;
};
struct PendingV1Fake {
  std::vector<PendingTxRecord> sent;  // every request, in order
  std::vector<uint32_t> script;       // codes called back at once for each request
  bool cycleActive;                   // pers_IsReportCycleActive's answer
  uint32_t headerResets;
};
PendingV1Fake* pers_PendingV1Fake();
void pers_PendingV1Reset();
// Calls the last request's call-back for the code (0..3).
void pers_PendingTxComplete(uint32_t code);

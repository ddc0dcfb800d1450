// What the report cycle, the position feeds and the sentence query call in
// the short data services, the BCD position report and the data transmit
// path, which are built alongside on another branch: declarations with
// their final names and signatures, stand-in bodies (PLACEHOLDER) that
// answer from PendingV2Fake. This file goes when those services land.
//
// The stand-ins keep a copy of every queued report and every prepared
// request (the caller's bytes are freed after the call) and call nothing
// back on their own: a test completes them through the kept call-backs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/upcalls.h"  // GpsFix

// The call-back ids a GPS-side request message carries.
constexpr uint32_t PERS_FIX_CALLBACK_DATA_JOB = 1;        // pers_DataJobFixArrived
constexpr uint32_t PERS_FIX_CALLBACK_SENTENCE_QUERY = 2;  // pers_SentenceQueryReplyCallback

// A progress call-back of the transmit path; the argument is ignored.
using DataJobProgressFn = void (*)(uint32_t arg);
// Codes 0..3 in order, then a null word.
struct DataJobProgressOps {
  DataJobProgressFn sending;
  DataJobProgressFn notSent;
  DataJobProgressFn sent;
  DataJobProgressFn ended;
  DataJobProgressFn finished;
};

// The completion of a queued short data packet: 1 sent, 0 failed.
using ShortDataDoneFn = void (*)(uint32_t result);
void pers_QueueShortData(ShortDataDoneFn done, uint32_t kind, uint8_t longForm, uint8_t hasAddress,
                         const char* addressText);
// BCD position report of the fix: 17 bytes (3 when not reportable); the
// extended form 21. *size is the bytes written.
void pers_BuildBcdPositionReport(const GpsFix* fix, uint8_t* buffer, uint16_t* size, uint16_t channel);
void pers_BuildBcdPositionReportExt(const GpsFix* fix, uint8_t* buffer, uint16_t* size, uint16_t channel);
const char* pers_ShortDataAddressDefault();  // 8 characters and a terminator
void pers_ShortDataChannelMode(uint16_t* out);
uint32_t pers_ShortDataTimeWord();
uint32_t pers_LocationPollReplyDelay();  // ms
uint32_t pers_PositionSentenceTimeout();  // ms
bool pers_IsLocationReportingOn();
bool pers_LocationOption14515();
// Submits a prepared request with its channel record; both are copied.
void call_SendDataRequestEx(const uint8_t* request, uint32_t length, const DataJobProgressOps* ops,
                            const uint8_t* channelRecord, uint32_t recordLength);

// Test support.
struct PendingV2Fake {
  struct Queued {
    ShortDataDoneFn done;
    uint32_t kind;
    uint8_t longForm;
  };
  struct Prepared {
    std::vector<uint8_t> request;
    std::vector<uint8_t> record;
    const DataJobProgressOps* ops;
  };
  std::vector<Queued> queued;
  std::vector<Prepared> prepared;
  bool reportingOn = true;
  uint32_t replyDelayMs = 0;
  uint16_t channelMode = 0;
  uint32_t timeWord = 500;
  bool option14515 = false;
};
PendingV2Fake* pers_PendingV2Fake();
void pers_PendingV2Reset();

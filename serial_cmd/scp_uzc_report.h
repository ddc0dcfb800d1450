// Link records for the serial command protocol's alternate session: the P25
// link control hands 36-byte records, which go to the PERS task for the
// session's reports.
//
// Not built yet: a stand-in with its final name that keeps the records it is
// given (the last SCP_UZC_FAKE_RECORDS) and sends nothing.
#pragma once

#include <cstdint>

constexpr uint32_t SCP_UZC_RECORD_BYTES = 36;

void scp_PostUzcReport(const void* record36);

// Test support.
constexpr uint32_t SCP_UZC_FAKE_RECORDS = 8;
struct ScpUzcFake {
  uint8_t records[SCP_UZC_FAKE_RECORDS][SCP_UZC_RECORD_BYTES];
  uint32_t count;  // all records given; the last SCP_UZC_FAKE_RECORDS are kept
};
ScpUzcFake* scp_UzcFake();
void scp_UzcFakeReset();

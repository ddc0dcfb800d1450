#include "pers/services/pending_v2.h"

#include <cstring>

#include "platform/hal/hal.h"

namespace {
PendingV2Fake g;
}  // namespace

PendingV2Fake* pers_PendingV2Fake() { return &g; }
void pers_PendingV2Reset() { g = {}; }

void pers_QueueShortData(ShortDataDoneFn done, uint32_t kind, uint8_t longForm, uint8_t, const char*) {
  PLACEHOLDER("pers_QueueShortData");
  g.queued.push_back({done, kind, longForm});
}

namespace {
// A stand-in report: the status byte 0x80, then the fix status repeated.
void FakeReport(const GpsFix* fix, uint8_t* buffer, uint16_t* size, uint16_t full) {
  *size = fix->status == 1 ? full : 3;
  std::memset(buffer, static_cast<int>(fix->status), *size);
  buffer[0] = 0x80;
}
}  // namespace

void pers_BuildBcdPositionReport(const GpsFix* fix, uint8_t* buffer, uint16_t* size, uint16_t) {
  PLACEHOLDER("pers_BuildBcdPositionReport");
  FakeReport(fix, buffer, size, 17);
}
void pers_BuildBcdPositionReportExt(const GpsFix* fix, uint8_t* buffer, uint16_t* size, uint16_t) {
  PLACEHOLDER("pers_BuildBcdPositionReportExt");
  FakeReport(fix, buffer, size, 21);
}
const char* pers_ShortDataAddressDefault() {
  PLACEHOLDER("pers_ShortDataAddressDefault");
  return "00000000";
}
void pers_ShortDataChannelMode(uint16_t* out) {
  PLACEHOLDER("pers_ShortDataChannelMode");
  *out = g.channelMode;
}
uint32_t pers_ShortDataTimeWord() {
  PLACEHOLDER("pers_ShortDataTimeWord");
  return g.timeWord;
}
uint32_t pers_LocationPollReplyDelay() {
  PLACEHOLDER("pers_LocationPollReplyDelay");
  return g.replyDelayMs;
}
uint32_t pers_PositionSentenceTimeout() {
  PLACEHOLDER("pers_PositionSentenceTimeout");
  return 20000;
}
bool pers_IsLocationReportingOn() {
  PLACEHOLDER("pers_IsLocationReportingOn");
  return g.reportingOn;
}
bool pers_LocationOption14515() {
  PLACEHOLDER("pers_LocationOption14515");
  return g.option14515;
}
void call_SendDataRequestEx(const uint8_t* request, uint32_t length, const DataJobProgressOps* ops,
                            const uint8_t* channelRecord, uint32_t recordLength) {
  PLACEHOLDER("call_SendDataRequestEx");
  g.prepared.push_back({{request, request + length}, {channelRecord, channelRecord + recordLength}, ops});
}

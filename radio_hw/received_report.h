// PERS message 0x0C37, the report of received analog signalling: one layout
// for its three senders (the signalling burst decoder, the sequential tone
// decoder, call processing's event report) and its two readers (the received
// message classification's record, the test console's call-status capture).
//
// 72 bytes, a heap message (kind 0x7E), big-endian, no pointer (the same
// whatever sizeof(void*) is):
//   OFFSET SIZE FIELD
//   0      8    TaskMessage head (the host's record)
//   8      4    source word     (burst: the network word; tones: the record
//                                given at load; event report: the last channel)
//   12     2    channel         (the pending channel value)
//   16     4    flavour         (0 sequential tones, 2 event report, 3 burst)
//   20     4    message type    (burst 1; tones: the class; event: its code)
//   24     4    delivery state  (burst: the class; tones: the marker; event 0)
//   28     2    short digits    (tones: the status digits; the record's
//                                address type and presentation byte)
//   30     13   first number    (burst: the identity's 5 decimal characters;
//                                tones: the calling identity's digits)
//   43     13   second number   (tones: the called identity's digits)
//   56     1    short count     (the digits at 28, at most 2)
//   57     1    first length    (the characters at 30, at most 13)
//   58     1    second length   (the characters at 43, at most 13)
//   60     4    value word
//   64     4    extra word
//   68     4    result          (burst: the status code; tones: the matched
//                                sequence's kind; event report: 1)
// Bytes not listed are 0. The three counts follow their fields' order (28,
// 30, 43). Example: the burst of identity 123 with code 0xD000, from byte 16:
//   00 00 00 03  00 00 00 01  00 00 00 03  00 00  '0' '0' '1' '2' '3' (30..34),
//   56: 00 05 00, 68: 00 00 00 07
#pragma once

#include <cstdint>

#include "core/bitfield.h"
#include "core/msg.h"

constexpr uint16_t RX_REPORT_ID = 0x0C37;
constexpr uint16_t RX_REPORT_BYTES = 72;
constexpr uint32_t RX_REPORT_AT_SOURCE = 8;
constexpr uint32_t RX_REPORT_AT_CHANNEL = 12;
constexpr uint32_t RX_REPORT_AT_FLAVOUR = 16;
constexpr uint32_t RX_REPORT_AT_TYPE = 20;
constexpr uint32_t RX_REPORT_AT_DELIVERY = 24;
constexpr uint32_t RX_REPORT_AT_SHORT = 28;
constexpr uint32_t RX_REPORT_SHORT_ROOM = 2;
constexpr uint32_t RX_REPORT_AT_FIRST = 30;
constexpr uint32_t RX_REPORT_AT_SECOND = 43;
constexpr uint32_t RX_REPORT_TEXT_ROOM = 13;
constexpr uint32_t RX_REPORT_AT_SHORT_COUNT = 56;
constexpr uint32_t RX_REPORT_AT_FIRST_LENGTH = 57;
constexpr uint32_t RX_REPORT_AT_SECOND_LENGTH = 58;
constexpr uint32_t RX_REPORT_AT_VALUE = 60;
constexpr uint32_t RX_REPORT_AT_EXTRA = 64;
constexpr uint32_t RX_REPORT_AT_RESULT = 68;
static_assert(RX_REPORT_AT_SOURCE == sizeof(TaskMessage) && RX_REPORT_AT_SHORT + RX_REPORT_SHORT_ROOM == RX_REPORT_AT_FIRST &&
              RX_REPORT_AT_FIRST + RX_REPORT_TEXT_ROOM == RX_REPORT_AT_SECOND &&
              RX_REPORT_AT_SECOND + RX_REPORT_TEXT_ROOM == RX_REPORT_AT_SHORT_COUNT);
static_assert(RX_REPORT_AT_RESULT + 4 == RX_REPORT_BYTES && RX_REPORT_BYTES == 72);

struct RxReport {
  uint32_t source;
  uint16_t channel;
  uint32_t flavour;
  uint32_t type;
  uint32_t delivery;
  uint8_t shortDigits[RX_REPORT_SHORT_ROOM];
  uint8_t first[RX_REPORT_TEXT_ROOM];
  uint8_t second[RX_REPORT_TEXT_ROOM];
  uint8_t shortCount;
  uint8_t firstLength;
  uint8_t secondLength;
  uint32_t value;
  uint32_t extra;
  uint32_t result;
};

// m: RX_REPORT_BYTES bytes; the whole message, head included (heap-built
// kind, as its senders allocate it). Counts above their room are cut to it.
inline void sig_RxReportPut(uint8_t* m, const RxReport& r) {
  *reinterpret_cast<TaskMessage*>(m) = {RX_REPORT_BYTES, RX_REPORT_ID, MSG_KIND_HEAP_BUILT};
  for (uint32_t i = sizeof(TaskMessage); i < RX_REPORT_BYTES; ++i) m[i] = 0;
  sys_PutBe32(m + RX_REPORT_AT_SOURCE, r.source);
  sys_PutBe16(m + RX_REPORT_AT_CHANNEL, r.channel);
  sys_PutBe32(m + RX_REPORT_AT_FLAVOUR, r.flavour);
  sys_PutBe32(m + RX_REPORT_AT_TYPE, r.type);
  sys_PutBe32(m + RX_REPORT_AT_DELIVERY, r.delivery);
  for (uint32_t i = 0; i < RX_REPORT_SHORT_ROOM; ++i) m[RX_REPORT_AT_SHORT + i] = r.shortDigits[i];
  for (uint32_t i = 0; i < RX_REPORT_TEXT_ROOM; ++i) {
    m[RX_REPORT_AT_FIRST + i] = r.first[i];
    m[RX_REPORT_AT_SECOND + i] = r.second[i];
  }
  m[RX_REPORT_AT_SHORT_COUNT] = r.shortCount > RX_REPORT_SHORT_ROOM ? RX_REPORT_SHORT_ROOM : r.shortCount;
  m[RX_REPORT_AT_FIRST_LENGTH] = r.firstLength > RX_REPORT_TEXT_ROOM ? RX_REPORT_TEXT_ROOM : r.firstLength;
  m[RX_REPORT_AT_SECOND_LENGTH] = r.secondLength > RX_REPORT_TEXT_ROOM ? RX_REPORT_TEXT_ROOM : r.secondLength;
  sys_PutBe32(m + RX_REPORT_AT_VALUE, r.value);
  sys_PutBe32(m + RX_REPORT_AT_EXTRA, r.extra);
  sys_PutBe32(m + RX_REPORT_AT_RESULT, r.result);
}
// m: a message of RX_REPORT_BYTES or more (the caller checks). The counts
// are as received (a reader clamps them to their rooms).
inline RxReport sig_RxReportGet(const uint8_t* m) {
  RxReport r{};
  r.source = sys_GetBe32(m + RX_REPORT_AT_SOURCE);
  r.channel = sys_GetBe16(m + RX_REPORT_AT_CHANNEL);
  r.flavour = sys_GetBe32(m + RX_REPORT_AT_FLAVOUR);
  r.type = sys_GetBe32(m + RX_REPORT_AT_TYPE);
  r.delivery = sys_GetBe32(m + RX_REPORT_AT_DELIVERY);
  for (uint32_t i = 0; i < RX_REPORT_SHORT_ROOM; ++i) r.shortDigits[i] = m[RX_REPORT_AT_SHORT + i];
  for (uint32_t i = 0; i < RX_REPORT_TEXT_ROOM; ++i) {
    r.first[i] = m[RX_REPORT_AT_FIRST + i];
    r.second[i] = m[RX_REPORT_AT_SECOND + i];
  }
  r.shortCount = m[RX_REPORT_AT_SHORT_COUNT];
  r.firstLength = m[RX_REPORT_AT_FIRST_LENGTH];
  r.secondLength = m[RX_REPORT_AT_SECOND_LENGTH];
  r.value = sys_GetBe32(m + RX_REPORT_AT_VALUE);
  r.extra = sys_GetBe32(m + RX_REPORT_AT_EXTRA);
  r.result = sys_GetBe32(m + RX_REPORT_AT_RESULT);
  return r;
}

// Radio status values: answers the serial command protocol's value queries
// (PERS message 0x1CE5) about link quality, frequencies and a packed status
// word, switches the periodic status report and the trunked report items
// (0x1CE7), runs the structured log status check (0x1D41), and keeps the
// signal value and text that 0x1C83 sets. Runs on the PERS task.
//
// Value reply 0x1CE6, 28 bytes, heap message of kind 0x7E, big-endian:
//   OFFSET SIZE FIELD
//   8      1    client node (from the query's byte 8)
//   9      1    client port (from the query's byte 9)
//   10     1    this unit's node        11 1  0
//   12     4    query kind
//   16     4    value1     20  4  value2     24  4  value3
// Example (client 3:2, node 1, kind 11, limit 0xF0FF, status word 0x0214):
// 001C 1CE6 0000007E 03 02 01 00 0000000B 0000F0FF 00000000 00000214.
//
// Status reply 0x1D42, 24 bytes, kind 0x7E: 8/9 the request's bytes 10/11,
// 10/11 this unit's node and port, 12 kind, 16 first result, 20 second.
//
// Markers: 0xB0FF no quality value, 0xF0FF no quality limit value, 0x8000
// (i16) no signal value.
//
// The periodic report timer's period comes from the serial port: a short
// period cannot flood the PERS task's ring, because a new report is posted
// only once the previous one was taken.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/cp.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"

constexpr uint16_t CALL_NO_QUALITY = 0xB0FF;
constexpr uint16_t CALL_NO_QUALITY_LIMIT = 0xF0FF;
constexpr int16_t CALL_NO_SIGNAL = static_cast<int16_t>(0x8000);
constexpr uint16_t CALL_MSG_VALUE_QUERY = MSG_ID_STATUS_QUERY;
constexpr uint16_t CALL_MSG_STATUS_CHECK = MSG_ID_STATUS_CHECK;
constexpr uint16_t CALL_MSG_STATUS_REPLY = MSG_ID_STATUS_REPLY;  // layout: messages/uimmi_engine.h
constexpr uint16_t CALL_EVT_STATUS_QUERY12 = MSG_ID_STATUS_QUERY_SITES;
constexpr uint16_t CALL_MSG_STATUS_QUERY28 = MSG_ID_STATUS_QUERY_CONTROL;
constexpr uint32_t CALL_SIGNAL_TEXT_MAX = 10;

enum : uint32_t { CALL_LOG_STATUS_ITEM_WORD = 881 };  // 0x1CE7 word neither 0 nor 1 (word, kind)

// Queries and settings (the PERS dispatch's handlers).
void call_RadioStatusQuery(const TaskMessage* m);   // 0x1CE5
void call_RadioStatusItems(const TaskMessage* m);   // 0x1CE7
void call_RadioStatusCheck(const TaskMessage* m);   // 0x1D41
void call_RadioStatusSetSignal(int16_t value, const char* text, uint32_t length);  // 0x1C83

// Values other Parts read.
uint16_t call_GetQualityAverage();
uint16_t call_GetQualityLimitValue();
int16_t call_GetSignalValue();
uint8_t call_GetQualityPercent();
uint32_t call_GetStatusWord();

// Test support.
struct RadioStatusView {
  uint8_t reportSignal, reportQuality, reportLimit;
  bool timer;  // reportTimer exists and runs
  int16_t signalValue;
  char signalText[CALL_SIGNAL_TEXT_MAX + 1];
  uint32_t skipped;  // expiries that found a report still pending
};
RadioStatusView call_RadioStatusView();
void call_RadioStatusTestReset();
void call_RadioStatusTestSetQuality(uint16_t value);
// Runs the report timer's expiry as the timer does.
void call_RadioStatusTestExpire();

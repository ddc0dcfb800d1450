// Data request builders: nine builders, one per kind of over-the-air data
// request, that each check the destination channel, choose the data class,
// fill the request parameters and submit a data request to the service
// request arbiter; and a tenth entry that goes through the network service
// options' data slot instead.
//
// Request parameters (24 bytes, big-endian, the first part of the data
// payload the data path carries):
//
//   OFFSET SIZE FIELD
//        0    4 data kind (the member table in data_requests.cpp)
//        4    2 record value: text data the 0x11D14 of the channel's code
//               entry (sub-type 1 channels); status and query data the
//               channel's ring node chosen by the status value; extended
//               status data the caller's value; else 0
//        6    6 zero
//       12    4 text: zero here (the text copy rides beside the bytes in the
//               data payload)
//       16    1 status number, 100 when none
//       17    1 status companion byte (the number's digit count)
//       18    1 flags: bit 5 the channel is secure, bit 7 the caller's type
//               was 7 (extended status data)
//       19    5 zero
//
//   Example: status data, status number 3 with one digit, ring node 0x0102
//   on a clear channel: 00 00 00 04 01 02 00.. 00 00 00 00 03 01 00 00..
//   The layout has one version; a change of a field's meaning is a new data
//   kind.
//
// Hand-over notice 0x2C06 (messages/pers.h) when the data path took the
// request: the client's address, then 4 and 2 (the serial command
// protocol's fixed session address), the result, the caller's value, its
// sub-value (16 for query, params and message data) and its sequence.
//
// Ownership: a builder keeps a context record from the call until the end
// call-back, which calls the caller's function with a DataEndRecord (valid
// during the call only) and frees the context. Text is copied; a buffer of
// buffer data stays the caller's and comes back in the end record.
//
// PERS task only.
#pragma once

#include <cstdint>

#include "calls/service_requests.h"
#include "messages/pers.h"

constexpr uint32_t DATA_REQ_HANDOVER_BYTES = HANDOVER_BYTES;
constexpr uint16_t DATA_REQ_MSG_HANDOVER = MSG_ID_HANDOVER;
constexpr uint8_t DATA_REQ_NO_STATUS = 100;
constexpr uint8_t DATA_REQ_SLOT_NONE = 255;

// What the end call-back gives the caller.
struct DataEndRecord {
  uint32_t value;
  uint8_t subValue;
  uint16_t sequence;
  uint32_t result;  // 0 done, 1 failed, 2 cancelled
  uint32_t detail;  // with result 1: 2 no such channel, 5 not possible, 8 refused, else the data path's code
  uint8_t ended;    // always 1
  uint8_t* buffer;  // buffer data: the caller's buffer
};
using DataRequestEndFn = void (*)(void* arg, const DataEndRecord* record);

// The requester: its address (the 0x2C06's client), its values and its
// function.
struct DataRequestCaller {
  uint8_t node;
  uint8_t port;
  uint32_t value;
  uint8_t subValue;
  uint16_t sequence;
  DataRequestEndFn fn;
  void* arg;
};

// The data class of a destination; 0 when no data request is possible.
uint32_t call_DataClassOf(uint16_t channel, uint32_t type, uint32_t value);
uint32_t call_DataClassOfStatus(uint16_t channel, uint32_t value);

// The members. Each answers 1 when the request was taken (its end comes
// through the caller's function, at once when it failed) and 0 when it was
// refused without a call (query data on a channel of kind 6). `room` bounds
// a text: it is copied up to its terminator and never past `room` bytes.
uint32_t call_SendTextData(const DataRequestCaller* caller, uint16_t channel, const char* text, uint32_t room);
uint32_t call_SendStatusData(const DataRequestCaller* caller, uint16_t channel, uint32_t status);
uint32_t call_SendTemplateData(const DataRequestCaller* caller, uint16_t channel);
uint32_t call_SendQueryData(const DataRequestCaller* caller, uint16_t channel, uint32_t status);
uint32_t call_SendParamsData(const DataRequestCaller* caller, uint16_t channel,
                             const uint8_t params[SVC_DATA_PARAMS_BYTES]);
uint32_t call_SendBufferData(const DataRequestCaller* caller, uint16_t channel, uint8_t* buffer, uint32_t length);
uint32_t call_SendMessageData(const DataRequestCaller* caller, uint16_t channel, const char* text, uint32_t room);
uint32_t call_SendStatusDataEx(const DataRequestCaller* caller, uint16_t channel, uint32_t type, uint16_t value,
                               uint32_t status);
uint32_t call_SendAckData(const DataRequestCaller* caller, uint16_t channel, uint32_t value);
// Status data and acknowledgement data with value 0 and sub-value 100.
uint32_t call_SendStatusDataPlain(DataRequestEndFn fn, void* arg, uint8_t node, uint8_t port, uint16_t channel,
                                  uint32_t status);
uint32_t call_SendAckDataPlain(DataRequestEndFn fn, void* arg, uint8_t node, uint8_t port, uint16_t channel,
                               uint32_t value);
// Through the data slot of the network service options (slot type `type`):
// the slot's start sends 0x2C06 with result 100; its end reports (result,
// code) and raises indication {1, 5} unless the slot byte is 255. A missing
// channel ends with (1, 2), a refused slot with (1, 8).
uint32_t call_SendDataThroughSlot(const DataRequestCaller* caller, uint16_t channel, uint32_t type);

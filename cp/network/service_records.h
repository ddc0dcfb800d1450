// Channel service records: which message services a selected network offers
// the PERS-side services. A network has at most three records: the P25 data
// services trunking fills, or one analog signalling record (sub-types 1 and
// 2), then a profile record when either network profile flag is set. Each
// record points at its send operation, which turns a text request into PERS
// message 0x283E.
//
// The records are built on whichever task asks (the CP task from trunking's
// channel context load, the PERS task from its request handlers) into the
// caller's array of CP_SERVICE_RECORDS; the PERS hand-overs copy them.
//
// PERS message 0x283E (88 bytes, heap-built; the head native, the request id
// big-endian):
//   OFFSET SIZE FIELD
//   0      8    TaskMessage head {88, 0x283E, heap-built}
//   8      4    MessageAddress: sender node = local node, sender port 0; the
//               sub-type 2 send also sets receiver node = local node and
//               receiver port 0 (the other sends leave the receiver half 0)
//   12     2    request id
//   14     1    text length: the whole text's length, also when it is cut
//   15     65   text and its terminating zero: the profile send keeps at
//               most 62 characters, the signalling sends at most 64
//   80     4    service kind (big-endian): 1 signalling, 2 profile
//   84     1    value A
//   85     1    value B
// Example, profile send of "12" id 7, A 1, B 2 from node 3:
//   0058 283E 0000007E | 03 00 00 00 | 0007 | 02 | "12" 00 ... | 00000002 | 01 02 ..
//
// Fatal stops (info1, info2): codeplug instance 1 not open while building a
// signalling record (1, field).
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint32_t CP_SERVICE_RECORDS = 3;
constexpr uint32_t CP_SERVICE_IDENTITY_MAX = 63;
constexpr uint16_t CP_MSG_SERVICE_SEND = 0x283E;
constexpr uint32_t CP_SERVICE_SEND_BYTES = 88;
constexpr uint32_t CP_SERVICE_TEXT_AREA = 65;
constexpr uint32_t CP_SERVICE_TEXT_PROFILE_MAX = 62;
constexpr uint32_t CP_SERVICE_TEXT_SIGNALLING_MAX = 64;
constexpr uint16_t CP_NETWORK_NONE = 0xFFFF;
// 0x283E's fields, one definition for the send operations and the PERS
// task's handler (no pointer: the same whatever sizeof(void*) is).
constexpr uint32_t CP_SERVICE_SEND_AT_ADDRESS = 8;
constexpr uint32_t CP_SERVICE_SEND_AT_ID = 12;
constexpr uint32_t CP_SERVICE_SEND_AT_LENGTH = 14;
constexpr uint32_t CP_SERVICE_SEND_AT_TEXT = 15;
constexpr uint32_t CP_SERVICE_SEND_AT_KIND = 80;
constexpr uint32_t CP_SERVICE_SEND_AT_VALUE_A = 84;
constexpr uint32_t CP_SERVICE_SEND_AT_VALUE_B = 85;
static_assert(CP_SERVICE_SEND_AT_ADDRESS == sizeof(TaskMessage) &&
              CP_SERVICE_SEND_AT_ID == CP_SERVICE_SEND_AT_ADDRESS + sizeof(MessageAddress) &&
              CP_SERVICE_SEND_AT_TEXT + CP_SERVICE_TEXT_AREA == CP_SERVICE_SEND_AT_KIND &&
              CP_SERVICE_SEND_AT_VALUE_B == 85 && CP_SERVICE_SEND_BYTES == 88);

enum : uint32_t {
  CP_SERVICE_KIND_SIGNALLING = 1,
  CP_SERVICE_KIND_PROFILE = 2,
  CP_SERVICE_KIND_TRUNKING = 3,
};

// Send operation: (request id, text, value B, four ignored words, value A);
// returns the task the message went to (11, PERS). The text is read during
// the call only.
using ServiceSendOp = uint32_t (*)(uint16_t request_id, const char* text, uint8_t value_b, uint32_t, uint32_t, uint32_t,
                                   uint32_t, uint8_t value_a);

struct ChannelServiceRecord {
  uint32_t kind;    // CP_SERVICE_KIND_*
  uint32_t scheme;  // 2 sub-type 1, 1 sub-type 2, 0 profile (trunking 3, 1, 0)
  ServiceSendOp send;
  uint8_t parameter;
  uint32_t variant;
  uint32_t service_class;
  uint8_t first_code;   // "A" unless table 0x11F gives one
  uint8_t second_code;  // "E" unless table 0x11F gives one
  uint8_t signalling_flag;
  uint8_t option;
  uint8_t scheme_copy;
  uint8_t identity_length;
  char identity[CP_SERVICE_IDENTITY_MAX + 1];
};

// A codeplug list field named by a request: its field id, record and the
// element word (0: nothing named).
struct CpFieldRef {
  uint32_t field;
  uint16_t record;
  uint32_t element;
};

// Building.
uint8_t cp_ServiceRecordsBuild(uint16_t network, ChannelServiceRecord* records);
uint8_t cp_ServiceRecordsOfChannel(uint16_t channel, ChannelServiceRecord* records);
void cp_ServiceRequestStart(uint16_t network, uint32_t request, uint32_t flag);
void cp_ServiceRequestStartForChannel(uint16_t channel, uint32_t request);

// PERS request handlers. Query body after its MessageAddress: u16 channel,
// u32 request word, u32 second word (big-endian; the second is the start's
// flag). Update body after its MessageAddress: u16 channel, u32 request word.
// Short messages are logged and dropped.
void cp_OnServiceRecordsQuery(const TaskMessage* m);
void cp_OnServiceRecordsUpdate(const TaskMessage* m);

// Send operations.
uint32_t cp_ServiceSendSignalling2(uint16_t request_id, const char* text, uint8_t value_b, uint32_t, uint32_t, uint32_t,
                                   uint32_t, uint8_t value_a);
uint32_t cp_ServiceSendSignalling1(uint16_t request_id, const char* text, uint8_t value_b, uint32_t, uint32_t, uint32_t,
                                   uint32_t, uint8_t value_a);
uint32_t cp_ServiceSendProfile(uint16_t request_id, const char* text, uint8_t value_b, uint32_t, uint32_t, uint32_t,
                               uint32_t, uint8_t value_a);

// Code kind of one signalling code: 4 for codes above 15 (the repeat flag
// stays); else 1 for 14 and 15, 0 below, plus 2 when the repeat flag was set
// (it is then cleared).
uint8_t cp_TextClassify(uint32_t code, uint8_t* repeat);
// The element count of a named field; false (count 0) when its element word
// is 0.
bool cp_FieldCountGet(const CpFieldRef* ref, uint16_t* count);

enum : uint32_t {
  CP_LOG_SERVICE_SHORT = 5660,  // a request handler's message too short (id, size)
};

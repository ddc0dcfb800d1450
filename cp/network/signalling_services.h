// The analog signalling services of conventional channels: the profile
// service (parameters from the network profile) and the sub-type 2 service
// (parameters from the network's Subtype2Params), built alike. Each sends
// status requests, which the call services' request queue runs with the
// service's method table, and code sequences, which the conventional channel
// transmits through the tone encoder. Each keeps a busy flag, the code
// sequence in flight and a status buffer; the profile service keeps its
// buffer in the in-band service block (service_block.h) and a hold timer.
//
// Requests:
//   CP message 0x180b (profile; 36 bytes, calls/slots/request_messages.h),
//   parsed as 0x1809 is (radio_state.h; a message of another size is
//   answered refused to its slot): request type 1 is the status request, any
//   other a code sequence from the record's text (the CP task's own callers)
//   or, without one, from the codeplug list the call services resolve from
//   value and word B. The sub-type 2 service takes the radio operating
//   state's packed request: type 8 is the status request.
// Conventional operations (request layer records {kind, client, type,
// activity kind, start delay, end delay, no-check, flag B, flag C}):
//   status      {handle, index, 2, 9 profile / 4 sub-type 2, 0, 0, flag 1, flag 2, 0}
//   sequence    {handle, index, 2, 8, timing 1, timing 2, flag 1, flag 2, 0}
// where the flags are the request's flags 22/23 (option word bits 11/12) and
// the timings 0x14803/0x14805 (profile) or 0x13F03/0x13F05 (sub-type 2).
// Refusals go to the requester through cp_ConvRequestReply(index, handle, 2,
// operation code, flag 1, flag 2, value): 4096 busy, 0x80000 empty list,
// 2048 list unreadable.
//
// A sequence holds at most CP_SIGNALLING_CODES codes; a longer text or list
// is logged and its first CP_SIGNALLING_CODES codes are sent.
//
// CP task only. Fatal stops (info1, info2): the PERS status service refusing
// the sub-type 2 area (0, 0x13F00) or a sequence report (service, code
// count); a sequence completion without a record (service, result).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/network/radio_state.h"
#include "messages/cp.h"

constexpr uint32_t CP_SIGNALLING_CODES = 32;
constexpr uint32_t CP_SIGNALLING_GAP = 16;  // the gap code
constexpr uint32_t CP_SUBTYPE2_VALUES = 13;
constexpr uint32_t CP_SIGNALLING_PARAMS = 5;  // handed to the request queue
constexpr uint32_t CP_PROFILE_HW_RESOURCE = 32;

enum : uint32_t {
  CP_SIGNAL_BUSY = 4096,
  CP_SIGNAL_UNREADABLE = 2048,
  CP_SIGNAL_EMPTY = 0x80000,
};

enum : uint32_t {
  CP_SERVICE_PROFILE = 0,
  CP_SERVICE_SUBTYPE2 = 1,
};

// Conventional operation codes (request layer activity kinds).
enum : uint32_t {
  CP_OP_SUBTYPE2_STATUS = 4,
  CP_OP_SEQUENCE = 8,
  CP_OP_PROFILE_STATUS = 9,
};

enum : uint16_t {
  CP_MSG_PROFILE_SEND = 0x180B,
  CP_MSG_SIGNALLING_STEP = MSG_ID_SIGNALLING_STEP,
  CP_MSG_SIGNALLING_WORD = MSG_ID_SIGNALLING_WORD,
  CP_MSG_SIGNALLING_MESSAGE = MSG_ID_SIGNALLING_STOP,
  CP_EVT_SIGNALLING_ABORT = 0x0C45,
};

// Code kinds of a sequence.
enum : uint32_t {
  CP_CODE_NEXT_LIST = 0,
  CP_CODE_NEXT = 1,
  CP_CODE_FIRST_LIST = 2,
  CP_CODE_FIRST = 3,
  CP_CODE_GAP = 4,
};

struct CpCodeSequence {
  uint16_t count;
  uint32_t codes[CP_SIGNALLING_CODES];
  uint32_t kinds[CP_SIGNALLING_CODES];
};

// The sub-type 2 parameters in the order the status service takes them:
// 0x13F00, 0x13F01, 0x13F02, 0x13F04, 0x3604, 0x11508, 0x11528, 0x11536,
// 0x13F03, 0x13F05, 0x13F06, 0x11507, 0x14001.
struct Subtype2Area {
  uint16_t values[CP_SUBTYPE2_VALUES];
};

// Requests.
void cp_ProfileSignallingSend(TaskMessage* m);  // 0x180b: parses, then cp_ProfileSignallingRequest
void cp_ProfileSignallingRequest(const CpSignallingRequest* request);
void cp_Subtype2SignallingSend(const CpSignallingRequest* request);

// Operation completions (the request layer's completion: 1 started, 0 not).
void cp_ProfileStatusStarted(uint32_t result);
void cp_Subtype2StatusStarted(uint32_t result);
void cp_ProfileSequenceDone(uint32_t result);
void cp_Subtype2SequenceDone(uint32_t result);

// CP messages.
void cp_OnSignallingStep(TaskMessage* m);        // 0x1843
void cp_SignallingQueueMessage(TaskMessage* m);  // 0x1844, 0x1845

// The conventional channel's step re-run for a service (variant 0 profile,
// 1 sub-type 2): a type-2 activity of the service whose start is pending
// starts now; a started one ends after its end delay.
void cp_ConvStepRerun(uint32_t variant);

// Profile hold timer: the end of a profile status activity.
void cp_ProfileHoldTimerStart();
void cp_ProfileHoldExpiry();

// Sub-type 2 service lifecycle (the radio operating state's hooks).
void cp_Subtype2Release();
void cp_Subtype2Start();
void cp_Subtype2ParamsApply(const Subtype2Params* params);
void cp_Subtype2Activity(uint32_t arg);
void cp_Subtype2ChannelApply();
void cp_Subtype2StatusBufferReset();
void cp_Subtype2StatusFrameReset();

// Getters and the session machine's flag.
uint8_t cp_ProfileBusyGet();
uint8_t cp_Subtype2BusyGet();
uint8_t cp_ProfileFlagGet();
uint8_t cp_Subtype2OptionGet();
void cp_SignallingSessionBusySet(uint8_t busy);
uint8_t cp_SignallingSessionBusyGet();

// For tests.
struct SignallingServicesView {
  uint8_t busy[2];
  uint8_t in_flight[2];  // a sequence record is held
  CpCodeSequence sequence[2];
  Subtype2Area subtype2;
  const uint8_t* subtype2_status;  // CP_STATUS_BUFFER_BYTES or null
  uint8_t hold_timer;              // the profile hold timer exists
};
SignallingServicesView cp_SignallingServicesView();
// The state as a fresh start finds it (blocks of an earlier boot are not
// freed).
void cp_SignallingServicesTestReset();

enum : uint32_t {
  CP_LOG_SIGNAL_BEGIN_REFUSED = 5670,  // the status service refused a begin (service, 0)
  CP_LOG_SIGNAL_CODES_CUT = 5671,      // a sequence above 32 codes (service, code count)
  CP_LOG_SIGNAL_SHORT = 5672,          // a 0x180b body too short (id, size)
  CP_LOG_SIGNAL_STATUS_HELD = 5673,    // the sub-type 2 status buffer still held at reset (0, 0)
};

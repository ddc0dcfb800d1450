// SNDCP channel-access client: SNDCP's client of the packet data bearer
// (calls/data_bearer.h). Before the engine sends a control PDU or user data,
// and when it is done with the channel, it asks the bearer here; every
// request keeps one SndcpAccessRecord until its answer, so the answer can be
// matched and, after the engine stopped, consumed without calling anybody.
//
// Requests and the bearer calls they make (kind: call {arguments}):
//   1 access       pd_DataAttach {slot, token, PD_MODE_TRUNKED,
//                  activation flag << 8 | NSAPI, 0}          answer: slot 0
//   2 release      pd_DataRelease {slot, token}             answer: slot 1
//   3 standby      pd_DataReconnect op 0 {slot, token, 0, A, B}   slot 4
//   4 cancel       pd_DataReconnect op 1 {slot, token, 1, 0, 0}   slot 4
//   5 access ctrl  pd_DataAccessControlSet {slot, token, 0, DAC}  slot 5
//
// Tokens: the bearer carries a 32-bit token, so a record travels as its own
// serial number (never 0), not as a pointer; an answer's token is looked up
// in the record list, and a token that names no record is logged and
// dropped. Token 0 is the null record: a programming error, fatal.
//
// Call-backs: the nine DataClientOps slots run in the bearer's context; each
// copies its argument block into a deferred call to the PERS task, where its
// handler runs. Everything else (the list, the handle) is PERS-task only.
//
// Ownership: records are heap blocks owned by the list; the handler of an
// answer unlinks and frees its record. When the engine stops, the records
// go inactive: answers already on their way consume them without calling
// anybody, and a sweep posted behind those answers frees the rest (the
// closed client gets no further answers).
#pragma once

#include <cstdint>

struct DataConfirmToken;

using SndcpTagDoneFn = void (*)(uint32_t tag);
using SndcpStandbyDoneFn = void (*)(uint32_t tag, uint32_t value, uint32_t* word);
// (tag, failed, code, confirmed flag, group key flag, key reference, scanning flag)
using SndcpAccessDoneFn = void (*)(uint32_t tag, uint32_t failed, uint32_t code, uint8_t confirmed,
                                   uint8_t groupKey, uint32_t keyRef, uint8_t scanning);

constexpr uint8_t SNDCP_ACCESS_UNREGISTERED = 255;

enum SndcpAccessKind : uint32_t {
  SNDCP_ACCESS_CHANNEL = 1,
  SNDCP_ACCESS_RELEASE = 2,
  SNDCP_ACCESS_STANDBY = 3,
  SNDCP_ACCESS_CANCEL = 4,
  SNDCP_ACCESS_CONTROL = 5,
};

enum SndcpAccessLogCode : uint32_t {
  SNDCP_LOG_ACCESS_EMPTY = 450,          // an access answer with no record outstanding
  SNDCP_LOG_ACCESS_KIND = 452,           // an access answer for a record of another kind (kind, 0)
  SNDCP_LOG_RELEASE_EMPTY = 504,
  SNDCP_LOG_RELEASE_KIND = 506,
  SNDCP_LOG_STANDBY_EMPTY = 608,
  SNDCP_LOG_STANDBY_KIND = 636,
  SNDCP_LOG_CONTROL_EMPTY = 662,
  SNDCP_LOG_CONTROL_KIND = 664,
  SNDCP_LOG_ACCESS_TOKEN = 4161,         // an answer whose token names no record (token, slot)
  SNDCP_LOG_ACCESS_REGISTER = 4162,      // the bearer refused the client (0, 0)
};

// Requests (PERS task).
void sndcp_AccessRequest(uint32_t tag, uint8_t activation, uint32_t nsapi, SndcpAccessDoneFn done);
void sndcp_ChannelRelease(uint32_t tag, SndcpTagDoneFn done);
void sndcp_AccessStandby(uint32_t tag, SndcpStandbyDoneFn done, uint8_t a, uint8_t b);
void sndcp_AccessCancel(uint32_t tag);
void sndcp_AccessControlSet(uint32_t tag, SndcpTagDoneFn done, uint16_t dac);

// Life: register with the bearer (true when it took the client), give the
// slot back, mark every record inactive, start empty.
bool sndcp_AccessRegister();
void sndcp_AccessUnregister();
void sndcp_AccessDropAll();
void sndcp_AccessInit();

// Handlers on the PERS task (the call-backs post to them).
void sndcp_AccessResultDone(uint32_t token, uint32_t failed, uint32_t code, uint8_t confirmed, uint8_t groupKey,
                            uint32_t keyRef, uint8_t scanning);
void sndcp_ChannelReleaseDone(uint32_t token);
void sndcp_AccessReadyInd();
void sndcp_AccessStatusInd(uint32_t status);
void sndcp_AccessStandbyDone(uint32_t token, uint32_t value, uint32_t word);
void sndcp_AccessControlDone(uint32_t token, uint32_t failed, uint32_t code);
void sndcp_AccessNsapiQuery(DataConfirmToken* query, uint32_t one, uint8_t nsapi);
void sndcp_AccessStandbyInd(uint32_t value);
void sndcp_AccessLinkInd(uint32_t value);

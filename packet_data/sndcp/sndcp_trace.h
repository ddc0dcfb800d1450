// SNDCP trace output: one-line texts of what crosses the engine's two
// interfaces and of its own state, built only for a category that has a
// subscriber.
//
// Sinks: one SndcpTraceSinks record (eight call-backs, the payload flags of
// categories 1 and 2), created by the first subscription and freed when the
// last call-back is cleared.
//
// Line format: the label, then each field as "name:value", parts separated
// by one space; the Context and State lines put their first value straight
// after "label:". Values: two-digit numbers are the low two decimal digits;
// IPv4 is 010.001.002.003; MTU four digits; pointers eight upper-case hex
// digits of their low 32 bits; DAC "0x" and four hex digits; coded fields the
// texts of the value tables, an empty text (and a fault log) for a value
// without one.
//
// Ownership: every line is a heap block (sys_Malloc) handed to the
// subscriber, who frees it. The call-back gets an array of one, two (line,
// payload or null) or three (line, APN or null, PCO or null) pointers, valid
// during the call.
//
// PERS task only.
#pragma once

#include <cstdint>

#include "packet_data/sndcp/sndcp_contexts.h"
#include "packet_data/sndcp/sndcp_pdu.h"

struct ByteStream;

enum SndcpTraceCategory : uint32_t {
  SNDCP_TRACE_USER_CONNECTION = 0,
  SNDCP_TRACE_TX_DATA = 1,
  SNDCP_TRACE_RX_DATA = 2,
  SNDCP_TRACE_CONTROL = 3,
  SNDCP_TRACE_TX_USER_DATA = 4,
  SNDCP_TRACE_RX_USER_DATA = 5,
  SNDCP_TRACE_CONTEXTS = 6,
  SNDCP_TRACE_STATE = 7,
};
constexpr uint32_t SNDCP_TRACE_CATEGORIES = 8;

using SndcpTraceFn = void (*)(char* const* lines);

struct SndcpTraceSinks {
  SndcpTraceFn fn[SNDCP_TRACE_CATEGORIES];
  uint8_t txPayload;  // category 1 payload lines on
  uint8_t rxPayload;  // category 2 payload lines on
};

enum SndcpTraceOperation : uint32_t {
  SNDCP_TRACE_CLEAR = 0,
  SNDCP_TRACE_SET = 1,
  SNDCP_TRACE_SET_PAYLOAD_OR_DUMP = 2,
};

enum SndcpTraceLogCode : uint32_t {
  SNDCP_LOG_TRACE_OPERATION = 4141,  // (category, operation)
  SNDCP_LOG_TRACE_VALUE = 4142,      // a value without a text (value, 0)
  SNDCP_LOG_TRACE_PAYLOAD = 4143,    // payload read cut short (offset, 0)
};

void sndcp_TraceSubscribe(uint32_t category, uint32_t operation, SndcpTraceFn fn);
// Engine start: the payload flags go off.
void sndcp_TraceInit();

// Category 0. ConReq: clId is shown as "NA" when ok is 0.
void sndcp_TraceConReq(uint32_t ok, uint8_t clId, const void* clAddr);
void sndcp_TraceDisReq(uint8_t clId);
void sndcp_TraceEstReq(uint8_t clId, uint8_t clHdl, uint32_t addrType, uint32_t ipAddr, uint32_t interfaceType);
void sndcp_TraceEstCnf(uint8_t clId, uint8_t clHdl, uint32_t result, uint32_t ipAddr, uint16_t mtu, uint32_t reason);
void sndcp_TraceRelReq(uint8_t clId, uint8_t clHdl);
void sndcp_TraceRelCnf(uint8_t clId, uint8_t clHdl);
void sndcp_TraceConInd(uint8_t clId, const SndcpConInd& ind);
void sndcp_TraceConRsp(uint8_t clId, uint8_t snHdl);
// Categories 1 and 2 (the request and the indication carry the payload line).
void sndcp_TraceTxDataReq(uint8_t clId, ByteStream* data);
void sndcp_TraceTxDataCnf(uint8_t clId, uint32_t result, ByteStream* data);
void sndcp_TraceRxDataInd(uint8_t clId, ByteStream* data);
void sndcp_TraceRxDataRsp(uint8_t clId, ByteStream* data);
// Category 3.
void sndcp_TraceActivationReq(const SndcpActivationFields& f);
void sndcp_TraceDeactivationReq(bool sent, const SndcpDeactivationPdu& pdu);
void sndcp_TraceAccept(const SndcpAcceptPdu& pdu);
void sndcp_TraceReject(const SndcpRejectPdu& pdu);
void sndcp_TraceActivationCmd(const SndcpActivationCmdPdu& pdu);
// Categories 4 (sent) and 5 (received).
void sndcp_TraceUserData(bool sent, const SndcpUserDataHeader& h);
// Category 6.
void sndcp_TraceContextCreated(const SndcpContext& c);
void sndcp_TraceContextDestroyed(uint32_t nsapi);
// Category 7.
void sndcp_TraceState(uint32_t state);

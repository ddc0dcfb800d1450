// SN user interface: the three user slots of the SNDCP engine, the
// primitives users exchange with it, and the engine's start and stop.
//
// A user connects (sndcp_ConReq) and gets a user id 0..2; the first user
// brings the engine up (SAP 6, then SAP 0 with the data service registry,
// then the channel-access client), and the engine goes down when the last
// user has left and nothing is in flight (sndcp_StopWhenIdle). A bring-up
// that fails undoes the registrations it made, so a later ConReq can try
// again.
//
// Tasks: sndcp_ConReq and sndcp_DisReq run on the caller's task under the
// slot mutex (every caller in this radio runs on PERS). The other requests
// copy their record into a deferred call to PERS, where each is traced,
// dropped unless its user id names an occupied slot, and applied.
// Call-backs to users run on PERS with a record valid during the call.
//
// Ownership: a TxDataReq's stream belongs to the engine until TxDataCnf
// hands it back; an RxDataInd's stream belongs to the user until RxDataRsp
// gives it back. A request dropped for an unknown user leaves the stream
// with the sender (TxDataReq) or in its receive record (RxDataRsp).
#pragma once

#include <cstdint>

#include "packet_data/sndcp/sndcp_contexts.h"  // SndcpConInd
#include "packet_data/sndcp/sndcp_trace.h"     // SndcpTraceFn

struct ByteStream;

constexpr uint32_t SNDCP_USERS = 3;

struct SndcpEstReq {
  uint8_t clId;
  uint8_t clHdl;           // the user's reference, echoed in EstCnf
  uint32_t AddrType;       // NAT code
  uint32_t IpAddr;
  uint32_t InterfaceType;  // 0 UNKNOWN, 1 INTERNAL, 2 MDP_SLIP, 3 MDP_PPP
  uint32_t versionSelector;  // 0 SNDCP version 1, 1 version 2
  uint16_t guardSeconds;
};
struct SndcpEstCnf {
  uint8_t clHdl;
  uint32_t Result;  // 0 OK, 1 FAIL, 2 DENIED, 3 INTERRUPTED, 4 CANCELLED
  uint32_t Reason;  // SndcpEstReason, meaningful when Result is not 0
  uint32_t IpAddr;
  uint16_t MTU;
};
struct SndcpRelReq {
  uint8_t clId;
  uint8_t clHdl;
};
struct SndcpRelCnf {
  uint8_t clHdl;
};
struct SndcpConRsp {
  uint8_t clId;
  uint8_t snHdl;
};
struct SndcpTxDataReq {
  uint32_t clId;
  ByteStream* dataHdl;  // the network-layer PDU
};
struct SndcpTxDataCnf {
  ByteStream* dataHdl;  // the stream given in TxDataReq
  uint32_t Result;      // 0 OK, 1 FAIL
};
struct SndcpRxDataInd {
  ByteStream* dataHdl;  // read position after the SNDCP header
};
struct SndcpRxDataRsp {
  uint32_t clId;
  ByteStream* dataHdl;  // the stream received in RxDataInd
};

struct SnUserOps {
  void (*estCnf)(const SndcpEstCnf* cnf);      // 0
  void (*relCnf)(const SndcpRelCnf* cnf);      // 1
  void (*conInd)(const SndcpConInd* ind);      // 2
  void (*txDataCnf)(const SndcpTxDataCnf* cnf);  // 3
  void (*rxDataInd)(const SndcpRxDataInd* ind);  // 4
};

enum SndcpUserLogCode : uint32_t {
  SNDCP_LOG_USER_LOCK = 4181,  // the slot mutex could not be taken (0 ConReq, 1 DisReq)
};

// Caller's task.
bool sndcp_ConReq(const SnUserOps* ops, uint8_t* clId);
void sndcp_DisReq(uint8_t clId);

// Posted to PERS.
void sndcp_EstReq(const SndcpEstReq& req);
void sndcp_RelReq(const SndcpRelReq& req);
void sndcp_ConRsp(const SndcpConRsp& rsp);
void sndcp_TxDataReq(const SndcpTxDataReq& req);
void sndcp_RxDataRsp(const SndcpRxDataRsp& rsp);
// The trace subscriptions, one per category: operation as sndcp_TraceSubscribe.
void sndcp_TraceConnectionSubscribe(uint32_t operation, SndcpTraceFn fn);
void sndcp_TraceTxDataSubscribe(uint32_t operation, SndcpTraceFn fn);
void sndcp_TraceRxDataSubscribe(uint32_t operation, SndcpTraceFn fn);
void sndcp_TraceControlSubscribe(uint32_t operation, SndcpTraceFn fn);
void sndcp_TraceTxUserDataSubscribe(uint32_t operation, SndcpTraceFn fn);
void sndcp_TraceRxUserDataSubscribe(uint32_t operation, SndcpTraceFn fn);
void sndcp_TraceContextsSubscribe(uint32_t operation, SndcpTraceFn fn);
void sndcp_TraceStateSubscribe(uint32_t operation, SndcpTraceFn fn);

// Towards the users (PERS task). Nothing for an unoccupied slot, except that
// RelCnf and TxDataCnf then run sndcp_StopWhenIdle.
void sndcp_EstCnfSend(uint8_t clId, const SndcpEstCnf& cnf);
void sndcp_RelCnfSend(uint8_t clId, const SndcpRelCnf& cnf);
void sndcp_ConIndSend(uint8_t clId, const SndcpConInd& ind);
void sndcp_TxDataCnfSend(uint8_t clId, const SndcpTxDataCnf& cnf);
void sndcp_RxDataIndSend(uint8_t clId, const SndcpRxDataInd& ind);

// Once, at the PERS task's start of its services.
void sndcp_Init();
void sndcp_StopWhenIdle();
bool sndcp_UserValid(uint32_t clId);

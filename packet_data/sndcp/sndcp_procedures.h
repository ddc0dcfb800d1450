// SNDCP context procedures: users' establish and release requests and the
// infrastructure's activation commands become context activations and
// deactivations over the air, one at a time.
//
// Owns: the request list (one SndcpRequest per outstanding establish or
// release, in arrival order), the job FIFO (activation and deactivation
// bodies by value), the single procedure record of the job in progress, the
// NSAPI counter, the guard timer and the scheduler's two block flags.
//
// A procedure runs through states 0..4: 0 record made; 1 waiting for
// channel access; 2 PDU handed to the link; 3 PDU sent, waiting for the
// infrastructure's answer (activations); 4 answer known, waiting for the
// cancelled transmission's confirm. It finishes by creating or destroying
// the context and calling its job's completion. The guard timer (guard
// seconds of the EstReq) is deleted and made anew at each activation start
// and left to run out: while it runs every EstReq is refused BUSY.
//
// Scheduling: sndcp_RunNext is always posted to the PERS task, never run in
// the caller's stack. Context jobs go before user data; with context jobs
// blocked neither starts.
//
// Ownership: the procedure record owns its control PDU until the link has
// confirmed it (the link hands it back with the confirm); the APN and PCO
// blocks of an accept go to the context created.
//
// PERS task only.
#pragma once

#include <cstdint>

#include "packet_data/sndcp/sndcp_pdu.h"

struct SndcpEstReq;
struct SndcpRelReq;
struct SndcpConRsp;

// (cookie, failed, reason, reject cause, IpAddr, MTU)
using SndcpEstDoneFn = void (*)(void* cookie, uint32_t failed, uint32_t reason, uint32_t rejectCause,
                                uint32_t ipAddr, uint16_t mtu);

struct SndcpActivationBody {
  uint32_t notify;  // 1: ConInd when the context is created
  uint8_t clId;
  void* cookie;
  uint32_t AddrType;       // NAT code
  uint32_t IpAddr;         // used when AddrType is 0 (static)
  uint32_t InterfaceType;  // 0 UNKNOWN, 1 INTERNAL, 2 MDP_SLIP, 3 MDP_PPP
  uint32_t versionSelector;  // 0 SNDCP version 1, 1 version 2
  uint16_t guardSeconds;
  SndcpEstDoneFn done;
};

// Deactivation job body: the completion gets the cookie back.
struct SndcpDeactivationBody {
  uint32_t notify;  // 1: ConInd down when the context is destroyed
  void* cookie;
  uint32_t NSAPI;
  void (*done)(void* cookie);
};

enum SndcpEstReason : uint32_t {
  SNDCP_REASON_CLOSED = 0,
  SNDCP_REASON_BUSY = 1,
  SNDCP_REASON_LINK_ACCESS_DENIED = 2,
  SNDCP_REASON_TX_FAILED = 3,
  SNDCP_REASON_REJECTED = 4,
  SNDCP_REASON_NO_RESPONSE = 5,
  SNDCP_REASON_ALL_IN_USE = 6,
};

enum SndcpBlock : uint32_t {
  SNDCP_BLOCK_USER_DATA = 0,
  SNDCP_BLOCK_CONTEXT_JOBS = 1,
};

enum SndcpProcLogCode : uint32_t {
  SNDCP_LOG_BLOCK_WHICH = 107,     // sndcp_Block with another selector (which, 0)
  SNDCP_LOG_UNBLOCK_WHICH = 127,   // sndcp_Unblock with another selector (which, 0)
  SNDCP_LOG_CONRSP_VALUE = 377,    // ConRsp with a non-zero snHdl (clId, snHdl)
  SNDCP_LOG_EST_NO_REQUEST = 570,  // an establish completion whose request is not listed
  SNDCP_LOG_EST_KIND = 572,        // an establish completion for a release request
  SNDCP_LOG_RELEASE_SEQUENCE = 692,  // a channel release confirm no release request waits for (sequence, 0)
  SNDCP_LOG_PROC_EVENT = 1053,     // an event the procedure's state does not take (event, state)
  SNDCP_LOG_ACCESS_TAG = 1588,     // an access result with a non-zero tag (tag, 0)
  SNDCP_LOG_LINK_TAG = 1619,       // a link confirm with a non-zero tag (tag, 0)
};

// Module start and stop. Stop frees the procedure record with its PDU (left
// to the link when the link still holds it) and the job queue.
void sndcp_ProcInit();
void sndcp_ProcStop();
// Engine stop, earlier step: clears the block flags and frees the requests.
void sndcp_ProcRequestsFree();

// User primitives (already traced and checked by the user interface).
void sndcp_EstReqHandle(const SndcpEstReq& req);
void sndcp_RelReqHandle(const SndcpRelReq& req);
void sndcp_ConRspHandle(const SndcpConRsp& rsp);

// 0 when the engine is CLOSED (nothing queued).
uint32_t sndcp_ActivationQueue(const SndcpActivationBody& body);
void sndcp_DeactivationQueue(const SndcpDeactivationBody& body);

// From the PDU receive dispatcher.
uint32_t sndcp_ProcMatchAccept(uint32_t nsapi, uint32_t* version);
// Takes the APN and PCO blocks.
void sndcp_ProcAcceptApply(const SndcpAcceptParams& params);
void sndcp_ProcRejectApply(uint32_t cause);

uint32_t sndcp_ProcActive();
uint32_t sndcp_ContextWorkPending();
bool sndcp_GuardTimerRunning();
void sndcp_GuardTimerDelete();

void sndcp_Block(uint32_t which);
void sndcp_Unblock(uint32_t which);
// Either block holds user data back (context jobs block all work).
bool sndcp_UserDataBlocked();
void sndcp_ScheduleIfWork();
void sndcp_ScheduleIfIdle();
void sndcp_RunNext();
// The guard timer's expiry, posted to PERS with its start count.
void sndcp_ProcGuardTimeout(uint32_t count);

// The inbound request queue: everything the radio sends to a trunked system
// or another unit as an inbound signalling packet goes through one FIFO on
// the PERS task. A builder fills an IspRequest for one opcode; trk_QueueIsp
// hands it a handle and posts it to the PERS task, where the head is sent
// (a single-block packet as CP message 0x185A to the link layer, or a
// multi-block packet through the data service), the system's reaction is
// awaited, sends are repeated with a random back-off, and finally the
// requester's completion gets {handle, status}.
//
// Head states: 0 waiting (for a timer), 1 ready to send, 2 sent through the
// link layer, 3 sent through the data service, 4 cancelled while being sent.
//
// Timing (PERS statics): response wait 1000 ms after a send and 6000 ms after
// a system acknowledgement, 5 sends, slot time 38 ms (never below). A send
// after the first waits 15 ms + random(0..4) x slot time in trunked service,
// else 250 ms; raw requests are sent at once. A response period runs out at
// most 20 times; then, or when no sends are left, the request is given up
// (status 1) and its give-up code is reported to the hunt supervision.
//
// 0x185A (40 bytes, CP task): the head, then big-endian
//   OFFSET SIZE FIELD
//        8    2 length (elements)
//       10    2 raw flag
//       12   24 the payload elements, u16 each (length of them, rest zero)
//       36    1 1 when linkFlag is 1
//       37    1 the PERS emergency flag
// The link layer answers with trk_InboundSignallingDone / Failed (CP task),
// which post the queue's sent or send-failed handler to the PERS task.
//
// Multi-block requests go as a datagram through the packet data service on
// SAP 61: the endpoint (the transport's MFID) is registered for the send
// (taken: tried again after 250 ms) and given back on its confirm, which
// counts as sent (status 0) or send failed.
//
// Tunnel mode (the site events' system flag, or their service report flag):
// single-block requests are sent in the multi-block form (unit, 0x0F, the ten
// octets; MFID 0xD8), and a send within 450 ms after the tunnel time stamp
// waits 450 ms. While in trunked service the radio is out of range, a start
// counts a 15 ms response period instead of sending.
//
// Builders and trk_QueueIsp run on any task; the rest of the queue on PERS.
#pragma once

#include <cstdint>

#include "cp/upcalls.h"  // its calls the CP core makes are declared there

struct ByteStream;
struct TaskMessage;

constexpr uint32_t ISP_PAYLOAD_BYTES = 72;
constexpr uint32_t ISP_SINGLE_BLOCK_LENGTH = 10;
constexpr uint32_t ISP_RAW_MAX_WORDS = 12;

// Transport of a request: 0 single block through the link layer; the others
// a multi-block packet on the data service (1 data kind 0 with MFID 0, 3 kind
// 1, 4 kind 2 with the record's MFID, any other kind 4 with MFID 0).
constexpr uint32_t ISP_TRANSPORT_SINGLE = 0;
// The packet data service point of the multi-block form.
constexpr uint32_t ISP_DATA_SAP = 61;

struct IspRequest {
  uint16_t mfid;
  uint16_t opcode;       // 6 bits
  uint32_t linkFlag;     // the link layer gets 1 when this is 1
  uint32_t arbPriority;  // 0: sent without asking the activity arbiter
  uint32_t giveUpAction;  // reported when given up: 0 none, 1 registration, 2 voice
  uint32_t raw;           // 1: raw words, sent at once
  uint32_t transport;
  uint8_t responseExpected;  // 0: complete once sent
  uint16_t length;  // elements: 10 single-block; octets for a multi-block packet
  // Single-block form: one u16 per octet (0x80 | opcode, MFID, then the
  // arguments); multi-block form: plain octets (trk_IspOctets).
  uint16_t words[ISP_PAYLOAD_BYTES / 2];
};

inline uint8_t* trk_IspOctets(IspRequest* r) { return reinterpret_cast<uint8_t*>(r->words); }
inline const uint8_t* trk_IspOctets(const IspRequest* r) { return reinterpret_cast<const uint8_t*>(r->words); }

// Status: 0 sent (or answered), 1 given up, 2 channel not granted.
struct IspResult {
  uint32_t handle;
  uint32_t status;
};
constexpr uint32_t ISP_STATUS_SENT = 0;
constexpr uint32_t ISP_STATUS_GIVEN_UP = 1;
constexpr uint32_t ISP_STATUS_NOT_GRANTED = 2;

// A zeroed heap request: linkFlag 1, length 10, element 0 0x80 | opcode,
// element 1 the MFID.
IspRequest* trk_IspCreate(uint16_t opcode, uint16_t mfid, uint8_t responseExpected, uint32_t arbPriority);
// Takes the request (the queue frees it) and returns its handle (never 0).
// A length of 0 is fatal.
uint32_t trk_QueueIsp(IspRequest* request, IspDoneFn done);
// A raw request of count words, no response, no arbitration, no completion.
// Counts 0 and above 12 are logged and nothing is queued.
void trk_SendShortRequest(const uint16_t* words, uint32_t count);
bool trk_IsIspQueueBusy();  // PERS task: true while a request is queued
// The wait for the system's answer after its acknowledgement (6000 ms
// unless the channel context's timing set another; a word read from any task).
uint32_t trk_GetAckWaitMs();
// The channel context's timing (PERS task).
void trk_SetRequestTiming(uint32_t retries, uint32_t sendWaitMs, uint32_t ackWaitMs);
// Both response waits (after sending and after the system's acknowledgement)
// to TRK_ISP_GUARD_MS, until the next channel context sets its own timing
// (the serial command protocol's extension command; PERS task).
constexpr uint32_t TRK_ISP_GUARD_MS = 2000;
void trk_SetGuardTimes();
// Posts the random slot time to the PERS task (below 38 ms counts as 38).
void trk_IspSlotTimePost(uint32_t ms);
// Posts the tunnel time stamp (ms on the system clock) to the PERS task: in
// tunnel mode a send within 450 ms after it waits 450 ms.
void trk_IspTunnelStampPost(uint64_t ms);
// Posts the code to the hunt supervision on the CP task: 0 keep going, 1 and
// 2 the give-up actions, 3 cancelled after sending.
void trk_ReportRequestOutcome(uint32_t code);

// The link layer's answers: the single-block request was sent, or could not
// be (the item is an identity only). Both post to the PERS task.
void trk_InboundSignallingDone(void* item);
void trk_InboundSignallingFailed(void* item);

constexpr uint16_t ISP_MSG_SIGNALLING = 0x185A;
constexpr uint32_t ISP_SIGNALLING_BYTES = 40;

constexpr uint32_t TRK_LOG_ISP_SUBSCRIBE = 7401;    // a response-watch subscription failed (event id)
constexpr uint32_t TRK_LOG_ISP_SHORT_COUNT = 7402;  // a raw request of count 0 or above 12 (count)
constexpr uint32_t TRK_LOG_ISP_NO_HEAD = 7403;      // a send report without a head
constexpr uint32_t TRK_FATAL_ISP_EMPTY = 0x7B50;    // a request of length 0
constexpr uint32_t TRK_FATAL_ISP_PRIORITY = 0x7B51; // arbitration with priority 0
constexpr uint32_t TRK_FATAL_ISP_STATE = 0x7B52;    // an unknown head state
constexpr uint32_t TRK_FATAL_ISP_HANDLE = 0x7B53;   // a second acquisition for another handle
constexpr uint32_t TRK_FATAL_ISP_NO_HEAD = 0x7B54;  // a packet confirm without a head (status)

// The module's four ways out, as it reaches them: at start-up (and at each
// power-up) its own (trk_IspPathsOwn): the 0x185A message to the CP task,
// the request posted to the queue on the PERS task, the cancel posted
// there, the multi-block datagram to pd_ServiceSend. A unit test that plays
// the CP task, the queue or the data service puts its own table here (null:
// the own again); the table in place before is returned.
struct IspPaths {
  void (*signalling)(TaskMessage* m);  // 40 bytes, built on the heap; takes m
  // Takes the request; the handle is the one trk_QueueIsp returns.
  void (*queue)(IspRequest* request, uint32_t handle, IspDoneFn done);
  void (*cancel)(uint32_t handle);  // never 0
  // Takes the datagram; the endpoint (ISP_DATA_SAP, mfid) is registered and
  // answers through pd_ServiceConfirm.
  void (*datagram)(uint32_t mfid, ByteStream* datagram, uint32_t kind);
};
const IspPaths* trk_IspPathsOwn();
const IspPaths* trk_IspPathsTestSet(const IspPaths* paths);
// Forgets the queue of an earlier machine (its heap is gone: nothing is
// freed) and the subscriptions; the handle counter is back to 1.
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_IspQueuePowerUp();
void trk_IspQueueTestReset();
void trk_IspTestSetNextHandle(uint32_t next);
uint32_t trk_IspTestHeadState();
struct IspTiming {
  uint32_t retries, send_wait_ms, ack_wait_ms;
  bool operator==(const IspTiming&) const = default;
};
IspTiming trk_IspTestTiming();  // 0xFFFFFFFF without a head

// The key management message engine: one message at a time, received or
// originated, from a work queue of three items, through the states
//   0 closed, 1 idle, 2 received and trailer parsed, 3 being verified,
//   4 handler running, 5 response being finished, 6 request being built,
//   7 outgoing frame being protected, 8 with the transport, 9 sent,
//   10 waiting for the answer.
// A received message is checked (header, key rule, trailer), verified by the
// frame protection layer, dispatched by id to its handler, and the handler's
// result becomes the response (or a negative acknowledgement, message 22)
// that is protected and sent back. An originated message is built,
// protected, sent and, when it asks for an immediate answer, guarded by the
// response timer: 1 + retryLimit sends one period apart.
//
// Ownership: a received message's stream stays the transport's and goes back
// through kmm_ReleaseStream exactly once (also when its item is dropped);
// the output stream (512 bytes, zero-filled) is the engine's. Queue items are
// heap copies owned by the queue.
//
// PERS task only; the response timer's expiry only posts (with the timer's
// start count: an expiry posted before the wait ended is dropped).
//
// Other names of these operations, as some descriptions give them:
//   kmm_RxStream         -> kmm_InputStream
//   kmm_TxStream         -> kmm_OutputStream
//   kmm_CommandDone      -> kmm_HandlerDone
//   kmm_EnqueueJob       -> kmm_QueueAdd
//   kmm_StartUnsolicited -> kmm_StartRequest
//   kmm_SendUnsolicited  -> kmm_RequestBuilt
//   kmm_EngineBusy       -> kmm_IsBusy
//   kmm_OptionalMessageFlags -> kmm_GetProfileFlags
//   kmm_RequestMessage37 -> kmm_QueueMessage37
//   kmm_IsLocalTransport -> kmm_TransportIsLocal (kmm_transports.h)
//   kmm_PrepareMac       -> kmm_FrameProtectSetup (kmm_frame_protect.h)
//   kmm_OwnRsi, kmm_SetOwnRsi -> kmm_RsiGet, kmm_RsiSet (kmm_rsi.h)
//   kmm_RsiMessageNumber, kmm_SetRsiMessageNumber -> kmm_MnGet, kmm_MnSet
//   kmm_NextOwnMessageNumber -> kmm_NextMessageNumber
//   kmm_ReadMessageNumber, kmm_WriteMessageNumber -> kmm_ReadMnField, kmm_WriteMnField
//   kmm_UsesMessageNumber -> kmm_MessageProtected
//   kmm_HeaderDecode, kmm_HeaderWrite -> kmm_ParseHeader, kmm_WriteResponseHeader (kmm_frame.h)
//   kmm_KeyRefStore, kmm_KeyRefClearRange, kmm_KeyRefLoad,
//   kmm_KeyRefSetCodeplugDependent -> kmm_KeyRefCreate, kmm_KeyRefErase,
//   kmm_KeyTableLoad, kmm_KeyTableStartupAction (kmm_key_refs.h)
//   kmm_KeyRefTempCopy   -> kmm_KeyRefCopyToTemp; kmm_KeyMaterialCheck -> kmm_KeyValidate
//   kmm_UnitKeyFind, kmm_UnitKeyStore, kmm_UnitKeyErase, kmm_UnitKeyNext,
//   kmm_UnitKeyIndex, kmm_UnitKeySave -> kmm_AuthKeyLookup, kmm_AuthKeyStore,
//   kmm_AuthKeyDelete, kmm_AuthKeyAt, kmm_SuidKeyFind, kmm_SuidKeySave (kmm_auth_keys.h)
//
// Streams: the input stream is the received message (read position behind
// its header while a handler runs), the output stream the response being
// built (null when the command asked for none); both stay the engine's.
// PERS task only.
#pragma once

#include <cstdint>

#include "core/byte_stream.h"

struct KmmReceivedItem {
  ByteStream* message;
  uint32_t transportWord;
  uint32_t key;  // the key handle the transport took the message with, 0 none
};

ByteStream* kmm_InputStream();
ByteStream* kmm_OutputStream();
// Ends the command being handled; the result code is status, or status2 when
// status is 0. A second call, or a call with no command, is logged.
void kmm_HandlerDone(uint8_t status, uint8_t status2);

using KmmJobFn = void (*)(const void* args);
constexpr uint32_t KMM_QUEUE_DEPTH = 3;
// Queues an engine job (args copied, size bytes): fn is kmm_StartReceivedJob
// or a caller's wrapper of kmm_StartRequest. False (logged) while the engine
// is closed unless the transport is the key-fill link, for null args, size 0,
// or 3 jobs pending; nothing changes then.
bool kmm_QueueAdd(KmmJobFn fn, const void* args, uint16_t size);

// The request of an unsolicited message; id is the message id.
struct KmmRequestItem {
  uint8_t id;
  uint8_t pad;
  uint16_t a;
  uint8_t b;
  uint8_t c;
};
void kmm_StartRequest(const KmmRequestItem* request);
void kmm_StartReceived(const KmmReceivedItem* item);
// The queue's job functions of both kinds.
void kmm_StartReceivedJob(const void* item);
void kmm_StartRequestJob(const void* item);
// Writes the request of the current item into a new output stream.
void kmm_BuildRequest();
// A body writer of an unsolicited message has finished the message in the
// output stream: the engine protects and sends it (and waits for the answer
// when the header asks for one).
void kmm_RequestBuilt();
// True unless the engine is idle (also while closed).
bool kmm_IsBusy();
void kmm_Open();
bool kmm_IsOpen();
uint32_t kmm_EngineState();
// how 0 verifies and dispatches, 1 finishes (responds with status), 2 abandons.
void kmm_Continue(uint8_t how, uint8_t status);
void kmm_RunFrameLayer();
// The frame protection layer's completion of every run.
void kmm_response_dispatch(uint8_t frame_result);
void kmm_FinishReceived();
void kmm_Finish();
void kmm_Abort();
void kmm_EndItem();
// The transport has sent the outgoing frame.
void kmm_OnSent();
// The transport is about to queue a received message: a wait for an answer ends.
void kmm_OnMessageArrived();
void kmm_MarkKeysChanged();

// The engine as a client of the packet data bearer's sequence (PERS
// operating mode 2's start registers it): a bearer up starts it (mode: the
// bearer kind; network: the network index), its end is the engine's turn
// (handed back with pd_BearerClientDone, after message 35 when the profile
// sends one), gone closes it. The call-backs only post to PERS.
void kmm_EngineStart();
void kmm_SequenceStart(uint32_t mode, uint16_t network);
void kmm_SequenceTurn(uint32_t mode);
void kmm_SequenceEnd();
// The response timer's expiry (timer context): posts the time-out.
void kmm_OnResponseTimer();
// The response id of a received request id (0 none); the delivery argument
// of an outgoing id (3 or 0).
uint8_t kmm_ResponseId(uint8_t request_id);
uint8_t kmm_DeliveryArgument(uint8_t message_id);
// out[0] flag A (send message 35), out[1] flag B (send message 37).
void kmm_GetProfileFlags(uint16_t out[2]);
// Queues the unsolicited message 37 when the profile asks for it.
void kmm_QueueMessage37();

enum : uint32_t {
  KMM_LOG_HANDLER_DONE = 14190,  // kmm_HandlerDone with no command being handled, or a second time
  KMM_LOG_QUEUE_REFUSED = 14191, // kmm_QueueAdd refused a job (count, state)
  KMM_LOG_ENGINE_STATE = 14192,  // an operation in a state it does not apply to (line's operation, state)
  KMM_LOG_QUEUE_EMPTY = 14193,   // the queue popped while empty, or without an item
  KMM_LOG_ITEM_REPLACED = 14194, // an item started while another was current (state, 0)
  KMM_LOG_NO_OUTPUT = 14195,     // an immediate response without its output stream (id, 0)
  KMM_LOG_UNKNOWN_ID = 14196,    // a request or handler for an id the engine has none for (id, state)
  KMM_LOG_STALE_TIMEOUT = 14197, // a response time-out without an item or outside state 10 (state, 0)
};

enum : uint32_t {
  KMM_FATAL_NO_ITEM = 0x6B6D0E01,       // a request built without an item (state, 0)
  KMM_FATAL_OUTPUT_PRESENT = 0x6B6D0E02, // an output stream already present for a response (state, 0)
  KMM_FATAL_SEQUENCE_CLOSED = 0x6B6D0E03, // a sequence start while codeplug instance 1 is closed (network, 0)
};

constexpr uint32_t KMM_OUTPUT_BYTES = 512;
constexpr uint32_t KMM_RESPONSE_TIMEOUT_MS = 15000;
constexpr uint16_t KMM_RETRY_LIMIT = 3;
// Codeplug instance 1: the network's sequence flag (bit) and the profile's
// fields (table 0xE9, 16 bits each).
constexpr uint32_t KMM_FIELD_SEQUENCE = 0x1C80F;
constexpr uint32_t KMM_FIELD_RESPONSE_SECONDS = 0x1E903;
constexpr uint32_t KMM_FIELD_UDP_ENABLED = 0x1E904;
constexpr uint32_t KMM_FIELD_RETRY_LIMIT = 0x1E90A;

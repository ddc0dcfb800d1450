// The key management engine's seam: what handlers and the key store's users
// call of the engine. Stand-ins until the engine is built (the engine's
// builder replaces every body): no message is received or sent yet.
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

ByteStream* kmm_InputStream();
ByteStream* kmm_OutputStream();
// Ends the command being handled; the result code is status, or status2 when
// status is 0. A second call, or a call with no command, is logged.
void kmm_HandlerDone(uint8_t status, uint8_t status2);

using KmmJobFn = void (*)(const void* args);
constexpr uint32_t KMM_QUEUE_DEPTH = 3;
// Queues an engine job (args copied, size bytes); false (logged) for null
// args, size 0, or 3 jobs pending.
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
// A body writer of an unsolicited message has finished the message in the
// output stream: the engine protects and sends it (and waits for the answer
// when the header asks for one).
void kmm_RequestBuilt();
// True unless the engine is idle.
bool kmm_IsBusy();
// out[0] flag A (send message 35), out[1] flag B (send message 37).
void kmm_GetProfileFlags(uint16_t out[2]);
// Queues the unsolicited message 37 when the profile asks for it.
void kmm_QueueMessage37();

enum : uint32_t {
  KMM_LOG_HANDLER_DONE = 14190,  // kmm_HandlerDone with no command being handled, or a second time
  KMM_LOG_QUEUE_REFUSED = 14191, // kmm_QueueAdd refused a job
};

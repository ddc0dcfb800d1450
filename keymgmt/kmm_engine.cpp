#include "keymgmt/kmm_engine.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/timer_start_count.h"
#include "keymgmt/kmm_capabilities.h"
#include "keymgmt/kmm_changeover.h"
#include "keymgmt/kmm_delayed_ack.h"
#include "keymgmt/kmm_delete_key.h"
#include "keymgmt/kmm_engine_test.h"
#include "keymgmt/kmm_facility_messages.h"
#include "keymgmt/kmm_auth_messages.h"
#include "keymgmt/kmm_key_load.h"
#include "keymgmt/kmm_modify_key.h"
#include "keymgmt/kmm_frame.h"
#include "keymgmt/kmm_frame_protect.h"
#include "keymgmt/kmm_inhibit.h"
#include "keymgmt/kmm_inventory.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_message12.h"
#include "keymgmt/kmm_rsi.h"
#include "keymgmt/kmm_status.h"
#include "keymgmt/kmm_transports.h"
#include "keymgmt/kmm_zeroize.h"
#include "packet_data/bearer/bearer_manager.h"
#include "platform/hal/hal.h"
#include "core/task.h"
#include "storage/codeplug_db.h"
#include "trunking/compat/group_crypto_aliases.h"
#include "trunking/group_crypto_state.h"
#include "keymgmt/transport/kmm_udp.h"
#include "trunking/selected_group.h"

namespace {

enum EngineState : uint32_t {
  kClosed = 0,
  kIdle = 1,
  kReceived = 2,
  kVerifying = 3,
  kHandling = 4,
  kFinishing = 5,
  kBuilding = 6,
  kProtecting = 7,
  kWithTransport = 8,
  kSent = 9,
  kWaiting = 10,
};

enum ItemKind : uint8_t { kNoItem = 0, kReceivedItem = 1, kRequestItem = 2 };

struct QueueEntry {
  KmmJobFn fn;
  void* copy;
};

struct Engine {
  uint32_t state;
  uint32_t transportWord;
  ByteStream* input;
  uint8_t status;
  uint8_t status2;
  ByteStream* output;
  SwTimer* responseTimer;
  SwStartCount responseStarts;
  uint32_t responseTimeoutMs;
  uint16_t retryLimit;
  uint16_t retryCount;
  uint8_t keysChanged;
  uint8_t holdsTurn;
  void* item;  // the queue's copy of the current item
  ItemKind itemKind;
  // The work queue.
  QueueEntry entries[KMM_QUEUE_DEPTH];
  uint16_t count;
  uint16_t head;
  uint16_t tail;
  // Test support.
  bool parked;  // a test runs a handler in state 4
  KmmHandlerResult parkedResult;
  uint32_t parkedFrom;
  uint32_t built;
  uint8_t requested;
  bool refuseJobs;
};

Engine FreshEngine() {
  Engine e{};
  e.status = 1;
  e.responseTimeoutMs = KMM_RESPONSE_TIMEOUT_MS;
  e.retryLimit = KMM_RETRY_LIMIT;
  return e;
}

Engine g = FreshEngine();

void StateFault(uint32_t operation) { log_Error(KMM_LOG_ENGINE_STATE, HAL_HERE(), operation, g.state); }

const KmmRequestItem* RequestItem() {
  return g.itemKind == kRequestItem ? static_cast<const KmmRequestItem*>(g.item) : nullptr;
}

void QueueNextOnPers(void*) {
  if (g.count == 0 || g.item == nullptr) {
    log_Error(KMM_LOG_QUEUE_EMPTY, HAL_HERE(), g.count, 0);
    return;
  }
  sys_Free(g.item);
  g.item = nullptr;
  g.itemKind = kNoItem;
  g.entries[g.head] = {};
  g.head = static_cast<uint16_t>((g.head + 1) % KMM_QUEUE_DEPTH);
  --g.count;
  if (g.count != 0) g.entries[g.head].fn(g.entries[g.head].copy);
}

void PostQueueNext() { sys_PostCallNoArgs(TASK_PERS, QueueNextOnPers); }

// A current item that will not run: its stream goes back to the transport once.
void DropItem() {
  if (g.itemKind == kReceivedItem) {
    const auto* received = static_cast<const KmmReceivedItem*>(g.item);
    kmm_ReleaseStream(received->message, 1);
  }
  PostQueueNext();
}

void TakeItem(void* item, ItemKind kind) {
  if (g.item != nullptr && g.item != item) log_Error(KMM_LOG_ITEM_REPLACED, HAL_HERE(), g.state, 0);
  g.item = item;
  g.itemKind = kind;
}

void FreeOutput() {
  sys_StreamFree(g.output);
  g.output = nullptr;
}

void ReleaseInput() {
  if (g.input == nullptr) return;
  kmm_ReleaseStream(g.input, 0);
  g.input = nullptr;
}

void ResponseTimeoutOnPers(void* args) {
  if (!sys_StartCountCurrent(&g.responseStarts, sys_ValueOf<uint32_t>(args))) return;
  const KmmRequestItem* request = RequestItem();
  if (request == nullptr || g.state != kWaiting) {
    log_Error(KMM_LOG_STALE_TIMEOUT, HAL_HERE(), g.state, 0);
    return;
  }
  if (g.retryCount < g.retryLimit) {
    ++g.retryCount;
    FreeOutput();
    kmm_BuildRequest();
    return;
  }
  if (request->id == KMM_MESSAGE_HELLO) kmm_Message12Finished(false);
  kmm_Abort();
}

void StopResponseTimer() {
  if (g.responseTimer == nullptr) return;
  sys_StartCountBump(&g.responseStarts);
  sys_TimerDelete(&g.responseTimer);
}

void RunHandler(uint8_t id) {
  switch (id) {
    case 1: kmm_RespondCapabilities(); return;
    case 3: kmm_RespondChangeRsi(); return;
    case 5: kmm_RespondChangeover(); return;
    case 8: kmm_RespondDeleteKey(); return;
    case 12: kmm_AnswerMessage12(); return;
    case 13: kmm_command_decode(); return;
    case 19: kmm_HandleModifyKey(); return;
    case 22: kmm_HandleNak(); return;
    case 23: kmm_HandleNoService(); return;
    case 30: kmm_HandleKeysetLoad(); return;
    case 32: kmm_HandleSingleKey(); return;
    case 33: kmm_HandleZeroize(); return;
    case 36:
    case 38: kmm_HandleFacilityResponse(); return;
    case 40:
    case 42: kmm_HandleAuthKey(); return;
    case 160: kmm_RespondExtFunction(); return;
    case 253: kmm_HandleKmfAddress(); return;
    default: log_Error(KMM_LOG_UNKNOWN_ID, HAL_HERE(), id, g.state); return;
  }
}

bool Accepted(uint8_t id) {
  switch (id) {
    case 1: case 3: case 5: case 8: case 12: case 13: case 19: case 22: case 23:
    case 30: case 33: case 36: case 38: case 40: case 42: case 160: case 253:
      return true;
    default:
      return false;
  }
}

struct SequenceStartArgs {
  uint32_t mode;
  uint16_t network;
};

void SequenceStartOnPers(void* args) {
  const auto a = sys_ValueOf<SequenceStartArgs>(args);
  kmm_SequenceStart(a.mode, a.network);
}
void SequenceTurnOnPers(void* args) { kmm_SequenceTurn(sys_ValueOf<uint32_t>(args)); }
void SequenceEndOnPers(void*) { kmm_SequenceEnd(); }

void ClientUp(const PdBearerUpInfo* info) {
  sys_PostValue(TASK_PERS, SequenceStartOnPers, SequenceStartArgs{info->kind, info->value});
}
void ClientEnd(const uint32_t* kind) { sys_PostValue(TASK_PERS, SequenceTurnOnPers, *kind); }
void ClientGone() { sys_PostCallNoArgs(TASK_PERS, SequenceEndOnPers); }

constexpr PdBearerClientOps kSequenceClient = {ClientUp, ClientEnd, ClientGone};
constexpr uint8_t kSequenceInstance = 1;

// The engine takes no part in this sequence: closed, the transport too.
void CloseEngine() {
  g.state = kClosed;
  kmm_IdleTimerStop();
  kmm_TransportClose();
  trk_PublishSecurityStatus();
}

}  // namespace

uint8_t kmm_ResponseId(uint8_t request_id) {
  switch (request_id) {
    case 1: return 2;
    case 3: return 4;
    case 5: return 6;
    case 8: return 9;
    case 12: return 12;
    case 13: return 14;
    case 19: case 30: case 32: return 29;
    case 33: return 34;
    case 40: return 41;
    case 42: return 43;
    case 160: return 161;
    case 253: return 252;
    default: return 0;
  }
}

uint8_t kmm_DeliveryArgument(uint8_t message_id) {
  switch (message_id) {
    case 2: case 4: case 6: case 9: case 12: case 14: case 22: case 29:
    case 34: case 35: case 37: case 252:
      return 3;
    default:
      return 0;
  }
}

ByteStream* kmm_InputStream() { return g.input; }
ByteStream* kmm_OutputStream() { return g.output; }

void kmm_Open() {
  if (g.state != kClosed) StateFault(0);
  g.state = kIdle;
}

bool kmm_IsOpen() { return g.state != kClosed; }
bool kmm_IsBusy() { return g.state != kIdle; }
uint32_t kmm_EngineState() { return g.state; }
void kmm_MarkKeysChanged() { g.keysChanged = 1; }

bool kmm_QueueAdd(KmmJobFn fn, const void* args, uint16_t size) {
  if (g.refuseJobs || (g.state == kClosed && kmm_TransportKind() != KMM_TRANSPORT_KEYFILL) || fn == nullptr ||
      args == nullptr || size == 0 || g.count >= KMM_QUEUE_DEPTH) {
    log_Error(KMM_LOG_QUEUE_REFUSED, HAL_HERE(), g.count, g.state);
    return false;
  }
  void* copy = sys_Malloc(size);
  __builtin_memcpy(copy, args, size);
  g.entries[g.tail] = {fn, copy};
  g.tail = static_cast<uint16_t>((g.tail + 1) % KMM_QUEUE_DEPTH);
  ++g.count;
  if (g.count == 1) fn(copy);
  return true;
}

void kmm_StartReceivedJob(const void* item) { kmm_StartReceived(static_cast<const KmmReceivedItem*>(item)); }
void kmm_StartRequestJob(const void* item) { kmm_StartRequest(static_cast<const KmmRequestItem*>(item)); }

void kmm_StartReceived(const KmmReceivedItem* item) {
  TakeItem(const_cast<KmmReceivedItem*>(item), kReceivedItem);
  if (g.state != kIdle) {
    DropItem();
    return;
  }
  kmm_IdleTimerRestart();
  g.transportWord = item->transportWord;
  g.input = item->message;
  g.status = 1;
  g.status2 = 0;
  g.state = kReceived;
  if (!kmm_ParseHeader(g.input) || !kmm_AcceptReceiveKey(kmm_RxMessageId(), item->key) ||
      !kmm_FrameParseTrailer()) {
    kmm_Continue(2, 1);
    return;
  }
  const uint8_t id = kmm_RxMessageId();
  if (id == 32) {
    kmm_SingleKeyStart();
  } else if (Accepted(id)) {
    kmm_Continue(0, 0);
  } else {
    kmm_Continue(1, KMM_STATUS_ID_NOT_SUPPORTED);
  }
}

void kmm_StartRequest(const KmmRequestItem* request) {
  g.requested = request != nullptr ? request->id : 0;
  TakeItem(const_cast<KmmRequestItem*>(request), kRequestItem);
  if (g.state != kIdle) {
    DropItem();
    return;
  }
  kmm_BuildRequest();
}

void kmm_BuildRequest() {
  g.state = kBuilding;
  const KmmRequestItem* request = RequestItem();
  if (request == nullptr) SYS_FATAL(KMM_FATAL_NO_ITEM, g.state);
  FreeOutput();
  g.output = sys_StreamNewZeroed(KMM_OUTPUT_BYTES);
  g.transportWord = 0;
  kmm_SetRxSourceRsi(kmm_RsiGet(3));
  kmm_FindSendKek();
  kmm_WriteResponseHeader(g.output, request->id, request->id == KMM_MESSAGE_HELLO);
  switch (request->id) {
    case 35:
    case 37: kmm_BuildFacilityRequest(); return;
    case KMM_MESSAGE_DELAYED_ACK: kmm_WriteDelayedAck(); return;
    case KMM_MESSAGE_HELLO: kmm_WriteMessage12Body(); return;
    case 39: kmm_BuildStatusReport(request->a, request->b, request->c); return;
    default: log_Error(KMM_LOG_UNKNOWN_ID, HAL_HERE(), request->id, g.state); return;
  }
}

void kmm_RequestBuilt() {
  if (g.parked) {
    ++g.built;
    return;
  }
  if (g.state != kBuilding) {
    StateFault(1);
    return;
  }
  g.state = kProtecting;
  kmm_FrameRun(kmm_response_dispatch);
}

void kmm_Continue(uint8_t how, uint8_t status) {
  g.status = status;
  if (kmm_RxResponseKind() == 0x80) {
    if (g.output != nullptr) SYS_FATAL(KMM_FATAL_OUTPUT_PRESENT, g.state);
    g.output = sys_StreamNewZeroed(KMM_OUTPUT_BYTES);
  }
  switch (how) {
    case 0: kmm_RunFrameLayer(); return;
    case 1: kmm_FinishReceived(); return;
    default: kmm_Abort(); return;
  }
}

void kmm_RunFrameLayer() {
  if (g.state == kReceived) {
    g.state = kVerifying;
  } else if (g.state == kFinishing) {
    g.state = kProtecting;
  } else {
    StateFault(2);
    return;
  }
  kmm_FrameRun(kmm_response_dispatch);
}

// A received message's number is checked before its frame result and stored
// only once the message goes on to its handler: a frame with a bad MAC, no
// key or a failed service leaves the window as it was, so nobody on the path
// can spend the facility's next numbers.
void kmm_response_dispatch(uint8_t frame_result) {
  const bool numbered = g.state == kVerifying && kmm_RxMnType() != 0;
  if (g.state == kVerifying) {
    const uint8_t id = kmm_RxMessageId();
    if (g.output != nullptr) kmm_WriteResponseHeader(g.output, kmm_ResponseId(id), false);
    if (numbered && !kmm_MessageNumberInWindow(id, kmm_RxDestinationRsi(), kmm_RxMessageNumber(),
                                               kmm_RxMessageFormat())) {
      g.status = KMM_STATUS_MN_REFUSED;
      kmm_Finish();
      return;
    }
  }
  g.status = frame_result;
  if (g.status != 0 && !(kmm_RxMessageId() == 32 && g.state == kVerifying && kmm_KeyDataMarked())) {
    kmm_Finish();
    return;
  }
  g.status = 0;
  if (g.state == kVerifying) {
    if (numbered) {
      (void)kmm_CheckMessageNumber(kmm_RxMessageId(), kmm_RxDestinationRsi(), kmm_RxMessageNumber(),
                                   kmm_RxMessageFormat());
    }
    g.state = kHandling;
    RunHandler(kmm_RxMessageId());
    return;
  }
  if (g.state == kProtecting) {
    g.state = kWithTransport;
    uint32_t key = 0;
    if (!kmm_SelectSendKey(kmm_TxMessageId(), &key)) {
      kmm_Abort();
      return;
    }
    kmm_SendMessage(g.output, kmm_DeliveryArgument(kmm_TxMessageId()), kmm_RxSourceRsi(), g.transportWord, key);
    return;
  }
  StateFault(3);
}

void kmm_HandlerDone(uint8_t status, uint8_t status2) {
  if (g.parked) {
    if (g.parkedResult.done) {
      log_Error(KMM_LOG_HANDLER_DONE, HAL_HERE(), 0, 0);
      return;
    }
    g.parkedResult = {true, status, status2};
    return;
  }
  g.status = status;
  g.status2 = status2;
  if (g.state != kHandling) {
    log_Error(KMM_LOG_HANDLER_DONE, HAL_HERE(), g.state, 0);
    return;
  }
  kmm_FinishReceived();
}

void kmm_FinishReceived() {
  g.state = kFinishing;
  ReleaseInput();
  const uint8_t ack = g.status != 0 ? g.status : g.status2;
  const uint8_t kind = kmm_RxResponseKind();
  if (kind == 0x40 || kind == 0x80) {
    kmm_DelayedAckAdd(kmm_RxDestinationRsi(), kmm_RxMnType(), kmm_RxMessageNumber(), ack);
  }
  if (kind == 0x40) {
    kmm_DelayedAckSchedule();
    kmm_Abort();
    return;
  }
  if (kind != 0x80) {
    kmm_Abort();
    return;
  }
  if (g.output == nullptr) {
    log_Error(KMM_LOG_NO_OUTPUT, HAL_HERE(), kmm_RxMessageId(), 0);
    kmm_Abort();
    return;
  }
  if (g.status != 0) kmm_BuildNak(g.status);
  kmm_RunFrameLayer();
}

void kmm_Finish() {
  if (g.state == kReceived || g.state == kVerifying) {
    kmm_FinishReceived();
  } else if (g.state == kProtecting) {
    kmm_EndItem();
  } else {
    StateFault(4);
  }
}

void kmm_Abort() {
  switch (g.state) {
    case kReceived:
    case kFinishing:
    case kWithTransport:
    case kSent:
    case kWaiting:
      kmm_EndItem();
      return;
    default:
      StateFault(5);
      return;
  }
}

void kmm_OnSent() {
  if (g.state != kWithTransport) {
    StateFault(6);
    return;
  }
  g.state = kSent;
  if (kmm_TxResponseKind() != 0x80) {
    kmm_Abort();
    return;
  }
  g.state = kWaiting;
  SwTimer* t = sys_TimerEnsureFn(&g.responseTimer, kmm_OnResponseTimer);
  sys_StartCountBump(&g.responseStarts);
  sys_TimerStartPeriodic(t, g.responseTimeoutMs);
}

void kmm_OnResponseTimer() {
  sys_PostValue(TASK_PERS, ResponseTimeoutOnPers, sys_StartCountNow(&g.responseStarts));
}

void kmm_OnMessageArrived() {
  if (g.state != kWaiting) return;
  const KmmRequestItem* request = RequestItem();
  if (request != nullptr && request->id == KMM_MESSAGE_HELLO) kmm_Message12Finished(true);
  kmm_Abort();
}

void kmm_EndItem() {
  g.state = kIdle;
  kmm_KeyRefSave();
  kmm_FrameReset();
  if (g.keysChanged != 0) {
    g.keysChanged = 0;
    uint32_t ref = 0;
    if (kmm_KeyRefFindByStorage(&ref, KMM_STORAGE_TEMP_FIRST, 0, 5, 3)) kmm_KeyRefClear(ref);
  }
  if (!kmm_TransportIsLocal()) trk_ApplySelectedGroup(trk_GetSelectedGroupRecord());
  if (g.holdsTurn != 0) {
    g.holdsTurn = 0;
    pd_BearerClientDone();
  }
  StopResponseTimer();
  g.retryCount = 0;
  ReleaseInput();
  FreeOutput();
  kmm_ZeroizeItemEnded();
  if (g.item != nullptr) PostQueueNext();
  kmm_InhibitRunPending();
  if (kmm_TransportKind() != KMM_TRANSPORT_UDP) kmm_UninhibitSchedule();
}

// ---- The bearer sequence's client -----------------------------------------------------

void kmm_EngineStart() { pd_BearerClientRegister(&kSequenceClient); }

void kmm_SequenceStart(uint32_t mode, uint16_t network) {
  if (g.state != kClosed) {
    StateFault(7);
    return;
  }
  kmm_EndItem();
  if (!db_IsInstanceOpen(kSequenceInstance)) SYS_FATAL(KMM_FATAL_SEQUENCE_CLOSED, network);
  if (db_ReadField(nullptr, KMM_FIELD_SEQUENCE, network, 0, 1, 0, 0) != 1) {
    CloseEngine();
    return;
  }
  const auto profile = static_cast<uint16_t>(db_ReadField(nullptr, KMM_FIELD_NETWORK_RECORD, network, 0, 16, 0, 0));
  const uint32_t udp = db_ReadField(nullptr, KMM_FIELD_UDP_ENABLED, profile, 0, 16, 0, 0);
  kmm_LoadProfileFlags(profile);
  g.responseTimeoutMs = db_ReadField(nullptr, KMM_FIELD_RESPONSE_SECONDS, profile, 0, 16, 0, 0) * 1000;
  g.retryLimit = static_cast<uint16_t>(db_ReadField(nullptr, KMM_FIELD_RETRY_LIMIT, profile, 0, 16, 0, 0));
  uint32_t kind = KMM_TRANSPORT_NONE;
  if (mode == 0 && udp == 1) kind = KMM_TRANSPORT_UDP;
  if (mode == 1) kind = KMM_TRANSPORT_DATA;
  if (kind == KMM_TRANSPORT_NONE || !kmm_TransportOpen(kind, network)) {
    CloseEngine();
    return;
  }
  kmm_IdleTimerConfigure(profile);
}

void kmm_SequenceTurn(uint32_t mode) {
  // Held before message 35 is queued: its item may end before the queue answers.
  g.holdsTurn = 1;
  if (mode == 0 && kmm_QueueMessage35()) return;
  g.holdsTurn = 0;
  pd_BearerClientDone();
}

void kmm_SequenceEnd() {
  if (g.state == kClosed) return;
  if (g.state != kIdle) kmm_EndItem();
  CloseEngine();
}

// ---- Test support --------------------------------------------------------------------

void kmm_EngineTestReset() {
  const SwStartCount starts = g.responseStarts;
  g = FreshEngine();
  g.responseStarts = {starts.count + 1, 0};
  g.state = kIdle;
}

void kmm_EngineTestEnterHandler(ByteStream* input, ByteStream* output) {
  g.parkedFrom = g.state;
  g.parked = true;
  g.parkedResult = {};
  g.state = kHandling;
  g.input = input;
  g.output = output;
}

KmmHandlerResult kmm_EngineTestLeaveHandler() {
  const KmmHandlerResult r = g.parkedResult;
  g.parked = false;
  g.parkedResult = {};
  g.state = g.parkedFrom;
  g.input = nullptr;
  g.output = nullptr;
  return r;
}

void kmm_EngineTestSetBusy(bool busy) { g.state = busy ? kBuilding : kIdle; }
uint8_t kmm_EngineTestRequestedId() { return g.requested; }
uint32_t kmm_EngineTestBuiltCount() { return g.built; }
void kmm_EngineTestRefuseJobs(bool refuse) { g.refuseJobs = refuse; }
void kmm_EngineTestSetTiming(uint32_t timeout_ms, uint16_t retry_limit) {
  g.responseTimeoutMs = timeout_ms;
  g.retryLimit = retry_limit;
}
uint32_t kmm_EngineTestQueued() { return g.count; }

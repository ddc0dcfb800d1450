// Packet data bearer: gives up to two packet data clients a radio bearer,
// brought up in three layers and taken down in the reverse order:
//   1. activity: the radio's activity from the activity arbiter, priority 7;
//   2. data channel: trunked, a data channel through the control channel
//      (the trunked data channel access machine); conventional, a
//      data-capable channel held through the feature session adapter;
//   3. packet link: link user 1 of the CP task's packet link client.
// Client requests queue as access entries (bring-up) and link events
// (tear-down), each kept in arrival order; an entry moves from layer to
// layer as each layer reports success, and every outcome goes back through
// the clients' call-back tables.
//
// Access entry states: 1 waiting for the activity, 2 for the data channel,
// 3 for the packet link, 4 finished. Link event states: 1 waiting for the
// packet link, 2 for the data channel, 3 for the activity, 4 finished.
// Layer states:
//   activity     0 idle, 1 requested, 2 active, 3 active and asked to yield,
//                4 releasing, 5 releasing after a yield
//                (requested: the arbiter's "not granted" keeps the entries
//                waiting for its later grant, at most PD_ACTIVITY_WAIT_MS)
//   data channel 0 idle, 1 requesting, 2 on the data channel, 3 releasing
//   packet link  0 detached, 1 acquiring, 2 attached, 3 detaching,
//                4 suspending, 5 suspended, 6 resuming
//
// Tear-down codes (call-back 3), by link event kind: 1 client release -> 0,
// 2 data channel lost -> 1, 3 packet link lost -> 2, 4 activity yielded -> 5,
// 5 data channel ended -> 4 when the link was suspended else 3, 6 access
// failed -> 7.
//
// Ownership: a client's DataClientOps is the client's and must outlive its
// slot. Every argument block is copied at the call. Both lists own their
// entries (tracking heap): finishing unlinks and frees them, and so do the
// last close and the service reset. A confirm token is a heap block of the
// service, handed to client 0 with an offer and freed by the answer.
//
// Tasks: pd_DataClientOpen and pd_DataClientClose run in the caller's task
// under the client mutex; the other client operations post to the PERS task.
// Everything else runs on the PERS task, and every call-back into a client
// is a plain call there (clients post onward). The packet link, the
// arbiter, the feature session adapter and the cancellation completion
// reach the service through deferred calls to the PERS task.
#pragma once

#include <cstdint>

#include "calls/data_channel_access.h"  // DataChannelGrant, DataChannelAccessRequest
#include "calls/service_cancel.h"       // ServiceCancelRequest

constexpr uint8_t PD_NO_SLOT = 0xFF;
constexpr uint32_t PD_ACTIVITY_PRIORITY = 7;
constexpr uint32_t PD_LINK_USER = 1;
constexpr uint32_t PD_DETACH_GUARD_MS = 1000;
// How long a request for the activity stays waiting once the arbiter has
// told it that a higher priority holds the radio (the arbiter grants a
// waiting client later without a new request); after it the waiting access
// entries fail with code 0.
constexpr uint32_t PD_ACTIVITY_WAIT_MS = 30000;
// Data channel service types withdrawn on release: a data channel request
// (and a system-initiated grant) and a reconnect request.
constexpr uint32_t PD_SERVICE_DATA_CHANNEL = 18;
constexpr uint32_t PD_SERVICE_RECONNECT = 20;

// Codeplug fields of the current network (instance 1).
constexpr uint32_t PD_FIELD_DATA_ENABLED = 0x1C82A;  // non-zero: packet data on this network
constexpr uint32_t PD_FIELD_SUSPEND = 0x1C82F;       // array of one u16: suspend the link at a data channel end
constexpr uint32_t PD_FIELD_CLEAR_DATA = 0x1C840;    // 0: data goes in the clear

enum : uint32_t {
  PD_MODE_CONVENTIONAL = 1,
  PD_MODE_TRUNKED = 2,
};

enum : uint32_t {
  PD_ACCESS_CLIENT = 1,  // kind 1: sub-kind 0 data channel request, 1 reconnect request
  PD_ACCESS_GRANT = 2,   // kind 2: a system-initiated grant
};

enum : uint32_t {
  PD_EVENT_RELEASE = 1,
  PD_EVENT_CHANNEL_LOST = 2,
  PD_EVENT_LINK_LOST = 3,
  PD_EVENT_YIELDED = 4,
  PD_EVENT_CHANNEL_ENDED = 5,
  PD_EVENT_ACCESS_FAILED = 6,
};

// Failure codes of an access entry (DataAccessResult.code) as the service
// itself gives them; the others come from the data channel maps.
enum : uint32_t {
  PD_CODE_REFUSED = 4,       // a release came first (never tears the bearer down)
  PD_CODE_LINK_REFUSED = 5,  // this client's release, or the packet link refused
};

// Sources of a data channel failure outcome.
enum : uint32_t {
  PD_SOURCE_CONVENTIONAL = 0,
  PD_SOURCE_TRUNKED = 1,
  PD_SOURCE_SERVICE = 2,
};

struct DataAccessResult {
  uint32_t token;
  uint32_t failed;          // 0 success, 1 failure (then only token and code)
  uint32_t code;
  uint8_t clearData;        // network field 0x1C840 is 0
  uint8_t groupKey;         // the trunking layer holds an alternate key reference
  uint32_t keyRef;          // the key reference found for it, 0 none
  uint8_t selectionHeld;    // the channel selection is held
};

// Call-backs 4 and 5.
struct DataClientAnswer {
  uint32_t token;
  uint32_t failed;
  uint32_t code;
};

struct DataConfirmToken;
// Call-back 6: the system offers a data channel (grant or page).
struct DataConfirmOffer {
  DataConfirmToken* token;
  uint32_t one;  // 1
  uint8_t options;
};

struct DataClientOps {
  void (*accessDone)(const DataAccessResult* result);     // 0
  void (*releaseDone)(uint32_t value);                    // 1
  void (*bearerUp)();                                     // 2 for another client or a grant
  void (*tornDown)(uint32_t code);                        // 3
  void (*reconnectDone)(const DataClientAnswer* answer);  // 4
  void (*accessControlSet)(const DataClientAnswer* answer);  // 5
  void (*confirm)(const DataConfirmOffer* offer);         // 6 client 0 only
  void (*registrationChanged)();                          // 7
  void (*linkStatus)(uint32_t status);                    // 8
};

// The client bytes of an attach (pd_DataAttach's extra word): bits 0..7 the
// conventional data byte (non-zero: select the conventional data channel at
// once, and it answers pd_DataEnabled), bits 16..31 the zone-channel entry
// plus 1 (0: none; mode 1 only).
constexpr uint32_t PdAttachExtra(uint8_t dataByte, uint16_t entryPlusOne) {
  return static_cast<uint32_t>(entryPlusOne) << 16 | dataByte;
}

struct DataAttachRequest {
  uint8_t slot;
  uint32_t token;
  uint32_t mode;     // PD_MODE_*
  uint32_t options;  // low 16 bits: option byte A (high), B (low)
  uint32_t extra;    // PdAttachExtra
};
struct DataReconnectRequest {
  uint8_t slot;
  uint32_t token;
  uint32_t op;  // 0 reconnect, 1 link control 3 (answered at once)
  uint8_t optionA;
  uint8_t optionB;
};
struct DataReleaseRequest {
  uint8_t slot;
  uint32_t value;
};
struct DataHoldRequest {
  uint8_t slot;
  uint8_t flag;
};
struct DataAccessControlRequest {
  uint8_t slot;
  uint32_t token;
  uint32_t op;  // 0
  uint16_t dac;
};
struct DataConfirmReply {
  uint8_t slot;
  DataConfirmToken* token;
  uint32_t refused;
};

// An activity that wants the radio asks the bearer to yield: answered 0
// (no) or 1 (yes, to this requester).
using DataYieldAnswerFn = void (*)(uint32_t answer);
struct DataYieldQuery {
  DataYieldAnswerFn answer;
  uint8_t requester;
};

// The stored access request of an entry: a client's (kind 1) or a grant's
// (kind 2).
struct DataAccessRequest {
  uint32_t subKind;  // kind 1: 0 data channel, 1 reconnect; kind 2: 0
  uint8_t slot;
  uint32_t token;
  uint32_t mode;
  uint16_t options;  // A << 8 | B
  uint8_t dataByte;
  uint16_t entry;    // zone-channel entry, 0xFFFF none
  DataChannelGrant grant;
};

enum : uint32_t {
  PD_LOG_TABLE_FULL = 8101,    // an open with both slots taken (0, 0)
  PD_LOG_LINK_REGISTER = 8102, // packet link user 1 not registered (0, 0)
  PD_LOG_SLOT = 8103,          // a close or an operation with a slot above 1 (slot, 0)
  PD_LOG_STATE = 8104,         // an event the layer's state does not expect (layer << 8 | event, state)
  PD_LOG_CANCEL = 8105,        // the withdrawal of the data channel answered busy (type, 0)
  PD_LOG_LINK_STATUS = 8106,   // a link status outside 0..5, passed on as 1 (status, 0)
  PD_LOG_GUARD = 8107,         // the detach guard expired (link state, 0)
  PD_LOG_CONVENTIONAL = 8108,  // a conventional select or release while closed (call, 0)
  PD_LOG_EVENT_KIND = 8109,    // a finished link event of an unknown kind, code 7 given (kind, 0)
  PD_LOG_TOKEN = 8110,         // a confirm answer without a valid token (slot, 0)
  PD_LOG_NO_TABLE = 8111,      // a request or event before the service's reset installed the layers (layer, kind)
};

enum : uint32_t {
  PD_FATAL_CLOSED = 0x8101,   // an operation on a closed layer (layer, 0)
  PD_FATAL_KIND = 0x8102,     // a kind, sub-kind, mode, op or flag outside those listed (what, value)
  PD_FATAL_TABLE = 0x8103,    // an empty layer operation table (layer, 0)
  PD_FATAL_FIELD = 0x8104,    // field 0x1C82F not exactly one element, or a missing field (id, count)
};

/// Client operations ///

// Caller's task. *slot := the slot taken (0, else 1), 0xFF when none; 1
// when opened. The first client opens the layers.
uint8_t pd_DataClientOpen(const DataClientOps* ops, uint8_t* slot);
// Caller's task. The last close tears the bearer down.
void pd_DataClientClose(uint8_t slot);
// Posted to the PERS task.
void pd_DataAttach(const DataAttachRequest* request);
void pd_DataReconnect(const DataReconnectRequest* request);
void pd_DataRelease(const DataReleaseRequest* request);
void pd_DataHoldSet(const DataHoldRequest* request);
void pd_DataAccessControlSet(const DataAccessControlRequest* request);
void pd_DataConfirmAnswer(const DataConfirmReply* reply);
void pd_ActivityYieldQuery(const DataYieldQuery* query);
// PERS task: frees the queues and undoes an open (no over-the-air
// withdrawal), then starts from empty.
void pd_DataServiceReset();

/// Queries ///

bool pd_DataEnabled();
uint8_t pd_DataHoldFlag(uint8_t slot);
bool pd_ActivityWinnerBelow8();

/// Reports of the trunked data channel access machine (PERS task) ///

void pd_DataChannelReached();
// A failed or ended data channel request: source PD_SOURCE_*, the source's
// code, whether a withdrawal over the air is needed and whether the request
// was a data channel request (else a reconnect).
void pd_DataChannelFailed(uint32_t source, uint32_t code, uint8_t cancelNeeded, uint8_t dataChannelRequest);
// A grant nobody asked for: queued as a kind-2 access entry.
void pd_DataGrantOffered(const DataChannelGrant* grant);
// Asks client 0 to accept an offered data channel; answer(refused) follows
// on the PERS task, refused at once (posted) when slot 0 has no client.
using DataConfirmAnswerFn = void (*)(uint32_t refused);
void pd_DataConfirmOffer(DataConfirmAnswerFn answer, uint8_t options);
void pd_DataRegistrationChanged();
// The trunking client's notification with its flag set.
void pd_DataChannelLost();

/// Test support ///

struct DataBearerView {
  const DataClientOps* slots[2];
  uint8_t hold[2];
  uint32_t activity;
  uint32_t channel;
  uint32_t link;
  uint8_t activityOpen;
  uint8_t channelOpen;
  uint8_t linkRegistered;
  uint8_t conventionalOpen;
  uint32_t accessCount;
  uint32_t eventCount;
  uint32_t outcome;  // 0 none, 1 released, 2 failed
};
DataBearerView pd_DataBearerTestView();
// The states of the queued entries (access) or events, in arrival order.
uint32_t pd_DataBearerTestStates(bool access, uint32_t* states, uint32_t max);
// The code a failed data channel outcome gives the access entries.
uint32_t pd_DataFailedCode(uint32_t source, uint32_t code);
// The service's reports above and pd_DataEnabled, as their callers reach
// them: at start-up the service's own (pd_DataBearerReportsOwn); a test of
// the access machine that plays this service puts its own table here (null:
// the own again); the table in place before is returned.
struct DataBearerReports {
  bool (*enabled)();
  void (*reached)();
  void (*failed)(uint32_t source, uint32_t code, uint8_t cancelNeeded, uint8_t dataChannelRequest);
  void (*grantOffered)(const DataChannelGrant* grant);
  void (*confirmOffer)(DataConfirmAnswerFn answer, uint8_t options);
  void (*registrationChanged)();
  void (*channelLost)();
};
const DataBearerReports* pd_DataBearerReportsOwn();
const DataBearerReports* pd_DataBearerReportsTestSet(const DataBearerReports* reports);
// The service as a power-up leaves it, before pd_DataServiceReset: no
// client, no layer table (after a reset, so nothing is left to free).
void pd_DataBearerTestPowerUp();

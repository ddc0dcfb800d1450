// Trunked data channel access (PERS task): the radio's side of the control
// channel exchange that gets it onto a packet data channel. It asks for a
// data channel (inbound 0x12) or a reconnection (inbound 0x14), follows the
// system's grant (0x14), queued (0x21) and deny (0x27) responses, takes an
// explicit data channel announcement (0x16), answers a data page (0x15 with
// inbound 0x13), and keeps what the system broadcasts about data service
// (0x38, 0x3A, 0x3B). Every outcome goes to the packet data channel service
// (calls/data_bearer.h), which owns the clients; moving the radio onto the
// granted channel and back is the trunking layer's (traffic channel
// clients).
//
// Access machine: 0 DCA_IDLE, 1 DCA_WAIT_CONTROL, 2 DCA_REQUESTING,
// 3 DCA_CONFIRMING, 4 DCA_SWITCHING; one request at a time, back to 0 at
// every finish. In DCA_REQUESTING a 60000 ms timer sends the request again,
// without limit (DataAccessView::resends counts them); a queued response
// restarts it.
//
// Page answer machine: 0 idle, 1 asking the client, 2 client accepted,
// 3 answer sent.
//
// Outcome codes (reported with source 1): 0 denied for another reason, 1 no
// control channel or sender result 2, 2 sender result 1, 3 denied with
// reason 16, 17, 18 or 0xFF, 4 the client refused the grant, 5 the move to
// the data channel failed, 6 aborted. Codes 2, 4 and 6 need a withdrawal
// over the air; request types 0 and 1 are data channel requests, type 2 a
// reconnect.
//
// Grant record (12 bytes, the grant and the announced channel alike), made
// from the trunking event of 0x14 or 0x16:
//   OFFSET SIZE FIELD
//        0    1 data service options octet (the block's octet 2)
//        1    1 explicit: 1 when channel R is a separate inbound channel (event 48)
//        2    4 channel T record {identifier, 0, u16 number} (event 36)
//        6    4 channel R record (event 40; a copy of T when not explicit)
//       10    2 zero
// Example: a grant with options 0x15 on T {1, 300} and no receive channel:
// 15 00 | 01 00 01 2C | 01 00 01 2C | 00 00.
//
// The trunking client's call-backs, the bus events and the sender's
// completions are copied into deferred calls to the PERS task. Only events
// whose service type (event offset 36) is 0x12 or 0x14 count as answers.
//
// Fatal stops: a failed event subscription at registration, a request type
// outside 0..2, a sender result outside 0..2 (info1 the code below, info2
// the value).
#pragma once

#include <cstdint>

struct DataChannelGrant {
  uint8_t options;
  uint8_t explicitR;
  uint8_t channelT[4];
  uint8_t channelR[4];
  uint8_t spare[2];
};
static_assert(sizeof(DataChannelGrant) == 12);

enum : uint32_t {
  DCA_REQUEST_CONFIRM = 0,    // confirm the grant carried
  DCA_REQUEST_DATA = 1,       // SN-DATA_CHN_REQ
  DCA_REQUEST_RECONNECT = 2,  // SN-REC_REQ
};

struct DataChannelAccessRequest {
  uint32_t type;
  uint8_t optionA;
  uint8_t optionB;
  DataChannelGrant grant;  // type 0
};

enum : uint32_t {
  DCA_IDLE = 0,
  DCA_WAIT_CONTROL = 1,
  DCA_REQUESTING = 2,
  DCA_CONFIRMING = 3,
  DCA_SWITCHING = 4,
};

enum : uint32_t {
  DCA_CODE_DENIED = 0,
  DCA_CODE_NO_CONTROL = 1,
  DCA_CODE_SENDER_GAVE_UP = 2,
  DCA_CODE_DENIED_REASON = 3,
  DCA_CODE_REFUSED = 4,
  DCA_CODE_SWITCH_FAILED = 5,
  DCA_CODE_ABORTED = 6,
};

constexpr uint32_t DCA_SOURCE = 1;  // the outcome source the packet data service maps
constexpr uint32_t DCA_REQUEST_MS = 60000;
constexpr uint8_t DCA_PAGE_PROCEED = 0x20;
constexpr uint8_t DCA_PAGE_DENY = 0x21;
constexpr uint32_t DCA_SERVICES_DATA = 0x6000;  // the data bits of the services words
constexpr uint8_t DCA_CLASS_DATA = 0x10;        // the data bit of the service class

// Log codes (log_Error aux words: the state and the outstanding flag unless
// said).
enum : uint32_t {
  DCA_LOG_START_BUSY = 8320,     // a request start while confirming or switching
  DCA_LOG_CONTROL = 8321,        // a control result outside DCA_WAIT_CONTROL
  DCA_LOG_TIMER = 8322,          // the request timer outside DCA_REQUESTING
  DCA_LOG_SENDER = 8323,         // a sender result 1 or 2 outside DCA_REQUESTING
  DCA_LOG_SENDER_SENT = 8324,    // a sender result 0
  DCA_LOG_DENY = 8325,           // a deny in states 1, 3, 4
  DCA_LOG_ANSWER = 8326,         // the client's refusal outside DCA_CONFIRMING
  DCA_LOG_CHANGE = 8327,         // a channel change asked outside states 0 and 3
  DCA_LOG_CHANGE_RESULT = 8328,  // a channel change result in states 1..3
  DCA_LOG_PAGE_ANSWER = 8329,    // the client's page answer outside page state 1 (page state, 0)
  DCA_LOG_PAGE_SENDER = 8330,    // the page answer's sender gave up (page state, result)
};

enum : uint32_t {
  DCA_FATAL_SUBSCRIBE = 0x2260,  // event id
  DCA_FATAL_TYPE = 0x2261,       // request type
  DCA_FATAL_RESULT = 0x2262,     // sender result
};

// Registration (the data channel layer's open, PERS task): the trunking
// client, the registration listener, one subscriber handle with 0x14, 0x15,
// 0x16, 0x20, 0x27, 0x21, 0x38, 0x3A, 0x3B in that order. Unregister frees
// all three.
void pd_DataChannelRegister();
void pd_DataChannelUnregister();

// Operations of the packet data channel service (PERS task).
// 0 when nothing was started (not registered, or the announcement allows
// neither kind of access, or a request is being confirmed or switched).
uint8_t pd_DataChannelStart(const DataChannelAccessRequest* request);
void pd_DataChannelAbort();  // states 1..4: finish with code 6
void pd_DataChannelReset();  // state 0, the sender's request cancelled, the timer deleted
// The service reset: forgets the broadcasts, the announcement and the data
// access control word.
void pd_DataSystemInfoReset();
bool pd_DataServiceAvailable();
uint16_t pd_DataAccessControlGet();
void pd_DataAccessControlSet(uint16_t dac);
uint8_t pd_DataChannelAnnounced();
// Copies the announced channel (grant record); returns the autonomous-access
// flag, 0 without an announcement.
uint8_t pd_DataChannelAnnouncementCopy(DataChannelGrant* dst);
// The requested-access flag; 1 without an announcement.
uint8_t pd_DataChannelRequestAllowed();

// Test support (PERS task).
struct DataAccessView {
  uint32_t state;
  DataChannelAccessRequest request;
  DataChannelGrant grant;
  uint8_t outstanding;
  uint32_t handle;
  uint8_t timerRunning;
  uint32_t resends;
  uint32_t pageState;
  uint32_t pageAnswer;
  uint16_t pageMatched;
  uint8_t pageOutstanding;
  uint8_t client;       // trunking client slot, 0xFF none
  uint16_t subscriber;  // 0 none
  uint32_t listener;    // registration listener slot, 0xFF none
  uint32_t supported, available;
  uint8_t systemSeen, serviceClass, rfssSeen, networkSeen;
  uint8_t announced;
  uint32_t record[9];  // the last registration-change record kept
};
DataAccessView pd_DataAccessView();
void pd_DataAccessTestReset();  // unregisters, then back to power-up
// The operations the packet data channel service calls (from Register to
// AccessControlSet), as it reaches them: at start-up the machine's own
// (pd_DataChannelOpsOwn); a test of the service that plays this machine puts
// its own table here (null: the own again); the table in place before is
// returned.
struct DataChannelOps {
  void (*registerClient)();
  void (*unregisterClient)();
  uint8_t (*start)(const DataChannelAccessRequest* request);
  void (*abort)();
  void (*reset)();
  void (*systemInfoReset)();
  bool (*serviceAvailable)();
  void (*accessControlSet)(uint16_t dac);
};
const DataChannelOps* pd_DataChannelOpsOwn();
const DataChannelOps* pd_DataChannelOpsTestSet(const DataChannelOps* ops);

// Dynamic regroup commands and the one outstanding unit-service request.
//
// A trunked system moves the radio to a dispatcher's talkgroup (regroup),
// undoes it (cancel), and locks or unlocks the channel selector with the
// manufacturer command 0x9004 (class byte 2, operand 0..3) addressed to the
// radio's unit ID. Each command is answered with a unit-service response
// (MFID 0x90, opcode 1) carrying code 128 + operand. The regroup state lives
// in persistent variable 54 so that a restart keeps it. The module also runs
// the unit-to-unit services' manufacturer query (code 4), whose answer is the
// acknowledgement 0x9008 (result 0) or the deny 0x9007 (result 3).
//
// Persistent variable 54 (8 bytes, big-endian):
//   OFFSET SIZE FIELD
//   0      1    selectorLocked: 1 after a lock, 0 after an unlock or a cancel
//   1      1    spare, 0
//   2      2    regroupGroup: the talkgroup of the last regroup, 0 none
//   4      2    spareWord: 0 after a cancel, else written back as read
//   6      2    previousChannel: the entry in use before the regroup,
//                0xFFFF none
// Example: locked, regrouped to group 0x0123 from entry 2 is
// 01 00 01 23 00 00 00 02; the default 00 00 00 00 00 00 FF FF. The
// record keeps its size; a later field would need a new variable.
//
// Unit-service packet (single block, MFID 0x90, opcode 1, priority 21):
// octet 2 the class byte 2, octet 3 the code (4 query, 128..131 responses),
// octets 4-5 the 16-bit value (the group), 7-9 the active unit ID. Responses
// expect no answer; the query does.
//
// Message 0x1C0B (24 bytes to the PERS task, big-endian body):
//   OFFSET SIZE FIELD
//   8      2    0x0402
//   10     1    local node
//   11     1    local port
//   12     4    8
//   16     4    0
//   20     4    1 locked, 2 unlocked
//
// Completion results given to the query's requester: 0 acknowledged, 1 the
// request ended without an answer, 2 busy (another request is in flight), 3
// refused.
//
// PERS task; the bus call-backs and the regroup timer's expiry only post to
// it. The getters are plain reads.
#pragma once

#include <cstdint>

#include "calls/call_requests.h"
#include "trunking/isp_queue.h"
#include "trunking/trk_event.h"
#include "trunking/unit_services.h"  // UnitResultFn

constexpr uint16_t TRK_NV_REGROUP = 54;
constexpr uint32_t TRK_REGROUP_RECORD_BYTES = 8;
constexpr uint16_t TRK_MSG_SELECTOR_LOCK = 0x1C0B;
constexpr uint32_t TRK_SELECTOR_LOCK_BYTES = 24;
constexpr uint32_t TRK_REGROUP_TIMER_MS = 500;
constexpr uint32_t TRK_UNIT_SERVICE_PRIORITY = 21;

// Trunking event ids handled here.
enum : uint32_t {
  TRK_EV_ID_UNIT_COMMAND = 0x9004,  // laid out as 0x24: class 38, operand 39, group 42, target 8
  TRK_EV_ID_UNIT_DENY = 0x9007,     // laid out as 0x27: class (service type) 36
  TRK_EV_ID_UNIT_ACK = 0x9008,      // laid out as 0x20: class (service type) 36
};

// Unit-service codes.
enum : uint8_t {
  TRK_UNIT_CODE_QUERY = 4,
  TRK_UNIT_CODE_REGROUP = 128,
  TRK_UNIT_CODE_CANCEL = 129,
  TRK_UNIT_CODE_LOCK = 130,
  TRK_UNIT_CODE_UNLOCK = 131,
};

enum : uint8_t {
  TRK_UNIT_RESULT_ACK = 0,
  TRK_UNIT_RESULT_DONE = 1,
  TRK_UNIT_RESULT_BUSY = 2,
  TRK_UNIT_RESULT_REFUSED = 3,
};

enum : uint32_t {
  TRK_FATAL_REGROUP_DB = 0x7B73,  // codeplug instance 1 not open at set-up (network, 0)
};

struct TrkRegroupRecord {
  uint8_t selectorLocked;
  uint8_t spare;
  uint16_t regroupGroup;
  uint16_t spareWord;
  uint16_t previousChannel;
  bool operator==(const TrkRegroupRecord&) const = default;
};
void trk_EncodeRegroupRecord(const TrkRegroupRecord& r, uint8_t* out);  // 8 bytes
TrkRegroupRecord trk_DecodeRegroupRecord(const uint8_t* in);             // 8 bytes

// Each trunked load: the network's regroup bit (0x1E60F) and entry
// (0x1E610); the first call also subscribes 0x9004, 0x9008 and 0x9007.
void trk_RegroupSetup(uint16_t network);
// A trunked channel change: off the regroup entry the pending regroup timer
// goes and the user's change is noted; a running query is cancelled.
void trk_RegroupChannelChanged();

// The unit-to-unit services' manufacturer query: fn(2) at once while a
// request is in flight, else fn gets the outcome later.
void trk_StartUnitQuery(UnitResultFn fn);
void trk_CancelUnitQuery();
// Ends the request in flight (its queue entry too) and calls the stored
// requester once.
void trk_CompleteUnitRequest(uint32_t result);

bool trk_IsRegroupEnabled();
uint16_t trk_GetRegroupChannel();  // 0xFFFF when regroup is off
uint16_t trk_GetRegroupGroup();    // of the stored record
bool trk_IsOnRegroupChannel();

// Test support: the handlers as the PERS task runs them, the module values
// and the power-up state (the event handle is allocated again by the next
// set-up).
void trk_RegroupOnEvent(const TrkEvent* e);
void trk_RegroupResponseDone(const IspResult* r);
void trk_RegroupTimerExpired();
struct TrkRegroupView {
  uint32_t requestState;
  uint32_t requestHandle;
  bool requestDone;
  bool regroupPending;
  bool cancelPending;
  bool userChanged;
  bool timerExists;
};
TrkRegroupView trk_RegroupTestView();
// The module's call requests as it reaches the call request manager: at
// start-up the own (trk_RegroupSubmitOwn: call_SubmitCallRequest); a test
// that plays the manager puts its own here (null: the own again); the one in
// place before is returned.
struct TrkRegroupCall {
  uint16_t channel;
  CallRequestCompletion completion;
  const SessionOps* ops;
};
using TrkRegroupSubmitFn = void (*)(const TrkRegroupCall& call);
TrkRegroupSubmitFn trk_RegroupSubmitOwn();
TrkRegroupSubmitFn trk_RegroupSubmitTestSet(TrkRegroupSubmitFn fn);
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_RegroupPowerUp();
void trk_RegroupTestReset();

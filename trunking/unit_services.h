// The unit-to-unit services' one module state, shared by the sending side
// (trunking/unit_services_send.*) and the receiving side
// (trunking/unit_services_receive.*), and the helpers both halves use.
//
// PERS task only (the bus callbacks copy the event and post it here).
#pragma once

#include <cstdint>

#include "core/sw_timer.h"
#include "core/timer_start_count.h"
#include "trunking/isp_builders.h"
#include "trunking/trk_event.h"
#include "trunking/trk_event_bus.h"

// A result of a unit service (0..9, trunking/unit_services_send.h).
using UnitResultFn = void (*)(uint8_t result);

// The service prepared by the PERS side and started towards a target later.
struct PreparedService {
  uint32_t kind;            // 0..10
  uint32_t indicationCode;  // the type shown while the service runs
  uint32_t node;
  uint32_t port;
  uint32_t unitId;
  uint32_t wacnId;
  uint16_t systemId;
  uint16_t messageCode;     // the selected message's code (0x1CE00)
  UnitResultFn fn;
  uint32_t auxA;            // type 19 only
  uint32_t auxB;
  char text[45];            // the selected message's text
};

// Pending exchange kinds of the status module.
constexpr uint32_t USV_STATUS_NONE = 64;
constexpr uint32_t USV_STATUS_ACK_SENDING = 32;
constexpr uint32_t USV_STATUS_REPLY_SENDING = 25;
constexpr uint32_t USV_STATUS_QUERY_SENT = 26;
constexpr uint32_t USV_STATUS_UPDATE_SENT = 24;

// Radio check states.
constexpr uint32_t USV_CHECK_ANSWERING = 0;
constexpr uint32_t USV_CHECK_OWN_SENT = 1;
constexpr uint32_t USV_CHECK_IDLE = 2;

struct UnitServicesState {
  PreparedService prepared;
  // The service indication and the requester of the dispatched service.
  bool indicationClaimed;
  uint8_t indicationNode = 12;
  uint8_t indicationPort = 8;
  uint8_t requesterNode;
  uint8_t requesterPort;
  char targetText[46];  // the last target's display text
  // Event handles.
  uint16_t alertHandle, messageHandle, statusHandle, inhibitHandle, checkHandle, emergencyHandle;
  // Call alert.
  UnitResultFn alertFn;
  bool alertSubscribed;
  Suid alertTarget;
  uint32_t alertRequest;
  // Message update.
  UnitResultFn messageFn;
  bool messageSubscribed;
  Suid messageTarget;
  uint32_t messageRequest;
  SwTimer* messageTimer;
  SwStartCount messageStarts;
  // Status update and query.
  UnitResultFn statusFn;
  bool statusSubscribed;
  Suid statusTarget;
  uint32_t statusRequest;
  SwTimer* statusTimer;
  SwStartCount statusStarts;
  uint32_t statusPending = USV_STATUS_NONE;
  // Radio check.
  UnitResultFn checkFn;
  uint32_t checkUnit;
  uint32_t checkRequest;
  uint32_t checkState = USV_CHECK_IDLE;
  // Extended functions (inhibit and uninhibit): permissions of the network,
  // in the order inhibit / uninhibit with the command-form flag clear, then
  // inhibit / uninhibit with it set.
  UnitResultFn extendedFn;
  uint32_t extendedRequest;
  uint16_t extendedOwnFunction;  // 0x7F or 0x7E while an own command is pending, else 0
  uint8_t permissions[4];
  SwTimer* uninhibitTimer;
  SwStartCount uninhibitStarts;
  // Emergency alarm.
  UnitResultFn alarmFn;
  bool alarmActive;
  bool alarmSendLocation;
  bool alarmAwaitGroup;
  uint64_t alarmStartMs;
  SwTimer* alarmPoll;
  SwStartCount alarmPollStarts;
  SwTimer* alarmWait;
  SwStartCount alarmWaitStarts;
  bool alarmListening;
  uint32_t alarmRequest;
  uint32_t alarmAwaited;  // 39 for the alarm itself, 32 after acknowledging a received alarm
  // Unit call (type 16).
  bool unitCallArmed;
  // Configured status.
  void (*configuredStartedFn)(uint32_t started);
  void (*configuredDoneFn)(uint32_t ok);
  // The current status's change callback.
  void (*statusChangeFn)(uint16_t code);
  // The conventional acknowledgement option: -1 not read yet.
  int ackOption = -1;
};

UnitServicesState& trk_UnitServicesState();

// Shared helpers (PERS task).
uint32_t trk_EvU32(const TrkEvent* e, uint32_t at);
uint16_t trk_EvU16(const TrkEvent* e, uint32_t at);
uint8_t trk_EvU8(const TrkEvent* e, uint32_t at);
// The talkgroup address test of the services: the low 16 bits of
// (address + 0x1000) against the selected group.
bool trk_IsSelectedGroupAddress(uint32_t address);
// The conventional acknowledgement option: off a trunked system, codeplug
// 0x1DD00 of record 0 (read once, then cached).
bool trk_UnitAckOption();
// Fills a System ID or WACN of 0 with the radio's own.
Suid trk_UnitFullSuid(Suid s);
// WACN << 36 | System << 24 | unit, the caller history's form.
uint64_t trk_UnitSuidKey(const Suid& s);
// The 0x1C42 unit service event report.
void trk_ReportUnitServiceEvent(uint32_t eventType, uint16_t code, const Suid* suid, uint8_t groupFlag,
                                const char* text);
// Unsubscribes the answer events 32 and 39 of a handle when subscribed.
void trk_UnitDropAnswers(uint16_t handle, bool* subscribed);
// Subscribes events 32 and 39 (CP-task callbacks made by trk_UnitDefer)
// unless they already are.
void trk_UnitTakeAnswers(uint16_t handle, bool* subscribed, void (*ack)(const TrkEvent*),
                         void (*deny)(const TrkEvent*));

// A bus callback (CP task) that only copies the 92 bytes into a deferred
// call to the PERS task, where Handler runs on the copy.
void trk_UnitPostEvent(void (*run)(void* args), const TrkEvent* e);
template <void (*Handler)(const TrkEvent*)>
void trk_UnitDefer(const TrkEvent* e) {
  trk_UnitPostEvent(trk_EventRunCopy<Handler>, e);
}

// The end operations (cancel the request, drop the answers, delete the
// timer, call the result callback once when result is not USV_NO_RESULT).
constexpr uint32_t USV_NO_RESULT = 0xFFFF;
void trk_CallAlertEnd(uint32_t result);
void trk_MessageEnd(uint32_t result);
void trk_StatusEnd(uint32_t result);
void trk_RadioCheckEnd(uint32_t result);
void trk_ExtendedEnd(uint32_t result);
void trk_AlarmEnd(uint32_t result);
// The completions of the modules' requests (their answers included).
void trk_CallAlertDone(const IspResult* r);
void trk_MessageDone(const IspResult* r);
void trk_StatusDone(const IspResult* r);
void trk_RadioCheckDone(const IspResult* r);
void trk_ExtendedDone(const IspResult* r);
void trk_AlarmDone(const IspResult* r);

// The answer handlers (event 32 / 39) of the sending side.
void trk_CallAlertAck(const TrkEvent* e);
void trk_CallAlertDeny(const TrkEvent* e);
void trk_MessageAck(const TrkEvent* e);
void trk_MessageDeny(const TrkEvent* e);
void trk_StatusAck(const TrkEvent* e);
void trk_StatusDeny(const TrkEvent* e);

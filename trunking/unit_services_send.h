// The unit-to-unit services, sending side: the dispatcher of the service
// types the PERS side asks for, the prepared service, the per-service start
// operations, the service indication and its call/message frame, the result
// mapper, the cancel-all, the permission checks and the service capability
// mask of the current network.
//
// Service types (u32): 1 repeat the prepared service, 2 message update, 3
// radio check, 4 radio unit monitor, 5 call alert, 6 emergency alarm, 7
// status query, 8 status update, 9 inhibit, 10 uninhibit, 12 the configured
// status, 13 the manufacturer's unit query, 14 and 18 cancel all, 16 unit
// call, 19 not supported, 22 the data path's action; 11, 15, 17, 20, 21
// accepted without action.
//
// Results (byte): 0 acknowledged, 1 failed, 2 not allowed, 3 denied, 4
// denied with reason 0x2F or 0x50, 5 sent, 6 status query answered, 8 busy,
// 9 denied with reason 0x25 or 0x27.
//
// Requests go through the inbound request queue with priority 8 (answers
// and priority sends), 20 (user services) or 23 (emergency alarm and the
// configured status). Every message and indication goes to the requester.
//
// PERS messages handled here (big-endian, offsets from the head):
//   0x1435  +8 node, +9 port, u32 type +12, u32 target +20, group flag +24,
//           u16 code +26, u16 time-out ms +28
//   0x1C49  +8 node, +9 port, u32 auxC +12, u32 type +16, u32 auxA +20,
//           u32 target +24, u16 channel +28, u16 auxB +30, the typed unit
//           ID text from +33 (at most 8 characters, up to the message's end)
//   0x1C19  u32 flag +12, u32 mode +16
//   0x2802, 0x2804  the unit identity (messages/pers.h): u32 type +12 (0x2802
//           only), u32 unit +16, u16 System ID +20, u32 WACN +24
//   0x2806, 0x2807  u16 record +12
//
// PERS task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "trunking/unit_services.h"

enum : uint32_t {
  USV_RESULT_ACKNOWLEDGED = 0,
  USV_RESULT_FAILED = 1,
  USV_RESULT_NOT_ALLOWED = 2,
  USV_RESULT_DENIED = 3,
  USV_RESULT_DENIED_REFUSED = 4,
  USV_RESULT_SENT = 5,
  USV_RESULT_QUERY_ANSWERED = 6,
  USV_RESULT_BUSY = 8,
  USV_RESULT_DENIED_BUSY = 9,
};

// Log line codes (log_Error aux words in brackets).
enum : uint32_t {
  TRK_LOG_USV_TYPE = 7150,          // a service type not supported (type, 0)
  TRK_LOG_USV_KIND = 7151,          // a prepared kind that cannot start (kind, 0)
  TRK_LOG_USV_NO_TARGET = 7152,     // a prepared service started without a target (kind, 0)
  TRK_LOG_USV_NETWORK_TYPE = 7153,  // a network type without a permission rule (type, field)
  TRK_LOG_USV_SHORT = 7154,         // a request message shorter than its fields (id, size)
  TRK_LOG_USV_RECORD = 7155,        // a record index beyond its table (id, record)
  TRK_LOG_USV_DATA_PATH = 7156,     // type 22, the data path's action: no data path takes it (auxA, auxC)
};

// Fatal stops (info1, info2).
enum : uint32_t {
  TRK_FATAL_USV_MESSAGE_KIND = 0x7B60,  // a message table kind above 3 (kind, record)
};

uint8_t trk_DenyReasonToResult(uint8_t reason);

void trk_SubmitUnitService(uint32_t target, uint32_t type, uint32_t auxA, uint32_t auxB, uint32_t auxC,
                           uint16_t code, uint32_t timeoutMs, uint8_t node, uint8_t port);
void trk_HandleUiServiceRequest(const TaskMessage* m);       // 0x1C49
void trk_HandleServiceCommand(const TaskMessage* m);         // 0x1435
void trk_HandlePreparedSendRequest(const TaskMessage* m);    // 0x2802
void trk_SendPreparedService(uint32_t unit, uint16_t systemId, uint32_t wacn);
void trk_SendPreparedToConfigured(const TaskMessage* m);     // 0x1C19
void trk_HandleUnitCallStart(const TaskMessage* m);          // 0x2804
bool trk_UnitCallStart(uint32_t unit, uint16_t systemId, uint32_t wacn);
void trk_HandleSelectStatus(const TaskMessage* m);           // 0x2806
void trk_HandleSelectMessage(const TaskMessage* m);          // 0x2807
void trk_SelectStatus(uint16_t record);
void trk_SelectMessage(uint16_t record);

// The start operations.
void trk_CallAlertSend(const Suid* target, UnitResultFn fn);
void trk_RadioCheckSend(uint32_t unit, UnitResultFn fn);
void trk_InhibitSend(uint32_t unit, UnitResultFn fn);
void trk_UninhibitSend(uint32_t unit, UnitResultFn fn);
// An extended function of any function octet to a unit (the serial command
// protocol's service dial): sent as inhibit and uninhibit are, under their
// permission (extended functions enabled for the network), with no result
// call-back. False, nothing sent, for a unit above 24 bits, a function
// above one octet or extended functions disabled.
bool trk_ExtendedFunctionRequest(uint32_t unit, uint32_t function);
void trk_MessageSend(const Suid* target, uint16_t code, bool priorityFlag, uint32_t timeoutMs, UnitResultFn fn);
void trk_StatusUpdateSend(const Suid* target, uint16_t code, bool configured, bool priorityFlag,
                          uint32_t timeoutMs, UnitResultFn fn);
void trk_StatusQuerySend(uint32_t unit, UnitResultFn fn);
void trk_RequestServiceType6(bool awaitGroup, bool sendLocation, UnitResultFn fn);
// The emergency alarm's end operation (no result).
void trk_CancelServiceType6();

// Claims the service indication for the requester and sends it the
// call/message frame; false when another requester holds it or the slot
// cannot be claimed.
bool trk_BeginServiceIndication(uint32_t type, const char* text, const Suid* target, uint8_t node, uint8_t port);
void trk_CancelAllUnitServices(bool flag);

uint32_t trk_GetUnitServiceMask();
bool trk_IsUnitServiceAllowed(uint32_t type);
bool trk_IsUnitServiceFieldEnabled(uint32_t fieldId);
uint16_t trk_GetCurrentStatusCode();
// The selected status's text (at most size - 1 characters, terminated);
// returns the characters written.
uint32_t trk_GetCurrentStatusText(char* text, uint32_t size);
// The target of the network's configured status: the unit of 0x1154A when
// 0x11549 is 1, the selected talkgroup's address when it is 0 and a group is
// selected; false (target 0) otherwise.
bool trk_ConfiguredStatusTarget(Suid* target);
// Reloads the four inhibit permission bytes of the network.
void trk_LoadInhibitPermissions(uint16_t network);
// Posted to the PERS task.
void trk_SetConfiguredStatusCallbacks(void (*startedFn)(uint32_t started), void (*doneFn)(uint32_t ok));
void trk_SetStatusChangeCallback(void (*fn)(uint16_t code));

// The control channel's signal strength (x 15 / 2) the channel quality
// keeps here for the unit-to-unit services (CP task writes, any task reads).
void trk_UnitSignalStrengthSet(uint32_t value);
uint32_t trk_UnitSignalStrengthGet();

// Test support: the module state as at power-up (the event handles are
// allocated again by trk_UnitServicesInit).
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_UnitServicesPowerUp();
void trk_UnitServicesTestReset();
// The module state as at power-up but for the event handles and the
// receiving side's subscriptions (the answer subscriptions are dropped).
void trk_UnitServicesTestRestart();

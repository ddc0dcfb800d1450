// The unit-to-unit services, receiving side: the subscriptions to the
// services addressed to this radio or its selected talkgroup and their
// handlers (status update, query and answer; message update; call alert;
// radio check, inhibit and uninhibit; the conventional emergency alarm and
// the answers to the emergency alarm).
//
// Messages sent to the PERS task (big-endian):
//   0x1C42 (296) the unit service event report (trk_ReportUnitServiceEvent)
//   0x1D5E (56)  status received: status code +12, source unit as decimal
//                text +13 (length u16 +28), target as decimal text +30
//                (length u16 +46), u32 addressing +48 (1 unit, 2 talkgroup),
//                u16 current channel +52
//   0x1D65 (16)  message action: u32 action number 1..13 +12
//   0x2C49 (420) heap, a call alert for this radio: u16 size +0, u32 126 +4,
//                u32 4 +8, u32 6 +12, u16 current network +416
//
// PERS task; the bus callbacks (CP task) only copy the event and post it.
#pragma once

#include <cstdint>

#include "trunking/trk_event.h"

constexpr uint16_t TRK_MSG_STATUS_RECEIVED = 0x1D5E;
constexpr uint16_t TRK_MSG_MESSAGE_ACTION = 0x1D65;
constexpr uint16_t TRK_MSG_CALL_ALERT_RECEIVED = 0x2C49;
constexpr uint16_t TRK_MSG_UNIT_SERVICE_EVENT = 0x1C42;
constexpr uint32_t TRK_UNINHIBIT_POWER_MS = 2000;

// The network-dependent settings, loaded when the call services take a
// network: its message list key (field 0x1156A, 0 without a record), which
// the message update's lookup reads.
void trk_ApplyNetworkSettings(uint16_t network);
uint16_t trk_GetMessageListKey();

// Sends 0x1D65 with this unit's node and port as sender and receiver and
// the action number (also the status number service's actions 1..13).
void trk_SendMessageAction(uint32_t action);

// Allocates the event handles and subscribes the receiving side (events 24,
// 25, 26, 28, 36 twice, 32, 39, 70 and 31).
void trk_UnitServicesInit();

// The handlers (PERS task), reachable for tests.
void trk_OnStatusUpdate(const TrkEvent* e);      // 24
void trk_OnStatusQueryAnswer(const TrkEvent* e); // 25
void trk_OnStatusQuery(const TrkEvent* e);       // 26
void trk_OnMessageUpdate(const TrkEvent* e);     // 28
void trk_OnCallAlert(const TrkEvent* e);         // 31
void trk_OnExtendedFunction(const TrkEvent* e);  // 36: inhibit, uninhibit and their answers
void trk_OnRadioCheck(const TrkEvent* e);        // 36: radio check and its answer
void trk_OnAlarmAck(const TrkEvent* e);          // 32
void trk_OnAlarmDeny(const TrkEvent* e);         // 39
void trk_OnConventionalAlarm(const TrkEvent* e); // 70

// From any task: copies the event into a deferred call of
// trk_OnExtendedFunction on the PERS task (key management's inhibit and
// uninhibit, with the key-management flag at +46 set, so no answer goes on
// the air).
void trk_ExtFunctionPost(const TrkEvent* e);

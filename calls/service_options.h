// The per-network options of the call and message services, loaded from the
// codeplug at every network change, and the three session slot starts that
// check them first: the call slot (types 0..3), the answer slot and the
// data-request slot. Also the service hold timer and the notices 0x143D and
// 0x143E (8-byte PERS messages, head only) sent once per run instead of a
// call slot on a network of sub-type 5.
//
// Network fields read (instance 1, by the network record): 0x1151D,
// 0x1151E, 0x1151F the slot types 0..2 allowed; 0x11520 the extra hold
// condition; 0x11525 / 0x1151C mode 0 / mode 1 allowed; 0x1152B the hold
// time (u16 seconds); 0x1151A the data slot checks the mode rule; 0x1151B
// the answer slot allowed; 0x11538 a record of table 0x14B whose 0x14B00
// (u16) is the data setting. A network whose 0x11538 names no record of
// 0x14B (or a network beyond its table) is logged once per run and its data
// setting is 0: the load runs at power-up, so a stop here would restart the
// radio at every boot.
//
// The hold timer's expiry is posted to the PERS task with a start counter:
// one posted before a later start or stop is dropped.
//
// PERS task.
#pragma once

#include <cstdint>

#include "calls/session_slots.h"

constexpr uint16_t CALL_MSG_NOTICE_CALL = 0x143D;
constexpr uint16_t CALL_MSG_NOTICE_TYPE1 = 0x143E;
constexpr uint8_t CALL_NO_MATCH_SLOT = 6;  // a matching call-back's "no slot"

enum : uint32_t {
  OPTIONS_LOG_DATA_SETTING = 6350,  // the network's data setting names no record (network, record)
};

void call_LoadNetworkServiceOptions(uint16_t network);
// False = allowed: refused while the hold timer runs; mode 1 needs its flag;
// mode 0 its flag and, with the extra condition and the slot layer's own
// condition, no active path event 1; other modes refused.
bool call_ModeBlocks(uint32_t mode);
bool call_StartCallSlot(uint32_t type, uint32_t mode, uint8_t* slot, uint16_t channel);
bool call_StartAnswerSlot(uint32_t type, uint8_t* slot);
using DataSlotStartedFn = void (*)(const SessionSlotParams* request, uint32_t value);
using DataSlotResultFn = void (*)(const SessionSlotParams* request, uint32_t value, uint32_t failed, uint32_t code);
// The request stays the caller's until the result or the end call-back.
bool call_StartDataSlot(uint32_t type, const SessionSlotParams* request, DataSlotStartedFn startedFn,
                        DataSlotResultFn resultFn, uint8_t* slot);
// Code of a data slot's failure result word: 6, 2 or 10.
uint32_t call_DataSlotResultCode(uint32_t result);
void call_HoldStart();
void call_HoldStop();
// The path service's event 1: the mode-0 rule's path flag is set.
void call_ServiceOptionsSetPathFlag();
uint16_t call_ServiceOptionsDataSetting();
void call_ServiceOptionsInit();
// Slot-matching call-backs of the session slot layer: 1 and the slot closed
// with reason 3 when it is the start's current slot, else 0.
uint32_t call_MatchCallSlot(uint8_t slot);
uint32_t call_MatchAnswerSlot(uint8_t slot);
uint32_t call_MatchDataSlot(uint8_t slot);

// Test support.
bool call_HoldBusy();
bool call_DataSlotRunning();
uint32_t call_ServiceOptionsStaleExpiries();
// Forgets everything, the hold timer of an earlier boot included.
void call_ServiceOptionsTestReset();

// The session objects of the call services as the session machine, the
// call pending state, the channel selection, the message services and the
// data path see them: the address they were told (0xFFFF none), their state
// word, the last call set-up event, the channel's call parameters, the
// class-4 hand-overs, the text send of message command kind 1 and the
// pending address.
//
// No object is ever linked to a channel hold, so the linked clean-up and
// close have nothing to do; the class-4 service's kind-3 hand-overs end the
// request with result 0, so the service is free again.
//
// PERS task.
#pragma once

#include <cstdint>

#include "calls/service_requests.h"  // ServiceRequestRecord

void call_ObjectsTellAddress(uint16_t address);
void call_ObjectsTellNoAddress();
// Takes the address again by the pending-address rule (none without one).
void call_ObjectsRefresh();
void call_ObjectsSelectionUnusable();
void call_ObjectsTrunkedEnded();
uint32_t call_ObjectsStateWord();
void call_ObjectsTellState(uint32_t value);
// Slot 0 of the session slot layer is free.
bool call_ObjectsFirstSlotFree();
// The call set-up reports: acceptance test (true unless an outgoing call
// set-up session runs), an event in one of two forms, set-up started, the
// current value (the state word), call idle (state word 0) and a linked
// object's clean-up.
bool call_ObjectsAccept(uint32_t event);
void call_ObjectsEvent(uint32_t event, uint32_t form);
void call_ObjectsSetupStarted(uint32_t tag);
uint32_t call_ObjectsCurrentValue();
void call_ObjectsCallIdle();
bool call_ObjectsLinked();
void call_ObjectsLinkedCleanup();
// A linked session object is told that the channel hold closes with reason
// 23, 24 or 25.
void call_ObjectsLinkedClose(uint32_t reason);

// The pending address: the current session's address while its address
// state is 0 (true and *address); else false.
bool call_GetPendingAddress(uint16_t* address);

// Data packet transmit path: the active session's channel and whether it is
// a service session (kept, readable).
void call_DataPathChannel(uint16_t channel, uint8_t service);

// The channel service start: the objects forget the address, the network
// is told to the service requests and the slot layer. The channel's call
// parameters (the network's fields 0x11570 non-zero, 0x11572 and 0x11509
// and the two location flags) are kept.
void call_ObjectsNetworkReset(uint16_t network);
void call_PostCallParameters(uint8_t flag11570, uint16_t value11572, uint8_t bit11509, uint8_t locA, uint8_t locB);

// The class-4 service's kind-3 hand-overs (sub-kinds 0 and 1).
void call_ObjectsClass4First(ServiceRequestRecord* request);
void call_ObjectsClass4Second(ServiceRequestRecord* request);

// The text send of message command kind 1: (completion, node, port,
// channel, 0, 1, text) sends the text as text data from the requester;
// done(result) follows when the request ends (0 done, 1 failed, 2
// cancelled). The text is copied. Always true: a refusal ends through done.
using SessionTextDoneFn = void (*)(uint32_t result);
bool call_SessionTextSend(SessionTextDoneFn done, uint8_t node, uint8_t port, uint16_t channel, uint32_t a,
                          uint32_t b, const char* text);

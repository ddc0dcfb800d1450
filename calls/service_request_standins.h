// Call services the programmable actions start that are not built yet:
// stand-ins with their final names (marked PLACEHOLDER) that record their
// calls in call_ServiceRequestFake and answer from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The 20-byte result record a service request ends with: 0 kind, 4 code,
// 8 the requester's node, 9 its port.
struct CallServiceRecord {
  uint32_t kind;
  uint32_t code;
  uint8_t node;
  uint8_t port;
  uint8_t unused[10];
};
static_assert(sizeof(CallServiceRecord) == 20);

// A service request's completion: (record, kind, code). The record is the
// caller's for the call only.
using CallServiceDone = void (*)(const CallServiceRecord* record, uint32_t kind, uint32_t code);

// Service requests of the call services on a channel. B answers 0 without
// starting when the channel has no network or its subtype is 6, else 1.
void call_ServiceRequestA(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t value);
uint32_t call_ServiceRequestB(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t value);
void call_ServiceRequestC(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t value);
// A direct service request of the second kind (a, b as call_ServiceRequestD).
void call_ServiceRequestE(CallServiceDone done, uint8_t node, uint8_t port, uint16_t channel, uint32_t a,
                          uint32_t b);
// Selects a call address for the requester; without the flag an address that
// names a list entry is resolved to its member first.
void call_SelectAddress(uint8_t node, uint8_t port, uint16_t address, uint32_t flag);

struct CallServiceRequestFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  uint32_t startedB = 1;          // call_ServiceRequestB's answer
  bool answer;                    // A, B, C and E call their completion at once with {kind, code}
  uint32_t kind, code;
};
CallServiceRequestFake* call_ServiceRequestFake();
void call_ServiceRequestStandinsTestReset();

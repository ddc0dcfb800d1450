// The timed supervision machines of the PERS task, as the hub reaches them.
// Not built yet: stand-ins with their final names that record their calls in
// sup_Fake ("name args").
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"

// The hub's 0x2C5E with its byte 8.
void sup_Message2C5E(uint8_t node);
// The system messages' rows (the events 0x2001 and 0x2C5D pass their value
// byte, which the machines check against their timers' start count).
void sup_Reset(uint8_t hold_on_alarm, uint8_t any_service);
void sup_Request(uint32_t op, uint32_t requester);
void sup_Message1C3D();
void sup_Message1C5D(TaskMessage* m);
void sup_Message1C5E(TaskMessage* m);
void sup_Message1C72On();
void sup_Message1C72Off();
void sup_Message1C89(TaskMessage* m);
void sup_Event2001(uint8_t value);
void sup_Event2002();
void sup_Message2C26(uint8_t a, uint8_t b);
void sup_Message2C27(uint8_t a, uint8_t b);
void sup_Message2C28(uint8_t a, uint8_t b);
void sup_Message2C5D(uint8_t value);

struct SupFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
SupFake* sup_Fake();
void sup_FakeReset();

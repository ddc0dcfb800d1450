// The call services' handlers of CP task messages: the object state machines
// and the service and bearer request queue. Not built yet: each is a stand-in
// with its final name that the CP task's routing already reaches.
#pragma once

#include <cstdint>

#include "core/msg.h"

// Object state machines (CP messages 0x105d, 0x105f, 0x184e, 0x1850-0x1853).
void call_ObjectMessage(TaskMessage* m);
void call_ObjectMessage105f(TaskMessage* m);
void call_ObjectMessage184e(TaskMessage* m);
void call_ObjectMessage1850(TaskMessage* m);
void call_ObjectMessage1851(uint32_t value);
void call_ObjectMessage1852(TaskMessage* m);
void call_ObjectMessage1853(TaskMessage* m);

// Service and bearer request queue (CP messages 0x1054-0x1057, 0x180d).
void call_HandleCpMsg1054(TaskMessage* m);
void call_HandleCpMsg1055(TaskMessage* m);
void call_HandleCpMsg1056(TaskMessage* m);
void call_HandleCpMsg1057(TaskMessage* m);
void call_HandleCpMsg180d(TaskMessage* m);
// Start of the service and bearer table (a step of the CP start-up).
void call_BearerTableStart();

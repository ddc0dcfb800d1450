// The call services' handlers of CP task messages: the object messages of the
// data links (calls/datalink) and the service and bearer request queue (not
// built yet: stand-ins with their final names that the CP task's routing
// already reaches).
#pragma once

#include <cstdint>

#include "core/msg.h"

// Data links: 0x105d the event queue, 0x105f the hold timer, 0x184e create,
// 0x1850 data, 0x1851 claim (the link handle), 0x1852 close, 0x1853 control.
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

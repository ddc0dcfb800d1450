// The test console's side of the CP task: command continuations carried to
// the CP task, test mode entry, and the port that received in-band data is
// echoed to. Not built yet: stand-ins with their final names.
#pragma once

#include "core/msg.h"
#include "drivers/dev_object.h"

void cctm_HandleCpMsg1022(TaskMessage* m);
void cctm_HandleCpMsg1023(TaskMessage* m);
void cctm_HandleCpMsg1024(TaskMessage* m);
void cctm_HandleCpMsg1025(TaskMessage* m);
void cctm_HandleCpMsg1026(TaskMessage* m);
void cctm_HandleCpMsg1027(TaskMessage* m);
void cctm_HandleCpMsg102c(TaskMessage* m);
void cctm_EnterTestMode(TaskMessage* m);  // 0x1834
// The console's port, or null when it has none (the stand-in's answer; tests
// give it a device).
IoDevice* cctm_ConsolePortGet();
void cctm_ConsolePortTestSet(IoDevice* port);

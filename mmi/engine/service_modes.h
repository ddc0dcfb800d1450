// Service modes 7, 8 and 9 and remote-controlled operation 13 (not built
// yet, marked PLACEHOLDER). Until they are, their message operations hand
// every message to the shared handler.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "mmi/engine/engine_modes.h"

void mmi_ServiceAEnter(int32_t prevResult);
int32_t mmi_ServiceALeave();
void mmi_ServiceAKey(const KeyEvent& key);
void mmi_ServiceAMessage(const TaskMessage* m);
void mmi_ServiceBEnter(int32_t prevResult);
int32_t mmi_ServiceBLeave();
void mmi_ServiceCEnter(int32_t prevResult);
int32_t mmi_ServiceCLeave();
void mmi_RemoteEnter(int32_t prevResult);
void mmi_RemoteMessage(const TaskMessage* m);

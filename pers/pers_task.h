// PERS task: the services hub.
#pragma once

#include <cstdint>

#include "core/msg.h"

void pers_TaskStart();
// Start-up stand-in: the start message the task sends the CP task at its
// start (0x1837, 0x1838 or 0x1859; 0 sends none). Default 0x1838, the
// alternate state in which the DSP's P25 events reach the link; set before
// the boot (the simulator's --cp-start, tests).
void pers_CpStartSet(uint16_t id);
uint16_t pers_CpStartGet();
// After the running start (0x1837), with the codeplug open, the stand-in
// selects channel 0 (CP message
// 0x1800 {u16 channel 0, u8 flag 0, u8 talkaround 0}); the first event
// 0x0C10 (the channel runs) is told to the listener (null: none), with the
// channel selected.
using PersChannelRunningFn = void (*)(uint16_t channel);
void pers_ChannelRunningListenerSet(PersChannelRunningFn fn);
// Test hook: sees every message the task's handler receives (id, body).
using PersMessageTap = void (*)(uint16_t id, const uint8_t* body, uint32_t size);
void pers_MessageTap(PersMessageTap tap);
void pers_TaskMessage(TaskMessage* m);
// The serial accessory link's messages 0x2401..0x2404 passed to the link;
// false for any other id.
bool pers_AccLinkMessages(TaskMessage* m);
// Handler of the SISCM_LOW_LATENCY task, which only runs deferred calls.
void pers_IgnoreMessage(TaskMessage* m);

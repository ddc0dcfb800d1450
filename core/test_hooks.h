// Test support only. On the board every start finds the firmware's statics
// fresh (the reset entry copies the initialised data and clears the rest);
// tests that boot the firmware several times in one process put the state of
// these modules back to those values before each boot.
#pragma once

#include <cstdint>

void sys_RebootTestReset();
void sys_WdogTestReset();
void sys_StackWatchTestReset();
// The platform entries, call-back pair and data-port channel slots.
void sys_PortChannelTestReset();
// The registry's kind 1 played by the test's own operations (null: the real
// kind); a reset puts the real one back.
struct PortChannelOps;
void sys_PortChannelTestLocationOps(const PortChannelOps* ops);
// The structured event logs (defined with them in drivers/structured_log.cpp):
// not started, every log inactive with its buffers free.
void log_SmlogTestReset();
// While set, log_SmlogStart does nothing: a booted radio's file system stays
// as fresh as the file-system tests expect it.
void log_SmlogTestHoldStart(bool hold);
void path_PowerDownTestReset();
// Replaces the power-down's final action (switch-off, restart or loop) with
// fn, called with the mode.
void path_PowerDownTestFinal(void (*fn)(uint32_t mode));
// Defined in pers/: the relayed mode state and the timed switch.
void pers_RelaySwitchTestReset();

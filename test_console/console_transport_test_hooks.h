// Test support only, for the console transport module. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only console_transport.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

#include "test_console/console_transport.h"

// The console record, the bytes cut and the continuations waiting.
struct ConsoleRecord {
  IoDevice* device;      // null while detached
  uint32_t port;         // 0..10; CCTM_PORT_NONE while detached
  uint32_t line_state;   // ConsoleLineState
  uint16_t line_length;  // 0..360
  char line[CCTM_LINE_MAX + 1];
  ConsoleOutput output;
  ConsoleContinuationRecord pending;  // pending while fn is set
  uint8_t tx_wait;                    // waiting for transmit space
};
const ConsoleRecord* cctm_ConsoleRecordForTest();
// Bytes cut from texts that did not fit the port's free space, since the reset.
uint32_t cctm_ConsoleDroppedForTest();
// Continuations of other commands waiting behind the running stream.
uint32_t cctm_ContinuationQueuedForTest();
// Makes cctm_ConsolePortGet answer port (null: the attached device again);
// the console itself keeps writing to its attached device.
void cctm_ConsolePortTestSet(IoDevice* port);
// The record as a fresh start finds it (port 11, line state 0, nothing
// pending, no hooks, no tap).
void cctm_ConsoleTestReset();

// Reply text tap: sees every text the reply delivery and the receive step
// write, port attached or not, on the PERS task. Null removes it.
using ConsoleOutputSink = void (*)(const char* bytes, uint32_t length, void* ctx);
void cctm_SetOutputSink(ConsoleOutputSink sink, void* ctx);

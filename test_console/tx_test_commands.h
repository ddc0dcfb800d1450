// Transmitter and RF hardware test commands, run on the CP task: the
// transmit test key-up (33) with its refusals, the two-bit test fields of the
// transmit control register (30, 31, 383, 384), the transmitter client's
// register settings (331, 332, 304, 114), the transmit level (326), the
// control channel 10 test pulse (296), the ramp coefficients (373), the
// hardware timers (330), DSP command 105 (714) and three board measurements
// (47 temperature, 329 ADC channel 1, 328 current sense).
//
// Transmit mode means the conventional operation is not idle
// (cp_ConvModeGet). Command 33 records itself as the console command waiting
// for the session's result (pending command 18) and sends the session
// command 0x1804 {word 7, slot 0, flags 0x10} to the CP task; the PERS task
// answers it when the session reports 0x0C07 (prompt) or 0x0C0A ("{C03}").
// The 296 pulse ends 60 ms later on IO_HI, where cctm_Cmd296Done only builds
// and sends its reply.
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "test_console/command_parser.h"

enum TxTestLogCode : uint32_t {
  CCTM_LOG_TXTEST_ENTRY = 2500,  // a handler called without command or reply, or for another id (id, own id)
};

constexpr uint16_t CCTM_TX_SESSION_WORD = 7;
constexpr uint8_t CCTM_TX_SESSION_FLAGS = 0x10;
constexpr uint16_t CCTM_TX_SESSION_START = 0x1804;  // the test transmission (33)
constexpr uint16_t CCTM_TX_SESSION_ABORT = 0x1805;  // abort of the channel modes (32)

// Sends the 16-byte session command id {word 7, slot 0, flags 0x10} to the
// CP task (a heap message of kind 0x7E).
void cctm_SessionCommandSend(uint16_t id);

void cctm_Cmd30(ConsoleCommand* c, ConsoleReply* reply);   // control bits 30-31 := 1
void cctm_Cmd31(ConsoleCommand* c, ConsoleReply* reply);   // control bits 30-31 := 2
void cctm_Cmd383(ConsoleCommand* c, ConsoleReply* reply);  // control bits 28-29 := 1
void cctm_Cmd384(ConsoleCommand* c, ConsoleReply* reply);  // control bits 28-29 := 2
void cctm_Cmd33(ConsoleCommand* c, ConsoleReply* reply);   // transmit test key-up
void cctm_Cmd331(ConsoleCommand* c, ConsoleReply* reply);  // register 12 bits 0-7
void cctm_Cmd332(ConsoleCommand* c, ConsoleReply* reply);  // register 12 bits 8-15
void cctm_Cmd304(ConsoleCommand* c, ConsoleReply* reply);  // drive byte of the transmit row
void cctm_Cmd114(ConsoleCommand* c, ConsoleReply* reply);  // level entry of the current level
void cctm_Cmd326(ConsoleCommand* c, ConsoleReply* reply);  // transmit level
void cctm_Cmd296(ConsoleCommand* c, ConsoleReply* reply);  // control channel 10 pulse
void cctm_Cmd373(ConsoleCommand* c, ConsoleReply* reply);  // ramp coefficients
void cctm_Cmd330(ConsoleCommand* c, ConsoleReply* reply);  // hardware timers
void cctm_Cmd714(ConsoleCommand* c, ConsoleReply* reply);  // DSP command 105
void cctm_Cmd318(ConsoleCommand* c, ConsoleReply* reply);  // not available
void cctm_Cmd319(ConsoleCommand* c, ConsoleReply* reply);  // not available
void cctm_Cmd47(ConsoleCommand* c, ConsoleReply* reply);   // temperature
void cctm_Cmd329(ConsoleCommand* c, ConsoleReply* reply);  // ADC channel 1
void cctm_Cmd328(ConsoleCommand* c, ConsoleReply* reply);  // current sense

void cctm_Cmd296Done(bool ok);  // IO_HI: the pulse's result reply

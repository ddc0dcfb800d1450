// The answers to a session command (CP message 0x1804) on the P25 link and
// on the conventional route. The PERS task's request slot waits for them and
// stops the radio when none comes within its supervision time.
//
// Every answer goes to the PERS task with the command's request code (its
// request slot number) at offset 8 (layout: pers/status/request_answers.h):
//   0x0C0B the keying reached the air                    {slot}
//   0x0C09 the transmission ended normally               {slot}
//   0x0C0A refused before the air                        {slot, value 0x100}
//   0x0C08 taken away or interrupted after it started    {slot, value 0x100}
// A command gets at most one 0x0C0B and then exactly one of the other three.
//
// The conventional route (a session command the active mode does not take)
// runs the command as a request of the conventional request layer whose
// client entry is registered with the request code as its code. The entry's
// operations answer: refused -> 0x0C0A; started -> 0x0C0B once the layer's
// transmission is on the air (at once when it already is, else at its
// transmit-started step); ended -> 0x0C09, or 0x0C08 when the transmission
// was interrupted; flushed -> 0x0C08. The command's stop record (0x1806,
// the slot at byte 4) ends it.
//
// CP task only.
#pragma once

#include <cstdint>

#include "pers/status/request_answers.h"

enum : uint16_t {
  CP_ANSWER_INTERRUPTED = PERS_ANSWER_DONE_B,
  CP_ANSWER_DONE = PERS_ANSWER_DONE_A,
  CP_ANSWER_REFUSED = PERS_ANSWER_REFUSED,
  CP_ANSWER_ON_AIR = PERS_ANSWER_ACCEPTED,
};
constexpr uint32_t CP_ANSWER_FLAGS = 0x100;  // the second word of 0x0C0A and 0x0C08

// Sends one answer for the request code (the flags word with 0x0C0A and
// 0x0C08).
void cp_SessionAnswer(uint16_t id, uint8_t code);

// The conventional route: registers the request code's client entry and
// returns its index.
uint32_t cp_SessionClientRegister(uint8_t code);
// The client entry of a running command (CP_CONV_CLIENT_NONE when none).
uint32_t cp_SessionClientFind(uint8_t code);
// The request layer's transmit-started step: started commands not yet
// answered get their 0x0C0B.
void cp_SessionClientsOnAir();
// The request layer's transmission was interrupted: the running commands'
// ends are answered 0x0C08. The count of interruptions lets the P25 link,
// whose grant the layer's keying holds, tell an interrupted command from
// one that ended.
void cp_SessionClientsInterrupted();
uint32_t cp_SessionInterruptions();
void cp_SessionClientsTestReset();

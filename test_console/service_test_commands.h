// Tone sequence, location and other service test commands, run on the CP
// task: a typed tone sequence played into call processing as if received
// (502), the tone-sequence decoder's pattern (504) and timing (510), the
// received-digit count (357), a location report or GPS read-out (345) and
// 902 (not available). 702 and 703 are the P25 link diagnostics'.
//
// 502 (ToneSeqState): radio operating state 1 only (status 4); both times
// at least 20 ms (status 3); one sequence at a time: a 502 while one runs is
// refused with status 4 and the running one goes on. The text is copied to
// the heap; each step (event 0x102C from the step timer, handled by
// cctm_ToneSeqStep on the CP task) takes one character:
//   end of text  the tone ends, the timer stops, the text is freed, prompt
//   '-'          the tone ends (once for consecutive pauses), gap time wait
//   '0'-'9', 'A'-'F', 'G', 'V', 'Q', 'X'   the code as a received tone, tone time wait
//   other        the tone ends, the text is freed, "{C02}"
//
// 345 v: instance 1 of the codeplug must be open and its location reporting
// field (0x1450F) non-zero, else status 4; then the prompt at once and a
// second reply for id 106 when the job ends (status 0 sent, 4 failed). v 0
// queues a data job that prints the GPS read-out (cctm_GpsDataPrint, on the
// PERS task); 1, 2, 3 queue a location report of kind 2, 3 or 5.
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "core/msg.h"
#include "cp/upcalls.h"
#include "drivers/upcalls.h"  // GpsFix
#include "messages/cp.h"
#include "pers/services/data_jobs.h"
#include "test_console/command_parser.h"

enum ServiceTestLogCode : uint32_t {
  CCTM_LOG_SERVICE_ENTRY = 2610,  // a handler called without command or reply, or for another id (id, own id)
};

constexpr uint16_t CCTM_EVT_TONE_SEQ_STEP = MSG_ID_TONE_SEQ_STEP;
constexpr uint32_t CCTM_TONE_SEQ_MIN_MS = 20;
constexpr uint32_t CCTM_FIELD_LOCATION_REPORTING = 0x1450F;

void cctm_Cmd502(ConsoleCommand* c, ConsoleReply* reply);  // received tone sequence
void cctm_Cmd504(ConsoleCommand* c, ConsoleReply* reply);  // decoder pattern
void cctm_Cmd510(ConsoleCommand* c, ConsoleReply* reply);  // decoder timing
void cctm_Cmd357(ConsoleCommand* c, ConsoleReply* reply);  // received-digit count
void cctm_Cmd345(ConsoleCommand* c, ConsoleReply* reply);  // location test
void cctm_Cmd902(ConsoleCommand* c, ConsoleReply* reply);  // not available

// CP task: the step of a running sequence, and the step timer's event
// 0x102C (its value: the low byte of the timer run it was posted for).
void cctm_ToneSeqStep();
// PERS task: the location test's job builder and completion.
void cctm_GpsDataPrint(const GpsFix* fix, const DataJobProgressOps* ops, uint32_t argument, uint8_t flagA,
                       uint8_t flagB, const char* text);
void cctm_LocationTestDone(uint32_t result);

// Test support.
bool cctm_ToneSeqRunning();
void cctm_ToneSeqTestReset();

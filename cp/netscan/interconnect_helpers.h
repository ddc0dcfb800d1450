// Small helpers of the telephone interconnect: the dial digit to character
// conversion, an empty call-back, a stored-function runner, and adapters that
// move trunking call-backs onto the PERS task.
//
// The helpers run in their caller's context. Each adapter copies its argument
// into a deferred call to the PERS task (task 11), which hands the copy to
// the interconnect's handler there (pers/trunked/interconnect_call.h); the
// caller keeps its argument.
#pragma once

#include <cstdint>

#include "cp/network/trunking_types.h"
#include "cp/upcalls.h"

// 0..9 -> '0'..'9', 10 -> '*', 11 -> '#', 14 -> 'P', 15 -> NUL; any other
// digit -> ' '.
char pers_DialDigitChar(uint32_t digit);
// Returns its argument (an empty call-back).
uint32_t pers_NoOp(uint32_t value);

// A cell holding a function; pers_RunStored calls it (nothing when the cell
// is empty) and returns the cell.
using PersStoredFn = void (*)();
PersStoredFn* pers_RunStored(PersStoredFn* cell);

// The 8-byte result of a trunking service request given this adapter as its
// call-back.
void pers_InterconnectResultPost(const uint8_t* result);
void pers_InterconnectWordPost(uint32_t word);
void pers_InterconnectEventPostA(const TrkEvent* event);
void pers_InterconnectEventPostB(const TrkEvent* event);
void pers_InterconnectEventPostC(const TrkEvent* event);
// The traffic channel client's status (12 bytes) and its ended operation
// (1 byte: the network released the channel).
void pers_InterconnectStatusPost(const TrafficStatus* status);
void pers_InterconnectEndedPost(uint8_t released);

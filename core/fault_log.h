// Fault log: the one non-fatal report routine every module calls.
//
// log_Error records a source line code, the reporting code address (a code
// word, see hal_CodeAddr32) and two auxiliary words, then returns so that the
// caller can go on with a neutral result. Every call is also reported to the
// platform's log sink, which tests and the simulator read.
#pragma once

#include <cstdint>

void log_Error(uint32_t line, uint32_t pc, uint32_t aux1, uint32_t aux2);

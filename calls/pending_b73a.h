// What the data path support services need of the message service machine
// that is built beside them: its state (0..14). Stand-in marked PLACEHOLDER,
// answering 0 (idle).
//
// PERS task.
#pragma once

#include <cstdint>

uint32_t call_MessageServiceStateGet();

// Small messages of call processing whose body is a run of big-endian words:
// built on the stack and sent as a copy (the receiver's ring keeps it).
#pragma once

#include <cstdint>

constexpr uint32_t CP_WORDS_MAX = 4;

// Sends a message of 8 + 4 x count bytes: the head, then the words
// big-endian. count is at most CP_WORDS_MAX (more are not sent).
void cp_SendWords(uint32_t task, uint16_t id, const uint32_t* words, uint32_t count);

// Bit sets: flag arrays of u16 words owned by the caller. Bit k is bit
// (k mod 16), counted from the least significant bit, of word k / 16.
#pragma once

#include <cstdint>

void sys_BitSet(uint16_t* words, uint32_t k);
void sys_BitClear(uint16_t* words, uint32_t k);
int sys_BitTest(const uint16_t* words, uint32_t k);
// The index of the first bit at or after start and below count that is set
// (findSet 1) or clear (findSet 0); count when there is none. Only the words
// holding bits start..count-1 are read.
uint32_t sys_BitFindFirst(const uint16_t* words, uint32_t start, uint32_t count, int findSet);

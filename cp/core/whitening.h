// Whitening of the object machines' data words: one fixed sequence of 147
// words and two independent positions, one per direction. Each call XORs a
// value with the word at its direction's position and moves that position
// on, from 146 back to 0. CP task only.
//
// The sequence: word k is the state of a 16-bit Galois shift register
// (feedback 0xB400, seed 0xACE1) after 16 x (k + 1) one-bit shifts; word 0
// is 0xEB62, word 146 0x5C7D.
#pragma once

#include <cstdint>

constexpr uint32_t CP_WHITEN_LENGTH = 147;

// The sequence (CP_WHITEN_LENGTH words), for the machines that apply it
// themselves.
const uint16_t* cp_WhitenSequence();

uint16_t cp_WhitenTx(uint16_t value);
uint16_t cp_WhitenRx(uint16_t value);
void cp_WhitenTxReset();
void cp_WhitenRxReset();

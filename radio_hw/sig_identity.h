// The own identity string of a signalling network, which the sub-type 1
// service record carries. Not built yet: a stand-in with its final name that
// copies a test-set string (sig_IdentityFake).
#pragma once

#include <cstdint>

// Writes at most max characters and a terminator to destination; returns
// the length.
uint8_t sig_IdentityStringBuild(uint16_t network, uint16_t value, char* destination, uint32_t max);

struct SigIdentityFake {
  const char* text;  // null: ""
  uint16_t last_network;
  uint16_t last_value;
};
SigIdentityFake* sig_IdentityFake();

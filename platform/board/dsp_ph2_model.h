// The simulated DSP's Phase 2 link peer: off unless a test turns it on.
//
// Command 133 (select) answers message 87 {logical channel} 1 ms later,
// 134 (release) message 88 {0}, 138 with argument 0 (a transmit request)
// message 89 {0, grant word}, 137 (end) message 90 {0, end word}; each
// payload is 16-bit words, big-endian. Knobs: the grant and end words
// (default 0: granted, ended) and silence (commands logged, never
// answered). board_DspPowerUp resets it (off, words 0, not silent).
#pragma once

#include <cstdint>
#include <vector>

struct DspPh2Answer {
  uint16_t id;
  std::vector<uint8_t> payload;
  uint32_t delay_ms;
};

void board_DspPh2On(bool on);
void board_DspPh2GrantWord(uint16_t word);
void board_DspPh2EndWord(uint16_t word);
void board_DspPh2Silent(bool on);

// The answers to one command with its items' bytes.
std::vector<DspPh2Answer> board_DspPh2Command(uint16_t opcode, const std::vector<std::vector<uint8_t>>& items);
void board_DspPh2Reset();

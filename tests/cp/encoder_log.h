// The in-band tone encoder as the DSP saw it, and the DSP events that drive
// it, for the tests of its clients on a booted radio.
#pragma once

#include <cstdint>
#include <vector>

#include "core/bitfield.h"
#include "cp/core/radio_owner.h"
#include "platform/board/dsp_model.h"
#include "platform/testkit/testkit.h"

// The words of each encoder block (opcode 14: its count word) and of each
// encoder write (opcode 18), in order.
inline std::vector<size_t> EncoderWordCounts() {
  std::vector<size_t> out;
  for (const auto& c : board_DspCommands()) {
    if (c.opcode == 14) out.push_back(c.items.at(0).data[5]);
    if (c.opcode == 18) out.push_back(c.items.at(0).data.size() / 2);
  }
  return out;
}

// A DSP event with a zero word (15 encoder wants more, 16 encoder done), and
// the time for the CP task to take it.
inline void DspEvent(uint16_t event) {
  const uint8_t payload[2] = {0, 0};
  board_DspInjectUnsolicited(event, payload, 2);
  tk::RunFor(2);
}

// A record of received words (message 74) from the in-band decoder, at most
// six words.
inline void DecoderWords(const std::vector<uint16_t>& words) {
  uint8_t record[CP_OWNER_WORDS_RECORD] = {};
  record[1] = static_cast<uint8_t>(2 * words.size());
  for (size_t k = 0; k < words.size(); ++k) sys_PutBe16(&record[2 + 2 * k], words[k]);
  board_DspInjectUnsolicited(74, record, sizeof record);
}

// Reads the DSP model's command log (board_DspCommands) back into the P25
// frames the host asked the DSP to transmit: one frame per transmit start
// (command 102) with the blocks (command 103) that follow it.
//
// Start request (16 bytes): handle, NAC, DUID, start mode, restart flag, two
// parameter words, route byte. Block request (42 bytes): handle, frame type,
// route byte, 18 words each carrying one payload byte in its low half.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/board/dsp_model.h"

namespace tk {

struct P25TxBlock {
  uint16_t frame_type;
  uint8_t route;
  std::array<uint8_t, 18> bytes;  // the words beyond the payload are 0
  uint32_t mi_queries;            // commands 114 since the previous start or block
};

struct P25TxFrame {
  uint16_t duid;
  uint16_t start_mode;
  uint16_t restart;
  uint16_t param1;
  uint16_t param2;
  uint16_t nac;
  uint8_t route;
  int32_t secure;  // the last command 126's value before the start, -1 none
  bool cancelled;  // a command 104 followed within this frame
  std::vector<P25TxBlock> blocks;
};

std::vector<P25TxFrame> P25TxFrames(const std::vector<DspLoggedCommand>& log);
// The same over the model's log.
std::vector<P25TxFrame> P25TxFrames();

}  // namespace tk

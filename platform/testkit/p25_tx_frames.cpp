#include "platform/testkit/p25_tx_frames.h"

#include <cstddef>

namespace tk {
namespace {

uint16_t Word(const std::vector<uint8_t>& b, std::size_t at) {
  return b.size() >= at + 2 ? static_cast<uint16_t>(b[at] << 8 | b[at + 1]) : 0;
}

}  // namespace

std::vector<P25TxFrame> P25TxFrames(const std::vector<DspLoggedCommand>& log) {
  std::vector<P25TxFrame> frames;
  int32_t secure = -1;
  uint32_t mi = 0;
  for (const DspLoggedCommand& c : log) {
    if (c.items.empty()) continue;
    const std::vector<uint8_t>& d = c.items[0].data;
    switch (c.opcode) {
      case 126:
        secure = Word(d, 0);
        break;
      case 114:
        mi++;
        break;
      case 102: {
        P25TxFrame f{};
        f.nac = Word(d, 2);
        f.duid = Word(d, 4);
        f.start_mode = Word(d, 6);
        f.restart = Word(d, 8);
        f.param1 = Word(d, 10);
        f.param2 = Word(d, 12);
        f.route = d.size() > 14 ? d[14] : 0;
        f.secure = secure;
        secure = -1;
        mi = 0;
        frames.push_back(f);
        break;
      }
      case 103: {
        if (frames.empty()) break;
        P25TxBlock b{};
        b.frame_type = Word(d, 2);
        b.route = d.size() > 4 ? d[4] : 0;
        for (std::size_t i = 0; i < b.bytes.size(); ++i) b.bytes[i] = static_cast<uint8_t>(Word(d, 6 + 2 * i));
        b.mi_queries = mi;
        mi = 0;
        frames.back().blocks.push_back(b);
        break;
      }
      case 104:
        if (!frames.empty()) frames.back().cancelled = true;
        break;
      default:
        break;
    }
  }
  return frames;
}

std::vector<P25TxFrame> P25TxFrames() { return P25TxFrames(board_DspCommands()); }

}  // namespace tk

#include "platform/board/dsp_sibt_model.h"

#include <algorithm>

namespace {

constexpr uint16_t kOpBlock = 14;
constexpr uint16_t kOpWrite = 18;
constexpr uint16_t kOpAudio = 80;
constexpr uint16_t kMsgMore = 15;
constexpr uint16_t kMsgDone = 16;
constexpr uint16_t kSync = 0xAAAA;
constexpr size_t kBlockBytes = 18;
constexpr size_t kBlockValues = 4;

struct Sibt {
  std::vector<uint16_t> held;  // command 14's chunk, sent at the audio on
  std::vector<uint16_t> sent;  // on the air since the last done
  std::vector<std::vector<uint8_t>> sends;
  bool on = false;
};
Sibt g;
void (*g_watcher)(const std::vector<uint8_t>&) = nullptr;
bool g_answers = false;

uint16_t Be16(const std::vector<uint8_t>& d, size_t at) {
  return d.size() >= at + 2 ? static_cast<uint16_t>(d[at] << 8 | d[at + 1]) : 0;
}

std::vector<DspSibtAnswer> Send(const std::vector<uint16_t>& words) {
  if (words.empty()) return {};
  g.sent.insert(g.sent.end(), words.begin(), words.end());
  if (!g_answers) return {};
  const auto air = static_cast<uint32_t>(words.size()) * DSP_SIBT_WORD_MS;
  return {{kMsgMore, air, false}, {kMsgDone, air + DSP_SIBT_WORD_MS, true}};
}

// The data bytes of the frames among the words.
std::vector<uint8_t> Frames(const std::vector<uint16_t>& w) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < w.size()) {
    if (w[i] != kSync || i + 2 >= w.size()) {
      ++i;
      continue;
    }
    const uint32_t count = w[i + 2];
    const size_t words = (count + 1) / 2;
    if (count > 255 || i + 3 + words > w.size()) {
      ++i;
      continue;
    }
    for (uint32_t b = 0; b < count; ++b) {
      const uint16_t word = w[i + 3 + b / 2];
      out.push_back(static_cast<uint8_t>((b & 1u) == 0 ? word >> 8 : word));
    }
    i += 3 + words;
  }
  return out;
}

void Flush() {
  if (g.sent.empty()) return;
  std::vector<uint8_t> bytes = Frames(g.sent);
  g.sent.clear();
  if (bytes.empty()) return;
  g.sends.push_back(bytes);
  if (g_watcher != nullptr) g_watcher(bytes);
}

}  // namespace

std::vector<DspSibtAnswer> board_DspSibtCommand(uint16_t opcode, const std::vector<std::vector<uint8_t>>& items) {
  if (opcode == kOpBlock && items.size() == 1 && items[0].size() == kBlockBytes) {
    const size_t count = std::min<size_t>(Be16(items[0], 4), kBlockValues);
    g.held.clear();
    for (size_t k = 0; k < count; ++k) g.held.push_back(Be16(items[0], 6 + 2 * k));
    return {};
  }
  if (opcode == kOpAudio && items.size() == 1) {
    if (Be16(items[0], 0) == 0) {
      g.on = false;
      g.held.clear();
      Flush();
      return {};
    }
    g.on = true;
    std::vector<uint16_t> chunk;
    chunk.swap(g.held);
    return Send(chunk);
  }
  if (opcode == kOpWrite && items.size() == 2 && g.on) {
    const size_t count = std::min<size_t>(Be16(items[1], 0), items[0].size() / 2);
    std::vector<uint16_t> words;
    for (size_t k = 0; k < count; ++k) words.push_back(Be16(items[0], 2 * k));
    return Send(words);
  }
  return {};
}

std::vector<std::vector<uint8_t>> board_DspSibtRecords(const std::vector<uint16_t>& words) {
  std::vector<std::vector<uint8_t>> out;
  for (size_t i = 0; i < words.size(); i += DSP_SIBT_RECORD_WORDS) {
    const size_t n = std::min(DSP_SIBT_RECORD_WORDS, words.size() - i);
    std::vector<uint8_t> r(2 + 2 * DSP_SIBT_RECORD_WORDS, 0);
    r[1] = static_cast<uint8_t>(2 * n);
    for (size_t k = 0; k < n; ++k) {
      r[2 + 2 * k] = static_cast<uint8_t>(words[i + k] >> 8);
      r[3 + 2 * k] = static_cast<uint8_t>(words[i + k]);
    }
    out.push_back(std::move(r));
  }
  return out;
}

bool board_DspSibtCancelsIdle(uint16_t opcode) { return opcode == kOpWrite || opcode == kOpAudio; }

void board_DspSibtAnswers(bool on) { g_answers = on; }

void board_DspSibtDoneSent() { Flush(); }

void board_DspSibtWatch(void (*watcher)(const std::vector<uint8_t>& bytes)) { g_watcher = watcher; }

const std::vector<uint16_t>& board_DspSibtWordsPending() { return g.sent; }
const std::vector<std::vector<uint8_t>>& board_DspSibtSends() { return g.sends; }

void board_DspSibtReset() { g = Sibt{}; }

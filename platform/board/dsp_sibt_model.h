// The simulated DSP's single in-band tone (SIBT) encoder: it takes the words
// the host gives it and puts them on the air at a fixed word time, asking for
// more after each chunk and reporting the end when no more come.
//
// Command 14 (the encoder block, 18 bytes big-endian: frequency, one-shot,
// count, four values, parameter, mode) holds the next chunk: its first
// `count` values (at most four). Command 80 {1} (encoder audio on) sends the
// chunk held; command 18 (words, u16 count) sends its words. A chunk of n
// words takes n x DSP_SIBT_WORD_MS on the air; when it is out the model
// sends message 15 (ready for more), and when no command 18 follows within
// one word time, message 16 (encoder done). Command 80 {0} stops the
// encoder: a done still waiting is dropped.
//
// The tap: every word sent is kept until the done (or the stop); then the
// frames among them (sync 0xAAAA, selection, byte count 0..255, the data
// words high byte first) give their data bytes, in order, to the watcher.
// Words before a sync word and a frame cut short give nothing.
//
// Worked example: the chunks AAAA 3B28 0005 6865 and 6C6C 6F55 0000 0000
// are the 5 bytes 68 65 6C 6C 6F.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t DSP_SIBT_WORD_MS = 12;

struct DspSibtAnswer {
  uint16_t id;
  uint32_t delay_ms;
  bool idle;  // the done: dropped when a later command cancels it
};

// On: the model answers (messages 15 and 16) as above; off: the tap still
// sees the words and a stop, but nothing is answered (a test gives the
// encoder's messages itself). Kept across board_DspSibtReset; off at start
// (the simulator turns it on).
void board_DspSibtAnswers(bool on);
// The answers to command 14, 18 or 80 (items as the command carried them);
// others give none.
std::vector<DspSibtAnswer> board_DspSibtCommand(uint16_t opcode, const std::vector<std::vector<uint8_t>>& items);
// Whether the command drops a done still waiting.
bool board_DspSibtCancelsIdle(uint16_t opcode);
// The decoder's side: words heard on the air as the DSP reports them,
// message 74 records of 14 bytes (u16 byte count, then up to six words, high
// byte first, the rest zero), one record per six words in order.
constexpr uint16_t DSP_SIBT_MSG_WORDS = 74;
constexpr size_t DSP_SIBT_RECORD_WORDS = 6;
std::vector<std::vector<uint8_t>> board_DspSibtRecords(const std::vector<uint16_t>& words);
// The DSP model delivered the done (message 16): the tap's bytes go out.
void board_DspSibtDoneSent();
// watcher sees the data bytes of each send (null: none); kept across resets.
void board_DspSibtWatch(void (*watcher)(const std::vector<uint8_t>& bytes));
// The words sent since the last done, and every send's bytes since the reset.
const std::vector<uint16_t>& board_DspSibtWordsPending();
const std::vector<std::vector<uint8_t>>& board_DspSibtSends();
void board_DspSibtReset();

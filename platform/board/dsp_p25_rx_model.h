// The simulated DSP's side of the P25 receive handshake: a test script of
// received frames that the DSP hands out one at a time as the host asks.
//
// Each frame is {DUID, frame word, start result, blocks of {result, 18
// bytes}}. Command 99 (receive start) takes the next frame of the script and
// answers message 23 {handle, result, frame word, DUID} 1 ms later; an
// exhausted script (the default) leaves 99 unanswered, as a quiet channel
// does, until frames are added: the waiting start then takes the first of
// them. With the quiet report on, the first start that waits on a receive
// frequency without a carrier (the RF model's air) is also answered by
// message 46 (no signal), once per frequency the receiver is tuned to.
// Command 100 (block request) answers message 24 {result, the 18 bytes
// as nine big-endian words} from the frame's next block, result 12 with zero
// bytes when none is left. Command 101 (cancel) drops the rest of the frame
// and answers message 25 1 ms later.
//
// Knobs for the next confirm: a handle other than the request's, and a
// result in place of the scripted one. A result the DSP treats as an error
// (anything but 0, 3, 5, 12, 13) stops its receiver: message 25 follows 1 ms
// after the confirm and the rest of the frame is dropped.
//
// board_DspPowerUp clears the script and the knobs.
#pragma once

#include <cstdint>
#include <vector>

struct DspP25RxBlock {
  uint16_t result;
  uint8_t bytes[18];
};
struct DspP25RxFrame {
  uint16_t duid;
  uint16_t frame_word;
  uint16_t start_result;
  std::vector<DspP25RxBlock> blocks;
};

// Appends frames to the script.
void board_DspP25RxScript(const std::vector<DspP25RxFrame>& frames);
uint32_t board_DspP25RxFramesLeft();
// The next start confirm carries the request's handle plus one.
void board_DspP25RxHandleMismatch();
// The next confirm (start or block) carries result instead of the script's.
void board_DspP25RxNextResult(uint16_t result);
// Silent: the receive commands are logged but never answered (tests that
// hand the confirms to the host themselves).
void board_DspP25RxSilent(bool on);
// The quiet report above (off at start; kept across board_DspP25RxReset: the
// simulator turns it on, so a conventional keying's busy check has its
// reading).
void board_DspP25RxQuietReport(bool on);

// The model's hand-over: the messages a receive command is answered with.
struct DspP25RxAnswer {
  uint16_t id;
  std::vector<uint8_t> payload;
  uint32_t delay_ms;
};
std::vector<DspP25RxAnswer> board_DspP25RxCommand(uint16_t opcode, const std::vector<uint8_t>& block);
// sink: queues the answer to a start that waited for frames.
void board_DspP25RxReset(void (*sink)(const DspP25RxAnswer& answer));

// The simulated DSP's side of the P25 transmit handshake.
//
// Command 102 (transmit start) answers message 26 after 1 ms, on a first
// start (restart flag 0) also message 27 after 2 ms, then the start confirm
// 28 {0, result} after 3 ms. Command 103 (block) answers the block confirm
// 29 {0, result} after 1 ms; command 104 (cancel) answers message 30
// (transmitter stopped) after 1 ms. When no 102, 103 or 104 follows within
// the idle time (default 20 ms) after a 28 or 29 (not after a start result
// 11), the transmitter stops on its own: message 30. That ends a terminator,
// a TSBK, a data frame and a failed start or block. The receiver transition
// is the host's: command 4 (enter receive audio) after command 5 (enter
// transmit audio) answers message 22 (receiver transition done) after 1 ms,
// however long ago the transmitter stopped (a conventional hang time keeps
// the host in transmit audio well after a TSBK's 30). Command 114 returns the
// 8 bytes of the model's message indicator counter (incremented per query).
//
// Knobs: the next start result, the next block result, silence (commands
// logged, never answered), the idle time and a zero message indicator.
// board_DspPowerUp clears them.
#pragma once

#include <cstdint>
#include <vector>

// The model's hand-over: one message and its delay. An idle answer is
// dropped when another transmit command arrives before it is due.
struct DspP25TxAnswer {
  uint16_t id;
  std::vector<uint8_t> payload;
  uint32_t delay_ms;
  bool idle;
};

void board_DspP25TxNextStartResult(uint16_t result);
void board_DspP25TxNextBlockResult(uint16_t result);
void board_DspP25TxSilent(bool on);
void board_DspP25TxIdleMs(uint32_t ms);
void board_DspP25TxZeroMi(bool on);
// On: an LDU's block (the start's DUID 5 or 10) is confirmed after the
// frame's air time, 180 ms, instead of 1 ms, so voice goes out at its real
// rate (the idle stop counts from then). Kept across board_DspP25TxReset
// (the simulator's choice); off at start.
void board_DspP25TxAirTime(bool on);

// The answers to a transmit command (102, 103, 104) and to the audio path's
// commands 4 and 5 (block empty); others give none.
std::vector<DspP25TxAnswer> board_DspP25TxCommand(uint16_t opcode, const std::vector<uint8_t>& block);
// Whether the command drops the idle answers still waiting.
bool board_DspP25TxCancelsIdle(uint16_t opcode);
// The 8 bytes command 114 returns.
std::vector<uint8_t> board_DspP25TxMi();
void board_DspP25TxReset();
// observer sees every transmit start (102) and block (103) with its bytes,
// silenced or not; null: none. board_DspP25TxReset keeps it.
void board_DspP25TxObserve(void (*observer)(uint16_t opcode, const std::vector<uint8_t>& block));
// A second observer of the same (the simulator's transmit lines), apart from
// the one a site model takes.
void board_DspP25TxWatch(void (*watcher)(uint16_t opcode, const std::vector<uint8_t>& block));
// A third: the conventional air model's (platform/board/conv_air_model.h).
void board_DspP25TxConvAirWatch(void (*watcher)(uint16_t opcode, const std::vector<uint8_t>& block));

// Simulated DSP behind the mailbox (data 0x800000E0, control/status
// 0x800000E4), released from reset by bit 9 of the board configuration
// register and interrupting on vector 13.
//
// Boot: words written while the DSP is loading go into a 255-word FIFO that
// drains only while bit 9 is set; once the image (dsp_image.h) is complete
// and valid, status bit 2 reports ready; the handshake frame is echoed on
// status bit 1 (no interrupt); control value 8 starts normal operation.
// Running: host frames are joined into messages; commands are checked
// against the model's own command table (dsp_model_tables.h; violations are
// recorded, never fatal) and logged; a reply is sent exactly when the command
// expects one. DSP-to-host frames are
// presented one at a time: frame-ready set, then the interrupt raised.
// P25 receive: commands 99-101 play the script of dsp_p25_rx_model.h.
// Tone sequences: opcode 63 loads a sequence block, opcode 62 starts it and
// message 12 follows after the sum of the tone lengths of the block's entries;
// opcode 61 cancels a running one (no message 12).
//
// Knobs and logs are for tests and the simulator; board_DspPowerUp (from
// board_Init) resets all of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/board/dsp_model_tables.h"

struct DspLoggedItem {
  uint16_t dir;
  std::vector<uint8_t> data;
};
struct DspLoggedCommand {
  uint16_t opcode;
  uint16_t reply_len;
  std::vector<DspLoggedItem> items;
};
struct DspViolation {
  uint32_t opcode;  // 0xFFFFFFFF when the message was no command at all
  std::string what;
};

void board_DspPowerUp();
// Whether board_DspPowerUp writes the default DSP program into an erased NOR
// (on at start). The simulator turns it off: its NOR is the state directory's
// file, attached after board_Init and holding its own factory contents, so a
// write at power-up would only fill a memory image that is never used.
void board_DspDefaultImageAtPowerUp(bool on);

// Boot knobs.
void board_DspNeverReady(bool on);
void board_DspNoEcho(bool on);
void board_DspWrongEcho(bool on);
void board_DspDrainRate(uint32_t words_per_ms);  // 0: instant
uint32_t board_DspPeakFifo();                    // highest FIFO fill seen
bool board_DspRunning();                         // booted and in normal operation
uint32_t board_DspImageWordsLoaded();

// Answers: the bytes after the reply's type word (output items, each padded to
// even, then the reply bytes) for every later command of opcode.
void board_DspSetAnswer(uint16_t opcode, const std::vector<uint8_t>& bytes);
void board_DspClearAnswers();  // also the level table
// Opcode 1's reply word (the DSP information word); power-up: 0x000C (no
// fault, bits 2 and 3 set). An answer set with board_DspSetAnswer wins.
constexpr uint16_t DSP_MODEL_INFO_WORD_DEFAULT = 0x000C;
void board_DspSetInfoWord(uint16_t word);
// Opcode 39 answers {level, reply word 0} while the RF FPGA model's receive
// frequency is rx_hz (within 50 Hz); at any other frequency the fixed answer above (a
// non-zero reply word is "no reading").
void board_DspSetLevelAt(int64_t rx_hz, int16_t level);
// Opcode 42 answers {curve(setting), 0} with the front-end AGC setting of
// the RF FPGA model's receive page (word 14 bits 0-7); null (the default and
// after board_DspClearAnswers) gives the answers above.
using DspAgcCurve = uint16_t (*)(uint8_t setting);
void board_DspSetAgcCurve(DspAgcCurve curve);
// Squelch: opcode 74 (re)starts the squelch detection, which reports its
// reading 1 ms later in message 5 (u16 1 open, 0 closed); a reading that
// changes is reported at once. Closed (a quiet channel) until a test opens
// it.
void board_DspSetSquelch(bool open);
void board_DspSquelchSilent(bool on);  // no squelch reports (tests that inject their own)
// Subaudible tone: opcode 46 sets the CTCSS decoder's tone (tenths of Hz, the
// block's bytes 2..3) and opcode 50 starts decoding; message 6 (u16 1
// detected, 0 not) reports the tone detected exactly when the air carries the
// decoder's tone on a carrier at the receiver's frequency (the RF FPGA
// model's air): 1 ms after the start when it is, and at once when the air's
// tone changes while decoding (nothing is reported before: not detected).
void board_DspSetAirTone(uint16_t tenths_hz);  // 0: no tone
// The RF FPGA model's receiver locked where air is set (its
// board_RfFpgaSetAirAt, which also gives the squelch reading there): message
// 1 {u16 crossing bits, s16 level} 1 ms later, bit i set when the level is
// above the high value of the i-th threshold pair of the last opcode 45.
void board_DspSignalHeard(int16_t level);
// Channel sample preparation: opcode 84 is answered 1 ms later by message 57
// (ready, the default) or 58 (refused), or not at all.
enum DspSampleAnswer : uint8_t { DSP_SAMPLE_READY, DSP_SAMPLE_REFUSED, DSP_SAMPLE_SILENT };
void board_DspSampleAnswer(DspSampleAnswer answer);
void board_DspDropReplies(uint32_t n);               // the next n replies are never sent
void board_DspWrongReplyType(uint32_t n);            // the next n replies carry type 2
void board_DspShortReply(uint32_t n, uint32_t len);  // the next n replies cut to len bytes
void board_DspEchoTest(bool on, uint32_t delay_us);  // answer opcode 96 with message 76 (default on, 200 us)
void board_DspEchoCorrupt(bool on);
// Opcode 156 is answered 20 ms later by message 77 carrying value (default
// on, 0x0100); off: never.
void board_DspMeasureReply(bool on, uint16_t value = 0x0100);
// Opcode 150 is answered 1 ms later by message 86 carrying value (default on,
// 0x1234); off: never (the host's round trip times out).
void board_DspRoundTripReply(bool on, uint16_t value = 0x1234);
// Measurement stream: after opcode 167 with 1, until 167 with 0, message 73
// with words (index 0 first) every period_ms (0, the default: no stream).
void board_DspMeasurementStream(uint32_t period_ms, const uint16_t (&words)[8]);

// Audio. The route list last accepted (opcode 25, one word source << 8 |
// sink per pair; a source above 45, a sink above 70, a sink twice or a count
// that disagrees is a violation and keeps the old list).
// Segment player: opcode 10 stores the segment, 11 plays it: a tone (source
// 0) reports message 13 after its duration, an announcement (source 1)
// message 14 after 1 ms per 8 bytes of the slot (or of its length field);
// 12 ends a playing tone with 13 at once, cancels an announcement silently,
// does nothing when idle.
// Announcement store: 16 empty slots (161 answers the count; 0: no store);
// opcode 159 sub-commands answer with message 81 {code, value} after 1 ms:
// 0 -> {0,0}; 3 -> {5,1} (check mode 1: {5,0}, 2: {1,0}); 7 -> {7,state};
// 1 -> {8,0} (reject: {9,0}); 160 data adds bytes, {3,0} per 256 received;
// 2 -> stores them, {4,0}; 4/6 read and 5 continue send message 82 chunks
// (u16 n, even, at most 118, n bytes) in bursts of exactly 1024 bytes but the
// last, then {6,0}; an empty slot answers {2,2}. Silent: no answers at all.
const std::vector<std::array<uint8_t, 2>>& board_DspRoutes();
void board_DspVaSetSlotCount(uint16_t count);
void board_DspVaSilent(bool on);
void board_DspVaCheckMode(uint32_t mode);
void board_DspVaReject(bool on);
std::vector<uint8_t>& board_DspVaSlot(uint16_t slot);

// Logs.
const std::vector<DspLoggedCommand>& board_DspCommands();
const std::vector<DspViolation>& board_DspViolations();
void board_DspClearLogs();

// DSP-to-host traffic.
void board_DspInjectMessage(const uint8_t* msg, uint32_t len);  // framed and queued
void board_DspInjectUnsolicited(uint16_t id, const uint8_t* payload, uint16_t payload_len);
// Raw frames: presented as given; raise false leaves the interrupt to the test.
void board_DspPresentFrame(const uint32_t (&words)[8], bool raise);
// Raises vector 13 with no frame presented (status bit 0).
void board_DspRaiseEmpty();
uint32_t board_DspFramesPending();  // queued, not yet read by the host

// The host frames written (headers first), for framing tests.
const std::vector<std::vector<uint8_t>>& board_DspHostFrames();

// A well-formed payload of message id in the layout of the model's message
// table, filling the host's record (within the 120-byte payload limit); returns the payload length, 0
// when it does not fit room.
uint32_t board_DspBuildPayload(uint16_t id, uint8_t* out, uint32_t room);

// Loop-back peer (see dsp_LinkLoopbackSet): handles one whole host message
// and returns its answers instead of framing them.
uint32_t board_DspLoopback(const uint8_t* msg, uint32_t len, uint8_t (*answers)[128], uint32_t* lens);

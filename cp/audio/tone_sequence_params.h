// Sequential tone signalling of sub-types 3 and 5: the channel's parameters
// from the codeplug, their hand-over to the decoder and the DSP, the code
// table and code intake of host detection (mode 5), and the encoder request
// that makes the DSP send a tone sequence.
//
// Mode 3 (DSP detection): the DSP detects tones from the 104-byte decoder
// block (opcode 70, service slot 9) and reports segments (DSP messages 21,
// 51). Mode 5 (host detection): the DSP reports the raw code every 20 ms
// (message 104, opcode 132 with 1 turns that on) and the code table turns
// codes into position masks.
//
// Decoder block, opcode 70, 104 bytes, big-endian u16:
//   OFFSET SIZE FIELD
//   0      2    compensation A (50)
//   2      2    compensation B (50)
//   4      2    field 0x12507 as read
//   6      2    variant flag: 0 for variant 1, else 1 (1 also when the flag of
//               0x12502 is set and 0x12507 is 1413)
//   8      32   sixteen position masks
//   40     32   sixteen converted 0x12504 values
//   72     32   sixteen converted 0x12505 values
// A converted value is trunc((v - r - 19) x 26843 / 32768) as s16, r =
// 0x12507 x 10; an entry without a value (31000) converts like any other.
// Example: v = 1000, r = 500: (481 x 26843) / 32768 = 394 = 0x018A.
//
// Encoder block, opcode 130, 14 bytes, big-endian u16 (mode 1 single, 2
// pair, 3 pair with tone A):
//   0 mode, 2 first code, 4 second code (mode 3: 255), 6 0 (mode 3: second
//   code), 8 first duration, 10 second duration (mode 3: tone A duration),
//   12 0 (mode 3: second duration). Example: code source 0xFFFE gives
//   00 01 00 44 00 00 00 00 03 E8 00 00 00 00.
//
// CP task only; code indications, the end of codes, the tolerance and the end
// of a transmission are posted to it.
#pragma once

#include <cstdint>

constexpr uint32_t SEQ_TONE_ENTRIES = 16;
constexpr uint16_t SEQ_TONE_NO_VALUE = 31000;
constexpr uint32_t SEQ_TONE_DECODER_BLOCK = 104;
constexpr uint32_t SEQ_TONE_ENCODER_BLOCK = 14;
constexpr uint8_t SEQ_TONE_SERVICE_SLOT = 9;
constexpr uint16_t SEQ_TONE_SOURCE_FIXED = 0xFFFE;  // code 68 for 1000 ms
constexpr uint16_t SEQ_TONE_SOURCE_TEXT = 0xFFFD;   // four decimal digits in the text

enum : uint32_t {
  CP_LOG_SEQ_CONVERTED_RANGE = 5520,  // a converted value outside s16 (value, index)
};

// One entry of the decode table (codeplug 0x12510 / 0x12511).
struct SeqToneEntry {
  uint8_t single;
  uint16_t first;
  uint16_t second;
  uint32_t option;  // 0..2 select option flag 0..2; 3 none
};

// The channel's parameters (durations in ms).
struct SeqToneParams {
  uint16_t record;   // network field 0x11523: the table 0x125 record
  uint16_t variant;  // 0x12501
  uint8_t flag;      // 0x12502 != 0
  uint16_t first_min, gap_min, second_min, long_min;
  uint16_t first_max, gap_max, second_max, long_max;
  uint8_t options[3];  // channel 0x10509..0x1050B
  uint8_t table_loaded;
  SeqToneEntry table[SEQ_TONE_ENTRIES];
  uint16_t pair_a, pair_first, pair_second, single, lead, hold;
};

struct SeqToneResult;
using SeqToneResultFn = void (*)(const SeqToneResult* result);

// The working record: the parameters and what the configuration derives.
struct SeqToneWorking {
  SeqToneParams params;
  uint16_t comp_a;
  uint16_t comp_b;
  uint16_t level_raw;  // 0x12507 as read
  uint16_t level;      // 0x12507 x 10
  uint16_t groups;
  uint16_t masks[SEQ_TONE_ENTRIES];
  uint16_t v04[SEQ_TONE_ENTRIES];
  uint16_t v05[SEQ_TONE_ENTRIES];
  uint16_t codes[SEQ_TONE_ENTRIES];
  SeqToneResultFn result;
};

// The request record of a signalling request (built by the radio operating
// state): the text stays the caller's and is read during the call only.
struct SeqToneRequest {
  uint32_t type;
  uint32_t handle;   // requester handle (operation word)
  uint8_t index;     // requester index (operation byte)
  uint8_t option_a;  // status value
  uint8_t option_b;  // status format
  uint16_t source;   // code source
  const char* text;
  uint32_t flags;  // bits 27, 28 handed on; 29 no lead time
};

void cp_SeqToneParamsLoad(uint16_t network, SeqToneParams* out);
void cp_SeqToneOptionsLoad(uint16_t channel, SeqToneParams* out);
void cp_SeqToneDecodeTableLoad(uint16_t network, SeqToneParams* out);
void cp_SeqToneParamsApply(const SeqToneParams* params, uint32_t mode);
void cp_SeqToneConfigure(const SeqToneWorking* working, uint32_t host);
void cp_SeqToneTableBuild(const SeqToneWorking* working);
void cp_SeqToneTableReset();
void cp_SeqToneCode(uint16_t code);
void cp_SeqToneCodeEnd();
void cp_SeqToneCodePost(const uint16_t* code);
void cp_SeqToneCodeEndPost();
void cp_SeqToneTolerancePost(uint8_t strict);
void cp_SeqToneSend(const SeqToneRequest* request);
void cp_SeqToneSendStart();
void cp_SeqToneSendStop();
void cp_SeqToneSendEndPost(const uint16_t* value);
uint32_t cp_SeqToneSendActive();
void cp_SeqToneServiceStart();

// For tests.
const SeqToneWorking* cp_SeqToneWorkingGet();
const uint8_t* cp_SeqToneDecoderBlock();  // 104 bytes
const uint8_t* cp_SeqToneEncoderBlock();  // 14 bytes
struct SeqToneReply {
  uint32_t count;  // refusals answered by cp_SeqToneSend
  uint8_t index;
  uint32_t handle;
  uint8_t flag27;
  uint8_t flag28;
};
SeqToneReply cp_SeqToneReplyView();
void cp_SeqToneParamsTestReset();

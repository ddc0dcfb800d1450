// Single in-band tone (SIBT): an encoder that sends one audio-band tone
// (optionally followed by up to four values) and a decoder that mixes the
// received audio down and looks for a tone between two bounds, run by the DSP
// in service slots 4 (decoder) and 5 (encoder). It also keeps the current
// in-band tone configuration (SibtConfig) for the tone test service.
//
// Decoder block (opcode 13, 20 bytes) and encoder block (opcode 14, 18
// bytes): u16 fields, big-endian, in the order of SibtDecoderBlock and
// SibtEncoderBlock. Example: decoder mode 1 with bounds 10000 and 0 gives
// 07 08 | 00 01 | 27 10 | 27 10 | 99 A7 | 13 33 | 20 00 | 00 00 | 00 00 | 00 01.
//
// CP task only; no locks. A block is stored by the configure calls and sent
// when its slot becomes active and again when decoding or encoding starts.
#pragma once

#include <cstdint>

enum : uint32_t { SIBT_IDLE = 0, SIBT_DECODING = 1, SIBT_ENCODING = 2 };

constexpr uint16_t SIBT_PRESET_LOWER = 39335;     // Hz x 10, the exclusive-mode client's decoder
constexpr uint16_t SIBT_FIXED_FREQUENCY = 10960;  // Hz x 10, encoder modes with a bit other than bit 1
constexpr uint32_t SIBT_VALUES_MAX = 4;

// Log line codes.
enum : uint32_t {
  SIBT_LOG_START_STATE = 101,      // decoder start while encoding (state, 0)
  SIBT_LOG_DECODER_INACTIVE = 118, // decoder block with slot 4 inactive (0, 0)
  SIBT_LOG_ENCODER_INACTIVE = 131, // encoder block with slot 5 inactive (0, 0)
  SIBT_LOG_TIMING_COUNT = 157,     // timing count above 4 (count, 0)
};

struct SibtDecoderBlock {
  uint16_t mixing;     // Hz: 1800 for mode 1, else 1500
  uint16_t bands;      // 1 when the bounds are equal, else 2
  uint16_t lower;      // Hz x 10
  uint16_t upper;      // Hz x 10
  uint16_t k0, k1, k2; // 0x99A7, 0x1333, 0x2000
  uint16_t start;      // 1 in the block sent when decoding starts
  uint16_t reserved;
  uint16_t mode;
};

struct SibtEncoderBlock {
  uint16_t frequency;  // Hz x 10
  uint16_t one_shot;
  uint16_t count;      // 0..4
  uint16_t values[SIBT_VALUES_MAX];
  uint16_t parameter;
  uint16_t mode;       // 1 selects the alternative transmit route
};

// The current in-band tone configuration (28 bytes on the target).
struct SibtConfig {
  uint16_t enable;            // low byte: the channel's tone-enable bit (tone test service)
  uint16_t encoder_frequency; // Hz x 10
  uint16_t lower;             // Hz x 10
  uint16_t upper;             // Hz x 10
  uint16_t mixing;            // Hz
  uint16_t bandwidth;         // 0 narrow, 1 wide
  uint16_t encoder_duration;  // ms
  uint16_t decoder_duration;  // ms
  uint16_t lead_in;           // ms
  uint16_t profile_extra;     // tone test service
  uint16_t confidence_tone;
  uint16_t confidence_gap;
  uint16_t level;             // tone test service: the radio-wide level
  uint8_t decode_enable;
};

void sig_SibtConfigureDecoder(uint16_t mode, uint16_t lower, uint16_t upper);
void sig_SibtConfigureDecoderPreset();
void sig_SibtConfigureEncoder(uint16_t mode, uint16_t parameter);
void sig_SibtSetEncoderFrequency(uint16_t hz10);
void sig_SibtSetEncoderTiming(uint16_t one_shot, uint16_t count, const uint16_t* values);
void sig_SibtStartDecoder();
void sig_SibtStopDecoder();
void sig_SibtDecoderCommand(uint16_t value);
void sig_SibtCommand15();  // sig_SibtDecoderCommand(0)
void sig_SibtDecoderPoll();
// Starts the encoder with its stored block; the transmit audio goes on
// route 16 for encoder mode 1, else route 5.
void sig_SibtStartEncoder();
// Switches the transmit audio on for an encoder whose block is set up
// (timing already given): state encoding, the block sent again, then the
// start's audio steps, route 16 when route16 is set, else route 5.
void sig_SibtEncoderAudioOn(bool route16);
// Switches off the route the last start switched on.
void sig_SibtStopEncoder();
void sig_SibtEncoderTrigger();
bool sig_SibtEncoderWrite(uint16_t count, const uint16_t* words);
// The encoder block's mode, word count (at most 4; more are cut) and words.
void sig_SibtSetEncoderData(uint16_t mode, uint16_t count, const uint16_t* words);
void sig_SibtResend();
uint16_t sig_SibtGetSelection();
void sig_SibtSetSelection(uint16_t value);
uint16_t sig_SibtDecoderMode();
bool sig_SibtEncoderModeIs1();
void sig_SibtSetConfig(const SibtConfig* config);
const SibtConfig* sig_SibtGetConfig();

// DSP service slot start functions (slots 4 and 5).
void sig_SibtDecoderSlotStart();
void sig_SibtEncoderSlotStart();

// Test view.
uint32_t sig_SibtState();
const SibtDecoderBlock* sig_SibtDecoderBlock();
const SibtEncoderBlock* sig_SibtEncoderBlock();

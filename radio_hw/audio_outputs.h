// Audio outputs: which output carries the radio's audio (internal speaker,
// accessory speaker or Bluetooth headset), its gain (DSP opcode 87), the
// speaker control (nibble of I/O expander register 1, mask 0xB: 1 off, 3
// internal, 9 accessory), DSP opcode 147 and the PERS events 0x2C3C (audio to
// the headset path) / 0x2C3D; the Bluetooth side's audio-wanted flag; thin
// fronts of the sound generators and a few audio DSP commands.
//
// Selection state changes on the CP task (accessory and Bluetooth reports
// post there); the Bluetooth request bits and the flag last told to the
// Bluetooth side change under their own mutex; ioapas_PostCmd88And92 runs
// on the IO_HI task. A request other than 0..2, an override mode above 3 or
// an action above 4 stops the system.
#pragma once

#include "drivers/upcalls.h"  // ioapas_/iotxrx_/dsp_ calls the driver tasks make

#include <cstdint>

enum : uint32_t { AUD_OUT_INTERNAL = 0, AUD_OUT_ACCESSORY = 1, AUD_OUT_BLUETOOTH = 2, AUD_OUT_NONE = 3 };
constexpr uint16_t AUD_GAIN_NORMAL = 7512;
constexpr uint16_t AUD_GAIN_HIGH = 15024;
constexpr uint16_t AUD_EVENT_HEADSET_PATH = 0x2C3C;
constexpr uint16_t AUD_EVENT_SPEAKER_PATH = 0x2C3D;
constexpr uint32_t AUD_FIELD_GAIN_INTERNAL = 0x1260E;
constexpr uint32_t AUD_FIELD_GAIN_ACCESSORY = 0x1261F;
constexpr uint32_t AUD_EXPANDER_SPEAKER_REG = 1;
constexpr uint8_t AUD_EXPANDER_SPEAKER_MASK = 0xB;
constexpr uint8_t AUD_SPEAKER_OFF = 1;
constexpr uint8_t AUD_SPEAKER_INTERNAL = 3;
constexpr uint8_t AUD_SPEAKER_ACCESSORY = 9;

void ioapas_SetAudioOutput(uint32_t request);
void ioapas_PostBtAudioState(uint8_t on);
void ioapas_SetBtAudioRequestB(uint8_t on);
void ioapas_OutputOverride(uint32_t mode, uint32_t action);
void ioapas_SetGainOverride(uint16_t value);
void ioapas_SetTonePlaying(bool on);  // the audio services, while a tone segment plays
bool ioapas_ToneIsPlaying();
uint32_t ioapas_CurrentOutput();

void ioapas_StartSoundA(uint8_t sound, uint8_t mode);
void ioapas_StartSoundB(uint8_t sound, uint8_t mode);
void ioapas_StartSoundC(uint8_t sound, uint16_t a, uint16_t b, uint16_t c);
void ioapas_StopSoundC();
void ioapas_SoundReset();
void ioapas_Cmd32On();
void ioapas_Cmd32Off();
void ioapas_Cmd33On();
void ioapas_Cmd33Off();
void ioapas_SendCmd145(uint16_t value);
bool ioapas_BoardAudioLevelAtLeast(uint8_t n);
bool ioapas_AudioCodecFlagClear();
void ioapas_PostCmd88And92(uint8_t on, int16_t a, int16_t b);

// Test support: the CP-side handlers the reports post, and start values.
void ioapas_AccessoryChanged(uint8_t state);  // as posted for accessory signal 3
void ioapas_BtLinkReport(uint8_t up);         // as posted for a Bluetooth link report
void ioapas_OutputsTestReset();

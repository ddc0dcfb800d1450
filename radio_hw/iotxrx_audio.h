// RF control's audio surface: the audio hold, the audio test flags, the
// switching of receive and transmit audio, the receive audio parameters and
// a few audio route switches.
//
// Hold mask (u32): while not 0 the audio path is held away from the DSP's
// normal receive or transmit path; the first holder sets DSP audio mode 0 and
// leaves the path mode, the last release re-enters the stored path mode (1
// receive, 2 transmit) with its DSP audio mode. The mask changes under the
// scheduler lock: holders call from several tasks. While an audio test flag
// is set, neither the hold nor receive-audio-on touch the DSP audio mode.
//
// Receive audio parameters (codeplug instance 0, all defaults unless each of
// the nine fields gives one value): DSP opcode 71 words (0x4900, 0x4902,
// 0x4901) = (8192, 406, 22421), opcode 78 words 0x4903..0x4908 = (4, 4096,
// 14766, 19660, 15000, 29491); opcode 72 word from instance 1 field 0x2C00
// (2850 when absent; a failed read is logged).
#pragma once

#include <cstdint>

enum : uint32_t {
  IOTXRX_LINE_AUDIO_PARAM72 = 4630,  // instance 1 field 0x2C00 not read (0x12C00, 0)
};

void iotxrx_AudioHoldAcquire(uint32_t bits);
void iotxrx_AudioHoldRelease(uint32_t bits);
bool iotxrx_IsAudioFree();
uint32_t iotxrx_AudioHoldMask();
void iotxrx_SetAudioTestFlags(uint32_t bits, bool on);
uint32_t iotxrx_GetAudioTestFlags();
void iotxrx_SetAudioPathMode(uint32_t mode);  // above 3 ignored
uint32_t iotxrx_GetAudioPathMode();

void iotxrx_RxAudioOn();
void iotxrx_RxAudioOff();
void iotxrx_TxAudioOn();
void iotxrx_TxAudioOff();
bool iotxrx_IsAudioServicePending();
void iotxrx_ResumeAudioService();

void iotxrx_LoadRxAudioParams();  // CP start-up: reads the parameters, sends opcode 72
void iotxrx_AudioTestOn();
void iotxrx_AudioTestOff();

// Route switches.
void iotxrx_Route21On();
void iotxrx_SetRoute13(bool on);
void iotxrx_SetRoute15Or20(bool on);  // on: 15 (unless route 21 holds it), else 20
void iotxrx_SetRoute22(bool on);
void iotxrx_SetRoute23(bool on);
void iotxrx_SetRouteEntry0(bool on);   // second table entry 0
void iotxrx_SetRouteEntry10(bool on);  // on unless latched

void iotxrx_AudioTestReset();

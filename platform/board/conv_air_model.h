// The air of a conventional channel around the simulated radio, put on the
// frequency the receiver is on when it is asked for:
//   - a carrier: the RF FPGA model's air there (level -80.0 dBm, a carrier
//     that opens the DSP's squelch, reported at once) with an optional
//     subaudible tone (tenths of Hz) the DSP's CTCSS decoder may detect;
//     board_ConvAirCarrierOff takes carrier and tone away;
//   - P25 voice from a unit to a group at air time: a header, superframes of
//     LDU1 (group voice link control {group, source}) and LDU2, and a
//     terminator, one frame per 180 ms from the request on, each handed to
//     the DSP's receive script with the given frame word (NAC) while the
//     receiver is still on that frequency; a frame due while it listens
//     elsewhere ends the voice (lost, as on the air). One frame time after
//     the terminator the DSP reports that the signal ended (message 46).
// Written from the air formats alone (frames of the P25 site model); board
// models only. A reboot forgets a voice still playing.
#pragma once

#include <cstdint>

constexpr uint16_t CONV_AIR_DEFAULT_NAC = 0x293;  // the factory channels'
constexpr int16_t CONV_AIR_LEVEL = -800;          // tenths of dBm

void board_ConvAirCarrierOn(uint16_t tone_tenths_hz);  // 0: no tone
void board_ConvAirCarrierOff();
void board_ConvAirVoice(uint16_t group, uint32_t source, uint32_t superframes, uint16_t nac);
// Voice frames handed to the receiver so far (all voices).
uint32_t board_ConvAirVoiceFrames();
void board_ConvAirReset();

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
//   - P25 data: while listening (board_ConvAirDataListen) the model rebuilds
//     every packet the radio transmits from the DSP's transmit blocks; a
//     whole data packet whose checks hold is heard (the listener gets the
//     sender, the SAP and the user octets; the sender is the header's link
//     id, or the auxiliary header's source with extended addressing) and a
//     confirmed one is answered with its ACK response packet, handed to the
//     DSP's receive script (taken at the radio's next receive start), unless
//     the model is silenced. A response packet of the radio (its answer to
//     a packet the model sent) is heard with its response octet.
//     board_ConvAirDataSend puts a confirmed datagram to a link id on the
//     air the same way.
//   - sequential tones on the carrier: board_ConvAirTones has the DSP's
//     tone decoder report each symbol of one sequence (message 10, the
//     symbol as a u16) and then its end (message 11), as the tones are
//     heard; only while the carrier is on the receiver's frequency.
// Written from the air formats alone (frames of the P25 site model); board
// models only. A reboot forgets a voice still playing.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint16_t CONV_AIR_DEFAULT_NAC = 0x293;  // the factory channels'
constexpr int16_t CONV_AIR_LEVEL = -800;          // tenths of dBm

void board_ConvAirCarrierOn(uint16_t tone_tenths_hz);  // 0: no tone
void board_ConvAirCarrierOff();
void board_ConvAirVoice(uint16_t group, uint32_t source, uint32_t superframes, uint16_t nac);
// Voice frames handed to the receiver so far (all voices).
uint32_t board_ConvAirVoiceFrames();
void board_ConvAirReset();
constexpr uint32_t CONV_AIR_TONES_MAX = 13;  // symbols in one sequence
// One sequence of tone symbols (0..15) on the carrier; false (nothing
// heard) without a carrier where the receiver listens, with no symbols,
// more than CONV_AIR_TONES_MAX or a symbol above 15.
bool board_ConvAirTones(const std::vector<uint8_t>& symbols);

struct ConvAirHeardData {
  uint32_t ms;            // model time
  uint32_t llid;          // the sender
  uint8_t sap;            // data: the header's SAP
  uint8_t response;       // a response packet: its response octet (class, type, N(R)); data: 0
  bool is_response;
  std::vector<uint8_t> octets;  // data: the user octets
};
// Starts hearing the radio's data (null: stops); every heard packet goes to
// heard at once. Kept across board_ConvAirReset.
void board_ConvAirDataListen(void (*heard)(const ConvAirHeardData& d));
// On: confirmed packets are heard but not answered.
void board_ConvAirDataSilence(bool on);
// A confirmed datagram (one packet, N(S) counting from 0) to llid on sap.
void board_ConvAirDataSend(uint32_t llid, uint8_t sap, const std::vector<uint8_t>& octets);

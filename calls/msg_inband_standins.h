// The data packet path of the call and message services as the in-band data
// service uses it, where the short data bridge (calls/short_data.h) does not
// cover it: the long packet accumulation, the broadcast intake, the
// acknowledgement word of a sent packet, its 8-byte preamble block and its
// follow-up step. The packet accumulation hands short packets to the bridge's
// receive path (msg_ShortDataReceive); the short-data switch, the short
// packet delivery and the acknowledgement are the bridge's own. Until the
// rest is built these are stand-ins that record their calls in
// msg_InbandFake and answer from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t MSG_PREAMBLE_BYTES = 8;

// Accumulates a frame's bytes into an area; true when the packet is
// complete. The short packet area is the bridge's receive (mode 2 a
// continuation); the long packet area is a stand-in.
bool msg_PacketAccumulate(uint32_t count, const uint8_t* frame, void* area, uint32_t flags, uint32_t mode);
void msg_BroadcastIntake(const uint16_t* frame_copy, uint8_t* delivery_flag, uint32_t code);
// The expected acknowledgement word of the last sent packet.
uint16_t msg_AckExpected();
const uint8_t* msg_PreambleBlock();  // MSG_PREAMBLE_BYTES
void msg_FollowUp();

struct MsgInbandFake {
  std::vector<std::string> calls;  // name(arguments) in call order
  bool complete;  // the long accumulation's answer
  uint16_t ack_expected;
  uint8_t preamble[MSG_PREAMBLE_BYTES];
  std::vector<uint8_t> last_bytes;  // the bytes of the last accumulation
};
MsgInbandFake* msg_InbandFake();

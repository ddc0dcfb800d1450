// The data packet path of the call and message services as the in-band data
// service uses it: the short-data switch, the packet accumulation and
// deliveries, the broadcast intake, the acknowledgement check of a sent
// packet, its 8-byte preamble block and its follow-up step. Until the path is
// built these are stand-ins that record their calls in msg_InbandFake and
// answer from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t MSG_PREAMBLE_BYTES = 8;

uint8_t msg_GetDataPathMode();  // 1: the short-data path is on
// Accumulates a frame's bytes into an area; true when the packet is complete.
bool msg_PacketAccumulate(uint32_t count, const uint8_t* frame, void* area, uint32_t flags, uint32_t mode);
void msg_ShortPacketDeliver(uint8_t type, uint8_t type_plus_10, uint32_t mode, uint32_t sequence);
void msg_BroadcastIntake(const uint16_t* frame_copy, uint8_t* delivery_flag, uint32_t code);
// The expected acknowledgement word of the last sent packet.
uint16_t msg_AckExpected();
// The sent packet is acknowledged.
void msg_AckReceived();
const uint8_t* msg_PreambleBlock();  // MSG_PREAMBLE_BYTES
void msg_FollowUp();

struct MsgInbandFake {
  std::vector<std::string> calls;  // name(arguments) in call order
  uint8_t path_mode;
  bool complete;  // the accumulation's answer
  uint16_t ack_expected;
  uint8_t preamble[MSG_PREAMBLE_BYTES];
  std::vector<uint8_t> last_bytes;  // the bytes of the last accumulation
};
MsgInbandFake* msg_InbandFake();

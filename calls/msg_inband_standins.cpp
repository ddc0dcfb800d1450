#include "calls/msg_inband_standins.h"

#include <cstring>

#include "platform/hal/hal.h"

namespace {
MsgInbandFake g_fake;

void Called(const std::string& call) { g_fake.calls.push_back(call); }
}  // namespace

MsgInbandFake* msg_InbandFake() { return &g_fake; }

uint8_t msg_GetDataPathMode() {
  PLACEHOLDER("msg_GetDataPathMode");
  return g_fake.path_mode;
}

bool msg_PacketAccumulate(uint32_t count, const uint8_t* frame, void*, uint32_t flags, uint32_t mode) {
  PLACEHOLDER("msg_PacketAccumulate");
  g_fake.last_bytes.assign(frame, frame + count);
  Called("msg_PacketAccumulate(" + std::to_string(count) + "," + std::to_string(flags) + "," + std::to_string(mode) +
         ")");
  return g_fake.complete;
}

void msg_ShortPacketDeliver(uint8_t type, uint8_t type_plus_10, uint32_t mode, uint32_t sequence) {
  PLACEHOLDER("msg_ShortPacketDeliver");
  Called("msg_ShortPacketDeliver(" + std::to_string(type) + "," + std::to_string(type_plus_10) + "," +
         std::to_string(mode) + "," + std::to_string(sequence) + ")");
}

void msg_BroadcastIntake(const uint16_t*, uint8_t*, uint32_t code) {
  PLACEHOLDER("msg_BroadcastIntake");
  Called("msg_BroadcastIntake(" + std::to_string(code) + ")");
}

uint16_t msg_AckExpected() {
  PLACEHOLDER("msg_AckExpected");
  return g_fake.ack_expected;
}

void msg_AckReceived() {
  PLACEHOLDER("msg_AckReceived");
  Called("msg_AckReceived");
}

const uint8_t* msg_PreambleBlock() {
  PLACEHOLDER("msg_PreambleBlock");
  return g_fake.preamble;
}

void msg_FollowUp() {
  PLACEHOLDER("msg_FollowUp");
  Called("msg_FollowUp");
}

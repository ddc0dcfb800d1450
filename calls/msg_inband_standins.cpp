#include "calls/msg_inband_standins.h"

#include <cstring>

#include "calls/short_data.h"
#include "core/standin_calls.h"
#include "cp/network/inband_service.h"
#include "platform/hal/hal.h"

namespace {
MsgInbandFake g_fake;

void Called(const std::string& call) { sys_StandinKeep(g_fake.calls, call); }
}  // namespace

MsgInbandFake* msg_InbandFake() { return &g_fake; }

bool msg_PacketAccumulate(uint32_t count, const uint8_t* frame, void* area, uint32_t flags, uint32_t mode) {
  g_fake.last_bytes.assign(frame, frame + count);
  Called("msg_PacketAccumulate(" + std::to_string(count) + "," + std::to_string(flags) + "," + std::to_string(mode) +
         ")");
  InbandShortArea* a = cp_InbandShortAreaGet();
  if (area == a) {
    const bool complete = msg_ShortDataReceive(count, frame, mode);
    const ShortDataView v = msg_ShortDataView();
    a->length = static_cast<uint8_t>(v.rxHave);
    a->pending_type = !complete && v.rxHave < v.rxExpected ? 1 : 0;
    a->delivery_pending = complete ? 1 : 0;
    return complete;
  }
  PLACEHOLDER("msg_PacketAccumulate");
  return g_fake.complete;
}

void msg_BroadcastIntake(const uint16_t*, uint8_t*, uint32_t code) {
  PLACEHOLDER("msg_BroadcastIntake");
  Called("msg_BroadcastIntake(" + std::to_string(code) + ")");
}

uint16_t msg_AckExpected() {
  PLACEHOLDER("msg_AckExpected");
  return g_fake.ack_expected;
}

const uint8_t* msg_PreambleBlock() {
  PLACEHOLDER("msg_PreambleBlock");
  return g_fake.preamble;
}

void msg_FollowUp() {
  PLACEHOLDER("msg_FollowUp");
  Called("msg_FollowUp");
}

#include "serial_cmd/scp_inband_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

struct ScpSessionOps {
  uint32_t unused;
};

namespace {
ScpInbandFake g_fake;
constexpr ScpSessionOps kOps{};
}  // namespace

ScpInbandFake* scp_InbandFake() { return &g_fake; }

void scp_DataPathNotify(uint32_t length) {
  PLACEHOLDER("scp_DataPathNotify");
  sys_StandinKeep(g_fake.calls, std::string("scp_DataPathNotify(") + std::to_string(length) + ")");
}

void scp_DataPathBusySet(uint32_t value) {
  PLACEHOLDER("scp_DataPathBusySet");
  sys_StandinKeep(g_fake.calls, std::string("scp_DataPathBusySet(") + std::to_string(value) + ")");
}

const ScpSessionOps* scp_SessionOps() {
  PLACEHOLDER("scp_SessionOps");
  return &kOps;
}

void scp_SessionRequest(const ScpSessionOps*, uint16_t*, uint16_t word_a, uint16_t word_b) {
  PLACEHOLDER("scp_SessionRequest");
  sys_StandinKeep(g_fake.calls, std::string("scp_SessionRequest(") + std::to_string(word_a) + "," + std::to_string(word_b) + ")");
}

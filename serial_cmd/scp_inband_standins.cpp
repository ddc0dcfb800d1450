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

uint8_t scp_IsCommandModeActive() {
  PLACEHOLDER("scp_IsCommandModeActive");
  return g_fake.command_mode;
}

ScpSession* scp_GetSession() {
  PLACEHOLDER("scp_GetSession");
  return g_fake.session;
}

void scp_WritePort(ScpSession*, const char* data, uint16_t length) {
  PLACEHOLDER("scp_WritePort");
  if (hal_StandinRecording() && g_fake.written.size() + length <= SYS_STANDIN_RECORD_MAX * 64) {
    g_fake.written.insert(g_fake.written.end(), data, data + length);
  }
  sys_StandinKeep(g_fake.calls, std::string("scp_WritePort(") + std::to_string(length) + ")");
}

void scp_SendEventReport(uint32_t code, uint32_t a, uint32_t b) {
  PLACEHOLDER("scp_SendEventReport");
  sys_StandinKeep(g_fake.calls, std::string("scp_SendEventReport(") + std::to_string(code) + "," + std::to_string(a) + "," +
                         std::to_string(b) + ")");
}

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

// ---- Report lines of the trunking status reports ----

namespace {
ScpReportFake g_report;
}  // namespace

ScpReportFake* scp_ReportFake() { return &g_report; }

void scp_SendMessage(ScpSession*, char type, uint16_t length, const char* text) {
  PLACEHOLDER("scp_SendMessage");
  g_report.lines.push_back(std::string(1, type) + std::string(text, length));
}

void scp_SendIdleMarker(ScpSession*) {
  PLACEHOLDER("scp_SendIdleMarker");
  g_report.lines.emplace_back(".");
}

void scp_PostDeferredEvent(void (*fn)()) {
  PLACEHOLDER("scp_PostDeferredEvent");
  g_fake.deferred = fn;
  sys_StandinKeep(g_fake.calls, std::string("scp_PostDeferredEvent"));
}

#include "serial_cmd/scp_uzc_report.h"

#include <cstring>

#include "platform/hal/hal.h"

namespace {
ScpUzcFake g_fake;
}  // namespace

void scp_PostUzcReport(const void* record36) {
  PLACEHOLDER("scp_PostUzcReport");
  if (record36 == nullptr) return;
  std::memcpy(g_fake.records[g_fake.count % SCP_UZC_FAKE_RECORDS], record36, SCP_UZC_RECORD_BYTES);
  g_fake.count++;
}

ScpUzcFake* scp_UzcFake() { return &g_fake; }
void scp_UzcFakeReset() { g_fake = ScpUzcFake{}; }

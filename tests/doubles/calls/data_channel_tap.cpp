#include "tests/doubles/calls/data_channel_tap.h"

namespace {

DataChannelTestTapFn g_tap;

// -1 when the operation runs; else the test holds it and this is its answer.
int Tapped(const std::string& call) { return g_tap != nullptr ? g_tap(call) : -1; }
std::string Num(uint32_t v) { return std::to_string(v); }

const DataChannelOps& Own() { return *pd_DataChannelOpsOwn(); }

void Register() {
  if (Tapped("pd_DataChannelRegister") < 0) Own().registerClient();
}

void Unregister() {
  if (Tapped("pd_DataChannelUnregister") < 0) Own().unregisterClient();
}

uint8_t Start(const DataChannelAccessRequest* r) {
  const int held = Tapped("pd_DataChannelStart " + Num(r->type) + " " + Num(r->optionA) + " " + Num(r->optionB) +
                          " grant " + Num(r->grant.options));
  return held >= 0 ? static_cast<uint8_t>(held) : Own().start(r);
}

void Abort() {
  if (Tapped("pd_DataChannelAbort") < 0) Own().abort();
}

void Reset() {
  if (Tapped("pd_DataChannelReset") < 0) Own().reset();
}

void SystemInfoReset() {
  if (Tapped("pd_DataSystemInfoReset") < 0) Own().systemInfoReset();
}

bool ServiceAvailable() {
  const int held = Tapped("pd_DataServiceAvailable");
  return held >= 0 ? held != 0 : Own().serviceAvailable();
}

void AccessControlSet(uint16_t dac) {
  if (Tapped("pd_DataAccessControlSet " + Num(dac)) < 0) Own().accessControlSet(dac);
}

constexpr DataChannelOps kTapped = {Register,        Unregister,       Start,           Abort, Reset,
                                    SystemInfoReset, ServiceAvailable, AccessControlSet};

}  // namespace

void pd_DataChannelTestTap(DataChannelTestTapFn tap) {
  g_tap = tap;
  (void)pd_DataChannelOpsTestSet(tap != nullptr ? &kTapped : nullptr);
}

#include "cp/cp_network_services.h"

#include "platform/hal/hal.h"

namespace {
CpNetworkFake g_fake;

void Called(const char* name) { g_fake.calls.emplace_back(name); }
}  // namespace

CpNetworkFake* cp_NetworkFake() { return &g_fake; }

void cp_Subtype2Release() {
  PLACEHOLDER("cp_Subtype2Release");
  Called("cp_Subtype2Release");
}
void cp_Subtype2Start() {
  PLACEHOLDER("cp_Subtype2Start");
  Called("cp_Subtype2Start");
}
void cp_Subtype2ParamsApply(const Subtype2Params*) {
  PLACEHOLDER("cp_Subtype2ParamsApply");
  Called("cp_Subtype2ParamsApply");
}
void cp_Subtype2SignallingSend(const CpSignallingRequest*) {
  PLACEHOLDER("cp_Subtype2SignallingSend");
  Called("cp_Subtype2SignallingSend");
}
void cp_Subtype2Activity(uint32_t) {
  PLACEHOLDER("cp_Subtype2Activity");
  Called("cp_Subtype2Activity");
}
void cp_Subtype2ChannelApply() {
  PLACEHOLDER("cp_Subtype2ChannelApply");
  Called("cp_Subtype2ChannelApply");
}
void cp_SibtModemLeave() {
  PLACEHOLDER("cp_SibtModemLeave");
  Called("cp_SibtModemLeave");
}
void cp_SibtModemRequest(const CpSignallingRequest*) {
  PLACEHOLDER("cp_SibtModemRequest");
  Called("cp_SibtModemRequest");
}
void cp_SibtModemChannelApply() {
  PLACEHOLDER("cp_SibtModemChannelApply");
  Called("cp_SibtModemChannelApply");
}

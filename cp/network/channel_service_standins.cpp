#include "cp/network/channel_service_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
ChannelServiceFake g_fake;
void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }
}  // namespace

ChannelServiceFake* cp_ChannelServiceFake() { return &g_fake; }
void cp_ChannelServiceTestReset() { g_fake = {}; }

void cp_ChannelServiceSettingsSet(uint8_t flagC, uint8_t flagD, uint32_t field14513, uint8_t field10906Zero,
                                  uint8_t field10915Set) {
  PLACEHOLDER("cp_ChannelServiceSettingsSet");
  std::string call = "cp_ChannelServiceSettingsSet ";
  call += std::to_string(flagC);
  call += ' ';
  call += std::to_string(flagD);
  call += ' ';
  call += std::to_string(field14513);
  call += ' ';
  call += std::to_string(field10906Zero);
  call += ' ';
  call += std::to_string(field10915Set);
  Record(call);
}

void cp_ChannelServiceModeSet(uint8_t mode) {
  PLACEHOLDER("cp_ChannelServiceModeSet");
  Record("cp_ChannelServiceModeSet " + std::to_string(mode));
}

bool cp_ChannelServiceRefusesForm(uint32_t form) {
  PLACEHOLDER("cp_ChannelServiceRefusesForm");
  return form < 32 && (g_fake.refused_forms >> form & 1u) != 0;
}

uint32_t cp_ChannelServiceIndex() {
  PLACEHOLDER("cp_ChannelServiceIndex");
  return g_fake.service_index;
}

void cp_ChannelServiceRxNotice() {
  PLACEHOLDER("cp_ChannelServiceRxNotice");
  Record("cp_ChannelServiceRxNotice");
}

void cp_ChannelServiceRxIndication() {
  PLACEHOLDER("cp_ChannelServiceRxIndication");
  Record("cp_ChannelServiceRxIndication");
}

void cp_ChannelServiceRxReport() {
  PLACEHOLDER("cp_ChannelServiceRxReport");
  Record("cp_ChannelServiceRxReport");
}

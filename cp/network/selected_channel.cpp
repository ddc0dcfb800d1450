#include "cp/network/selected_channel.h"

namespace {

uint16_t g_default = CP_SELECTED_NONE;
CpSelectedProvider1 g_provider1 = nullptr;
CpSelectedProvider2 g_provider2 = nullptr;

}  // namespace

void cp_SelectedChannelInit() {
  g_provider1 = nullptr;
  g_provider2 = nullptr;
}

void cp_SelectedChannelSet(uint16_t channel) { g_default = channel; }

uint16_t cp_SelectedChannelGet() {
  uint16_t channel = CP_SELECTED_NONE;
  if (g_provider1 != nullptr && g_provider1(&channel)) return channel;
  // An installed provider 2 answers even with 0xFFFF: the default only
  // stands in when no provider is installed.
  if (g_provider2 != nullptr) return g_provider2();
  return g_default;
}

void cp_SelectedChannelProvider1Set(CpSelectedProvider1 fn) { g_provider1 = fn; }
void cp_SelectedChannelProvider2Set(CpSelectedProvider2 fn) { g_provider2 = fn; }
void cp_SelectedChannelProvider2Clear() { g_provider2 = nullptr; }

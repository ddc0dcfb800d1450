#include "radio_hw/sig_identity.h"

#include <cstring>

#include "platform/hal/hal.h"

namespace {
SigIdentityFake g_fake;
}  // namespace

SigIdentityFake* sig_IdentityFake() { return &g_fake; }

uint8_t sig_IdentityStringBuild(uint16_t network, uint16_t value, char* destination, uint32_t max) {
  PLACEHOLDER("sig_IdentityStringBuild");
  g_fake.last_network = network;
  g_fake.last_value = value;
  const char* text = g_fake.text != nullptr ? g_fake.text : "";
  const size_t n = strnlen(text, max);
  std::memcpy(destination, text, n);
  destination[n] = '\0';
  return static_cast<uint8_t>(n);
}

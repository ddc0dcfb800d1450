#include "pers/pers_power_services.h"

#include "platform/hal/hal.h"

namespace {
uint32_t g_inputs_configured;
uint32_t g_inputs_asserted;
}  // namespace

// Until the accessory inputs are read from the codeplug: none configured
// (tests configure and assert them by mask, bit n for input n).
uint32_t pers_OptionalInputConfigured(uint32_t which) {
  PLACEHOLDER("pers_OptionalInputConfigured");
  return which < 32 ? (g_inputs_configured >> which) & 1 : 0;
}

uint32_t pers_OptionalInputAsserted(uint32_t which) {
  PLACEHOLDER("pers_OptionalInputAsserted");
  return which < 32 ? (g_inputs_configured & g_inputs_asserted) >> which & 1 : 0;
}

void pers_OptionalInputsTestSet(uint32_t configured, uint32_t asserted) {
  g_inputs_configured = configured;
  g_inputs_asserted = asserted;
}

void pers_PowerServicesTestReset() { pers_OptionalInputsTestSet(0, 0); }

#include "pers/pers_power_services.h"

namespace {
uint32_t g_inputs_configured;
uint32_t g_inputs_asserted;
}  // namespace

// No codeplug field configures the accessory inputs: none is configured, so
// none is asserted (tests configure and assert them by mask, bit n for
// input n).
uint32_t pers_OptionalInputConfigured(uint32_t which) {
  return which < 32 ? (g_inputs_configured >> which) & 1 : 0;
}

uint32_t pers_OptionalInputAsserted(uint32_t which) {
  return which < 32 ? (g_inputs_configured & g_inputs_asserted) >> which & 1 : 0;
}

void pers_OptionalInputsTestSet(uint32_t configured, uint32_t asserted) {
  g_inputs_configured = configured;
  g_inputs_asserted = asserted;
}

void pers_PowerServicesTestReset() { pers_OptionalInputsTestSet(0, 0); }

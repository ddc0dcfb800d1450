#include "tests/doubles/calls/call_features_hold.h"

namespace {

CallFeatureDoneFn g_held = nullptr;
FeatureDoneFn g_held_trunked = nullptr;

void Keep(CallFeatureDoneFn done) { g_held = done; }
void KeepTrunked(FeatureDoneFn done) { g_held_trunked = done; }
constexpr CallFeaturesDeliveries kHold{Keep, KeepTrunked};

}  // namespace

void call_FeaturesTestHoldCompletions(bool hold) {
  g_held = nullptr;
  g_held_trunked = nullptr;
  (void)call_FeaturesDeliveriesTestSet(hold ? &kHold : nullptr);
}

bool call_FeaturesTestHolding() { return g_held != nullptr || g_held_trunked != nullptr; }

void call_FeaturesTestComplete(uint32_t value) {
  const CallFeatureDoneFn held = g_held;
  const FeatureDoneFn held_trunked = g_held_trunked;
  g_held = nullptr;
  g_held_trunked = nullptr;
  if (held != nullptr) held(value);
  if (held_trunked != nullptr) held_trunked();
}

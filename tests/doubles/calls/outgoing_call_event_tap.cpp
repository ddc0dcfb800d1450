#include "tests/doubles/calls/outgoing_call_event_tap.h"

#include "calls/outgoing_call.h"

namespace {

void (*g_tap)(uint32_t event, uint32_t code);

void Deliver(uint32_t event, uint32_t code) {
  if (g_tap != nullptr) g_tap(event, code);
  call_OutgoingCallEventsOwn()(event, code);
}

}  // namespace

void call_OutgoingCallEventTap(void (*tap)(uint32_t event, uint32_t code)) {
  g_tap = tap;
  (void)call_OutgoingCallEventsTestSet(tap != nullptr ? Deliver : nullptr);
}

#include "calls/slots/pending_b83b.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

SlotPendingFake g_fake;

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }

}  // namespace

SlotPendingFake* slot_PendingFake() { return &g_fake; }
void slot_PendingFakeReset() { g_fake = {}; }

uint32_t slot_ProfileValue(uint32_t slot) {
  PLACEHOLDER("slot_ProfileValue");
  return slot < 3 ? g_fake.profileValue[slot] : 0;
}

void slot_FinishAll(uint32_t result) {
  PLACEHOLDER("slot_FinishAll");
  Record("slot_FinishAll " + std::to_string(result));
}

void slot_AlertEnd(uint32_t now) {
  PLACEHOLDER("slot_AlertEnd");
  Record("slot_AlertEnd " + std::to_string(now));
}

#include "calls/slots/pending_b83a.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
SlotJobPendingFake g;
}  // namespace

SlotJobPendingFake* slotjob_PendingFake() { return &g; }
void slotjob_PendingTestReset() { g = {}; }

void slotjob_Submit(const SlotJob* job) {
  PLACEHOLDER("slotjob_Submit");
  g.last = *job;
  sys_StandinRecord(g, "slotjob_Submit " + std::to_string(job->slot) + " mode " + std::to_string(job->mode) +
                           " priority " + std::to_string(job->priority) + " flags " + std::to_string(job->flagD) +
                           std::to_string(job->flagE) + std::to_string(job->flagF) + std::to_string(job->flagG));
}

void slotjob_Release(uint32_t slot, uint32_t stop) {
  PLACEHOLDER("slotjob_Release");
  sys_StandinRecord(g, "slotjob_Release " + std::to_string(slot) + " " + std::to_string(stop));
}

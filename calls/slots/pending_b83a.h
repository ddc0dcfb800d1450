// The slot job machines as the alert service uses them: a job is handed
// over when a slot becomes active and released when it ends. Their owner is
// being built at the same time: stand-ins with their final names (marked
// PLACEHOLDER) that record their calls in slotjob_PendingFake.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A slot's job, copied by value.
struct SlotJob {
  uint32_t slot;      // 0..2, also the hardware profile index
  uint32_t mode;      // 0x11909: a job is driven only for 1 and 2
  uint32_t priority;  // 0x1190A: the highest wins
  uint32_t kind;      // the request kind, the slot index
  uint8_t flagD;      // the alert service's flag D at submission
  uint8_t flagE;      // the slot used a call activity
  uint8_t flagF;      // the channel was P25 digital
  uint8_t flagG;      // flagF and the tracked network's raw sub-type is 3
};

void slotjob_Submit(const SlotJob* job);
// stop 1: the end was forced by a trigger condition.
void slotjob_Release(uint32_t slot, uint32_t stop);

struct SlotJobPendingFake {
  std::vector<std::string> calls;  // "name args"
  std::vector<std::string>* log;   // when set, the calls also go here
  SlotJob last;                    // the last job submitted
};
SlotJobPendingFake* slotjob_PendingFake();
void slotjob_PendingTestReset();

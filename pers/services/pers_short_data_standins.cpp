#include "pers/services/pers_short_data_standins.h"

#include <cstring>

#include "core/msg.h"
#include "core/standin_calls.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"

namespace {

constexpr uint32_t kFieldReportingOn = 0x1450F;

PersShortDataFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }

// Nothing is sent yet: the packet ends as not sent, after the caller returns.
void NotSent(void* args) {
  ShortDataDoneFn done = nullptr;
  std::memcpy(&done, args, sizeof done);
  if (done != nullptr) done(0);
}

}  // namespace

PersShortDataFake* pers_ShortDataFake() { return &g; }
void pers_ShortDataStandinsTestReset() { g = {}; }

void pers_QueueShortData(ShortDataDoneFn done, uint32_t kind, uint8_t longForm, uint8_t hasAddress, const char*) {
  PLACEHOLDER("pers_QueueShortData");
  Record("pers_QueueShortData " + std::to_string(kind) + " " + std::to_string(longForm) + " " +
         std::to_string(hasAddress));
  if (g.hold) {
    g.kept = done;
    return;
  }
  void* args = sys_PostCall(TASK_PERS, NotSent, sizeof done);
  std::memcpy(args, &done, sizeof done);
  sys_PostCommit(TASK_PERS);
}

bool pers_IsLocationReportingOn() {
  if (!db_IsInstanceOpen(1) || !cfg_HasRecord(kFieldReportingOn, 0)) return false;
  return cfg_Read(kFieldReportingOn, 0, 1) != 0;
}

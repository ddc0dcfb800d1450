#include "trunking/trk_deregister.h"

#include <cstring>

#include "core/msg.h"
#include "core/task.h"
#include "trunking/trk_network_change.h"

namespace {

constexpr uint32_t kShutdownChange = 1;

// PERS task. Power-down mode 3 de-registers through the network change's
// shutdown kind, which calls done when the change is over; in the other
// modes the power-down's shutdown hook has already run that change, so the
// deregistration is over at once. Before the trunking services started there
// is nothing to de-register (and no change would ever complete).
void Deregister(void* args) {
  TrkDeregisterRequest req;
  std::memcpy(&req, args, sizeof req);
  if (req.mode3 != 0 && trk_IsNetworkChangeStarted()) {
    trk_SubmitNetworkChange(kShutdownChange, req.done, 0, 0);
    return;
  }
  if (req.done != nullptr) req.done();
}

}  // namespace

void trk_DeregisterPost(const TrkDeregisterRequest* request) {
  void* args = sys_PostCall(TASK_PERS, Deregister, sizeof *request);
  std::memcpy(args, request, sizeof *request);
  sys_PostCommit(TASK_PERS);
}

#include "trunking/trk_deregister.h"

#include <cstring>

#include "core/msg.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

void Deregister(void* args) {
  TrkDeregisterRequest req;
  std::memcpy(&req, args, sizeof req);
  PLACEHOLDER("trk_DeregisterPost");
  if (req.done != nullptr) req.done();
}

}  // namespace

// Until the trunking service exists: the deregistration completes at once,
// in the PERS task.
void trk_DeregisterPost(const TrkDeregisterRequest* request) {
  void* args = sys_PostCall(TASK_PERS, Deregister, sizeof *request);
  std::memcpy(args, request, sizeof *request);
  sys_PostCommit(TASK_PERS);
}

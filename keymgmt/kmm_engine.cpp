#include "keymgmt/kmm_engine.h"

#include "core/fault_log.h"
#include "keymgmt/kmm_engine_test.h"
#include "platform/hal/hal.h"

namespace {

struct Engine {
  bool handling;  // a command's handler runs
  bool busy;
  ByteStream* input;
  ByteStream* output;
  KmmHandlerResult result;
  uint32_t running;  // jobs in progress (a job may queue another)
  uint8_t requested;
  uint32_t built;
  bool refuseJobs;
  uint32_t message37;
  uint16_t profileFlags[2];
};
Engine g;

}  // namespace

ByteStream* kmm_InputStream() {
  PLACEHOLDER("kmm_InputStream");
  return g.input;
}

ByteStream* kmm_OutputStream() {
  PLACEHOLDER("kmm_OutputStream");
  return g.output;
}

void kmm_HandlerDone(uint8_t status, uint8_t status2) {
  PLACEHOLDER("kmm_HandlerDone");
  if (!g.handling || g.result.done) {
    log_Error(KMM_LOG_HANDLER_DONE, HAL_HERE(), 0, 0);
    return;
  }
  g.result = {true, status, status2};
}

bool kmm_QueueAdd(KmmJobFn fn, const void* args, uint16_t size) {
  PLACEHOLDER("kmm_QueueAdd");
  if (fn == nullptr || args == nullptr || size == 0 || g.running >= KMM_QUEUE_DEPTH || g.refuseJobs) {
    log_Error(KMM_LOG_QUEUE_REFUSED, HAL_HERE(), 0, 0);
    return false;
  }
  ++g.running;
  fn(args);
  --g.running;
  return true;
}

void kmm_StartRequest(const KmmRequestItem* request) {
  PLACEHOLDER("kmm_StartRequest");
  g.requested = request != nullptr ? request->id : 0;
}

void kmm_RequestBuilt() {
  PLACEHOLDER("kmm_RequestBuilt");
  ++g.built;
}

bool kmm_IsBusy() {
  PLACEHOLDER("kmm_IsBusy");
  return g.busy;
}

void kmm_GetProfileFlags(uint16_t out[2]) {
  PLACEHOLDER("kmm_GetProfileFlags");
  out[0] = g.profileFlags[0];
  out[1] = g.profileFlags[1];
}

void kmm_QueueMessage37() {
  PLACEHOLDER("kmm_QueueMessage37");
  ++g.message37;
}

void kmm_EngineTestReset() { g = {}; }

void kmm_EngineTestEnterHandler(ByteStream* input, ByteStream* output) {
  g.handling = true;
  g.busy = true;
  g.input = input;
  g.output = output;
  g.result = {};
}

KmmHandlerResult kmm_EngineTestLeaveHandler() {
  const KmmHandlerResult r = g.result;
  g.handling = false;
  g.busy = false;
  g.input = nullptr;
  g.output = nullptr;
  g.result = {};
  return r;
}

void kmm_EngineTestSetBusy(bool busy) { g.busy = busy; }
uint8_t kmm_EngineTestRequestedId() { return g.requested; }
uint32_t kmm_EngineTestMessage37Count() { return g.message37; }
uint32_t kmm_EngineTestBuiltCount() { return g.built; }
void kmm_EngineTestRefuseJobs(bool refuse) { g.refuseJobs = refuse; }
void kmm_EngineTestSetProfileFlags(uint16_t flag_a, uint16_t flag_b) {
  g.profileFlags[0] = flag_a;
  g.profileFlags[1] = flag_b;
}

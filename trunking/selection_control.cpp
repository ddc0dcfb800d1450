#include "trunking/selection_control.h"

#include <cstring>

#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_config.h"

namespace {

constexpr uint16_t kNoType = 0xFFFF;  // cfg_GetChannelNetworkType of an invalid channel
constexpr uint16_t kTrunked = 3;
constexpr uint16_t kAnalog = 1;
constexpr uint8_t kInstance = 1;  // the codeplug instance of the channel table

struct Request {
  uint16_t channel;
  TrkChannelDoneFn completion;
};

bool g_busy;  // PERS task

// The channel table is read only while the codeplug's instance is open: in
// test mode it may be closed, and then no number stands for a channel.
bool ChannelExists(uint32_t number) {
  return number != 0 && number < kNoType && db_IsInstanceOpen(kInstance) &&
         cfg_GetChannelNetworkType(static_cast<uint16_t>(number)) != kNoType;
}

void SelectOnCp(void* args) {
  Request r;
  std::memcpy(&r, args, sizeof r);
  if (!ChannelExists(r.channel)) {  // the codeplug closed since the request
    log_Error(TRK_LOG_SELECTION_NONE, HAL_HERE(), r.channel, 0);
    if (r.completion != nullptr) r.completion(1, 1);
    return;
  }
  const uint16_t type = cfg_GetChannelNetworkType(r.channel);
  if (type == kTrunked || r.completion == nullptr) {
    trk_ChannelSelectRequest(r.channel, 0);
    if (r.completion != nullptr) r.completion(1, 0);
    return;
  }
  ChannelRequest c{};
  c.channel = r.channel;
  c.completion = r.completion;
  c.analog = type == kAnalog ? 1 : 0;
  (void)trk_ChannelRequestSubmit(0, c);
}

}  // namespace

TrkSelectionResult trk_SelectionControlRequest(uint32_t number, TrkChannelDoneFn completion) {
  if (g_busy) {
    log_Error(TRK_LOG_SELECTION_BUSY, HAL_HERE(), number, 0);
    return TRK_SELECTION_BUSY;
  }
  if (!ChannelExists(number)) {
    log_Error(TRK_LOG_SELECTION_NONE, HAL_HERE(), number, 0);
    return TRK_SELECTION_NONE;
  }
  if (completion != nullptr) g_busy = true;
  const Request r{static_cast<uint16_t>(number), completion};
  void* block = sys_PostCall(TASK_CP, SelectOnCp, sizeof r);
  std::memcpy(block, &r, sizeof r);
  sys_PostCommit(TASK_CP);
  return TRK_SELECTION_POSTED;
}

void trk_SelectionControlDone(uint32_t, uint32_t) {
  sys_PostCallNoArgs(TASK_PERS, [](void*) { trk_SelectionControlFollowUp(); });
}

void trk_SelectionControlFollowUp() { g_busy = false; }

void trk_SelectionControlFlagSet(uint8_t on) { g_busy = on != 0; }

bool trk_SelectionControlBusy() { return g_busy; }

void trk_SelectionControlPowerUp() { g_busy = false; }

#include "p25/link/trunked_owner.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_adapter.h"
#include "platform/hal/hal.h"
#include "trunking/trk_channel_requests.h"

namespace {

// Operations named in the log entries.
enum : uint32_t {
  kOpGetConfig = 1,
  kOpPrepare = 2,
  kOpRunning = 3,
  kOpHandover = 4,
  kOpRelease = 5,
};

TrunkedOwnerView g{};

bool NullRecord(const ChannelConfigRecord* record, uint32_t operation) {
  if (record != nullptr) return false;
  log_Error(TRK_LOG_OWNER_NULL, HAL_CALLER(), operation, 0);
  return true;
}

// The channel saved last carries packet data. The hand-over and release
// steps ask this of the saved channel: by then running has cleared active.
bool PacketDataChannel() {
  return (g.type == TRK_OWNER_CONTROL || g.type == TRK_OWNER_TRAFFIC) &&
         (g.saved.data_mode == 1 || g.saved.data_mode == 2);
}

// The retune's deferred completion.
void RetuneDone(void*) {
  g.active = 0;
  trk_ChannelRequestFinished(1, 0);
}

const TrunkedOwnerTable kTable{
    {trk_ChannelOwnerContinue, trk_ChannelOwnerRetuneHook},
    {nullptr, trk_ChannelOwnerGetConfig, trk_ChannelOwnerPrepare, trk_ChannelOwnerRunning, trk_ChannelOwnerHandover,
     trk_ChannelOwnerReleaseConfig},
    {nullptr, nullptr, nullptr, nullptr, nullptr},  // nothing calls trunking's operations
};

}  // namespace

const TrunkedOwnerTable& trk_ChannelOwnerTable() { return kTable; }
const TrunkedOwnerView& trk_ChannelOwnerView() { return g; }
void trk_ChannelOwnerTestReset() { g = TrunkedOwnerView{}; }

uint32_t trk_ChannelOwnerSelect(uint16_t index, uint8_t flag) {
  return cp_NetworkChannelSelect(index, flag, &kTable.select);
}

uint32_t trk_ChannelOwnerStart(uint32_t type, const TrunkedOwnerConfig& config) {
  if (g.active) log_Error(TRK_LOG_OWNER_TWICE, HAL_HERE(), type, g.type);
  if (type < TRK_OWNER_CONTROL || type > TRK_OWNER_RETUNE) SYS_FATAL(type, 0);
  g.active = 1;
  g.type = type;
  g.saved.data_mode = config.data_mode;
  if (type == TRK_OWNER_RETUNE) {
    g.retune_hz = config.channel.kind;  // the first word
    if (cp_IsChannelModeBusy()) {
      g.active = 0;
      return 2;
    }
    cp_SetTxFrequency(g.retune_hz);
    sys_PostCallNoArgs(TASK_CP, RetuneDone);
    return 0;
  }
  const ChannelConfigRecord& c = config.channel;
  ChannelConfigRecord& s = g.saved.channel;
  if (type == TRK_OWNER_CONTROL) {
    s = c;
  } else {
    s = ChannelConfigRecord{};
    s.kind = c.kind;
    s.modem_index = c.modem_index;
    s.channel_number = c.channel_number;
    s.rx_frequency = c.rx_frequency;
    s.rx_option1 = c.rx_option1;
    s.rx_option2 = c.rx_option2;
  }
  s.self = nullptr;
  s.conv_hooks = nullptr;
  const uint32_t r = cp_RegisterChannelOwner(0, &kTable.ops);
  if (r != 0) g.active = 0;
  return r;
}

ChannelConfigRecord* trk_ChannelOwnerGetConfig() {
  if (!g.active) log_Error(TRK_LOG_OWNER_INACTIVE, HAL_HERE(), kOpGetConfig, g.type);
  if (g.type != TRK_OWNER_CONTROL && g.type != TRK_OWNER_TRAFFIC) SYS_FATAL(g.type, 0);
  auto* r = static_cast<ChannelConfigRecord*>(sys_Malloc(sizeof(ChannelConfigRecord)));
  *r = g.saved.channel;  // a traffic channel's was saved receive-only
  r->self = r;
  r->conv_hooks = cp_ConvHookTable();
  return r;
}

void trk_ChannelOwnerPrepare(ChannelConfigRecord* record) { (void)NullRecord(record, kOpPrepare); }

void trk_ChannelOwnerRunning(ChannelConfigRecord* record) {
  (void)NullRecord(record, kOpRunning);
  if (!g.active) log_Error(TRK_LOG_OWNER_INACTIVE, HAL_HERE(), kOpRunning, g.type);
  cp_ConvHookClientSet(trk_OwnerConvHooks());
  g.active = 0;
  trk_ChannelRequestFinished(1, 0);
}

uint32_t trk_ChannelOwnerHandover(ChannelConfigRecord* record, ChannelOwnerDoneFn) {
  (void)NullRecord(record, kOpHandover);
  cp_ConvHookClientClear();
  return 1;
}

void trk_ChannelOwnerReleaseConfig(ChannelConfigRecord* record) {
  (void)NullRecord(record, kOpRelease);
  sys_Free(record);
}

bool trk_ChannelOwnerOnPacketData() { return g.active && PacketDataChannel(); }

// The retune needs no configuration of trunking's: the hook's answer ends
// the hand-over at once, and no completion is kept for later.
uint32_t trk_ChannelOwnerRetuneHook(ChannelOwnerDoneFn) {
  return 1;
}

void trk_ChannelOwnerContinue() { trk_ChannelRequestFinished(1, 0); }

void trk_ChannelOwnerClear() { g.active = 0; }

void trk_InvokeDone(TrkRequestFn fn) { fn(1, 0); }

void trk_InvokeWith(TrkRequestFn fn, uint32_t x) { fn(0, x); }

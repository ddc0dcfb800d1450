// A channel mode 0 for scenario tests on the real channel link: it completes
// its selections and releases at once. While it listens (the default), the
// signal monitor reports a carrier on the receive frequencies in g_carrier
// and listening arms the activity monitor through the record's hooks, as the
// conventional channel machine does. A hook sees every selection first.
#pragma once

#include <cstdint>
#include <set>

#include "core/task.h"
#include "cp/audio/signal_monitor.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_adapter.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"

namespace mode0 {

inline std::set<uint32_t> g_carrier;
inline bool g_listen = true;
inline void (*g_on_select)(const ChannelConfigRecord* record) = nullptr;

inline void Reset() {
  g_carrier.clear();
  g_listen = true;
  g_on_select = nullptr;
}

inline void PostModeEvent(uint32_t kind) {
  auto* k = static_cast<uint32_t*>(sys_PostCall(
      TASK_CP, [](void* a) { cp_OnChannelModeEvent(0, *static_cast<uint32_t*>(a), 0); }, 4));
  *k = kind;
  sys_PostCommit(TASK_CP);
}

inline void Select(void* arg) {
  const auto* record = static_cast<const ChannelConfigRecord*>(arg);
  if (g_on_select != nullptr) g_on_select(record);
  cp_SharedStateModify()->ChannelKind = 1;
  if (g_listen) cp_SignalMonitorTestSet(g_carrier.count(record->rx_frequency) != 0 ? 1 : 0, 0);
  PostModeEvent(CP_MODE_SELECTED);
  if (!g_listen) return;
  sys_PostCallNoArgs(TASK_CP, [](void*) {
    const ConvStateHooks* hooks = cp_ConvHookTable();
    if (hooks != nullptr && hooks->on_listening != nullptr) hooks->on_listening();
  });
}
inline void Release() { PostModeEvent(CP_MODE_RELEASED); }
inline void Nothing() {}
inline uint8_t NotBusy() { return 0; }
inline const ChannelModeOps kMode0{CP_MODE_NONE, &Select,  &Release, &Nothing, nullptr, nullptr,
                                   nullptr,      &Nothing, &NotBusy, nullptr,  nullptr, nullptr};

}  // namespace mode0

#include "trunking/group_listeners.h"

#include <cstring>

#include "calls/call_requests.h"
#include "calls/channel_selection.h"
#include "core/fatal.h"
#include "core/msg.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_network_change.h"

namespace {

constexpr uint16_t kNone = 0xFFFF;

GroupListenersView g;

bool IsConventionalGroupType(uint16_t type) { return type == 0 || type == 6; }

// The listener calls run on a copy of the slot's pointer: an operation may
// post its answer at once, or (through a restart) clear the slots.
void NotifyNetwork(uint16_t network) {
  for (const GroupListenerOps* ops : g.ops) {
    if (ops == nullptr || ops->onNetwork == nullptr) continue;
    uint16_t copy = network;
    ops->onNetwork(&copy);
  }
}

// The channel of the current session, when the call services know one: a
// trunked session's current channel while it holds one, a conventional
// session's address.
uint16_t SessionChannel(const SessionSummary& s) {
  if (s.trunked != 0) return s.holdFlag != 0 ? call_GetCurrentChannel() : kNone;
  return s.addrState == 0 ? s.address : kNone;
}

// On the PERS task: the new client hears the present state.
void FirstNotification(uint32_t slot) {
  const GroupListenerOps* ops = g.ops[slot];
  if (ops == nullptr) return;  // the slots were cleared before the notice ran
  SessionSummary s{};
  if (call_GetSessionSummary(&s) == 0) return;
  uint16_t channel = kNone;
  if (cfg_IsValidChannelIndex(SessionChannel(s), &channel)) {
    uint16_t network = cfg_GetChannelNetworkRaw(channel);
    if (IsConventionalGroupType(cfg_GetNetworkType(network))) {
      if (ops->onNetwork != nullptr) ops->onNetwork(&network);
      return;
    }
  }
  if (ops->onOther != nullptr) ops->onOther(0);
}

void Prepared(uint32_t slot) {
  if (slot >= TRK_GROUP_LISTENERS) SYS_FATAL(slot, 0);
  g.awaiting[slot] = 0;
  for (uint8_t a : g.awaiting)
    if (a != 0) return;
  trk_NcPrepared();
}

void PostSlot(DeferredFn fn, uint32_t slot) {
  void* args = sys_PostCall(TASK_PERS, fn, sizeof slot);
  std::memcpy(args, &slot, sizeof slot);
  sys_PostCommit(TASK_PERS);
}

uint32_t SlotArg(const void* args) {
  uint32_t v;
  std::memcpy(&v, args, sizeof v);
  return v;
}

}  // namespace

void trk_GroupListenersInit() {
  g = {};
  g.ready = 1;
}

uint32_t trk_AddGroupListener(const GroupListenerOps* ops) {
  uint32_t slot = 0;
  while (slot < TRK_GROUP_LISTENERS && g.ops[slot] != nullptr) ++slot;
  if (slot == TRK_GROUP_LISTENERS) SYS_FATAL(0, 0);
  g.ops[slot] = ops;
  g.awaiting[slot] = 0;
  PostSlot([](void* a) { FirstNotification(SlotArg(a)); }, slot);
  return slot;
}

void trk_NotifyGroupChannel(uint16_t networkRecord) { NotifyNetwork(networkRecord); }

void trk_NotifyGroupComplete() {
  for (const GroupListenerOps* ops : g.ops)
    if (ops != nullptr && ops->onOther != nullptr) ops->onOther(0);
}

bool trk_PrepareGroupListeners() {
  // The answers are posted: they arrive after every client was asked.
  bool any = false;
  for (uint32_t i = 0; i < TRK_GROUP_LISTENERS; ++i) {
    const GroupListenerOps* ops = g.ops[i];
    const bool asks = ops != nullptr && ops->onPrepare != nullptr;
    g.awaiting[i] = asks ? 1 : 0;
    if (asks) ops->onPrepare();
    any = any || asks;
  }
  return any;
}

void trk_PostGroupEvent(uint32_t slot) {
  PostSlot([](void* a) { Prepared(SlotArg(a)); }, slot);
}

const GroupListenersView& trk_GroupListenersView() { return g; }
void trk_GroupListenersPowerUp() { g = {}; }
void trk_GroupListenersTestReset() { trk_GroupListenersPowerUp(); }

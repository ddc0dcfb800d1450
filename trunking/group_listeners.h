// Conventional group listeners: up to three clients (the network scan and
// PERS-side services such as the packet data bearer) that follow the P25
// group state of conventional channels and may hold a network change until
// they have let go of the old network.
//
// A client registers its operations and is told the present state on the
// PERS task; afterwards it hears every selection of a P25 conventional
// channel (onNetwork with the network record), the end of every network
// change (onOther) and, when it has onPrepare, the network change's prepare
// step. A client asked to prepare answers with trk_PostGroupEvent(slot);
// the last answer feeds the network-change machine (trk_NcPrepared).
//
// Ownership: the operations record stays the client's and must outlive its
// registration. onNetwork gets a pointer to a copy of the network record,
// valid for the call only. onOther's argument carries no meaning.
//
// PERS task; trk_PostGroupEvent may be called from any task (it posts).
//
// Fatal stops (info1, info2): a fourth registration (0, 0), which the fixed
// set of clients never makes; an answer for a slot above 2 (slot, 0).
#pragma once

#include <cstdint>

struct GroupListenerOps {
  void (*onNetwork)(uint16_t* networkRecord);
  void (*onOther)(uint32_t unused);
  void (*onPrepare)();  // may be null: the client never holds a change
};

constexpr uint32_t TRK_GROUP_LISTENERS = 3;

// Clears the slots and marks the module ready (trunking's mode-2 start,
// before any client registers).
void trk_GroupListenersInit();
// Stores ops in the first free slot and returns it; the present state
// follows on the PERS task.
uint32_t trk_AddGroupListener(const GroupListenerOps* ops);
// The name the packet data bearer's trigger module knows it by.
inline uint32_t trk_AddChannelTypeListener(const GroupListenerOps* ops) { return trk_AddGroupListener(ops); }
// A P25 conventional channel was selected: every client's onNetwork.
void trk_NotifyGroupChannel(uint16_t networkRecord);
// A network change completed: every client's onOther.
void trk_NotifyGroupComplete();
// The network change's prepare step: every client with onPrepare is marked
// awaiting and called; true when any was (the change then waits).
bool trk_PrepareGroupListeners();
// A client has prepared (posted to the PERS task).
void trk_PostGroupEvent(uint32_t slot);

// Test support: the slots as they stand; the reset forgets them.
struct GroupListenersView {
  const GroupListenerOps* ops[TRK_GROUP_LISTENERS];
  uint8_t awaiting[TRK_GROUP_LISTENERS];
  uint8_t ready;
};
const GroupListenersView& trk_GroupListenersView();
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_GroupListenersPowerUp();
void trk_GroupListenersTestReset();

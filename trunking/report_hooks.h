// Three small services of the trunking layer that other subsystems lean on:
//
// - Report hooks: a registry of {u32 code, hook} pairs. A module registers a
//   hook for a code; anyone posts the code, and the PERS task calls every
//   hook registered for it in registration order, each with the previous
//   hook's result (the first with 0). The registry is a heap array owned by
//   the PERS task, created by the first registration with room for 2 and
//   grown by 2 when full. A registration made on the PERS task appends at
//   once (a posted append would land after a removal made in the same turn
//   and leave a stale hook); from another task it is posted.
// - Caller history: the last 20 caller identities {tag, unit ID, System ID,
//   WACN ID, channel}; the newest entry's index wraps from 19 to 0.
// - Recent data clients: up to 20 keys in slots 1..count (slot 1 newest),
//   with a 1-based position (0 when empty). Each add or remove sends the
//   PERS task the two notifications (heap messages, kind 0x7E):
//     0x1CF6, 16 bytes: 8..11 local node, local port, local node, local
//                       port; 12 u16 count
//     0x2C47, 12 bytes: head only (8..11 zero)
//
// PERS task, except trk_RemoveReportHook (the caller's task) and the posting
// entries.
#pragma once

#include <cstdint>

#include "messages/pers.h"
#include "cp/network/trunking_types.h"  // the records the CP core shares with trunking
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

void trk_PostReport(uint32_t code);

constexpr uint32_t TRK_CALLERS = 20;
// suid: WACN ID << 36 | System ID << 24 | unit ID.
void trk_RecordCaller(uint32_t tag, uint64_t suid, uint32_t channel);
void trk_ClearCallerHistory();

constexpr uint32_t TRK_RECENT_CLIENTS = 20;
constexpr uint32_t TRK_NO_CLIENT = 0xFFFFFFFF;
constexpr uint16_t TRK_MSG_RECENT_COUNT = 0x1CF6;
constexpr uint16_t TRK_MSG_RECENT_CHANGED = MSG_ID_RECENT_CHANGED;
void trk_AddRecentClient(uint32_t key);
void trk_RemoveRecentClient(uint32_t key);
void trk_ClearRecentClients();

// Test support: views of the three services, and all of them back to start
// (the registry dropped, not freed: the test machine may have restarted
// with a new heap).
struct TrkCallerEntry {
  uint32_t tag;
  uint32_t unitId;
  uint16_t systemId;
  uint32_t wacnId;
  uint32_t channel;
};
struct TrkCallerHistory {
  TrkCallerEntry entries[TRK_CALLERS];
  uint16_t newest;
  uint16_t count;
};
const TrkCallerHistory& trk_CallerHistoryView();
struct TrkRecentClient {
  uint32_t key;
  uint32_t node;
};
struct TrkRecentClients {
  TrkRecentClient slots[TRK_RECENT_CLIENTS + 1];
  uint16_t count;
  uint16_t position;
};
const TrkRecentClients& trk_RecentClientsView();
void trk_RecentClientsTestSetPosition(uint16_t position);
uint32_t trk_ReportHookCount();
void trk_ReportHooksTestReset();

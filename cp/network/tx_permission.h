// The transmit permission check of a network record: transmit word A
// (cp_NetTxPermissionCheck) asks whether the channel may be keyed, transmit
// word B (cp_NetTxPermissionCancel) cancels a check still waiting.
//
// The conventional decision (cp_ConvBusyCheck) reads the signal monitor's
// carrier value s (0 no reading, 1 carrier, 2 none) and the subaudible
// decoder state d (1 matching signal, 2 other signal). Results: 0 permitted,
// 1 busy (kind 1), 2 busy with another signal (kind 2), 3 busy with the
// matching signal (kind 3), 6 undecided.
//
// An undecided check (unless no_wait) stays pending: one request at a time
// (a second replaces the first, logged), a 2000 ms wait timer whose expiry
// is CP event 0x1016, and a signal monitor or decoder listener that re-runs
// the check on a change. The answer goes to the conventional request layer
// through cp_ConvTxPermissionResult. Network types 0, 2 and 3 (and 6 in its
// data port modes 0 and 2) are decided by trunking.
//
// CP task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/channel/phys_channel.h"

constexpr uint32_t CP_PERMIT_WAIT_MS = 2000;
constexpr uint32_t CP_PERMIT_UNDECIDED = 6;
constexpr uint16_t CP_MSG_PERMIT_TIMEOUT = 0x1016;

enum : uint32_t {
  CP_LOG_PERMIT_NET_TYPE = 5571,  // a network type without a check, 4, 5 or above 6 (type, kind): undecided
  CP_LOG_PERMIT_REPLACED = 5572,  // an undecided request while one is pending (old kind, new kind)
  CP_LOG_PERMIT_LATE = 5573,      // 0x1016 with nothing pending or the timer running again (pending, running)
};

uint32_t cp_NetTxPermissionCheck(TxPermissionRequest request);
void cp_NetTxPermissionCancel();
// Trunking's retry of a start that waited: re-runs the pending request, and
// an answer other than undecided goes to the request layer. Nothing pending:
// nothing happens.
void cp_TxPermissionRetry();
uint32_t cp_ConvBusyCheck(TxPermissionRequest request);
// 2 clear, 1 busy, 0 undecided: the check of the channel's transmit
// parameter without waiting.
uint32_t cp_ChannelClearQuery();
void cp_TxPermissionTimerStop();
// At start-up: nothing pending, no timer.
void cp_TxPermissionInit();
// CP event 0x1016, the wait timer's expiry. It acts only while a request is
// pending and the timer is not running again: a late expiry (the request was
// answered by a listener, cancelled, or replaced by one with a fresh timer)
// is dropped, so it never answers a newer request early.
void cp_OnTxPermissionTimeout(TaskMessage* m);

// For tests. listening: bit 0 the signal monitor listener, bit 1 the decoder's.
struct TxPermissionView {
  uint8_t pending;
  uint32_t kind;
  uint8_t timer_running;
  uint8_t listening;
};
TxPermissionView cp_TxPermissionView();

// Trunking's answers to the network scan and its queries: a talkgroup key
// and its group, the two busy tests that keep a measurement off the
// receiver, the scan's global hold and dwell times, the class, flags and
// channel of a trunking alias, and the trunked service and switchable mode
// tests. Each answers from the trunking module that keeps the state: the
// registration records (keys), the operation state and network set-up (busy
// tests), the group call activity tracker (aliases), the scan member
// registry (channels), the site events (service) and the channel context
// (switchable mode). The selected talkgroup is trunking/selected_group.h.
//
// PERS task, except trk_NetScanMeasureBlocked (CP task).
#pragma once

#include <cstdint>

#include "trunking/activity_links.h"       // trk_ResetPendingMode
#include "trunking/group_activity.h"
#include "trunking/trk_channel_context.h"  // trk_GetCurrentNetworkType, trk_GetCurrentChannelIndex, trk_EntriesDifferInTrunking
#include "cp/network/trunking_types.h"  // the records the CP core shares with trunking
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

constexpr uint16_t TRK_SCAN_HOLD_MS = 3000;
constexpr uint16_t TRK_SCAN_DWELL_MS = 2000;
constexpr uint16_t TRK_SCAN_NO_CHANNEL = 0xFFFF;


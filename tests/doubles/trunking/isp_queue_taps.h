// Taps on the request queue's ways out, for the unit tests that play the CP
// task, the queue or the data service. Each tap set takes its way instead of
// the queue's own; a way without a tap stays the queue's own. They go in
// through the queue's paths hook; the queue's power-up (or its test reset)
// puts every way back to its own and forgets the taps.
#pragma once

#include <cstdint>

#include "trunking/isp_queue.h"

// The 0x185A message (40 bytes from its head) instead of the CP task; the
// message is freed when the tap returns.
using IspLinkTap = void (*)(const uint8_t* message);
void trk_IspSetLinkTap(IspLinkTap tap);
// Each request (with its handle and completion) instead of the queue; the
// request is freed when the tap returns.
using IspQueueTap = void (*)(const IspRequest* request, uint32_t handle, IspDoneFn done);
void trk_IspSetQueueTap(IspQueueTap tap);
// Non-zero handles instead of the queue's cancel.
using IspCancelTap = void (*)(uint32_t handle);
void trk_IspSetCancelTap(IspCancelTap tap);
// A multi-block datagram (endpoint MFID, datagram, data kind) instead of
// pd_ServiceSend; the endpoint is registered as for a send, and the test
// confirms with pd_ServiceConfirm(ISP_DATA_SAP, ...).
using IspDataTap = void (*)(uint32_t mfid, ByteStream* datagram, uint32_t kind);
void trk_IspSetDataTap(IspDataTap tap);

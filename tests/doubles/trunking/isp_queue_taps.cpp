#include "tests/doubles/trunking/isp_queue_taps.h"

#include "core/heap.h"
#include "core/msg.h"

namespace {

struct Taps {
  IspLinkTap link;
  IspQueueTap queue;
  IspCancelTap cancel;
  IspDataTap data;
};
Taps g_taps;

void Signalling(TaskMessage* m) {
  if (g_taps.link == nullptr) return trk_IspPathsOwn()->signalling(m);
  g_taps.link(reinterpret_cast<const uint8_t*>(m));
  sys_Free(m);
}

void Queue(IspRequest* request, uint32_t handle, IspDoneFn done) {
  if (g_taps.queue == nullptr) return trk_IspPathsOwn()->queue(request, handle, done);
  g_taps.queue(request, handle, done);
  sys_Free(request);
}

void Cancel(uint32_t handle) {
  if (g_taps.cancel == nullptr) return trk_IspPathsOwn()->cancel(handle);
  g_taps.cancel(handle);
}

void Datagram(uint32_t mfid, ByteStream* datagram, uint32_t kind) {
  if (g_taps.data == nullptr) return trk_IspPathsOwn()->datagram(mfid, datagram, kind);
  g_taps.data(mfid, datagram, kind);
}

constexpr IspPaths kTapped = {Signalling, Queue, Cancel, Datagram};

// Puts one tap in; the taps of a queue powered up since are forgotten.
template <typename Fn>
void Set(Fn Taps::*which, Fn tap) {
  if (trk_IspPathsTestSet(nullptr) != &kTapped) g_taps = {};
  g_taps.*which = tap;
  const bool any =
      g_taps.link != nullptr || g_taps.queue != nullptr || g_taps.cancel != nullptr || g_taps.data != nullptr;
  (void)trk_IspPathsTestSet(any ? &kTapped : nullptr);
}

}  // namespace

void trk_IspSetLinkTap(IspLinkTap tap) { Set(&Taps::link, tap); }
void trk_IspSetQueueTap(IspQueueTap tap) { Set(&Taps::queue, tap); }
void trk_IspSetCancelTap(IspCancelTap tap) { Set(&Taps::cancel, tap); }
void trk_IspSetDataTap(IspDataTap tap) { Set(&Taps::data, tap); }

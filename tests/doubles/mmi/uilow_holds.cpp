#include "tests/doubles/mmi/uilow_holds.h"

#include "mmi/low/uilow_task.h"

namespace {

bool g_hold_start;
bool g_hold_sync;
uint32_t g_sync_heard;

void Start() {
  if (!g_hold_start) mmi_UilowSignalsOwn()->start();
}

void SyncDone() {
  ++g_sync_heard;
  if (!g_hold_sync) mmi_UilowSignalsOwn()->syncDone();
}

constexpr UilowSignals kHeld = {Start, SyncDone};

void Install() { (void)mmi_UilowSignalsTestSet(g_hold_start || g_hold_sync ? &kHeld : nullptr); }

}  // namespace

void mmi_UilowTestHoldStart(bool hold) {
  g_hold_start = hold;
  Install();
}

void mmi_UilowTestHoldSync(bool hold) {
  g_hold_sync = hold;
  g_sync_heard = 0;
  Install();
}

uint32_t mmi_UilowSyncHeard() { return g_sync_heard; }

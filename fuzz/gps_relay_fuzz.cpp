// Fuzz target of the GPS sentence relay's receive side: fragments of the
// framed link's message type 0 (64 bytes each, any kind, index, length and
// last flag) handed to the relay's receive handler on the CP task, as the
// link delivers them, of a running radio whose relay was started; the
// reassembled sentences go into the fix engine. Option bit 0 lets a local
// sentence go first (the relay sends, and a fragment then stops it). No stop
// is allowed and nothing may be read or written past the fragment or the
// 128-byte sentence text.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "location/gps/gps_fix.h"
#include "location/gps/sentence_relay.h"
#include "platform/testkit/machine.h"

namespace {

std::vector<uint8_t> g_fragments;
uint8_t g_options;
bool g_done;

void RunInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  g_options = data[0];
  g_fragments.assign(data + 1, data + size);
  // Whole fragments: a short tail is padded with zeros as the link would
  // never deliver it (only whole 64-byte messages reach the handler).
  g_fragments.resize((g_fragments.size() + GPS_RELAY_FRAGMENT_BYTES - 1) / GPS_RELAY_FRAGMENT_BYTES *
                     GPS_RELAY_FRAGMENT_BYTES);
  try {
    g_done = false;
    sys_PostCallNoArgs(TASK_PERS, [](void*) {
      gps_RelayStart();
      if ((g_options & 1) != 0) {
        GpsSentenceRecord local{};
        local.kind = GPS_SENTENCE_RMC;
        std::strcpy(local.text, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A");
        gps_RelayForward(&local);
      }
      g_done = true;
    });
    if (tk::RunUntil([] { return g_done; }, 1'000) != KERN_RUN_CONDITION)
      fz::Finding("gps_relay", "start", "the relay did not start");
    const GpsRelayTestView before = gps_RelayTestView();
    g_done = false;
    sys_PostCallNoArgs(TASK_CP, [](void*) {
      for (size_t at = 0; at < g_fragments.size(); at += GPS_RELAY_FRAGMENT_BYTES)
        gps_RelayReceive(g_fragments.data() + at, GPS_RELAY_FRAGMENT_BYTES);
      g_done = true;
    });
    if (tk::RunUntil([] { return g_done; }, 1'000) != KERN_RUN_CONDITION)
      fz::Finding("gps_relay", "input", "the fragments were not delivered");
    tk::RunFor(300);
    const GpsRelayTestView after = gps_RelayTestView();
    if (after.reassembled != before.reassembled) fz::Reach("relay: sentence reassembled");
    if (after.dropped != before.dropped) fz::Reach("relay: fragment dropped");
    if (after.state == GPS_RELAY_STOPPED) fz::Reach("relay: stopped");
    g_done = false;
    sys_PostCallNoArgs(TASK_PERS, [](void*) {
      gps_RelayEnd();
      g_done = true;
    });
    if (tk::RunUntil([] { return g_done; }, 1'000) != KERN_RUN_CONDITION)
      fz::Finding("gps_relay", "end", "the relay did not end");
    if (gps_RelayTestView().buffer) fz::Finding("gps_relay", "end", "the relay buffer outlived the link");
    tk::RunFor(3'000);  // the engine's watchdog and silence expiries
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("gps_relay", "input", stop);
  }
}

}  // namespace

int kr_FuzzGpsRelay(const uint8_t* data, size_t size) {
  fz::RunOnCopy("gps_relay", fz::kRadioRunning, RunInput, data, size);
  return 0;
}

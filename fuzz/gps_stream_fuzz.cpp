// Fuzz target of the GPS receiver's byte stream: bytes a receiver sends,
// split at each "$" into the fix engine's NMEA line handler (as the receiver
// port's stream split hands them), read from a device that holds exactly the
// bytes given; and sentences of any length handed to the sentence intake
// directly (as the framed link and the serial command protocol do) and to the
// sentence picker. Runs on the PERS task of a running radio with the engine
// started from its codeplug. No stop is allowed and nothing may read past
// the bytes given.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/task.h"
#include "drivers/dev_object.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_fix.h"
#include "platform/testkit/machine.h"

namespace {

std::vector<uint8_t> g_rx;
size_t g_at;
uint16_t Read(IoDevice*, void* dst, uint16_t max) {
  const auto n = static_cast<uint16_t>(std::min<size_t>(max, g_rx.size() - g_at));
  std::memcpy(dst, g_rx.data() + g_at, n);
  g_at += n;
  return n;
}
const IoDeviceOps kOps = {nullptr, nullptr, nullptr, nullptr, nullptr, Read,    nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
IoDevice g_dev;
bool g_done;

// The stream split of the NMEA handler alone: bytes before a "$" are dropped.
void Split() {
  bool inLine = false;
  while (g_at < g_rx.size()) {
    if (!inLine) {
      uint8_t b = 0;
      (void)Read(&g_dev, &b, 1);
      if (b != '$') continue;
      gps_NmeaLineStart();
      inLine = true;
    }
    const auto waiting = static_cast<uint16_t>(std::min<size_t>(g_rx.size() - g_at, 0xFFFF));
    if (gps_NmeaLineConsume(&g_dev, waiting)) inLine = false;
  }
}

// Input: a mode byte; bit 0 set: the rest is split into NUL-separated
// sentences for the intake (kind from the mode's bits 1..2: 1, 2, 4 or 3)
// and the picker; else the rest is the receiver's byte stream.
void RunInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const uint8_t mode = data[0];
  g_rx.assign(data + 1, data + size);
  g_at = 0;
  g_done = false;
  try {
    sys_PostCallNoArgs(TASK_PERS, [](void*) {
      gps_ClockSyncLoad();
      gps_EngineStartFromCodeplug();
      io_DevInit(&g_dev, 2, &kOps);
      g_done = true;
    });
    tk::RunUntil([] { return g_done; }, 1'000);
    g_done = false;
    static uint8_t s_mode;
    s_mode = mode;
    sys_PostCallNoArgs(TASK_PERS, [](void*) {
      const GpsEngineTestView before = gps_EngineTestView();
      if ((s_mode & 1) == 0) {
        Split();
      } else {
        static constexpr uint32_t kKinds[4] = {1, 2, 4, 3};
        // Each sentence is its own heap copy of exactly its bytes.
        size_t from = 0;
        while (from <= g_rx.size()) {
          size_t to = from;
          while (to < g_rx.size() && g_rx[to] != 0) ++to;
          std::vector<char> text(g_rx.begin() + static_cast<long>(from), g_rx.begin() + static_cast<long>(to));
          text.push_back(0);
          gps_SentenceIn(kKinds[(s_mode >> 1) & 3], text.data(), true);
          GpsFix picked;
          gps_sentence_pick(text.data(), &picked);
          if (picked.hasRmc != 0 || picked.hasGga != 0) fz::Reach("gps: sentence picked");
          from = to + 1;
        }
      }
      const GpsEngineTestView after = gps_EngineTestView();
      if (after.checksumErrors != before.checksumErrors) fz::Reach("gps: checksum error counted");
      if (std::strcmp(after.lastRmc, before.lastRmc) != 0) fz::Reach("gps: RMC taken");
      if (std::strcmp(after.lastGga, before.lastGga) != 0) fz::Reach("gps: GGA taken");
      GpsFix fix;
      if (gps_GetLatestFix(&fix) != 0) fz::Reach("gps: fresh fix");
      g_done = true;
    });
    if (tk::RunUntil([] { return g_done; }, 1'000) != KERN_RUN_CONDITION)
      fz::Finding("gps_stream", "input", "the bytes were not handled");
    tk::RunFor(3'000);  // the watchdog and silence expiries
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("gps_stream", "input", stop);
  }
}

}  // namespace

int kr_FuzzGpsStream(const uint8_t* data, size_t size) {
  fz::RunOnCopy("gps_stream", fz::kRadioRunning, RunInput, data, size);
  return 0;
}

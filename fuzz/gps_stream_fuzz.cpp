// Fuzz target of the GPS receiver's byte stream: bytes a receiver sends on
// logical port 2 of a running radio, into the receiver port's stream split
// (NMEA lines to the fix engine's line handler, UBX frames to the port's UBX
// receiver), through the serial block as the receiver's controller takes
// them; and sentences of any length handed to the sentence intake directly
// (as the framed link and the serial command protocol do) and to the
// sentence picker. No stop is allowed and nothing may read past the bytes
// given.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/task.h"
#include "drivers/serial_port_manager.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_fix.h"
#include "location/assist/gps_assist.h"
#include "location/gps/gps_port.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/machine.h"

namespace {

constexpr uint32_t kReceiverController = 1;  // UART channel 2
constexpr size_t kChunk = 48;                // bytes per feed, as a line delivers them

std::vector<uint8_t> g_rx;
bool g_done;

// Bytes into the receiver port: fed to its controller in chunks, each taken
// in by the port's receive notification and stream split.
void FeedPort() {
  for (size_t at = 0; at < g_rx.size(); at += kChunk) {
    board_SerialFeed(kReceiverController, g_rx.data() + at, std::min(kChunk, g_rx.size() - at));
    tk::RunFor(5);
  }
  tk::RunFor(50);
}

// Input: a mode byte; bit 0 set: the rest is split into NUL-separated
// sentences for the intake (kind from the mode's bits 1..2: 1, 2, 4 or 3)
// and the picker; else the rest is the receiver's byte stream.
// The receiver's AID and MON-HW replies the assistance module was handed.
size_t AssistCalls() {
  const GpsAssistTestView v = gps_AssistTestView();
  return size_t{v.uploadCalls} + v.stepCalls + v.almanacReplies + v.ephemerisReplies;
}

void RunInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const uint8_t mode = data[0];
  g_rx.assign(data + 1, data + size);
  try {
    // The GPS function on port 2 (this start leaves the port assignment to
    // the test), the receiver powered up and receiving.
    if (io_PortGetOwner(GPS_OWN_RECEIVER_PORT) != GPS_PORT_OWNER)
      io_PortPostAssign(GPS_OWN_RECEIVER_PORT, GPS_PORT_OWNER, &gps_PortOps);
    if (tk::RunUntil([] { return gps_PortTestView().receiving; }, 2'000) != KERN_RUN_CONDITION)
      fz::Finding("gps_stream", "start", "the receiver port did not start receiving");
    static GpsEngineTestView s_before;
    static size_t s_calls;
    s_before = gps_EngineTestView();
    s_calls = AssistCalls();
    if ((mode & 1) == 0) {
      FeedPort();
    } else {
      static uint8_t s_mode;
      s_mode = mode;
      g_done = false;
      sys_PostCallNoArgs(TASK_PERS, [](void*) {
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
        g_done = true;
      });
      if (tk::RunUntil([] { return g_done; }, 1'000) != KERN_RUN_CONDITION)
        fz::Finding("gps_stream", "input", "the sentences were not handled");
    }
    g_done = false;
    sys_PostCallNoArgs(TASK_PERS, [](void*) {
      const GpsEngineTestView after = gps_EngineTestView();
      if (after.checksumErrors != s_before.checksumErrors) fz::Reach("gps: checksum error counted");
      if (std::strcmp(after.lastRmc, s_before.lastRmc) != 0) fz::Reach("gps: RMC taken");
      if (std::strcmp(after.lastGga, s_before.lastGga) != 0) fz::Reach("gps: GGA taken");
      // The UBX receiver's dispatch reaches the assistance module.
      if (AssistCalls() != s_calls) fz::Reach("gps: UBX frame dispatched");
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

// Fuzz target of the GPS assistance data's reply handlers: AID-ALM, AID-EPH
// and AID-HUI payloads of any length and satellite number, as the receiver
// port hands them over after a frame's checksum, into the handlers of a
// running radio whose receiver started. Input: records of {u8 kind (0 ALM,
// 1 EPH, 2 HUI), u8 length n, n payload bytes}; a record longer than the
// input takes what is left. No stop is allowed and no record outside the
// 32-satellite tables may be written.
#include <cstring>
#include <vector>

#include "core/task.h"
#include "drivers/gps_ubx.h"
#include "drivers/serial_port_manager.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "location/assist/gps_assist.h"
#include "location/gps/gps_port.h"
#include "platform/testkit/machine.h"

namespace {

std::vector<uint8_t> g_input;
bool g_done;
uint32_t g_changed;

void Replies() {
  static GpsAssistData before;
  before = *gps_AssistTestData();
  size_t at = 0;
  while (at + 2 <= g_input.size()) {
    const uint8_t kind = g_input[at] % 3;
    size_t n = g_input[at + 1];
    at += 2;
    if (n > g_input.size() - at) n = g_input.size() - at;
    // Each payload its own heap copy of exactly its bytes.
    std::vector<uint8_t> payload(g_input.begin() + static_cast<long>(at), g_input.begin() + static_cast<long>(at + n));
    const auto length = static_cast<uint16_t>(n);
    if (kind == 0) {
      gps_AssistAlmanacReply(length, payload.data());
    } else if (kind == 1) {
      gps_AssistEphemerisReply(length, payload.data());
    } else {
      (void)io_UbxAidHuiCopy(length, payload.data(), gps_AssistHuiBlock());
      gps_AssistDownloadNext();
    }
    at += n;
  }
  const GpsAssistData* after = gps_AssistTestData();
  g_changed = 0;
  for (uint32_t i = 0; i < GPS_ASSIST_SATELLITES; i++) {
    if (std::memcmp(&before.almanac[i], &after->almanac[i], sizeof before.almanac[i]) != 0) g_changed |= 1;
    if (std::memcmp(&before.ephemeris[i], &after->ephemeris[i], sizeof before.ephemeris[i]) != 0) g_changed |= 2;
  }
  if (std::memcmp(before.hui, after->hui, sizeof before.hui) != 0) g_changed |= 4;
}

void RunInput(const uint8_t* data, size_t size) {
  g_input.assign(data, data + size);
  try {
    // The GPS function on port 2 (this start leaves the port assignment to
    // the test), the receiver powered up and receiving.
    if (io_PortGetOwner(GPS_OWN_RECEIVER_PORT) != GPS_PORT_OWNER)
      io_PortPostAssign(GPS_OWN_RECEIVER_PORT, GPS_PORT_OWNER, &gps_PortOps);
    if (tk::RunUntil([] { return gps_PortTestView().receiving; }, 3'000) != KERN_RUN_CONDITION)
      fz::Finding("assist_reply", "start", "the receiver port did not start receiving");
    g_done = false;
    sys_PostCallNoArgs(TASK_PERS, [](void*) {
      Replies();
      g_done = true;
    });
    if (tk::RunUntil([] { return g_done; }, 1'000) != KERN_RUN_CONDITION)
      fz::Finding("assist_reply", "input", "the replies were not handled");
    if ((g_changed & 1) != 0) fz::Reach("assist: almanac record stored");
    if ((g_changed & 2) != 0) fz::Reach("assist: ephemeris record stored");
    if ((g_changed & 4) != 0) fz::Reach("assist: HUI block stored");
    tk::RunFor(1'000);  // the step timer a reply restarted
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("assist_reply", "input", stop);
  }
}

}  // namespace

int kr_FuzzAssistReply(const uint8_t* data, size_t size) {
  fz::RunOnCopy("assist_reply", fz::kRadioRunning, RunInput, data, size);
  return 0;
}

// Fuzz target of the location service's received packets: position polls
// and position sentence replies of any class, subtype, length and bytes,
// handed to pers_LocationPollReceived on the CP task as the in-band data
// service hands them, with or without a GPS fix of any field values, on a
// radio started in its running state on channel 0 (whose selected channel
// lets a reply be built). The replies run through the
// data jobs, the short packet builder and the BCD report to the transmit
// path. No stop is allowed and nothing may read past the bytes given.
#include <cstring>
#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "location/gps/gps_fix.h"
#include "pers/core/pers_routing.h"
#include "pers/services/data_jobs.h"
#include "pers/services/short_data.h"
#include "platform/testkit/machine.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

struct PollRun {
  std::vector<uint8_t> bytes;  // exactly the packet's length: a read past it is caught
  uint32_t cls;
  uint32_t subtype;
  uint8_t result;
  bool done;
};
PollRun g_poll;

struct Heard {
  bool sentence;
  bool cancel;
  bool bridged;
};
Heard g_heard;

void PollOnCp(void*) {
  g_poll.result = pers_LocationPollReceived(g_poll.bytes.data(), static_cast<uint32_t>(g_poll.bytes.size()),
                                            g_poll.cls, g_poll.subtype);
  g_poll.done = true;
}

// Input: a fix block (flags byte: bit 0 a fix is held; then status, period
// mark, hour, minute, second, day, u16 latitude degrees, minutes, fraction,
// u16 longitude degrees, minutes, fraction, u16 speed, u8 hemispheres),
// then records: a selector byte (bits 0..2 the class, bits 3..7 the
// subtype), a length byte, that many bytes, then the machine runs for the
// selector's ms (mod 64).
void RunInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  auto word = [&]() -> uint16_t { return static_cast<uint16_t>(byte() << 8 | byte()); };
  g_heard = {};
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    if (id == PERS_MSG_SENTENCE_REPLY) g_heard.sentence = true;
    if (id == PERS_EVENT_POLL_CANCEL) g_heard.cancel = true;
    // A data job's progress: the real short data bridge answered its reply
    // (sending, sent, or not sent while the data path takes none).
    if (id == PERS_MSG_DATA_JOB_PROGRESS) g_heard.bridged = true;
  });
  try {
    const uint8_t flags = byte();
    GpsFix fix{};
    fix.status = byte();
    fix.periodMark = byte();
    fix.hour = byte(), fix.minute = byte(), fix.second = byte(), fix.day = byte();
    fix.latDegrees = word(), fix.latMinutes = word(), fix.latMinuteFraction = word();
    fix.lonDegrees = word(), fix.lonMinutes = word(), fix.lonMinuteFraction = word();
    fix.speedKnots = static_cast<int16_t>(word());
    const uint8_t hemispheres = byte();
    fix.latHemisphere = hemispheres & 3u, fix.lonHemisphere = hemispheres >> 2 & 7u;
    gps_SetLatestFix((flags & 1) != 0 ? &fix : nullptr);
    bool taken = false;
    while (at < size) {
      const uint8_t selector = byte();
      const uint8_t length = byte();
      g_poll.bytes.assign(length, 0);
      for (uint8_t& b : g_poll.bytes) b = byte();
      g_poll.cls = selector & 7u;
      g_poll.subtype = selector >> 3;
      g_poll.done = false;
      sys_PostCallNoArgs(TASK_CP, PollOnCp);
      if (tk::RunUntil([] { return g_poll.done; }, 1'000) != KERN_RUN_CONDITION) {
        fz::Finding("location_polls", "records", "a poll was not handled");
        break;
      }
      taken = taken || g_poll.result != 0;
      tk::RunFor(1 + selector % 64u);
    }
    tk::RunFor(2'000);  // the longest reply delay the factory codeplug gives, and the jobs
    if (taken) fz::Reach("location: poll taken");
    if (g_heard.bridged) fz::Reach("location: reply at the short data bridge");
    if (g_heard.sentence) fz::Reach("location: sentence reply posted");
    if (g_heard.cancel) fz::Reach("location: cancel");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("location_polls", "records", stop);
  }
  pers_MessageTap(nullptr);
  gps_SetLatestFix(nullptr);
}

}  // namespace

int kr_FuzzLocationPolls(const uint8_t* data, size_t size) {
  fz::RunOnCopy("location_polls", fz::kRadioRunning, RunInput, data, size);
  return 0;
}

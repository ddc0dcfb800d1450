// Fuzz target of what the DSP sends through the mailbox: raw 32-byte frames
// as the host reads them, and whole messages framed by the DSP model, on a
// booted radio whose DSP link is up. Every stop is a finding except the one
// the DSP asks for: its own fatal report (message 55 with a code of 2 or
// more), which stops the radio with the report's two words.
#include <algorithm>
#include <cstring>

#include "core/bitfield.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/board/dsp_model.h"
#include "tests/doubles/radio_hw/dsp_incoming_tap.h"

namespace {

constexpr uint16_t kFatalReportId = 55;

struct Report {
  bool seen;
  uint32_t info1;  // the report's second word
  uint32_t info2;  // its first word
};
Report g_report;

// Sees each delivered message (the place this target is named for);
// remembers a fatal report that asks for a stop.
// A report shorter than its 12 bytes reads as zero-filled, as the firmware's
// record of it does.
void Tap(const uint8_t* msg, uint32_t len) {
  fz::Reach("dsp: message delivered");
  if (len < 8 || (msg[0] << 8 | msg[1]) != 3 || (msg[4] << 8 | msg[5]) != kFatalReportId) return;
  const uint32_t plen = static_cast<uint32_t>(msg[6] << 8 | msg[7]);
  uint8_t p[12] = {};
  std::memcpy(p, msg + 8, std::min({plen, len - 8, uint32_t{sizeof p}}));
  if ((p[0] << 8 | p[1]) < 2) return;
  g_report = Report{true, sys_GetBe32(p + 8), sys_GetBe32(p + 4)};
}

bool AskedFor(const tk::FatalStop& stop) {
  return g_report.seen && stop.reason == HAL_RESET_FATAL && stop.info1 == g_report.info1 &&
         stop.info2 == g_report.info2;
}

// Input: records, each a kind byte then
//   even kind: a raw frame, the next 32 bytes as eight big-endian words;
//   odd kind:  a message, a length byte n and n bytes, framed by the model.
// The machine runs 1 ms after each record.
void Frames(const uint8_t* data, size_t size) {
  g_report = Report{};
  if (!board_DspRunning()) {
    fz::Finding("dsp_frames", "boot", "the DSP did not start");
    return;
  }
  dsp_IncomingTap(Tap);
  try {
    for (size_t at = 0; at < size;) {
      const uint8_t kind = data[at++];
      if ((kind & 1) == 0) {
        uint8_t frame[32] = {};
        const size_t n = size - at < sizeof frame ? size - at : sizeof frame;
        memcpy(frame, data + at, n);
        at += n;
        uint32_t words[8];
        for (int i = 0; i < 8; i++) words[i] = sys_GetBe32(frame + 4 * i);
        board_DspPresentFrame(words, true);
      } else if (at < size) {
        size_t n = data[at++];
        if (n > size - at) n = size - at;
        board_DspInjectMessage(data + at, static_cast<uint32_t>(n));
        at += n;
      }
      tk::RunFor(1);
    }
    tk::RunFor(100);
  } catch (const tk::FatalStop& stop) {
    if (!AskedFor(stop)) fz::StopFinding("dsp_frames", "frames", stop);
  }
}

}  // namespace

int kr_FuzzDspFrames(const uint8_t* data, size_t size) {
  fz::RunOnCopy("dsp_frames", fz::kBootedBare, Frames, data, size);
  return 0;
}

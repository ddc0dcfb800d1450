// Fuzz target of the short data bridge's received frames: frames of any byte
// count and bytes, first frames and continuations, handed to the in-band data
// service's packet parse on the PERS task of a running radio (the data path
// mode on, as the factory codeplug has it), which passes short packets to
// the bridge's receive and delivers the complete ones. No stop is allowed
// and nothing may read past the words given.
#include <vector>

#include "calls/short_data.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/network/inband_service.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/testkit/machine.h"

namespace {

struct FrameRun {
  std::vector<uint16_t> words;  // the count word, then exactly the data words
  uint32_t count;
  uint32_t mode;
  bool done;
};
FrameRun g_run;

void ParseOnPers(void*) {
  cp_InbandPacketParse(g_run.count, g_run.words.data(), static_cast<uint32_t>(g_run.words.size()), 1, g_run.mode);
  g_run.done = true;
}

// Input: records of a flags byte (bit 0: a continuation frame; the machine
// then runs (flags >> 1) % 32 ms), a byte count (mod 64) and that many frame
// bytes (the header word 0x73, type first).
void RunInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  bool delivered = false;
  bool continued = false;
  try {
    while (at < size) {
      const uint8_t flags = byte();
      const uint32_t count = byte() % 64u;
      g_run.words.assign(1 + (count + 1) / 2, 0);
      g_run.words[0] = static_cast<uint16_t>(count);
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t b = byte();
        g_run.words[1 + i / 2] |= static_cast<uint16_t>(i % 2 == 0 ? b << 8 : b);
      }
      g_run.count = count;
      g_run.mode = (flags & 1) != 0 ? 2 : 1;
      g_run.done = false;
      const uint32_t heardBefore = cp_ChannelServiceBridgeGet().rx_indications;
      const uint32_t haveBefore = msg_ShortDataView().rxHave;
      cp_InbandShortAreaGet()->pending_type = g_run.mode == 2 ? 1 : 0;
      sys_PostCallNoArgs(TASK_PERS, ParseOnPers);
      if (tk::RunUntil([] { return g_run.done; }, 1'000) != KERN_RUN_CONDITION) {
        fz::Finding("short_data_rx", "records", "a frame was not handled");
        break;
      }
      // A delivered message ends with the channel service's receive indication.
      if (cp_ChannelServiceBridgeGet().rx_indications > heardBefore) delivered = true;
      if (g_run.mode == 2 && msg_ShortDataView().rxHave > haveBefore) continued = true;
      tk::RunFor(1 + (flags >> 1) % 32u);
    }
    if (delivered) fz::Reach("short data: message delivered");
    if (continued) fz::Reach("short data: continuation appended");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("short_data_rx", "records", stop);
  }
}

}  // namespace

int kr_FuzzShortDataRx(const uint8_t* data, size_t size) {
  fz::RunOnCopy("short_data_rx", fz::kRadioRunning, RunInput, data, size);
  return 0;
}

// Fuzz target: the sequential tone segments (DSP messages 21 and 51) and raw
// codes (message 104) of sub-types 3 and 5, into the decoder configured from
// the input.
#include <cstring>

#include "core/msg.h"
#include "core/task.h"
#include "cp/audio/tone_sequence_decoder.h"
#include "cp/audio/tone_sequence_params.h"
#include "cp/core/cp_task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/board/dsp_model.h"
#include "platform/testkit/machine.h"

namespace {

struct Setup {
  SeqToneParams params;
  SeqToneWorking working;
  uint8_t host;
  bool done;
};
Setup g_setup;

uint32_t Accept() { return 1; }
void Reporter(uint32_t) {}
void Pause(uint32_t) {}

void Configure(void*) {
  cp_SeqToneCallbacksSet(Reporter, Accept, Pause);
  cp_SeqToneConfigure(&g_setup.working, g_setup.host);
  g_setup.done = true;
}

uint16_t U16(const uint8_t* data, size_t size, size_t* at) {
  uint16_t v = 0;
  for (int i = 0; i < 2; ++i) v = static_cast<uint16_t>(v << 8 | (*at < size ? data[(*at)++] : 0));
  return v;
}

}  // namespace

namespace {

// Input: a settings block (variant byte, option byte, eight window bytes x
// 50 ms, a group count byte, a mode byte: bit 0 host detection, bit 1 the
// decode table; then 16 mask and code pairs, and with the table 16 entries
// of {value, option} bytes), then records: a kind byte k (k mod 3: 0 message
// 21 with the next four bytes, 1 message 51 with two, 2 message 104 with
// two), after which the machine runs 1 + (k >> 2) x 5 ms.
void RunInput(const uint8_t* data, size_t size) {
  try {
    if (!board_DspRunning()) {
      fz::Finding("seq_segments", "boot", "the DSP did not start");
    } else {
      size_t at = 0;
      g_setup = Setup{};
      auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
      SeqToneParams& p = g_setup.params;
      p.variant = byte();
      const uint8_t options = byte();
      for (uint32_t i = 0; i < 3; ++i) p.options[i] = (options >> i) & 1;
      uint16_t* windows[8] = {&p.first_min,  &p.first_max,  &p.gap_min,  &p.gap_max,
                              &p.second_min, &p.second_max, &p.long_min, &p.long_max};
      for (uint16_t* w : windows) *w = static_cast<uint16_t>(byte() * 50u);
      const uint8_t groups = byte();
      const uint8_t mode = byte();
      SeqToneWorking& w = g_setup.working;
      for (uint32_t i = 0; i < SEQ_TONE_ENTRIES; ++i) {
        w.masks[i] = U16(data, size, &at);
        w.codes[i] = byte();
        w.v04[i] = SEQ_TONE_NO_VALUE;
        w.v05[i] = SEQ_TONE_NO_VALUE;
      }
      if ((mode & 2) != 0) {
        p.table_loaded = 1;
        for (SeqToneEntry& e : p.table) {
          const uint8_t v = byte();
          e = {static_cast<uint8_t>(v & 1), static_cast<uint16_t>((v >> 1) & 7), static_cast<uint16_t>((v >> 4) & 7),
               static_cast<uint32_t>(byte() & 3)};
        }
      }
      w.params = p;
      w.comp_a = 50;
      w.comp_b = 50;
      w.groups = groups;  // above 4: logged and 4 kept
      w.result = cp_SeqToneResultPost;
      g_setup.host = mode & 1;
      cp_CpStateSet(CP_STATE_RUNNING);  // the intake takes DSP events
      sys_PostCallNoArgs(TASK_CP, Configure);
      tk::RunUntil([] { return g_setup.done; }, 1'000);
      while (at < size) {
        const uint8_t kind = byte();
        uint8_t payload[4] = {};
        const uint16_t id = kind % 3 == 0 ? 21 : kind % 3 == 1 ? 51 : 104;
        const uint16_t n = id == 21 ? 4 : 2;
        for (uint16_t i = 0; i < n; ++i) payload[i] = byte();
        board_DspInjectUnsolicited(id, payload, n);
        tk::RunFor(1 + (kind >> 2) * 5u);
      }
      tk::RunFor(16'000);  // every decoder timer runs out
    }
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("seq_segments", "segments", stop);
  }
}

}  // namespace

int kr_FuzzSeqToneSegments(const uint8_t* data, size_t size) {
  fz::RunOnCopy("seq_segments", fz::kBootedWithCodeplug, RunInput, data, size);
  return 0;
}

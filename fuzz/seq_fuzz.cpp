// Fuzz target of the tone symbols the DSP reports from the air: DSP messages
// 10 (a symbol) and 11 (a tone ended) reach the sequential tone decoder through
// forwarding entries (call processing's, in the radio), over an identity
// template and settings taken from the input, with virtual time running
// between messages so the decoder's timers expire. No stop is allowed.
#include "core/msg.h"
#include "cp/cp_seq_services.h"
#include "cp/network/radio_state.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/board/dsp_model.h"
#include "radio_hw/dsp_incoming.h"
#include "radio_hw/seq_tone_config.h"
#include "radio_hw/seq_tone_decoder.h"
#include "radio_hw/upcalls.h"

namespace {

struct Setup {
  uint32_t values[64];
  uint32_t count;
  uint8_t flags;
  bool done;
};
Setup g_setup;

void StartDecoder(void*) {
  SeqSystemConfig c{};
  sig_SeqConfigRead(0, 0, &c);
  const uint8_t f = g_setup.flags;
  c.ten_passes = f & 1;
  c.hold_enable = (f >> 1) & 1;
  c.symbol_flags = static_cast<uint8_t>(c.symbol_flags | (f & 0x80));
  c.group_symbol = static_cast<uint8_t>((f >> 2) & 0x0F);
  c.late_mismatch = (f >> 6) & 1;
  c.call_flags = 0x40;
  sig_SeqCompareBuffersInit();
  sig_SeqInit(nullptr, nullptr, nullptr);
  sig_SeqTemplateParse(g_setup.values, g_setup.count);
  sig_SeqLoad(1);
  sig_SeqCompareReset();
  sig_SeqConfigApply(&c);
  g_setup.done = true;
}

}  // namespace

namespace {

// Input: a template length byte n (mod 50), n template values (mod 6), a
// settings byte, then records: a kind byte k (bit 0: 0 message 10 with the
// next two bytes as its payload, 1 message 11), after which the machine runs
// 1 + (k >> 1) x 5 ms.
void RunInput(const uint8_t* data, size_t size) {
  try {
    if (!board_DspRunning()) {
      fz::Finding("seq_symbols", "boot", "the DSP did not start");
    } else {
      size_t at = 0;
      g_setup = Setup{};
      cp_PendingChannelSet(1, 0);  // call processing holds network 0
      const uint32_t n = at < size ? data[at++] % 50u : 0;
      for (uint32_t i = 0; i < n && at < size; i++) g_setup.values[g_setup.count++] = data[at++] % 6u;
      g_setup.flags = at < size ? data[at++] : 0;
      dsp_MessageEntrySet(10, [](void* a) {
        const auto* p = static_cast<const uint8_t*>(a);
        sig_SeqSymbolIn(static_cast<uint16_t>(p[0] << 8 | p[1]));
      });
      dsp_MessageEntrySet(11, [](void*) { sig_SeqToneEnd(); });
      sys_PostCallNoArgs(TASK_CP, StartDecoder);
      tk::RunUntil([] { return g_setup.done; }, 1'000);
      while (at < size) {
        const uint8_t kind = data[at++];
        uint8_t payload[2] = {0, 0};
        for (int i = 0; i < 2 && at < size && (kind & 1) == 0; i++) payload[i] = data[at++];
        board_DspInjectUnsolicited((kind & 1) == 0 ? 10 : 11, payload, 2);
        tk::RunFor(1 + (kind >> 1) * 5u);
        // The timers' events go to call processing: deliver them here.
        if ((kind & 0x60) == 0x60) {
          sys_PostCallNoArgs(TASK_CP, [](void*) {
            sig_SeqInterDigitExpired();
            sig_SeqEndExpired();
          });
        }
      }
      tk::RunFor(100);
    }
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("seq_symbols", "symbols", stop);
  }
}

}  // namespace

int kr_FuzzSeqSymbols(const uint8_t* data, size_t size) {
  fz::RunOnCopy("seq_symbols", fz::kBootedWithCodeplug, RunInput, data, size);
  return 0;
}

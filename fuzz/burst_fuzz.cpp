// Fuzz target of the signalling burst words the DSP delivers from the air:
// every pair of input bytes is one word fed to the receive steps (the sync
// word starts a burst, the eighth word decodes it), and every 14 bytes are
// also decoded directly. A decoded burst must decode again to itself after
// re-encoding. Call processing reports no pending channel, so no report is
// built; the decoder alone is under test. No stop is allowed.
#include <cstring>
#include <string>

#include "cp/cp_seq_services.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "radio_hw/signal_burst.h"
#include "radio_hw/signal_burst_test_hooks.h"

int kr_FuzzBurstWords(const uint8_t* data, size_t size) {
  sig_BurstTestReset();
  uint32_t state = SIG_BURST_WAIT_SYNC;
  for (size_t at = 0; at + 1 < size; at += 2) {
    state = sig_BurstReceive(state, static_cast<uint16_t>(data[at] << 8 | data[at + 1]));
    if (state != SIG_BURST_WAIT_SYNC && state != SIG_BURST_COLLECT) {
      fz::Finding("burst_words", "receive", "state " + std::to_string(state));
    }
    if (sig_BurstStoredCount() > 8) fz::Finding("burst_words", "receive", "more than 8 words stored");
  }
  for (size_t at = 0; at + 14 <= size; at += 14) {
    uint16_t words[SIG_BURST_CODED_WORDS];
    for (uint32_t k = 0; k < SIG_BURST_CODED_WORDS; k++) {
      words[k] = static_cast<uint16_t>(data[at + 2 * k] << 8 | data[at + 2 * k + 1]);
    }
    uint16_t code = 0, identity = 0;
    if (!sig_BurstDecode(words, &code, &identity)) continue;
    uint16_t again[SIG_BURST_CODED_WORDS];
    sig_BurstCodeWords(code, identity, again);
    uint16_t code2 = 0, identity2 = 0;
    if (!sig_BurstDecode(again, &code2, &identity2) || code2 != code || identity2 != identity) {
      fz::Finding("burst_words", "decode", "a re-encoded burst does not decode to itself");
    }
  }
  return 0;
}

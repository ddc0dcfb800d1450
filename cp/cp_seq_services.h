// Call processing's services to sequential tone signalling, and the network
// record that holds a network's signalling settings. Until call processing is
// built they record their calls in a test-settable record (cp_SeqFake).
#pragma once

#include <cstdint>
#include <vector>

#include "radio_hw/seq_tone_config.h"
#include "radio_hw/upcalls.h"

// Call processing's record of one network: the signalling settings are the
// only field these services touch.
struct NetworkRecord {
  SeqSystemConfig seq;
};

struct CpSeqFake {
  uint16_t network_word;
};
CpSeqFake* cp_SeqFake();

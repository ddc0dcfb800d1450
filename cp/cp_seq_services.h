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

struct CpSeqPost {
  uint8_t op_byte;
  uint32_t op_word;
  uint32_t two;
  uint32_t five;
  uint8_t flag28;
  uint8_t flag27;
  uint32_t flag_word;
};

struct CpSeqFake {
  std::vector<CpSeqPost> posts;
  std::vector<ConvRequest> starts;
  CpSeqDoneFn done;
  uint32_t start_argument;
  std::vector<uint32_t> events;      // cp_ConvOperationEvent: event << 16 | argument
  uint16_t network_word;
};
CpSeqFake* cp_SeqFake();

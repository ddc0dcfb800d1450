// Call processing's audio arbiter: decides which user owns the radio's audio
// resource and calls the users' call-backs on the CP task. Its operations are
// declared where the radio hardware layer calls them (radio_hw/upcalls.h).
// Until it is built, its stand-ins keep what they were given in a
// test-visible record (cp_AudioFake).
#pragma once

#include "radio_hw/upcalls.h"

struct CpAudioFake {
  CpAudioCallback callbacks[16][3];  // per user, as registered
  uint32_t event_posts;              // cp_AudioEventPost calls
  uint8_t last_event_user;
  uint32_t owner_sets;               // cp_AudioOwnerSet calls
  uint8_t owner_on[16];              // last value per owner
};
CpAudioFake* cp_AudioFake();

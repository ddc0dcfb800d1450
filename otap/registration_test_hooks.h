// Test support only, for the OTAP registration. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only registration.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

void otap_RegistrationTestPowerUp();
// Registration's state as the tests read it.
struct OtapRegistrationView {
  uint8_t registered;
  uint32_t window_ms;
  uint8_t retries_left;
  uint32_t first_delay_ms;
  bool timer_running;
  uint32_t timer_remaining_ms;
};
OtapRegistrationView otap_RegistrationView();

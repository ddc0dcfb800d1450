// Trunking's side of the alert slots' service code request: the alert hook
// byte that enables the request, the request itself and its completion.
// No trunking service takes service code requests: the hook stays 0, a
// request is refused and logged, and a completion is answered at once, so
// that no alert slot waits for a completion that never comes (code 0 with
// (0, 1, user), any other code, logged, with (0, 0, user)).
//
// PERS task.
#pragma once

#include <cstdint>

enum : uint32_t {
  TRK_LOG_SERVICE_CODE_REFUSED = 7660,  // a service code request refused (code, type << 8 | kind)
  TRK_LOG_SERVICE_CODE_DONE = 7661,     // a completion asked for a code no service runs (code, user)
};

constexpr uint8_t TRK_ALERT_HOOK_ENABLED = 0;

using TrkServiceDoneFn = void (*)(uint32_t a, uint32_t b, uint32_t user);

uint8_t trk_AlertHookEnabled();
bool trk_RequestServiceCode(uint32_t type, uint32_t kind, uint32_t code);
void trk_OnServiceDone(uint32_t code, TrkServiceDoneFn done, uint32_t user);

// What the alert service uses of the trunking service that is not built
// yet: the alert hook byte, the service code request and its completion, and
// the deregistration test. Stand-ins with their final names (marked
// PLACEHOLDER) that record their calls in trk_AlertFake and answer from it;
// a completion of a code other than 0 is kept for the test to complete.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using TrkServiceDoneFn = void (*)(uint32_t a, uint32_t b, uint32_t user);

// Non-zero enables the alert slots' trunking request (the stand-in: 0).
uint8_t trk_AlertHookEnabled();
// True when the trunking service accepts the request (the stand-in: false).
bool trk_RequestServiceCode(uint32_t type, uint32_t kind, uint32_t code);
// Registers the completion of the service code; code 0 calls back at once
// with (0, 1, user).
void trk_OnServiceDone(uint32_t code, TrkServiceDoneFn done, uint32_t user);
// The registration state word is 2 (the stand-in: false).
bool trk_DeregistrationPending();

struct TrkAlertFake {
  std::vector<std::string> calls;  // "name args"
  std::vector<std::string>* log;   // when set, the calls also go here
  uint8_t hookEnabled;
  bool accept;                     // trk_RequestServiceCode
  bool deregistration;             // trk_DeregistrationPending
  TrkServiceDoneFn done;           // the kept completion of a code other than 0
  uint32_t user;
};
TrkAlertFake* trk_AlertFake();
void trk_AlertStandinsTestReset();
// Runs and forgets the kept completion with (a, b, its user word).
void trk_AlertTestCompleteService(uint32_t a, uint32_t b);

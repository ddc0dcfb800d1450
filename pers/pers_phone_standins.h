// Handlers of the telephone interconnect on the PERS task that the posting
// adapters (cp/netscan/interconnect_helpers.h) deliver to. Until the
// interconnect is built these are stand-ins that record each delivery, with
// its bytes and the context it ran in, in pers_PhoneFake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trunking/trk_event.h"

constexpr uint32_t PERS_PHONE_RESULT_BYTES = 8;

// The result of a trunking service request (8 bytes).
void pers_PhoneServiceResult(const uint8_t* result);
void pers_PhoneWord(uint32_t word);
void pers_PhoneEventA(const TrkEvent* event);
void pers_PhoneEventB(const TrkEvent* event);
void pers_PhoneEventC(const TrkEvent* event);

struct PersPhoneCall {
  std::string name;
  std::vector<uint8_t> bytes;  // the word big-endian for pers_PhoneWord
  uint32_t context;            // sys_CurrentContextId() when it ran
};
struct PersPhoneFake {
  std::vector<PersPhoneCall> calls;
};
PersPhoneFake* pers_PhoneFake();
